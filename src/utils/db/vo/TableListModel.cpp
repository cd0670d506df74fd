#include "utils/db/vo/TableListModel.h"

#include "platform/VarnError.h"
#include "utils/db/vo/RecordJson.h"
#include "utils/db/vo/ValueKind.h"

namespace varn::db {

TableListModel::TableListModel(QObject* parent) : QAbstractListModel(parent) {}

TableListModel::TableListModel(const QStringList& columns, const QList<Record>& rows,
                               QObject* parent)
    : QAbstractListModel(parent), m_columns(columns), m_rows(rows) {
    for (const Record& row : rows)
        learnColumns(row);
}

int TableListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant TableListModel::data(const QModelIndex& index, int role) const {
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

void TableListModel::requireRow(int i, int size) const {
    if (i < 0 || i >= size)
        throw VarnError(
            QStringLiteral("Row %1 is outside the list of %2 rows.").arg(i).arg(count()));
}

Record TableListModel::at(int i) const {
    requireRow(i, count());
    return m_rows.at(i);
}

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
    m_rows.clear();
    endResetModel();
    emit countChanged();
}

int TableListModel::indexOfId(const QVariant& id) const {
    for (int i = 0; i < m_rows.size(); ++i) {
        if (Record::sameValue(m_rows.at(i).value(QStringLiteral("id")), id))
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
    return i >= 0 && i < count() ? m_rows.at(i).value(field) : QVariant();
}

QString TableListModel::textAt(int i, const QString& field) const {
    const QVariant value = valueAt(i, field);
    return isStructured(kindOf(value)) ? QString::fromUtf8(RecordJson::encode(value))
                                       : value.toString();
}

} // namespace varn::db
