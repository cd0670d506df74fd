/*
 * Builds the small rows that mark queue entries done and applies them to queue records that were
 * read. amendment pairs the statement that reads the marks with apply, which groups them by queue
 * and sets the matching entries. markStatement and mark supply the writing side, using the same
 * member names that apply reads.
 */
#include "tables/QueueMarks.h"

#include "tables/StatementText.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"

#include <QHash>

namespace varn {
namespace {

// Not the "queueId" of a progress row: marks have their own spelling.
const QString QUEUE_ID = QStringLiteral("queue_id");
const QString POSITION = QStringLiteral("position");
const QString URL = QStringLiteral("url");

// A mark of a queue written by a build that stored something else there, or of an entry the
// record does not hold (the record was changed since), marks nothing.
void applyTo(const db::Record& queue, const QList<db::Record>& marks) {
    // The records act as handles: setting an entry reached through this map changes the queue
    // itself, though it is passed as const.
    const auto map = db::Record::fromVariant(queue.value(vo::QueueRecord::QUEUE_URL));
    if (!map)
        return;
    for (const db::Record& mark : marks) {
        const auto position = db::Record::integerValue(mark.value(POSITION));
        const auto entry = position
                               ? db::Record::fromVariant(map->value(QString::number(*position)))
                               : std::nullopt;
        // The URL must match as well as the position, so a mark for position 2 cannot set a
        // different entry that now stands there.
        if (entry && vo::QueueEntry::url(*entry) == mark.value(URL).toString())
            vo::QueueEntry::setSuccess(*entry, true);
    }
}

} // namespace

db::RowAmendment QueueMarks::amendment() {
    return {StatementText::named(QStringLiteral("READ_MARKS_DOWNLOAD_QUE_SQL")),
            &QueueMarks::apply};
}

void QueueMarks::apply(const QList<db::Record>& marks, QList<db::Record>& queues) {
    // Grouping first means one pass over the marks and one over the queues; marks without an
    // integer queue id are dropped.
    QHash<qint64, QList<db::Record>> byQueue;
    for (const db::Record& mark : marks) {
        if (const auto id = db::Record::integerValue(mark.value(QUEUE_ID)))
            byQueue[*id].append(mark);
    }
    for (const db::Record& queue : std::as_const(queues)) {
        const auto id = db::Record::integerValue(queue.value(vo::QueueRecord::ID));
        const auto it = id ? byQueue.constFind(*id) : byQueue.constEnd();
        if (it != byQueue.constEnd())
            applyTo(queue, it.value());
    }
}

QString QueueMarks::markStatement() {
    // Read once and kept; if reading throws, the next call tries again.
    static const QString text = StatementText::named(QStringLiteral("MARK_ENTRY_DOWNLOAD_QUE_SQL"));
    return text;
}

db::Record QueueMarks::mark(qint64 queueId, qint64 position, const QString& url) {
    return db::Record{{QUEUE_ID, queueId}, {POSITION, position}, {URL, url}};
}

} // namespace varn
