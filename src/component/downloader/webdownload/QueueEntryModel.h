#pragma once

#include "utils/db/vo/Record.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace varn {

// The rows of a queue screen's entry grid (`QueueDataProvider`): queue entries (vo::QueueEntry)
// held by handle, so a row shows the very entry of the queue record. Roles "serial" (the
// entry's id), "url" (as typed, its password masked), "name" (the file it names, entryName),
// "success", "date", and for the entries of
// a stored queue (setEntries with its id) "failed" (its last run in this app did not finish it)
// and "stateText" (what a screen reader hears: done, failed and why, or not yet downloaded). QML
// reads the fields through the roles; it never receives an entry as a map.
class QueueEntryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        SerialRole = Qt::UserRole + 1,
        UrlRole,
        SuccessRole,
        DateRole,
        FailedRole,
        StateTextRole,
        NameRole
    };

    explicit QueueEntryModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_entries.size()); }
    const QList<db::Record>& entries() const { return m_entries; }

    // A new list: the rows become these entries (a model reset), of the stored queue `queueId`
    // (empty: entries of no stored queue, which have no failures).
    void setEntries(const QList<db::Record>& entries, const QString& queueId = QString());
    const QString& queueId() const { return m_queueId; }
    // The entry becomes the last row.
    void append(const db::Record& entry);
    void clear() { setEntries({}); }
    // The entries changed in place (their success flags): every row is shown again.
    void refresh();

signals:
    void countChanged();

private:
    QString failureAt(int row) const;

    QList<db::Record> m_entries;
    QString m_queueId;
};

} // namespace varn
