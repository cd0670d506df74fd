#pragma once

#include <QList>
#include <QString>

namespace varn::ui {

// One entry of a folder as the file browser shows it.
struct FileEntry {
    QString name;
    QString path; // absolute, with '/' separators
    bool isFolder = false;
};

// The order of the file browser: a folder before a file; two folders, or two files, by a
// locale-aware comparison of their names (the default locale's collation). True when a comes
// first.
bool fileSort(const FileEntry& a, const FileEntry& b);

// Whether the browser can show the folder at path: it exists, is a folder (or a link to one)
// and its entries can be read.
bool isBrowsableFolder(const QString& path);

// The entries of the folder at path, one level, sorted by fileSort. Hidden entries (the
// downloads' part files among them) and "." and ".." are left out.
QList<FileEntry> listFolder(const QString& path);

} // namespace varn::ui
