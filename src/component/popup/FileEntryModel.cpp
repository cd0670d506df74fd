/*
 * Serves a flat list of folder entries to a Qt view: the whole list is swapped inside one model
 * reset, and each row's values are read from it on demand by role.
 */
#include "component/popup/FileEntryModel.h"

namespace varn::ui {

int FileEntryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant FileEntryModel::data(const QModelIndex& index, int role) const {
    // An index that is out of range or belongs to another model yields an empty value, so at()
    // below gets an existing row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FileEntry& entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return entry.name;
    case PathRole:
        return entry.path;
    case IsFolderRole:
        return entry.isFolder;
    case DetailRole:
        return entryDetail(entry);
    default:
        return {};
    }
}

QHash<int, QByteArray> FileEntryModel::roleNames() const {
    return {
        {NameRole, "name"}, {PathRole, "path"}, {IsFolderRole, "isFolder"}, {DetailRole, "detail"}};
}

void FileEntryModel::setEntries(QList<FileEntry> entries) {
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

} // namespace varn::ui
