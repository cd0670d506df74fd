/*
 * Shows and steers the run of one queue, while QueueDownload does the downloading. initData loads
 * the executing queue's entries into a shared row model and points the processor at that queue;
 * completeCreation then ties a screen to the processor. From there the processor's signals flow
 * into the screen's setters, and button clicks go back as pause, resume or stop. The rows, the
 * pause-enabled flag and the status count are class-level, so they don't depend on a screen being
 * there, and the static functions check s_instance before they touch one.
 */
#include "processQueue.h"

#include "component/downloader/webdownload/QueueRunState.h"
#include "component/downloader/webdownload/downloader.h"
#include "component/downloader/webdownload/viewQueue.h"
#include "platform/NotifyingProperty.h"
#include "session/QueueDownload.h"
#include "session/QueueStatus.h"
#include "utils/analytics/OrvAnalyticsManager.h"
#include "utils/backgroundProcess/BackgroundProcess.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <memory>

namespace varn {
namespace {

using Texts = vo::orvaneVARNConstants;

} // namespace

processQueue::processQueue(QObject* parent) : QObject(parent) {}

processQueue::~processQueue() = default;

db::TableListModel* processQueue::queueDataProvider() {
    // Built on the first call and then shared by every caller. The static pointer owns the model,
    // so callers must not delete it.
    static const auto model = std::make_unique<db::TableListModel>(QStringList{
        vo::QueueEntry::ID, vo::QueueEntry::URL, vo::QueueEntry::SUCCESS, vo::QueueEntry::DATE});
    return model.get();
}

// A row outside the list gives an empty record instead of an invalid access: with 3 rows, 0 to 2
// are valid, while -1 and 3 return the empty one.
db::Record processQueue::entryAt(int row) {
    db::TableListModel* rows = queueDataProvider();
    return row >= 0 && row < rows->count() ? rows->at(row) : db::Record();
}

// Prepares a run before its entries are shown. Without an executing queue the processor gets an
// empty id and the list stays empty, but the callbacks and the app listeners are still set up,
// which is why the early return comes so late.
void processQueue::initData() {
    QueueDownload& processor = QueueDownload::instance();
    db::TableListModel* rows = queueDataProvider();
    rows->clear();
    const auto queue = vo::orvaneVo::instance().executingQueueElement();
    processor.setQueueId(queue ? queue->value(vo::QueueRecord::ID).toString() : QString());
    processor.setScreen({&processQueue::updateEnabled, &processQueue::updateStatus});
    QueueRunState::instance().follow(processor);
    s_pauseEnabled = true;
    listenToTheApp();
    if (!queue)
        return;
    for (const db::Record& entry : vo::QueueRecord::entries(*queue))
        rows->append(entry);
}

// Brings an existing screen in line with the processor; before completeCreation has set s_instance
// it does nothing.
void processQueue::init() {
    if (!s_instance)
        return;
    s_instance->setDownloaded(false);
    // The paused flag counts only while a run is in progress, so one left without a run does not
    // show the screen as paused.
    s_instance->setPaused(QueueDownload::instance().progress() &&
                          QueueDownload::instance().isPaused());
    s_instance->setStatus(QueueDownload::instance().refusedInUse() ? Texts::QUEUE_IN_USE_MSG
                                                                   : QString());
    s_instance->showCount();
    emit s_instance->queueNameChanged();
}

// The processor calls this through setScreen. The value is stored even when no screen exists; only
// the signal needs one.
void processQueue::updateEnabled(bool enabled) {
    if (enabled == s_pauseEnabled)
        return;
    s_pauseEnabled = enabled;
    if (s_instance)
        emit s_instance->pauseEnabledChanged();
}

void processQueue::updateStatus(int position) {
    // Positions start at 0 and the count at 1: position 2 gives 3.
    s_statusCount = position + 1;
    const bool finished = QueueStatus::update(position);
    if (finished && s_instance)
        s_instance->setDownloaded(true);
}

void processQueue::completeCreation() {
    // Has to come before init, which returns at once while s_instance is null.
    s_instance = this;
    followProcessor();
    init();
    emit runningChanged(); // the first row may have started the run before this screen was built
}

void processQueue::buttonClickHandlers(const QString& id) {
    QueueDownload& processor = QueueDownload::instance();
    // A click counts only in the matching state, so a second pause or a resume of a running queue
    // is ignored. The screen's flag changes first; pausedChanged later sets it to what the
    // processor reports.
    if (id == QLatin1String("pauseQueue") && !m_isPaused) {
        setPaused(true);
        processor.pause();
    } else if (id == QLatin1String("resumeQueue") && m_isPaused) {
        setPaused(false);
        processor.resume();
    } else if (id == QLatin1String("showQueues")) {
        viewQueue::showListWhileRunning();
    } else if (id == QLatin1String("back")) {
        // The run ends here: its current entry is saved for this queue, so a later run (or the
        // download view) resumes it, and no completion of it can reach another queue's run.
        processor.stop();
        processor.reset();
        downloader::appState(Texts::VIEW_QUEUE_VIEW_STATE);
    }
}

QString processQueue::queueName() const {
    const auto queue = vo::orvaneVo::instance().executingQueueElement();
    return queue ? queue->value(vo::QueueRecord::QUEUE_NAME).toString() : QString();
}

bool processQueue::running() const {
    return QueueDownload::instance().progress();
}

// Call once per screen, since a second call would double every connection. With the screen as
// context object, the connections end with it while the processor lives on.
void processQueue::followProcessor() {
    QueueDownload& processor = QueueDownload::instance();
    connect(&processor, &QueueDownload::progressChanged, this, &processQueue::runningChanged);
    connect(&processor, &QueueDownload::pausedChanged, this,
            [this, &processor] { setPaused(processor.isPaused()); });
    connect(&processor, &QueueDownload::currentCountChanged, this, &processQueue::showCount);
    // Every entry starts unpaused, also after a paused one ended by itself.
    connect(&processor, &QueueDownload::downloadStarted, this, [this, &processor] {
        setPaused(processor.isPaused());
        setStatus(QString());
        showCount();
    });
    connect(&processor, &QueueDownload::entryNotice, this,
            [this](int, const QString& text) { setStatus(text); });
    connect(&processor, &QueueDownload::entryFailed, this,
            [this](int position, const QString& why, bool) {
                // The position is zero-based, so a failure at position 0 reads "Entry 1 failed".
                setStatus(QStringLiteral("Entry %1 failed: %2").arg(position + 1).arg(why));
            });
    connect(&processor, &QueueDownload::runEnded, this, [this] { setPaused(false); });
    // Another process took the queue between the list's check and the run's start.
    connect(&processor, &QueueDownload::queueInUse, this,
            [this] { setStatus(Texts::QUEUE_IN_USE_MSG); });
    connect(&processor, &QueueDownload::errorReported, this,
            [this](const QString& kind, const QString& message, const vo::ErrorDetails& details) {
                analytics::OrvAnalyticsManager::instance().setErrorLog(kind, message, details,
                                                                       this);
            });
}

void processQueue::showCount() {
    const int total = queueDataProvider()->count();
    const int at = QueueDownload::instance().currentCount();
    // qMin keeps the number within the list when the current count has reached the total: with 3
    // entries, 0 gives "Entry 1 of 3" and both 2 and 3 give "Entry 3 of 3". An empty list gives no
    // text.
    const QString text = total > 0
                             ? QStringLiteral("Entry %1 of %2").arg(qMin(at + 1, total)).arg(total)
                             : QString();
    if (text == m_countText)
        return;
    m_countText = text;
    emit countTextChanged();
}

// Class-level, so a run goes on being saved at exit after its screen was left. While the
// current entry's file is being assembled it cannot be saved: the exit waits for it.
void processQueue::listenToTheApp() {
    static bool listening = false;
    // The flag is set only once the background process exists, so a call that comes too early
    // leaves the registration to a later initData. After that, repeated calls add no second
    // listener.
    if (listening || !BackgroundProcess::exists())
        return;
    listening = true;
    BackgroundProcess::instance().addListener(BackgroundProcess::CLOSING,
                                              &QueueDownload::instance(),
                                              [](const vo::Notification&) { onClosing(); });
    BackgroundProcess::instance().addListener(BackgroundProcess::ACTIVATE_APP_STATE,
                                              &QueueDownload::instance(),
                                              [](const vo::Notification&) {
                                                  if (s_instance)
                                                      emit s_instance->activateAppState();
                                              });
}

void processQueue::onClosing() {
    QueueDownload& processor = QueueDownload::instance();
    if (!processor.progress())
        return;
    processor.saveForLatter();
    // A run still in progress after saveForLatter could not be saved, so only then is the exit
    // held. If the save ended the run, the app may close at once.
    if (!processor.progress() || !BackgroundProcess::exists())
        return;
    BackgroundProcess::instance().holdExit();
    // Releases the hold once, when the run ends. The processor is the context object rather than a
    // screen, so leaving the screen cannot drop the release and keep the app from exiting.
    connect(
        &processor, &QueueDownload::runEnded, &processor,
        [] {
            if (BackgroundProcess::exists())
                BackgroundProcess::instance().releaseExit();
        },
        Qt::SingleShotConnection);
}

void processQueue::setPaused(bool value) {
    platform::assignProperty(this, m_isPaused, value, &processQueue::isPausedChanged);
}

void processQueue::setDownloaded(bool value) {
    platform::assignProperty(this, m_isDownloaded, value, &processQueue::isDownloadedChanged);
}

void processQueue::setStatus(const QString& text) {
    platform::assignProperty(this, m_statusText, text, &processQueue::statusTextChanged);
}

} // namespace varn
