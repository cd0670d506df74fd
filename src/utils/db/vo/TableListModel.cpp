/*
 * Holds a table's rows for views and announces each change to them through the model signals.
 * Changes check their position first, learn new column names before a row is listed, and emit
 * countChanged only after the begin and end calls are complete. assignRows() brings the list to a
 * new state by the same small steps, matching rows by integer id, so a view sees the differences
 * and not a new list.
 */
#include "utils/db/vo/TableListModel.h"

#include "platform/VarnError.h"
#include "utils/db/IdColumn.h"
#include "utils/db/vo/RecordJson.h"
#include "utils/db/vo/ValueKind.h"

#include <QSet>
#include <optional>

namespace varn::db {
namespace {

// The number 5 and the text "5" give the same id; a missing id or a text such as "05" gives none.
std::optional<qint64> idOf(const Record& row) {
    return Record::integerValue(row.value(ID_COLUMN));
}

QSet<qint64> idsOf(const QList<Record>& rows) {
    QSet<qint64> ids;
    for (const Record& row : rows) {
        if (const auto id = idOf(row))
            ids.insert(*id);
    }
    return ids;
}

} // namespace

TableListModel::TableListModel(QObject* parent) : QAbstractListModel(parent) {}

// Given columns take the first roles, and names found only in the rows follow.
TableListModel::TableListModel(const QStringList& columns, const QList<Record>& rows,
                               QObject* parent)
    : QAbstractListModel(parent), m_columns(columns), m_rows(rows) {
    for (const Record& row : rows)
        learnColumns(row);
}

int TableListModel::rowCount(const QModelIndex& parent) const {
    // Rows of a flat list have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : count();
}

QVariant TableListModel::data(const QModelIndex& index, int role) const {
    // Column 0 has the role Qt::UserRole + 1 and column 2 has Qt::UserRole + 3. Built-in roles
    // such as Qt::DisplayRole give a negative column and so no value.
    const int column = role - kFirstColumnRole;
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        column < 0 || column >= m_columns.size())
        return QVariant();
    return m_rows.at(index.row()).value(m_columns.at(column));
}

QHash<int, QByteArray> TableListModel::roleNames() const {
    QHash<int, QByteArray> roles;
    for (int i = 0; i < m_columns.size(); ++i)
        roles.insert(kFirstColumnRole + i, m_columns.at(i).toUtf8());
    return roles;
}

// `size` is the number of allowed positions: insert() passes count() + 1, because a row may also
// go in behind the last one.
void TableListModel::requireRow(int i, int size) const {
    if (i < 0 || i >= size)
        throw VarnError(
            QStringLiteral("Row %1 is outside the list of %2 rows.").arg(i).arg(count()));
}

Record TableListModel::at(int i) const {
    requireRow(i, count());
    return m_rows.at(i);
}

// Names are only ever added at the end, so a role number keeps its column for the life of the
// model.
void TableListModel::learnColumns(const Record& row) {
    for (const QString& key : row.keys()) {
        if (!m_columns.contains(key))
            m_columns.append(key);
    }
}

void TableListModel::append(const Record& row) {
    insert(count(), row);
}

void TableListModel::insert(int i, const Record& row) {
    requireRow(i, count() + 1);
    learnColumns(row);
    // First and last row are both inclusive, and the list may change only between this call and
    // endInsertRows().
    beginInsertRows(QModelIndex(), i, i);
    m_rows.insert(i, row);
    endInsertRows();
    emit countChanged();
}

void TableListModel::replaceAt(int i, const Record& row) {
    requireRow(i, count());
    learnColumns(row);
    m_rows[i] = row;
    const QModelIndex changed = index(i);
    // Without a list of roles, the signal says that all roles of the row may have changed.
    emit dataChanged(changed, changed);
}

void TableListModel::removeAt(int i) {
    requireRow(i, count());
    beginRemoveRows(QModelIndex(), i, i);
    m_rows.removeAt(i);
    endRemoveRows();
    emit countChanged();
}

void TableListModel::clear() {
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    // The columns stay, so role numbers remain valid for rows added later.
    m_rows.clear();
    endResetModel();
    emit countChanged();
}

// With ids 1, 2, 3 listed and 2, 3, 4, 5 given, row 1 is removed, 2 and 3 stay in place, and 4 and
// 5 go in as one insertion at position 2.
void TableListModel::assignRows(const QList<Record>& rows) {
    removeRowsWithout(rows);
    // Invariant: the first i rows of the list are the first i of `rows`; listed holds the ids
    // of the rows after them.
    QSet<qint64> listed = idsOf(m_rows);
    // Reads `listed` as it shrinks, so an id given a second time counts as new once its listed row
    // has been used.
    const auto isNew = [&](int k) {
        const std::optional<qint64> id = idOf(rows.at(k));
        return !id || !listed.contains(*id);
    };
    int i = 0;
    while (i < int(rows.size())) {
        if (isNew(i)) {
            // A run of new rows goes in at once: one insertion for rows another process appended.
            int end = i + 1;
            while (end < int(rows.size()) && isNew(end))
                ++end;
            insertRun(i, rows, i, end);
            i = end;
            continue;
        }
        const qint64 id = *idOf(rows.at(i));
        // The id is still in `listed`, so its row lies at i or later, and the search can skip the
        // rows already settled.
        const int at = findId(id, i);
        if (at != i) {
            // Out of order (never from one table read in id order): moved as a removal and an
            // insertion, which every observer of the list already follows.
            const Record moved = m_rows.at(at);
            removeAt(at);
            insert(i, moved);
        }
        if (!m_rows.at(i).sameObject(rows.at(i)))
            replaceAt(i, rows.at(i));
        listed.remove(id);
        ++i;
    }
    while (count() > int(rows.size())) // ids listed twice
        removeAt(count() - 1);
}

void TableListModel::removeRowsWithout(const QList<Record>& rows) {
    const QSet<qint64> kept = idsOf(rows);
    // Runs backwards so that a removal does not shift the rows still to be checked.
    for (int i = count() - 1; i >= 0; --i) {
        const std::optional<qint64> id = idOf(m_rows.at(i));
        if (!id || !kept.contains(*id))
            removeAt(i);
    }
}

void TableListModel::insertRun(int i, const QList<Record>& rows, int from, int to) {
    for (int k = from; k < to; ++k)
        learnColumns(rows.at(k));
    // The last row is inclusive: a run from 2 to 4 placed at 2 covers rows 2 and 3.
    beginInsertRows(QModelIndex(), i, i + to - from - 1);
    for (int k = from; k < to; ++k)
        m_rows.insert(i + k - from, rows.at(k));
    endInsertRows();
    emit countChanged();
}

int TableListModel::findId(qint64 id, int from) const {
    for (int i = from; i < count(); ++i) {
        // A row without an id compares unequal to any number.
        if (idOf(m_rows.at(i)) == id)
            return i;
    }
    return -1;
}

// Compares with sameValue() and not through idOf(), so ids that are no integers can be found too.
int TableListModel::indexOfId(const QVariant& id) const {
    for (int i = 0; i < m_rows.size(); ++i) {
        if (Record::sameValue(m_rows.at(i).value(ID_COLUMN), id))
            return i;
    }
    return -1;
}

int TableListModel::indexOf(const Record& row) const {
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).sameObject(row))
            return i;
    }
    return -1;
}

QVariant TableListModel::valueAt(int i, const QString& field) const {
    // Gives an invalid value where at() throws, so the -1 from indexOfId() can be passed straight
    // in.
    return i >= 0 && i < count() ? m_rows.at(i).value(field) : QVariant();
}

QString TableListModel::textAt(int i, const QString& field) const {
    const QVariant value = valueAt(i, field);
    // encode() throws if a value nested inside has a type it cannot store, so this can throw too.
    return isStructured(kindOf(value)) ? QString::fromUtf8(RecordJson::encode(value))
                                       : value.toString();
}

} // namespace varn::db
