#pragma once

#include "component/popup/FileEntryModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varn::ui {

// The controller of the file browser: the folder shown (currentDirectory), its entries (files,
// sorted by fileSort), the selected row of the list and the moves between folders. Opening a
// file hands it to the system's viewer through Intents and asks the view to close.
//
// Departures that keep the browser honest: a folder that cannot be read is not entered (it would
// show as empty); a double tap on an entry that has vanished since the listing refreshes the
// listing instead of handing the system a path to nothing; openFile selects only a file that
// lies directly in the folder shown, so "sub/name" or "../name" never selects another file of the
// same name.
class browsePopup : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(BrowsePopup)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString upCaption READ upCaption CONSTANT)
    Q_PROPERTY(QString closeCaption READ closeCaption CONSTANT)
    Q_PROPERTY(QString emptyCaption READ emptyCaption CONSTANT)
    Q_PROPERTY(QString currentDirectory READ currentDirectory NOTIFY currentDirectoryChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY currentDirectoryChanged)
    Q_PROPERTY(varn::ui::FileEntryModel* files READ files CONSTANT)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE select NOTIFY selectedIndexChanged)

public:
    static inline const QString UP_BUTTON = QStringLiteral("upButton");
    static inline const QString CLOSE_BUTTON = QStringLiteral("closeButton");
    static inline const QString UP_CAPTION = QStringLiteral("Up");
    static inline const QString CLOSE_CAPTION = QStringLiteral("Close");
    static inline const QString EMPTY_CAPTION = QStringLiteral("This folder is empty");

    explicit browsePopup(QObject* parent = nullptr);

    QString title() const;
    QString upCaption() const { return UP_CAPTION; }
    QString closeCaption() const { return CLOSE_CAPTION; }
    QString emptyCaption() const { return EMPTY_CAPTION; }
    QString currentDirectory() const { return m_currentDirectory; }
    bool canGoUp() const;
    FileEntryModel* files() { return &m_files; }
    int selectedIndex() const { return m_selectedIndex; }
    // Selects row index of the list; anything outside the list selects nothing (-1).
    void select(int index);

    // Shows the documents folder; the view calls it as it opens.
    Q_INVOKABLE void showDocuments();
    // Shows target (absolute, or relative to currentDirectory) when it is a folder that can be
    // read; otherwise nothing changes. Returns whether it was shown.
    Q_INVOKABLE bool changeDir(const QString& target);
    // Shows the parent folder; at the root of the file system nothing happens.
    Q_INVOKABLE void up();
    // Acts on the selected row: a folder is shown, a file is handed to the viewer and the
    // browser closes. Nothing happens without a selection.
    Q_INVOKABLE void doubleClick();
    // Selects and reveals the entry of fileName, resolved against the documents folder.
    Q_INVOKABLE void openFile(const QString& fileName);
    // The row of the first entry named name, or -1.
    Q_INVOKABLE int getFileIndex(const QString& name) const;
    // The view's one click handler for its buttons: objectName names the control clicked.
    Q_INVOKABLE void click(const QString& objectName);

signals:
    void currentDirectoryChanged();
    void selectedIndexChanged();
    // The view scrolls row index into view.
    void revealRequested(int index);
    void closeRequested();

private:
    void show(const QString& folder);
    void openSelectedFile(const FileEntry& entry);

    QString m_currentDirectory;
    FileEntryModel m_files;
    int m_selectedIndex = -1;
};

} // namespace varn::ui
