#pragma once

namespace varn {

// What happens to the queue being processed (orvaneVo's executingQueueElement) after each of
// its entries, skipped or finished. The whole record is written after the run's first entry
// (which stores a re-process's reset and the marks the run took from the file) and after the
// entry at the last position; in between, an entry done gets its mark (QueueMarks), which costs
// the same whatever the queue's length, so a run's writes grow linearly with the queue. The
// mark is written where the record used to be, so a process killed at any instant leaves what
// it left before: an entry is done in the file once its mark or record is written. When the
// entry at the last position has been handled and every entry is done, the queue is finished
// (queue_success true, queue_date the finishing time). A queue with an entry that could not be
// downloaded stays unfinished, so processing it again retries that entry and skips the rest.
class QueueStatus {
public:
    // Returns true when the queue is finished now. Throws VarnError when the record or the mark
    // cannot be written (the run then stops at that entry); does nothing without a queue being
    // processed.
    static bool update(int position);
};

} // namespace varn
