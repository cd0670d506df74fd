#pragma once

namespace varn {

// What happens to the queue being processed (orvaneVo's executingQueueElement) after each of
// its entries, skipped or finished: the whole record is written, and when the entry at the last
// position has been handled and every entry is done, the queue is finished (queue_success true,
// queue_date the finishing time). A queue with an entry that could not be downloaded stays
// unfinished, so processing it again retries that entry and skips the rest.
class QueueStatus {
public:
    // Returns true when the queue is finished now. Throws VarnError when the record cannot be
    // written (the run then stops at that entry); does nothing without a queue being processed.
    static bool update(int position);
};

} // namespace varn
