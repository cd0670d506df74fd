#include "component/popup/FolderListing.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace varn::ui {

bool fileSort(const FileEntry& a, const FileEntry& b) {
    if (a.isFolder != b.isFolder)
        return a.isFolder;
    static const QCollator collator;
    return collator.compare(a.name, b.name) < 0;
}

bool isBrowsableFolder(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

QList<FileEntry> listFolder(const QString& path) {
    const QFileInfoList infos = QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QList<FileEntry> entries;
    entries.reserve(infos.size());
    for (const QFileInfo& info : infos)
        entries.append({info.fileName(), info.absoluteFilePath(), info.isDir()});
    std::sort(entries.begin(), entries.end(), fileSort);
    return entries;
}

} // namespace varn::ui
