/*
 * Moves a file browser through folders and keeps the path, the listed entries and the selected row
 * in step. A move by path or to the parent goes through changeDir, which checks the folder before
 * show replaces the state. A double click either moves on or hands the file to the viewer and asks
 * for closing; the view acts on the signals.
 */
#include "component/popup/browsePopup.h"

#include "utils/mobileUtils/Intents.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QDir>
#include <QFileInfo>

namespace varn::ui {

browsePopup::browsePopup(QObject* parent) : QObject(parent) {}

QString browsePopup::title() const {
    return vo::orvaneVARNConstants::BROWSE_POPUP_TITLE;
}

bool browsePopup::canGoUp() const {
    return !m_currentDirectory.isEmpty() && !QDir(m_currentDirectory).isRoot();
}

void browsePopup::select(int index) {
    const int selected = index >= 0 && index < m_files.rowCount() ? index : -1;
    if (selected == m_selectedIndex)
        return;
    m_selectedIndex = selected;
    emit selectedIndexChanged();
}

void browsePopup::showDocuments() {
    changeDir(vo::orvaneVo::instance().storageDirectory());
}

bool browsePopup::changeDir(const QString& target) {
    // An absolute target is taken as it is, a relative one is joined to the folder shown: from
    // /a/b, "../c" becomes /a/c.
    const QString folder = QDir::cleanPath(QDir(m_currentDirectory).absoluteFilePath(target));
    if (!isBrowsableFolder(folder))
        return false;
    show(folder);
    return true;
}

void browsePopup::show(const QString& folder) {
    // Cleared before the list is replaced, since the old row number would then point at some other
    // entry.
    select(-1);
    m_files.setEntries(listFolder(folder));
    if (folder != m_currentDirectory) {
        m_currentDirectory = folder;
        emit currentDirectoryChanged();
    }
}

void browsePopup::up() {
    QDir folder(m_currentDirectory);
    if (canGoUp() && folder.cdUp())
        changeDir(folder.absolutePath());
}

void browsePopup::doubleClick() {
    if (m_selectedIndex < 0)
        return;
    // A copy, because changeDir replaces the list that a reference would point into.
    const FileEntry entry = m_files.entries().at(m_selectedIndex);
    if (!QFileInfo::exists(entry.path)) {
        show(m_currentDirectory); // the listing is out of date
        return;
    }
    if (entry.isFolder)
        changeDir(entry.path);
    else
        openSelectedFile(entry);
}

void browsePopup::openSelectedFile(const FileEntry& entry) {
    Intents::current().viewFile(QDir::toNativeSeparators(entry.path));
    emit closeRequested();
}

void browsePopup::openFile(const QString& fileName) {
    const QDir documents(vo::orvaneVo::instance().storageDirectory());
    const QFileInfo resolved(QDir::cleanPath(documents.absoluteFilePath(fileName)));
    // With documents in /d, "sub/x" has the parent /d/sub, so it matches no row while /d is shown.
    const bool shown = resolved.absolutePath() == m_currentDirectory;
    const int index = shown ? getFileIndex(resolved.fileName()) : -1;
    select(index);
    if (index >= 0)
        emit revealRequested(index);
}

int browsePopup::getFileIndex(const QString& name) const {
    const QList<FileEntry>& entries = m_files.entries();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).name == name)
            return static_cast<int>(i);
    }
    return -1;
}

void browsePopup::click(const QString& objectName) {
    if (objectName == UP_BUTTON)
        up();
    else if (objectName == CLOSE_BUTTON)
        emit closeRequested();
}

} // namespace varn::ui
