#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace varn::ui {

// One entry of a folder as the file browser shows it.
struct FileEntry {
    QString name;
    QString path; // absolute, with '/' separators
    bool isFolder = false;
    qint64 size = 0;    // bytes; 0 for a folder
    QDateTime modified; // last change of its contents
};

// The order of the file browser: a folder before a file; two folders, or two files, by a
// locale-aware comparison of their names (the default locale's collation) that reads runs of
// digits as numbers (file-2, file-3, file-20). True when a comes first.
bool fileSort(const FileEntry& a, const FileEntry& b);

// Whether the browser can show the folder at path: it exists, is a folder (or a link to one)
// and its entries can be read.
bool isBrowsableFolder(const QString& path);

// The entries of the folder at path, one level, sorted by fileSort. Hidden entries (the
// downloads' part files among them) and "." and ".." are left out.
QList<FileEntry> listFolder(const QString& path);

// The line under an entry's name: a file's size and the day it changed ("1.5 MiB · 3 Mar
// 2026"), a folder's day only.
QString entryDetail(const FileEntry& entry);

} // namespace varn::ui
