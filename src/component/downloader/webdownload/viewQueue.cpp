#include "component/downloader/webdownload/viewQueue.h"

#include "component/downloader/webdownload/downloader.h"
#include "component/downloader/webdownload/processQueue.h"
#include "session/QueueDownload.h"
#include "session/QueueLock.h"
#include "tables/VARNDBManager.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QLoggingCategory>
#include <exception>

namespace varn {
namespace {

Q_LOGGING_CATEGORY(lcViewQueue, "viewQueue")

using Texts = vo::orvaneVARNConstants;
using vo::QueueRecord;

} // namespace

viewQueue::viewQueue(QObject* parent)
    : QObject(parent), m_entries(new QueueEntryModel(this)),
      m_processCaption(Texts::PROCESS_QUEUE_BTN_LABEL) {
    vo::orvaneVo& state = vo::orvaneVo::instance();
    connect(&state, &vo::orvaneVo::dbdownloadqueuedataChanged, this, &viewQueue::onListAssigned);
    follow(state.dbdownloadqueuedata());
    m_hadQueues = hasQueues();
    if (m_hadQueues)
        setIndex(0);
    try {
        downloadListChanged();
    } catch (const std::exception& e) {
        qCWarning(lcViewQueue) << "the selected queue cannot be shown:" << e.what();
    }
}

void viewQueue::buttonClickHandlers(const QString& id) {
    try {
        if (id == QLatin1String("processQueueBtn"))
            executeQueue();
        else if (id == QLatin1String("removeQueue"))
            deleteUnusedQueue();
        else if (id == QLatin1String("back"))
            downloader::appState(Texts::DOWNLOADER_UI_VIEW_STATE);
    } catch (const std::exception& e) {
        // Nothing may cross the event loop.
        qCWarning(lcViewQueue) << id << "failed:" << e.what();
    }
}

void viewQueue::shown() {
    try {
        downloadListChanged();
    } catch (const std::exception& e) {
        qCWarning(lcViewQueue) << "the selected queue cannot be shown:" << e.what();
    }
}

void viewQueue::downloadListChanged() {
    if (!hasQueues())
        return;
    if (!hasSelection())
        setIndex(0);
    const db::Record queue = m_queues->at(m_currentIndex);
    setProcessCaption(queue.value(QueueRecord::QUEUE_SUCCESS).toBool()
                          ? Texts::REPROCESS_QUEUE_BTN_LABEL
                          : Texts::PROCESS_QUEUE_BTN_LABEL);
    m_entries->setEntries(QueueRecord::entries(queue));
    setSelectedCount(int(QueueRecord::count(queue)));
}

void viewQueue::deleteUnusedQueue() {
    if (!hasSelection())
        return;
    const db::Record queue = m_queues->at(m_currentIndex);
    try {
        VARNDBManager::instance().deleteQueue(queue);
    } catch (const std::exception& e) {
        // The removal ends here (the row has left the list already); nothing is shown.
        qCWarning(lcViewQueue) << "the queue could not be removed:" << e.what();
        return;
    }
    m_entries->clear();
    if (!hasQueues()) {
        setSelectedCount(0);
        setProcessCaption(Texts::PROCESS_QUEUE_BTN_LABEL);
    }
    downloadListChanged();
}

void viewQueue::executeQueue() {
    if (!hasSelection())
        return;
    // A new run must not meet the one still going: it would take over its entry list.
    if (QueueDownload::instance().progress()) {
        emit alertRequested(Texts::QUEUE_STILL_RUNNING_MSG);
        return;
    }
    const db::Record queue = m_queues->at(m_currentIndex);
    // Run by another process (varn-cli, another app): nothing is touched. The processor checks
    // again as the run starts, and the progress screen says so if it lost the race.
    if (QueueLock::isHeldElsewhere(queue.value(QueueRecord::ID).toString())) {
        emit alertRequested(Texts::QUEUE_IN_USE_MSG);
        return;
    }
    const db::Record copy = getItem(queue);
    // The entries are shared: the listed record's entries are reset too, its queue_success is
    // not. Nothing is written here; the run's first updateQueue writes the reset.
    const bool again = queue.value(QueueRecord::QUEUE_SUCCESS).toBool();
    if (again)
        QueueRecord::resetForReprocess(copy);
    QueueDownload::instance().setReprocess(again);
    vo::orvaneVo::instance().setExecutingQueueElement(copy);
    processQueue::initData();
    downloader::appState(Texts::PROCESS_QUEUE_VIEW_STATE);
    processQueue::init();
}

db::Record viewQueue::getItem(const db::Record& queue) {
    return QueueRecord::processingCopy(queue);
}

db::Record viewQueue::selectedQueue() const {
    return hasSelection() ? m_queues->at(m_currentIndex) : db::Record();
}

void viewQueue::select(int index) {
    if (index == m_currentIndex || !m_queues || index < 0 || index >= m_queues->count())
        return;
    setIndex(index);
    shown();
}

// The list object itself is replaced only when the database opens (or closes); the manager
// assigns the same list again after every change, which needs nothing here.
void viewQueue::follow(db::TableListModel* list) {
    for (const QMetaObject::Connection& c : std::as_const(m_watch))
        disconnect(c);
    m_watch.clear();
    m_queues = list;
    if (!list)
        return;
    m_watch << connect(
        list, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex&, int first, int last) { onRowsInserted(first, last); });
    m_watch << connect(
        list, &QAbstractItemModel::rowsRemoved, this,
        [this](const QModelIndex&, int first, int last) { onRowsRemoved(first, last); });
    m_watch << connect(list, &QAbstractItemModel::modelReset, this, &viewQueue::onReset);
    m_watch << connect(list, &QAbstractItemModel::dataChanged, this,
                       [this](const QModelIndex& from, const QModelIndex& to) {
                           onDataChanged(from.row(), to.row());
                       });
}

void viewQueue::onListAssigned() {
    db::TableListModel* list = vo::orvaneVo::instance().dbdownloadqueuedata();
    if (list == m_queues)
        return;
    follow(list);
    emit queuesChanged();
    onReset();
}

void viewQueue::onRowsInserted(int first, int last) {
    if (m_currentIndex < 0) {
        setIndex(0); // the list is filled: its first queue is selected and shown
        shown();
    } else if (first <= m_currentIndex) {
        setIndex(m_currentIndex + last - first + 1); // the same queue stays selected
    }
    if (hasQueues() != m_hadQueues) {
        m_hadQueues = hasQueues();
        emit hasQueuesChanged();
    }
}

void viewQueue::onRowsRemoved(int first, int last) {
    const int left = m_queues ? m_queues->count() : 0;
    if (left == 0)
        setIndex(-1);
    else if (m_currentIndex > last)
        setIndex(m_currentIndex - (last - first + 1));
    else if (m_currentIndex >= first)
        setIndex(qMin(first, left - 1));
    if (hasQueues() != m_hadQueues) {
        m_hadQueues = hasQueues();
        emit hasQueuesChanged();
    }
}

void viewQueue::onReset() {
    const int count = m_queues ? m_queues->count() : 0;
    if (count == 0)
        setIndex(-1);
    else if (m_currentIndex < 0 || m_currentIndex >= count)
        setIndex(0);
    if (hasQueues() != m_hadQueues) {
        m_hadQueues = hasQueues();
        emit hasQueuesChanged();
    }
    if (count == 0) {
        m_entries->clear();
        setSelectedCount(0);
        setProcessCaption(Texts::PROCESS_QUEUE_BTN_LABEL);
    } else {
        shown();
    }
}

void viewQueue::onDataChanged(int first, int last) {
    if (m_currentIndex >= first && m_currentIndex <= last)
        shown();
}

void viewQueue::setIndex(int index) {
    if (m_currentIndex == index)
        return;
    m_currentIndex = index;
    emit currentIndexChanged();
}

void viewQueue::setProcessCaption(const QString& caption) {
    if (m_processCaption == caption)
        return;
    m_processCaption = caption;
    emit processCaptionChanged();
}

void viewQueue::setSelectedCount(int count) {
    if (m_selectedCount == count)
        return;
    m_selectedCount = count;
    emit selectedCountChanged();
}

bool viewQueue::hasSelection() const {
    return m_queues && m_currentIndex >= 0 && m_currentIndex < m_queues->count();
}

} // namespace varn
