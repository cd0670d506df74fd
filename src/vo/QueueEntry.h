#pragma once

#include "utils/db/vo/Record.h"

#include <QDateTime>
#include <QString>

namespace varn::vo {

// One URL of a queue: the value under one position key of a queue record's `queue_url`.
// Entries are shared records: the queue list, the record being processed, the progress rows
// and the queue processor hold the same entry, so marking it through one marks it for all.
class QueueEntry {
public:
    // Member names, letter for letter as stored.
    static inline const QString ID = QStringLiteral("id");
    static inline const QString URL = QStringLiteral("url");
    static inline const QString SUCCESS = QStringLiteral("success");
    static inline const QString DATE = QStringLiteral("date");

    // The entry at zero-based `position`: `id` position + 1, the URL as typed (not decoded),
    // not yet successful, added at `added` (date text form).
    static db::Record make(qint64 position, const QString& url,
                           const QDateTime& added = QDateTime::currentDateTime());

    static QString url(const db::Record& entry);
    static bool success(const db::Record& entry);
    static void setSuccess(const db::Record& entry, bool done);
};

} // namespace varn::vo
