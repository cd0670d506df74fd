/*
 * Builds the payload record of a notification and reads it back by the same member names, so
 * payload and the two readers must change together.
 */
#include "utils/db/events/DBEvents.h"

#include "utils/db/vo/TableListModel.h"

namespace varn::db {

DBEvents::DBEvents(const QString& type, std::optional<Record> params)
    : m_type(type), m_params(std::move(params)) {}

QList<TableListModel*> DBEvents::dbData() const {
    if (!m_params)
        return {};
    return m_params->value(QStringLiteral("dbData")).value<QList<TableListModel*>>();
}

int DBEvents::dbTableIndex() const {
    // Index 0 is a real table, so a missing index gives -1 instead of toInt's 0.
    const QVariant index = m_params ? m_params->value(QStringLiteral("dbTableIndex")) : QVariant();
    return index.isValid() ? index.toInt() : -1;
}

Record DBEvents::payload(const QList<TableListModel*>& dbData, std::optional<int> tableIndex) {
    Record params{{QStringLiteral("dbData"), QVariant::fromValue(dbData)}};
    if (tableIndex)
        params.set(QStringLiteral("dbTableIndex"), *tableIndex);
    return params;
}

} // namespace varn::db
