/*
 * Reads one level of a folder into plain entries, puts them in display order and words the detail
 * line of each. The entries are a snapshot, so later changes on the disk show only after another
 * listing.
 */
#include "component/popup/FolderListing.h"

#include "session/TransferText.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace varn::ui {

bool fileSort(const FileEntry& a, const FileEntry& b) {
    if (a.isFolder != b.isFolder)
        return a.isFolder;
    // Built once, on the first call, because a sort compares many times.
    static const QCollator collator = [] {
        QCollator c;
        c.setNumericMode(true);
        return c;
    }();
    return collator.compare(a.name, b.name) < 0;
}

bool isBrowsableFolder(const QString& path) {
    const QFileInfo info(path);
    // Reading a folder gives its names; the execute permission is what lets the entries behind
    // them be examined.
    return info.isDir() && info.isReadable() && info.isExecutable();
}

QList<FileEntry> listFolder(const QString& path) {
    const QFileInfoList infos = QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QList<FileEntry> entries;
    entries.reserve(infos.size());
    for (const QFileInfo& info : infos)
        entries.append({info.fileName(), info.absoluteFilePath(), info.isDir(),
                        info.isDir() ? 0 : info.size(), info.lastModified()});
    std::sort(entries.begin(), entries.end(), fileSort);
    return entries;
}

QString entryDetail(const FileEntry& entry) {
    const QString day =
        entry.modified.isValid()
            ? QLocale::c().toString(entry.modified.date(), QStringLiteral("d MMM yyyy"))
            : QString();
    if (entry.isFolder)
        return day;
    const QString size = formatBytes(double(entry.size));
    // Without a valid time the size stands alone, with no separator.
    return day.isEmpty() ? size : size + QStringLiteral(" \u00b7 ") + day;
}

} // namespace varn::ui
