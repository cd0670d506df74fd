#include "session/QueueStatus.h"

#include "tables/VARNDBManager.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVo.h"

namespace varn {

bool QueueStatus::update(int position) {
    const auto queue = vo::orvaneVo::instance().executingQueueElement();
    if (!queue)
        return false;
    const bool finished = vo::QueueRecord::isLastPosition(*queue, position) &&
                          vo::QueueRecord::successCount(*queue) == vo::QueueRecord::count(*queue);
    if (finished)
        vo::QueueRecord::markFinished(*queue);
    VARNDBManager::instance().updateQueue(*queue);
    return finished;
}

} // namespace varn
