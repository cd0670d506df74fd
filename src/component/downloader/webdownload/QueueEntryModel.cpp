#include "component/downloader/webdownload/QueueEntryModel.h"

#include "platform/LogMasking.h"
#include "platform/PrintableText.h"
#include "vo/QueueEntry.h"

namespace varn {

using vo::QueueEntry;

int QueueEntryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant QueueEntryModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const db::Record& entry = m_entries.at(index.row());
    switch (role) {
    case SerialRole:
        return entry.value(QueueEntry::ID);
    case Qt::DisplayRole:
    case UrlRole:
        // As typed, but never its password nor anything that breaks the row.
        return platform::printable(platform::maskUrlCredentials(QueueEntry::url(entry)));
    case SuccessRole:
        return QueueEntry::success(entry);
    case DateRole:
        return entry.value(QueueEntry::DATE).toString();
    default:
        return {};
    }
}

QHash<int, QByteArray> QueueEntryModel::roleNames() const {
    return {{SerialRole, "serial"}, {UrlRole, "url"}, {SuccessRole, "success"}, {DateRole, "date"}};
}

void QueueEntryModel::setEntries(const QList<db::Record>& entries) {
    const bool countChanges = entries.size() != m_entries.size();
    beginResetModel();
    m_entries = entries;
    endResetModel();
    if (countChanges)
        emit countChanged();
}

void QueueEntryModel::append(const db::Record& entry) {
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.append(entry);
    endInsertRows();
    emit countChanged();
}

void QueueEntryModel::refresh() {
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(int(m_entries.size()) - 1));
}

} // namespace varn
