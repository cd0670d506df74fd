#include "component/downloader/webdownload/viewQueue.h"

#include "component/downloader/webdownload/QueueRunState.h"
#include "component/downloader/webdownload/downloader.h"
#include "component/downloader/webdownload/processQueue.h"
#include "platform/NotifyingProperty.h"
#include "platform/PrintableText.h"
#include "platform/VarnError.h"
#include "session/QueueDownload.h"
#include "session/QueueLock.h"
#include "tables/VARNDBManager.h"
#include "utils/db/MissingRowError.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QLoggingCategory>
#include <exception>
#include <utility>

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
    // The running queue's caption comes and goes with its run.
    connect(&QueueDownload::instance(), &QueueDownload::progressChanged, this, &viewQueue::shown);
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
            askRemoveQueue();
        else if (id == QLatin1String("confirmRemoval"))
            confirmRemoval();
        else if (id == QLatin1String("cancelRemoval"))
            m_pending.reset();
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

void viewQueue::entered() {
    refreshStore();
    if (std::exchange(s_listAsked, false) || !showRunning())
        shown();
}

void viewQueue::showListWhileRunning() {
    s_listAsked = true;
    downloader::appState(Texts::VIEW_QUEUE_VIEW_STATE);
}

void viewQueue::downloadListChanged() {
    if (!hasQueues())
        return;
    if (!hasSelection())
        setIndex(0);
    const db::Record queue = m_queues->at(m_currentIndex);
    const bool running =
        QueueDownload::instance().runningQueueId() == queue.value(QueueRecord::ID).toString();
    setProcessCaption(running ? Texts::SHOW_PROGRESS_BTN_LABEL
                      : queue.value(QueueRecord::QUEUE_SUCCESS).toBool()
                          ? Texts::REPROCESS_QUEUE_BTN_LABEL
                          : Texts::PROCESS_QUEUE_BTN_LABEL);
    m_entries->setEntries(QueueRecord::entries(queue), queue.value(QueueRecord::ID).toString());
    setSelectedCount(int(QueueRecord::count(queue)));
}

void viewQueue::askRemoveQueue() {
    const db::Record queue = selectedQueue();
    if (queue.isEmpty())
        return;
    const QString id = queue.value(QueueRecord::ID).toString();
    m_pending = Removal{id, nameOf(queue), -1, QString()};
    const bool running = QueueDownload::instance().runningQueueId() == id;
    const QString text =
        running ? Texts::REMOVE_RUNNING_QUEUE_CONFIRM_MSG : Texts::REMOVE_QUEUE_CONFIRM_MSG;
    emit confirmationRequested(Texts::REMOVE_QUEUE_CONFIRM_TITLE,
                               text.arg(nameOf(queue)).arg(QueueRecord::count(queue)),
                               Texts::CONFIRM_REMOVE_BTN_LABEL);
}

void viewQueue::askRemoveEntry(int row) {
    try {
        const db::Record queue = selectedQueue();
        const QList<db::Record>& entries = m_entries->entries();
        if (queue.isEmpty() || row < 0 || row >= entries.size())
            return;
        const QString url = vo::QueueEntry::url(entries.at(row));
        m_pending = Removal{queue.value(QueueRecord::ID).toString(), nameOf(queue), row, url};
        const QString shown =
            m_entries->data(m_entries->index(row), QueueEntryModel::UrlRole).toString();
        emit confirmationRequested(Texts::REMOVE_ENTRY_CONFIRM_TITLE,
                                   Texts::REMOVE_ENTRY_CONFIRM_MSG.arg(shown, nameOf(queue)),
                                   Texts::CONFIRM_REMOVE_BTN_LABEL);
    } catch (const std::exception& e) {
        qCWarning(lcViewQueue) << "the entry cannot be offered for removal:" << e.what();
    }
}

// The confirmed removal acts on the queue (and entry) the user was asked about, wherever the
// list has moved it since.
void viewQueue::confirmRemoval() {
    const std::optional<Removal> removal = std::exchange(m_pending, std::nullopt);
    if (!removal)
        return;
    if (removal->position < 0)
        removeQueue(removal->queueId, removal->queueName);
    else
        removeEntry(removal->queueId, removal->position, removal->url);
}

void viewQueue::deleteUnusedQueue() {
    const db::Record queue = selectedQueue();
    if (!queue.isEmpty())
        removeQueue(queue.value(QueueRecord::ID).toString(), nameOf(queue));
}

void viewQueue::removeQueue(const QString& id, const QString& name) {
    refreshStore();
    const std::optional<db::Record> queue = storedQueue(id);
    if (!queue) {
        emit alertRequested(Texts::QUEUE_GONE_MSG.arg(name));
        return;
    }
    // As "Back" ends it: the running entry is saved for this queue (resume still offers it, as
    // after varn-cli's removal), and no later entry of it is downloaded.
    QueueDownload& processor = QueueDownload::instance();
    if (processor.runningQueueId() == id) {
        processor.stop();
        processor.reset();
    }
    try {
        VARNDBManager::instance().deleteQueue(*queue);
    } catch (const std::exception& e) {
        // The removal ends here (the row has left the list already); nothing is shown.
        qCWarning(lcViewQueue) << "the queue could not be removed:" << e.what();
        return;
    }
    QueueRunState::instance().queueRemoved(id);
    m_entries->clear();
    if (!hasQueues()) {
        setSelectedCount(0);
        setProcessCaption(Texts::PROCESS_QUEUE_BTN_LABEL);
    }
    downloadListChanged();
}

void viewQueue::removeEntry(const QString& queueId, int position, const QString& url) {
    const std::optional<db::Record> listed = storedQueue(queueId);
    const QString known = listed ? nameOf(*listed) : queueId;
    refreshStore();
    const std::optional<db::Record> queue = storedQueue(queueId);
    if (!queue) {
        emit alertRequested(Texts::QUEUE_GONE_MSG.arg(known));
        return;
    }
    const QString name = nameOf(*queue);
    if (QueueDownload::instance().runningQueueId() == queueId) {
        emit alertRequested(Texts::ENTRY_REMOVE_RUNNING_MSG.arg(name));
        return;
    }
    const QList<db::Record> entries = QueueRecord::entries(*queue);
    if (position < 0 || position >= entries.size() ||
        vo::QueueEntry::url(entries.at(position)) != url) {
        emit alertRequested(Texts::ENTRY_GONE_MSG.arg(name));
        return;
    }
    if (entries.size() == 1) {
        emit alertRequested(Texts::ENTRY_ONLY_ONE_MSG.arg(name));
        return;
    }
    // Held while the record is written, so no run of another process starts from the old one.
    QueueLock lock;
    if (!lock.tryTake(queueId)) {
        emit alertRequested(Texts::QUEUE_IN_USE_MSG);
        return;
    }
    try {
        VARNDBManager::instance().updateQueue(QueueRecord::withoutEntry(*queue, position));
    } catch (const db::MissingRowError&) {
        emit alertRequested(Texts::QUEUE_GONE_MSG.arg(name));
        return;
    } catch (const VarnError& e) {
        emit alertRequested(e.message());
        return;
    }
    QueueRunState::instance().entryRemoved(queueId, position);
}

void viewQueue::executeQueue() {
    const db::Record chosen = selectedQueue();
    if (chosen.isEmpty())
        return;
    const QString id = chosen.value(QueueRecord::ID).toString();
    refreshStore();
    const std::optional<db::Record> stored = storedQueue(id);
    if (!stored || selectedQueue().value(QueueRecord::ID).toString() != id) {
        emit alertRequested(Texts::QUEUE_GONE_MSG.arg(nameOf(chosen)));
        return;
    }
    QueueDownload& processor = QueueDownload::instance();
    if (processor.progress()) {
        // A new run must not meet the one still going: it would take over its entry list.
        if (processor.runningQueueId() != id || !showRunning())
            emit alertRequested(Texts::QUEUE_RUNNING_NAMED_MSG.arg(runningName()));
        return;
    }
    const db::Record queue = *stored;
    // Run by another process (varn-cli, another app): nothing is touched. The processor checks
    // again as the run starts, and the progress screen says so if it lost the race.
    if (QueueLock::isHeldElsewhere(id)) {
        emit alertRequested(Texts::QUEUE_IN_USE_MSG);
        return;
    }
    const db::Record copy = getItem(queue);
    // The entries are shared: the listed record's entries are reset too, its queue_success is
    // not. Nothing is written here; the run's first updateQueue writes the reset.
    const bool again = queue.value(QueueRecord::QUEUE_SUCCESS).toBool();
    if (again)
        QueueRecord::resetForReprocess(copy);
    // The entry list of a run that ended by itself (its screen left under Home) goes: the rows
    // of this run hand theirs anew.
    processor.reset();
    processor.setReprocess(again);
    vo::orvaneVo::instance().setExecutingQueueElement(copy);
    processQueue::initData();
    downloader::appState(Texts::PROCESS_QUEUE_VIEW_STATE);
    processQueue::init();
}

// This app's run of a queue that the progress screen can show (the record the screens run),
// not already asked to stop: its progress screen is shown.
bool viewQueue::showRunning() {
    const QueueDownload& processor = QueueDownload::instance();
    const QString id = processor.runningQueueId();
    const auto running = vo::orvaneVo::instance().executingQueueElement();
    if (id.isEmpty() || processor.stopping() || !running ||
        !db::Record::sameValue(running->value(QueueRecord::ID), id))
        return false;
    downloader::appState(Texts::PROCESS_QUEUE_VIEW_STATE);
    processQueue::init();
    return true;
}

// What another process wrote is read first; a store that cannot be read leaves the lists as they
// were (an action then meets the same failure and says so).
void viewQueue::refreshStore() {
    try {
        VARNDBManager::instance().refresh();
    } catch (const std::exception& e) {
        qCWarning(lcViewQueue) << "the store could not be read again:" << e.what();
    }
}

std::optional<db::Record> viewQueue::storedQueue(const QString& id) const {
    for (int i = 0; m_queues && i < m_queues->count(); ++i) {
        if (db::Record::sameValue(m_queues->at(i).value(QueueRecord::ID), id))
            return m_queues->at(i);
    }
    return std::nullopt;
}

QString viewQueue::nameOf(const db::Record& queue) {
    return platform::printable(queue.value(QueueRecord::QUEUE_NAME).toString());
}

QString viewQueue::runningName() const {
    const QString id = QueueDownload::instance().runningQueueId();
    if (const auto queue = storedQueue(id))
        return nameOf(*queue);
    const auto running = vo::orvaneVo::instance().executingQueueElement();
    if (running && db::Record::sameValue(running->value(QueueRecord::ID), id))
        return nameOf(*running);
    return id;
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
    platform::assignProperty(this, m_currentIndex, index, &viewQueue::currentIndexChanged);
}

void viewQueue::setProcessCaption(const QString& caption) {
    platform::assignProperty(this, m_processCaption, caption, &viewQueue::processCaptionChanged);
}

void viewQueue::setSelectedCount(int count) {
    platform::assignProperty(this, m_selectedCount, count, &viewQueue::selectedCountChanged);
}

bool viewQueue::hasSelection() const {
    return m_queues && m_currentIndex >= 0 && m_currentIndex < m_queues->count();
}

} // namespace varn
