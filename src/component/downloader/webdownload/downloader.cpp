#include "component/downloader/webdownload/downloader.h"

#include "component/downloader/webdownload/SavedDownloadRemoval.h"
#include "downloadManager/PercentDecoding.h"
#include "downloadManager/validateFileFormat.h"
#include "platform/Notices.h"
#include "platform/VarnError.h"
#include "session/DownloadSession.h"
#include "session/QueueDownload.h"
#include "session/TransferText.h"
#include "tables/ProgressRecords.h"
#include "tables/TableKeys.h"
#include "tables/VARNDBManager.h"
#include "utils/backgroundProcess/BackgroundProcess.h"
#include "utils/notifications/DesktopNotifier.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QDateTime>
#include <QDebug>
#include <cmath>
#include <utility>

namespace varn {
namespace {

using Texts = vo::orvaneVARNConstants;
using Ending = SessionOutcome::Ending;

// What a saved download holds: its size (0 when unknown) and the bytes fetched of it, as far as
// its record tells (a chunk file of an older build counts once it is complete).
struct Held {
    quint64 size = 0;
    quint64 bytes = 0;
};

// The saved download to offer or resume, as the store holds it now: varn-cli may have finished
// or removed the one this process listed.
std::optional<db::Record> currentSavedDownload() {
    try {
        VARNDBManager::instance().refresh();
    } catch (const VarnError& e) {
        qWarning().noquote() << "downloader: the store could not be read again:" << e.message();
    }
    return VARNDBManager::lastProgressRecord();
}

std::optional<Held> heldBy(const db::Record& progressRecord) {
    try {
        const SavedDownloadRecord saved = savedDownloadOf(progressRecord);
        Held held{saved.fileSize(), 0};
        for (const ChunkEntry& e : saved.entries) {
            const quint64 range = e.toByte - e.fromByte + 1;
            held.bytes += e.downloadStatus   ? range
                          : e.isInPartFile() ? qMin(quint64(e.bytesLength), range)
                                             : 0;
        }
        return held;
    } catch (const VarnError&) {
        return std::nullopt; // a damaged record: the session says so when it is resumed
    }
}

} // namespace

downloader::downloader(QObject* parent) : QObject(parent), m_pauseCaption(Texts::PAUSE_BTN_LABEL) {}

downloader::~downloader() {
    if (s_instance == this)
        s_instance = nullptr;
}

void downloader::completeCreation() {
    s_instance = this;
    s_createdInThisRun = true;
    listenToTheApp();
    showEntry();
}

// The view is kept for the run: shown again, it goes on showing a download that runs (or is
// being assembled), and otherwise opens as a new view would.
void downloader::reenter() {
    s_instance = this;
    if (m_isDownloading || (m_session && m_session->isAssembling()))
        return;
    // The queue run it showed goes on: its progress screen stays.
    if (m_viewState == Texts::PROCESS_QUEUE_VIEW_STATE && QueueDownload::instance().progress())
        return;
    showEntry();
}

// A pending launch URL fills the form; a stored progress record opens the prompt.
void downloader::showEntry() {
    newFileInfo(QString(), false);
    vo::orvaneVo& state = vo::orvaneVo::instance();
    if (const auto request = state.invokedObject(); request && request->invoked()) {
        appState(Texts::DOWNLOADER_UI_VIEW_STATE);
        setUrlText(request->invokedStr());
        emit launchMessage(Texts::LAUNCH_FORM_MSG_START + Texts::START_BTN_LABEL +
                           Texts::LAUNCH_FORM_MSG_END);
        state.setInvokedObject(std::nullopt);
        return;
    }
    offer(currentSavedDownload());
}

// The prompt for a saved download, or the form when there is none.
void downloader::offer(const std::optional<db::Record>& saved) {
    m_offeredId = saved ? saved->value(keys::ID) : QVariant();
    setSavedSummary(saved ? summaryOf(*saved) : QString());
    appState(saved ? Texts::OLD_DOWNLOAD_VIEW_STATE : Texts::DOWNLOADER_UI_VIEW_STATE);
}

// "photo.zip · 12.0 MiB of 60.0 MiB (20 %)": what the prompt offers to resume.
QString downloader::summaryOf(const db::Record& progressRecord) {
    const QString uri = db::Record::fromVariant(progressRecord.value(keys::CHUNCK_OBJECT))
                            .value_or(db::Record())
                            .value(keys::URI)
                            .toString();
    QString name = percentDecode(uri).section(QLatin1Char('/'), -1);
    name = name.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    if (name.isEmpty())
        name = percentDecode(uri);
    const auto held = heldBy(progressRecord);
    if (!held)
        return name;
    if (held->size == 0)
        return QStringLiteral("%1 · %2 fetched").arg(name, formatBytes(double(held->bytes)));
    // A no-break space keeps "(20 %)" on one line where the summary wraps.
    return QStringLiteral("%1 · %2 of %3 (%4\u00a0%)")
        .arg(name, formatBytes(double(held->bytes)), formatBytes(double(held->size)))
        .arg(held->bytes * 100 / held->size);
}

void downloader::appState(const QString& state) {
    if (!s_instance)
        return;
    s_instance->resetForm();
    s_instance->setViewState(state);
}

void downloader::buttonClickHandlers(const QString& id) {
    if (id == QLatin1String("startButton"))
        start();
    else if (id == QLatin1String("pauseButton"))
        togglePause();
    else if (id == QLatin1String("saveButton"))
        save();
    else if (id == QLatin1String("stopButton"))
        stop();
    else if (id == QLatin1String("openButton"))
        emit browseRequested(m_fileInfo.value(keys::FILE_NAME).toString());
    else if (id == QLatin1String("newDownload"))
        newDownload();
    else if (id == QLatin1String("addDownloadQueue"))
        appState(Texts::ADD_QUEUE_VIEW_STATE);
    else if (id == QLatin1String("viewDownloadQueue"))
        appState(Texts::VIEW_QUEUE_VIEW_STATE);
    else if (id == QLatin1String("resume"))
        resumeLast();
    else if (id == QLatin1String("skip"))
        appState(Texts::DOWNLOADER_UI_VIEW_STATE);
    else if (id == QLatin1String("discard"))
        emit discardConfirmationRequested(m_savedSummary);
    else if (id == QLatin1String("confirmDiscard"))
        discardOffered();
    else if (id == QLatin1String("confirmClose"))
        stopAndQuit();
    else if (id == QLatin1String("back") || id == QLatin1String("homeBtn"))
        emit backRequested();
    else // a control whose objectName this controller does not know: a slip between QML and C++
        qWarning().noquote() << "downloader: no action for the control" << id;
}

// Skipped while a download runs, so switching screens never loses what the form shows.
void downloader::resetForm() {
    if (m_isDownloading)
        return;
    setUrlText(QString());
    setChecksumText(QString());
    newFileInfo(QString(), false);
    setPauseCaption(Texts::PAUSE_BTN_LABEL);
    setDownloaded(false);
    m_isOldDownload = false;
    m_urlChanged = false;
    setBtnEnabled(false);
    setStartEnabled(true);
    m_speedText.clear();
    setProgress(0, QStringLiteral("0 %"));
    setStatus(QString());
}

void downloader::start() {
    setUrlText(m_urlText.trimmed()); // a pasted URL often brings a blank or a line break along
    if (m_urlText.isEmpty()) {
        setStatus(QStringLiteral("Type the URL of a file to download first."));
        return;
    }
    Checksum checksum;
    try {
        if (!m_checksumText.trimmed().isEmpty())
            checksum = Checksum::parse(m_checksumText);
    } catch (const VarnError& e) {
        setStatus(QStringLiteral("Checksum: %1.").arg(e.message()));
        return;
    }
    setDownloading(true);
    setDownloaded(false);
    setStartEnabled(false);
    setBtnEnabled(true);
    newFileInfo(percentDecode(m_urlText), false);
    setStatus(QString());
    m_session = makeSession();
    m_session->setChecksum(checksum);
    m_session->startNew(m_urlText, static_cast<quint32>(qMax(1, m_nChunks)));
    if (stopEnabled())
        setStatus(QStringLiteral("A .rar download cannot be paused or saved: stopping it, or "
                                 "closing the app, deletes what it fetched."));
}

void downloader::togglePause() {
    m_fileInfo.insert(keys::SUCCESS, 0);
    m_fileInfo.insert(keys::DATE, QDateTime::currentDateTime());
    const bool pausing = m_pauseCaption == Texts::PAUSE_BTN_LABEL;
    setPauseCaption(pausing ? Texts::RESUME_BTN_LABEL : Texts::PAUSE_BTN_LABEL);
    setSpeedText(pausing ? QStringLiteral("Paused") : QString());
    if (m_session && pausing) {
        m_session->pause();
        showHeld();
    } else if (m_session) {
        m_session->resume();
    }
    if (m_urlChanged && m_oldRecord) {
        // The saved download goes on from the URL as typed; its bytes stay where they are.
        m_urlChanged = false;
        setPauseCaption(Texts::PAUSE_BTN_LABEL);
        setStatus(QString());
        m_session = makeSession();
        m_session->startResumed(*m_oldRecord, m_urlText);
    }
}

// Paused: the bar and the percentage show what is held, the bytes that were in flight included
// (no progress report follows them).
void downloader::showHeld() {
    const qint64 total = m_session->bytesTotal();
    const qint64 loaded = m_session->bytesLoaded();
    if (total <= 0 || loaded <= 0 || m_trackWidth <= 0)
        return;
    const qreal per = qMin(std::ceil(double(loaded) / double(total) * m_trackWidth), m_trackWidth);
    setProgress(per, QString::number(qint64(std::ceil(per / m_trackWidth * 100))) +
                         QStringLiteral(" %"));
}

bool downloader::stopEnabled() const {
    return m_isDownloading && !validateFileFormat::isValidResumableFileFormat(m_urlText);
}

void downloader::stop() {
    if (m_session && stopEnabled())
        m_session->giveUp(QStringLiteral("Stopped. A .rar download cannot be saved, so what it "
                                         "fetched was deleted."));
}

void downloader::save() {
    if (m_session && !m_session->saveForLater(DownloadSession::OnSaveError::KeepGoing))
        setStatus(QStringLiteral("The file is being assembled; it will be ready in a moment."));
}

void downloader::resumeLast() {
    appState(Texts::DOWNLOADER_UI_VIEW_STATE);
    const std::optional<db::Record> record = currentSavedDownload();
    if (!record) {
        setStatus(QStringLiteral("The saved download is no longer stored: another program "
                                 "finished or removed it."));
        return;
    }
    m_oldRecord = record;
    m_isOldDownload = true;
    setDownloading(true);
    setBtnEnabled(true); // sees the URL field as it is now (empty after the reset)
    setDownloaded(false);
    setStartEnabled(false);
    const QString uri = db::Record::fromVariant(record->value(keys::CHUNCK_OBJECT))
                            .value_or(db::Record())
                            .value(keys::URI)
                            .toString();
    setUrlText(uri);
    newFileInfo(percentDecode(uri), false);
    if (const auto held = heldBy(*record); held && held->size > 0)
        setProgress(std::ceil(double(held->bytes) / double(held->size) * m_trackWidth),
                    QStringLiteral("%1 %").arg(qint64(held->bytes * 100 / held->size)));
    m_session = makeSession();
    m_session->startResumed(*record);
}

void downloader::newDownload() {
    if (const auto saved = currentSavedDownload())
        offer(saved);
    else
        resetForm();
}

// Confirmed on the prompt: the saved download it offers goes, record and part file. One that
// changed meanwhile (another process finished or replaced it) is not removed unseen: the prompt
// offers what is stored now.
void downloader::discardOffered() {
    const std::optional<db::Record> saved = currentSavedDownload();
    if (!saved || saved->value(keys::ID) != m_offeredId) {
        offer(saved);
        return;
    }
    const QString summary = m_savedSummary;
    const SavedDownloadRemoval::Result result = SavedDownloadRemoval::discard(*saved);
    if (result.discarded)
        offer(currentSavedDownload());
    setStatus(!result.problem.isEmpty()
                  ? result.problem
                  : QStringLiteral("Discarded the saved download %1.").arg(summary));
}

// Closing, quitting or going to the background: a running download is saved. While its file is
// being assembled it cannot be, so the exit waits for the assembly to end.
void downloader::onClosing() {
    if (!m_isDownloading || !m_session)
        return;
    if (stopEnabled()) // the window is going: it can only be said where the app's notices go
        platform::Notices::say(QStringLiteral("the download of %1 was stopped as the app closed: "
                                              "a .rar download cannot be saved")
                                   .arg(m_fileInfo.value(keys::FILE_URL).toString()));
    if (m_session->saveForLater() || !BackgroundProcess::exists() || m_holdingExit)
        return;
    m_holdingExit = true;
    BackgroundProcess::instance().holdExit();
}

void downloader::listenToTheApp() {
    if (!BackgroundProcess::exists())
        return;
    BackgroundProcess& app = BackgroundProcess::instance();
    app.addListener(BackgroundProcess::CLOSING, this,
                    [this](const vo::Notification&) { onClosing(); });
    app.addCloseGuard(this, [this] { return askBeforeClosing(); });
}

// The user closes the window: a download that can be saved is saved by the closing, as ever; one
// that cannot (.rar) would be lost, so the user is asked first and the window stays meanwhile.
bool downloader::askBeforeClosing() {
    if (!m_session || !stopEnabled())
        return false;
    const QString name = m_session->fileName();
    emit closeConfirmationRequested(name.isEmpty() ? m_fileInfo.value(keys::FILE_URL).toString()
                                                   : name);
    return true;
}

// Confirmed: the download ends as "Stop Download" ends it (what it fetched is deleted), then the
// app closes as any close does. It may have ended meanwhile; the app closes all the same.
void downloader::stopAndQuit() {
    stop();
    if (BackgroundProcess::exists())
        BackgroundProcess::instance().quit();
}

void downloader::releaseExit() {
    if (!m_holdingExit)
        return;
    m_holdingExit = false;
    if (BackgroundProcess::exists())
        BackgroundProcess::instance().releaseExit();
}

// The session that is replaced may be the one whose signal is being handled: it goes later.
std::unique_ptr<DownloadSession> downloader::makeSession() {
    if (m_session) {
        m_session->disconnect(this);
        m_session.release()->deleteLater();
    }
    auto session = std::make_unique<DownloadSession>();
    connect(session.get(), &DownloadSession::progressed, this, &downloader::onProgress);
    connect(session.get(), &DownloadSession::retrying, this, &downloader::onRetrying);
    connect(session.get(), &DownloadSession::finished, this, &downloader::onFinished);
    connect(session.get(), &DownloadSession::started, this, [this](bool oneConnection) {
        if (oneConnection)
            setStatus(QStringLiteral("The server sends this file in one part: pausing it will "
                                     "start it over from the beginning."));
    });
    connect(session.get(), &DownloadSession::saveFailed, this, &downloader::onSaveFailed);
    connect(session.get(), &DownloadSession::assembling, this,
            [this] { setStatus(QStringLiteral("Finishing the file…")); });
    return session;
}

void downloader::onProgress(qint64 loaded, qint64 total, double rate, qint64 secondsLeft) {
    const qreal w = m_trackWidth;
    qreal per = total > 0 ? std::ceil(double(loaded) / double(total) * w) : 10;
    per = qMin(per, w > 0 ? w : per);
    const qreal percent = w > 0 ? std::ceil(per / w * 100) : 10;
    // The last reports of a pause (what was in flight) move the bar, not the word "Paused".
    if (m_pauseCaption == Texts::PAUSE_BTN_LABEL) {
        m_speedText = formatBytes(rate) + QStringLiteral("/s");
        if (secondsLeft >= 0)
            m_speedText +=
                QStringLiteral(" · ") + formatDuration(secondsLeft) + QStringLiteral(" left");
    }
    const QString shown = m_percentText;
    setProgress(per, QString::number(qint64(percent)) + QStringLiteral(" %"));
    // The tray icon, while the window is hidden, tells how far the download is; it changes with
    // the percentage, not with every progress report.
    if (BackgroundProcess::exists() && shown != m_percentText)
        BackgroundProcess::instance().setSystemTrayToolTip(
            QStringLiteral("VARN: %1 · %2").arg(m_percentText, m_speedText));
    if (!m_statusText.isEmpty() && m_statusText.startsWith(QStringLiteral("Retrying")))
        setStatus(QString());
}

void downloader::onRetrying(int part, int attempt, int limit, const QString& reason, int delayMs) {
    const QString what =
        part < 0 ? QStringLiteral("the server") : QStringLiteral("part %1").arg(part + 1);
    setStatus(QStringLiteral("Retrying %1 in %2 s (%3 of %4): %5")
                  .arg(what)
                  .arg(delayMs / 1000.0, 0, 'f', 1)
                  .arg(attempt)
                  .arg(limit)
                  .arg(reason));
}

void downloader::onFinished(const SessionOutcome& o) {
    releaseExit();
    DesktopNotifier::tellIfAway(
        EndNotice::ofDownload(o, m_session ? m_session->fileName() : QString(), m_urlText));
    switch (o.ending) {
    case Ending::Done:
        onDone(o);
        return;
    case Ending::Gone:
        setSpeedText(QString());
        onGone(o);
        return;
    case Ending::Saved:
        setSpeedText(QStringLiteral("Saved"));
        setDownloading(false);
        setBtnEnabled(false);
        setStatus(o.failure
                      ? o.message + QStringLiteral(". The download was saved; resume it later.")
                      : QStringLiteral("Saved for later."));
        return;
    case Ending::NotSaved:
        setSpeedText(QString());
        if (o.notSaved == SessionOutcome::NotSavedBecause::SaveFailed)
            report(Texts::DOWNLOAD_SAVE_ERROR, o.saveError, true);
        setStatus(o.notSaved == SessionOutcome::NotSavedBecause::CannotContinue ? o.message
                  : o.notSaved == SessionOutcome::NotSavedBecause::NotResumable
                      ? QStringLiteral("A .rar download cannot be saved.")
                      : QStringLiteral("Nothing was saved: %1")
                            .arg(o.saveError.isEmpty()
                                     ? QStringLiteral("the download had not started")
                                     : o.saveError));
        setDownloading(false);
        setStartEnabled(true);
        return;
    case Ending::Failed:
        setSpeedText(QString());
        setDownloading(false);
        setBtnEnabled(false);
        setStartEnabled(true);
        setStatus(o.message);
        return;
    }
}

// The download goes on as it was (running or paused): the screen keeps offering its controls.
void downloader::onSaveFailed(const QString& error) {
    const bool paused = m_pauseCaption == Texts::RESUME_BTN_LABEL;
    setStatus(QStringLiteral("The download could not be saved: %1. It %2.")
                  .arg(error, paused ? QStringLiteral("stays paused") : QStringLiteral("goes on")));
    report(Texts::DOWNLOAD_SAVE_ERROR, error, m_isOldDownload);
}

void downloader::onDone(const SessionOutcome& o) {
    setDownloading(false);
    setDownloaded(true);
    setBtnEnabled(false);
    setSpeedText(QStringLiteral("Done"));
    setProgress(m_trackWidth, QStringLiteral("100 %"));
    m_fileInfo.insert(keys::FILE_NAME, m_session ? m_session->fileName() : QString());
    m_fileInfo.insert(keys::SUCCESS, 1);
    m_fileInfo.insert(keys::DATE, QDateTime::currentDateTime());
    m_isOldDownload = false;
    if (o.historyError.isEmpty()) {
        setStatus(QStringLiteral("Saved as %1").arg(o.filePath));
        return;
    }
    // The file is whole; only its line in the history is missing, and the user must know that
    // History will not list it.
    setStatus(QStringLiteral("Saved as %1, but the download history could not be written (%2): "
                             "History will not list this file.")
                  .arg(o.filePath, o.historyError));
    report(Texts::DOWNLOAD_COMPLETE_ERROR, o.historyError, true);
}

// Why the URL gave no file, for people: a refusal names the server's status; an unreachable
// server says what the network said, without the engine's account of its retries.
QString downloader::goneReason(const SessionOutcome& o) {
    if (o.failure == FailureKind::NetworkExhausted) {
        const qsizetype cut = o.message.indexOf(QStringLiteral("retries: "));
        const QString why = cut < 0 ? o.message : o.message.mid(cut + 9);
        return QStringLiteral("The server cannot be reached (%1).").arg(why);
    }
    if (!o.message.isEmpty())
        return o.message;
    // A saved download's URL that answers with a file: the file is not the one saved, by its size.
    if (o.resumed && o.httpStatus >= 200 && o.httpStatus < 300)
        return QStringLiteral("The URL serves a file of another size than the saved download, so "
                              "it is not the same file; the saved download is kept as it was.");
    return o.httpStatus > 0
               ? QStringLiteral("The server refused the URL (HTTP %1).").arg(o.httpStatus)
               : QStringLiteral("The URL does not serve a file.");
}

// A new download that gives no file keeps the URL for a correction and a new start. A resumed
// one keeps its bytes: an unreachable server is tried again with the same URL when "Resume
// Download" is pressed; a URL that no longer serves the file asks for a live URL of it.
void downloader::onGone(const SessionOutcome& o) {
    const bool unreachable = o.failure == FailureKind::NetworkExhausted;
    const QString reason = goneReason(o);
    if (!m_isOldDownload) {
        setDownloading(false);
        setBtnEnabled(false);
        setStartEnabled(true);
        setProgress(0, QStringLiteral("0 %"));
        setStatus(reason + QStringLiteral(" Check the URL and press \u201c%1\u201d again.")
                               .arg(Texts::START_BTN_LABEL));
        return;
    }
    setPauseCaption(Texts::RESUME_BTN_LABEL);
    m_urlChanged = true;
    if (unreachable) {
        setStatus(reason + QStringLiteral(" The saved download is kept: press \u201c%1\u201d to "
                                          "try again, or type another URL of the same file.")
                               .arg(Texts::RESUME_BTN_LABEL));
        return;
    }
    setStatus(reason);
    emit streamGoneAlert();
}

void downloader::setBtnEnabled(bool value) {
    if (value == m_btnEnabled)
        return;
    m_btnEnabled = m_isDownloading && validateFileFormat::isValidResumableFileFormat(m_urlText);
    emit btnEnabledChanged();
}

} // namespace varn
