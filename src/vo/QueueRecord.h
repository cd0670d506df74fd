#pragma once

#include "utils/db/vo/Record.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace varn::vo {

// A named, ordered list of URLs downloaded one after the other: one row of the queue table.
// `queue_url` maps position keys "0" .. count-1 to shared entries (QueueEntry) and is always
// walked with keys compared as numbers, so "10" comes after "9". `queue_count` may come back
// from the table as its decimal text; count() reads either form. An entry leaves a queue only
// through withoutEntry, which renumbers the ones after it.
class QueueRecord {
public:
    // Member names, letter for letter as stored.
    static inline const QString ID = QStringLiteral("id");
    static inline const QString QUEUE_NAME = QStringLiteral("queue_name");
    static inline const QString QUEUE_COUNT = QStringLiteral("queue_count");
    static inline const QString QUEUE_URL = QStringLiteral("queue_url");
    static inline const QString QUEUE_SUCCESS = QStringLiteral("queue_success");
    static inline const QString QUEUE_DATE = QStringLiteral("queue_date");

    // A new, not yet stored queue (no `id`): one unfinished entry per URL in the given order,
    // the name as typed (not trimmed), made at `made`.
    static db::Record make(const QString& name, const QStringList& urls,
                           const QDateTime& made = QDateTime::currentDateTime());

    // Adds `url` under the key equal to the current count and raises the count; returns the
    // new entry. The caller writes the queue back.
    static db::Record appendEntry(const db::Record& queue, const QString& url,
                                  const QDateTime& added = QDateTime::currentDateTime());

    // `queue_count` as a number, whether held as a number or as its canonical decimal text.
    static qint64 count(const db::Record& queue);
    // The shared entry map itself, not a copy.
    static db::Record entryMap(const db::Record& queue);
    // The entries in position order.
    static QList<db::Record> entries(const db::Record& queue);
    // The entry at zero-based `position`, found by its key (no walk of the map), or nothing.
    static std::optional<db::Record> entryAt(const db::Record& queue, qint64 position);
    static qint64 successCount(const db::Record& queue);
    // True when `position` (zero-based) is the queue's last one.
    static bool isLastPosition(const db::Record& queue, qint64 position);

    // A new record of `queue` without the entry at zero-based `position`: the entries after it
    // move up one (new entry records with their new ids; `queue` and its entries are not
    // changed), the count falls by one, and the queue counts as finished when every entry left
    // is done. Throws VarnError for a position outside the queue.
    static db::Record withoutEntry(const db::Record& queue, qint64 position);

    // The record to process: a new record with the six queue members whose entry map is the
    // very map of `queue`, so progress marked on it shows in the listed record too.
    static db::Record processingCopy(const db::Record& queue);
    // Before a finished queue runs again: it and every entry become unfinished.
    static void resetForReprocess(const db::Record& queue);
    // The run handled the last position: finished, dated `finished`.
    static void markFinished(const db::Record& queue,
                             const QDateTime& finished = QDateTime::currentDateTime());

    // Throws varn::VarnError naming the fault when the keys are not exactly 0 .. count-1, an
    // entry is not a record or an entry's `id` is not its position + 1.
    static void check(const db::Record& queue);
};

} // namespace varn::vo
