#include "component/downloader/webdownload/QueueRunState.h"

#include "platform/VarnError.h"
#include "session/QueueDownload.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVo.h"

namespace varn {

void QueueRunState::follow(QueueDownload& processor) {
    if (m_processor == &processor)
        return;
    if (m_processor)
        m_processor->disconnect(this);
    m_processor = &processor;
    connect(&processor, &QueueDownload::downloadStarted, this, &QueueRunState::onStarted);
    connect(&processor, &QueueDownload::entryFailed, this,
            [this](int position, const QString& why, bool) { onFailed(position, why); });
    connect(&processor, &QueueDownload::chunkProgress, this,
            [this](qint64 loaded, qint64 total, double rate, qint64 secondsLeft) {
                m_current = {loaded, total, rate, secondsLeft, true};
            });
}

QString QueueRunState::failure(const QString& queueId, int position, const QString& url) const {
    const auto failures = m_failures.constFind(queueId);
    if (failures == m_failures.cend())
        return {};
    const auto it = failures->constFind(position);
    return it != failures->cend() && it->url == url ? it->why : QString();
}

void QueueRunState::entryRemoved(const QString& queueId, int position) {
    const auto failures = m_failures.find(queueId);
    if (failures == m_failures.end())
        return;
    QMap<int, Failure> moved;
    for (auto it = failures->cbegin(); it != failures->cend(); ++it) {
        if (it.key() != position)
            moved.insert(it.key() > position ? it.key() - 1 : it.key(), it.value());
    }
    *failures = moved;
    emit changed(queueId);
}

void QueueRunState::queueRemoved(const QString& queueId) {
    if (m_failures.remove(queueId) > 0)
        emit changed(queueId);
}

// The entry being run is the one at `position` of the record the screens run, whose URL is the
// one its failure is kept for.
void QueueRunState::onStarted(int position) {
    m_current = {};
    const QString queueId = m_processor ? m_processor->queueId() : QString();
    const auto failures = m_failures.find(queueId);
    if (failures != m_failures.end() && failures->remove(position) > 0)
        emit changed(queueId);
}

// An entry ended by the user's stop (Back, a removal, the app closing) has not failed: it is
// saved for later, or had not started.
void QueueRunState::onFailed(int position, const QString& why) {
    if (!m_processor || m_processor->stopping())
        return;
    const QString queueId = m_processor->queueId();
    const auto queue = vo::orvaneVo::instance().executingQueueElement();
    if (queueId.isEmpty() || !queue ||
        !db::Record::sameValue(queue->value(vo::QueueRecord::ID), queueId))
        return;
    try {
        const QList<db::Record> entries = vo::QueueRecord::entries(*queue);
        if (position < 0 || position >= entries.size())
            return;
        m_failures[queueId].insert(position, {vo::QueueEntry::url(entries.at(position)), why});
    } catch (const VarnError&) {
        return; // a damaged record: the run says so itself
    }
    emit changed(queueId);
}

} // namespace varn
