/*
 * Builds, reads and changes queue records, whose entries sit in a nested map under decimal
 * position keys. Records are shared handles, so setting a member through a local copy of a `const`
 * queue, its map or an entry changes what every other holder sees; the functions that must leave
 * the queue alone build new records instead. Reading goes through count and entryMap, which throw
 * VarnError on a malformed member rather than return a substitute. The key, the entry's `id` and
 * `queue_count` depend on each other, so code that changes one has to keep the others in step.
 */
#include "vo/QueueRecord.h"

#include "platform/VarnError.h"
#include "utils/db/vo/ValueKind.h"
#include "vo/DateText.h"
#include "vo/QueueEntry.h"

namespace varn::vo {

namespace {

// Never returns, which is why count may end in a call to it without a return value.
[[noreturn]] void fault(const db::Record& queue, const QString& what) {
    throw VarnError(QStringLiteral("Queue \"%1\": %2")
                        .arg(queue.value(QueueRecord::QUEUE_NAME).toString(), what));
}

db::Record entryUnder(const db::Record& queue, const db::Record& map, const QString& key) {
    const auto entry = db::Record::fromVariant(map.value(key));
    if (!entry)
        fault(queue, QStringLiteral("the entry under key %1 is not a record").arg(key));
    return *entry;
}

} // namespace

db::Record QueueRecord::make(const QString& name, const QStringList& urls, const QDateTime& made) {
    db::Record map;
    for (qsizetype position = 0; position < urls.size(); ++position)
        map.set(QString::number(position),
                QueueEntry::make(position, urls.at(position), made).toVariant());
    return db::Record{{QUEUE_NAME, name},
                      {QUEUE_COUNT, db::integerVariant(urls.size())},
                      {QUEUE_URL, map.toVariant()},
                      {QUEUE_SUCCESS, false},
                      {QUEUE_DATE, DateText::format(made)}};
}

db::Record QueueRecord::appendEntry(const db::Record& queue, const QString& url,
                                    const QDateTime& added) {
    // The old count is the new entry's key: with 3 entries the new one goes under "3" with id 4,
    // and the count becomes 4. Count and map are both read before anything is set, so a malformed
    // queue throws unchanged.
    const qint64 position = count(queue);
    db::Record map = entryMap(queue);
    const db::Record entry = QueueEntry::make(position, url, added);
    map.set(QString::number(position), entry.toVariant());
    db::Record target = queue;
    target.set(QUEUE_COUNT, db::integerVariant(position + 1));
    return entry;
}

// A negative number, a text that is not a position and any other kind of value all end in the
// fault below.
qint64 QueueRecord::count(const db::Record& queue) {
    const QVariant value = queue.value(QUEUE_COUNT);
    const db::ValueKind kind = db::kindOf(value);
    if (kind == db::ValueKind::Integer && value.toLongLong() >= 0)
        return value.toLongLong();
    if (kind == db::ValueKind::Text) {
        if (const auto number = db::Record::position(value.toString()))
            return *number;
    }
    fault(queue, QStringLiteral("queue_count \"%1\" is not a count").arg(value.toString()));
}

db::Record QueueRecord::entryMap(const db::Record& queue) {
    const auto map = db::Record::fromVariant(queue.value(QUEUE_URL));
    if (!map)
        fault(queue, QStringLiteral("queue_url holds no entries"));
    return *map;
}

QList<db::Record> QueueRecord::entries(const db::Record& queue) {
    const db::Record map = entryMap(queue);
    QList<db::Record> ordered;
    for (const QString& key : map.positionKeys())
        ordered << entryUnder(queue, map, key);
    return ordered;
}

// A missing key is an ordinary answer here, but a queue without an entry map still throws.
std::optional<db::Record> QueueRecord::entryAt(const db::Record& queue, qint64 position) {
    return db::Record::fromVariant(entryMap(queue).value(QString::number(position)));
}

qint64 QueueRecord::successCount(const db::Record& queue) {
    qint64 done = 0;
    for (const db::Record& entry : entries(queue))
        done += QueueEntry::success(entry) ? 1 : 0;
    return done;
}

bool QueueRecord::isLastPosition(const db::Record& queue, qint64 position) {
    return position + 1 == count(queue);
}

db::Record QueueRecord::withoutEntry(const db::Record& queue, qint64 position) {
    const QList<db::Record> before = entries(queue);
    if (position < 0 || position >= before.size())
        fault(queue, QStringLiteral("it has no entry at position %1").arg(position));
    db::Record map;
    bool allDone = true;
    for (qsizetype at = 0; at < before.size(); ++at) {
        if (at == position)
            continue;
        // The copy keeps the renumbering away from the entry that the original queue still holds.
        db::Record moved = before.at(at).shallowCopy();
        // The size of the new map is the next free position. Removing position 1 of 3 leaves the
        // first entry as key "0", id 1, and moves the last from key "2", id 3, to key "1", id 2.
        moved.set(QueueEntry::ID, db::integerVariant(map.size() + 1));
        allDone = allDone && QueueEntry::success(moved);
        map.set(QString::number(map.size()), moved.toVariant());
    }
    db::Record result = processingCopy(queue);
    // The processing copy still shares the old map, so the member is replaced in the copy instead
    // of the map being edited.
    result.set(QUEUE_URL, map.toVariant());
    result.set(QUEUE_COUNT, db::integerVariant(map.size()));
    // With no entry left, allDone is still true from its start value; the size test keeps an empty
    // queue from counting as finished.
    result.set(QUEUE_SUCCESS, allDone && map.size() > 0);
    return result;
}

db::Record QueueRecord::processingCopy(const db::Record& queue) {
    db::Record copy;
    for (const QString& member :
         {ID, QUEUE_NAME, QUEUE_COUNT, QUEUE_URL, QUEUE_SUCCESS, QUEUE_DATE}) {
        // A queue not yet stored has no `id`, and the copy must not gain an empty one.
        if (queue.contains(member))
            copy.set(member, queue.value(member));
    }
    return copy;
}

void QueueRecord::resetForReprocess(const db::Record& queue) {
    db::Record target = queue;
    target.set(QUEUE_SUCCESS, false);
    for (const db::Record& entry : entries(queue))
        QueueEntry::setSuccess(entry, false);
}

// Sets the queue's own flag without looking at the entries, so an entry that failed keeps its
// `success` false.
void QueueRecord::markFinished(const db::Record& queue, const QDateTime& finished) {
    db::Record target = queue;
    target.set(QUEUE_DATE, DateText::format(finished));
    target.set(QUEUE_SUCCESS, true);
}

void QueueRecord::check(const db::Record& queue) {
    const qint64 expected = count(queue);
    const db::Record map = entryMap(queue);
    // Equal sizes plus the presence of each key below prove that there is no stray key: a count of
    // 2 with keys "0" and "2" passes here but fails on the missing "1".
    if (map.size() != expected)
        fault(queue, QStringLiteral("%1 entries for a count of %2").arg(map.size()).arg(expected));
    for (qint64 position = 0; position < expected; ++position) {
        const QString key = QString::number(position);
        if (!map.contains(key))
            fault(queue, QStringLiteral("no entry under key %1").arg(key));
        if (!db::Record::sameValue(entryUnder(queue, map, key).value(QueueEntry::ID), position + 1))
            fault(queue, QStringLiteral("the entry under key %1 does not have id %2")
                             .arg(key)
                             .arg(position + 1));
    }
}

} // namespace varn::vo
