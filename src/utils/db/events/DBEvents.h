#pragma once

#include "utils/db/vo/Record.h"

#include <QList>
#include <QString>
#include <optional>

namespace varn::db {

class TableListModel;

// The notification of the database layer: a type text and an optional payload record.
//   "dbpopulated"   params: dbData (all row lists, in table-index order), once after loading
//   "dbupdatedone"  params: dbData, dbTableIndex, after each successful row operation or drop
// The row lists in dbData are the layer's live lists, so a listener that keeps one keeps the
// table's list for the whole run.
class DBEvents {
public:
    static inline const QString DB_POPULATED = QStringLiteral("dbpopulated");
    static inline const QString DB_UPDATE_DONE = QStringLiteral("dbupdatedone");

    explicit DBEvents(const QString& type, std::optional<Record> params = std::nullopt);

    const QString& type() const { return m_type; }
    const std::optional<Record>& params() const { return m_params; }
    bool bubbles() const { return true; }
    bool cancelable() const { return true; }

    // A notification of the same type with the same payload.
    DBEvents clone() const { return DBEvents(m_type, m_params); }
    QString toString() const { return QStringLiteral("[Event DBEvents]"); }

    // The payload's members, typed; empty or -1 when the payload lacks them.
    QList<TableListModel*> dbData() const;
    int dbTableIndex() const;

    // The payload of the layer's notifications.
    static Record payload(const QList<TableListModel*>& dbData, std::optional<int> tableIndex);

private:
    QString m_type;
    std::optional<Record> m_params;
};

} // namespace varn::db
