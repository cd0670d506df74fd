/*
 * Chooses how much of the running queue's record to write after an entry, and tells whether the
 * queue is now finished.
 */
#include "session/QueueStatus.h"

#include "tables/VARNDBManager.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVo.h"

namespace varn {

bool QueueStatus::update(int position) {
    const auto queue = vo::orvaneVo::instance().executingQueueElement();
    if (!queue)
        return false;
    VARNDBManager& db = VARNDBManager::instance();
    const bool last = vo::QueueRecord::isLastPosition(*queue, position);
    // With five entries, positions 1 to 3 come here; 0 and 4 write the whole record.
    if (position != 0 && !last) {
        const auto entry = vo::QueueRecord::entryAt(*queue, position);
        if (entry && vo::QueueEntry::success(*entry))
            db.markQueueEntryDone(*queue, position);
        return false;
    }
    const bool finished =
        last && vo::QueueRecord::successCount(*queue) == vo::QueueRecord::count(*queue);
    // Set before updateQueue, so the one write stores it.
    if (finished)
        vo::QueueRecord::markFinished(*queue);
    db.updateQueue(*queue);
    return finished;
}

} // namespace varn
