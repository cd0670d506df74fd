/*
 * Serves a list of queue entries to QML row by row, working out each role's value on demand from
 * the record and from the failures kept in QueueRunState. A row number doubles as the entry's
 * position in the queue, so rows must stay in the queue's own order for failures to land on the
 * right entry. The queue id decides whether failures are looked up at all, and a change reported
 * for that id makes the views read every row again.
 */
#include "component/downloader/webdownload/QueueEntryModel.h"

#include "component/downloader/webdownload/EntryName.h"
#include "component/downloader/webdownload/QueueRunState.h"

#include "platform/LogMasking.h"
#include "platform/PrintableText.h"
#include "vo/QueueEntry.h"
#include "vo/orvaneVARNConstants.h"

namespace varn {

using vo::QueueEntry;
using Texts = vo::orvaneVARNConstants;

QueueEntryModel::QueueEntryModel(QObject* parent) : QAbstractListModel(parent) {
    // QueueRunState reports changes for every queue, so other ids are filtered out here. Passing
    // this as the context ends the connection when the model is destroyed.
    connect(&QueueRunState::instance(), &QueueRunState::changed, this, [this](const QString& id) {
        if (!m_queueId.isEmpty() && id == m_queueId)
            refresh();
    });
}

int QueueEntryModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is itself a row, and rows have no children.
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
    // Masked before naming, because entryName can fall back to the whole URL, password included.
    case NameRole:
        return entryName(platform::maskUrlCredentials(QueueEntry::url(entry)));
    case SuccessRole:
        return QueueEntry::success(entry);
    case DateRole:
        return entry.value(QueueEntry::DATE).toString();
    case FailedRole:
        // Success wins over a remembered failure, here and in the state text.
        return !QueueEntry::success(entry) && !failureAt(index.row()).isEmpty();
    case StateTextRole: {
        if (QueueEntry::success(entry))
            return Texts::ENTRY_DONE_LABEL;
        const QString why = failureAt(index.row());
        return why.isEmpty() ? Texts::ENTRY_WAITING_LABEL
                             : Texts::ENTRY_FAILED_LABEL + platform::printable(why);
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> QueueEntryModel::roleNames() const {
    return {{SerialRole, "serial"},      {UrlRole, "url"},   {NameRole, "name"},
            {SuccessRole, "success"},    {DateRole, "date"}, {FailedRole, "failed"},
            {StateTextRole, "stateText"}};
}

QString QueueEntryModel::failureAt(int row) const {
    // The lookup takes the URL unmasked, as QueueRunState compares it with the stored one exactly;
    // a masked URL with a password would not match.
    return m_queueId.isEmpty() ? QString()
                               : QueueRunState::instance().failure(
                                     m_queueId, row, QueueEntry::url(m_entries.at(row)));
}

void QueueEntryModel::setEntries(const QList<db::Record>& entries, const QString& queueId) {
    // Compared before the assignment overwrites the old size. Replacing three entries by three
    // others resets the rows but emits no countChanged.
    const bool countChanges = entries.size() != m_entries.size();
    beginResetModel();
    m_entries = entries;
    m_queueId = queueId;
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
    // Without rows the last index would be row -1, which is no valid range.
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(int(m_entries.size()) - 1));
}

} // namespace varn
