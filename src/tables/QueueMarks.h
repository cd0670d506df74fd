#pragma once

#include "utils/db/RowAmendment.h"
#include "utils/db/vo/Record.h"

#include <QList>
#include <QString>

namespace varn {

// The done marks of queue entries. A queue's record keeps all of its entries in one value
// (`queue_url`, the JSON map that every reader and older builds know), so marking one entry
// done by writing the record again costs the whole queue, and a run of n entries n times that.
// Instead, an entry finished during a run is marked by one small row beside the queue table,
// (queue id, position, URL as typed), and the record itself is written only at the run's first
// and last entry (QueueStatus). Readers never see the difference: the layer applies the marks
// to every queue row it reads (at loading, at refresh and by readRow), and a mark applies only
// to the entry at its position whose URL is the mark's. The file removes a queue's marks
// itself (triggers) whenever its record is written (the record then holds them), made or
// removed, so no mark outlives the record it belongs to.
class QueueMarks {
public:
    // What the layer applies to the queue table's rows.
    static db::RowAmendment amendment();
    // Sets done the entries that `marks` (queue_id, position, url) name in `queues`.
    static void apply(const QList<db::Record>& marks, QList<db::Record>& queues);
    // The statement that marks an entry, and its parameters; it changes nothing when the file
    // no longer holds the queue.
    static QString markStatement();
    static db::Record mark(qint64 queueId, qint64 position, const QString& url);
};

} // namespace varn
