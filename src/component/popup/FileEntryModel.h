#pragma once

#include "component/popup/FolderListing.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace varn::ui {

// The observable list of the entries the file browser shows, with the roles "name", "path",
// "isFolder" and "detail" (entryDetail). A new listing replaces the whole list (a model reset).
class FileEntryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role { NameRole = Qt::UserRole + 1, PathRole, IsFolderRole, DetailRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setEntries(QList<FileEntry> entries);
    const QList<FileEntry>& entries() const { return m_entries; }

private:
    QList<FileEntry> m_entries;
};

} // namespace varn::ui
