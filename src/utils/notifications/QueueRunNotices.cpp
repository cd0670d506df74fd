/*
 * Counts the failures the queue processor reports during a run and, when the run ends at its last
 * entry, turns them into one notice with the queue's name and totals.
 */
#include "utils/notifications/QueueRunNotices.h"

#include "session/QueueDownload.h"
#include "utils/notifications/DesktopNotifier.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVo.h"

#include <utility>

namespace varn {

QueueRunNotices::QueueRunNotices(QObject* parent) : QObject(parent) {
    QueueDownload& processor = QueueDownload::instance();
    connect(&processor, &QueueDownload::entryFailed, this,
            [this](int, const QString& message, bool) {
                ++m_failed;
                m_lastFailure = message;
            });
    connect(&processor, &QueueDownload::runEnded, this, &QueueRunNotices::onRunEnded);
}

void QueueRunNotices::onRunEnded() {
    const QueueDownload& processor = QueueDownload::instance();
    // Taken and reset before the early return, so that failures of a stopped run do not count in
    // the next one.
    const int failed = std::exchange(m_failed, 0);
    const QString lastFailure = std::exchange(m_lastFailure, QString());
    if (!processor.reachedTheEnd())
        return;
    const std::optional<db::Record> queue = vo::orvaneVo::instance().executingQueueElement();
    const QString name = queue ? queue->value(vo::QueueRecord::QUEUE_NAME).toString() : QString();
    const int total = processor.entryCount();
    // Without a queue record the count is derived: 5 entries with 2 failures give 3.
    const int done = queue ? int(vo::QueueRecord::successCount(*queue)) : total - failed;
    DesktopNotifier::tellIfAway(EndNotice::ofQueue(name, done, total, failed, lastFailure));
}

} // namespace varn
