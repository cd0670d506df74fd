#pragma once

#include "utils/db/vo/Record.h"

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

namespace varn::db {

// The observable list of one table's rows. Each row is a Record held by handle, so the list
// holds the very records handed to it. Roles are named after the columns: given at construction,
// or else learned from the rows, in the order the names first appear (a name seen later becomes
// a new role). QML reads fields through the roles or through valueAt(); it never receives a
// record as a map, which would be a copy.
class TableListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit TableListModel(QObject* parent = nullptr);
    explicit TableListModel(const QStringList& columns, const QList<Record>& rows = {},
                            QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<Record>& rows() const { return m_rows; }
    QStringList columns() const { return m_columns; }
    // The row at i (0 <= i < count, else throws varn::VarnError).
    Record at(int i) const;

    void append(const Record& row);
    void insert(int i, const Record& row);
    // Puts row at position i and reports the row changed, also when it is the record already
    // there (a record changed in place is shown again this way).
    void replaceAt(int i, const Record& row);
    void removeAt(int i);
    void clear();
    // Makes the list hold exactly `rows`, in their order, by the changes a bound view shows as
    // such rather than as a new list: a listed row that is the very record in `rows` stays
    // untouched, a record with the id of a listed row replaces that row, listed rows whose id
    // `rows` lacks are removed, and the others are inserted. Ids match by value as integers; a
    // row without one never matches. Nothing is signalled when `rows` is what the list holds.
    void assignRows(const QList<Record>& rows);

    // The first row whose "id" equals id by value (Record::sameValue), or -1.
    Q_INVOKABLE int indexOfId(const QVariant& id) const;
    // The first row that is this very record, or -1.
    int indexOf(const Record& row) const;
    // A field of row i, or an invalid value for a row or field that does not exist.
    Q_INVOKABLE QVariant valueAt(int i, const QString& field) const;
    // The field's value as text (a structured value as its JSON form), for display.
    Q_INVOKABLE QString textAt(int i, const QString& field) const;

signals:
    void countChanged();

private:
    static constexpr int kFirstColumnRole = Qt::UserRole + 1;
    void learnColumns(const Record& row);
    void requireRow(int i, int size) const;
    void removeRowsWithout(const QList<Record>& rows);
    void insertRun(int i, const QList<Record>& rows, int from, int to);
    int findId(qint64 id, int from) const;

    QStringList m_columns;
    QList<Record> m_rows;
};

} // namespace varn::db
