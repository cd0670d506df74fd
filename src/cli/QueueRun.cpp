/*
 * Drives one stored queue through the QueueDownload processor and turns what it reports into
 * console lines and a single exit code. start() prepares a working copy of the record, connects
 * the handlers and sets the processor going; from then on control comes back through those
 * handlers, which print and update the flags that decide the result. The ways to finish meet in
 * end(), which emits finished once. Messages go to stderr, and stdout carries only the paths of
 * completed files.
 */
#include "cli/QueueRun.h"

#include "cli/ExitCode.h"
#include "cli/TerminalText.h"
#include "downloadManager/UrlDisplay.h"
#include "platform/VarnError.h"
#include "session/QueueDownload.h"
#include "session/QueueStatus.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <cstdio>
#include <unistd.h>

namespace varn::cli {
namespace {

using vo::QueueRecord;

void printLine(const QString& line) {
    std::fprintf(stderr, "%s\n", forTerminal(line).toLocal8Bit().constData());
    std::fflush(stderr);
}

void printError(const QString& message) {
    printLine(QStringLiteral("varn-cli: ") + message);
}

} // namespace

QueueRun::QueueRun(QObject* parent) : QObject(parent), m_progress(::isatty(STDERR_FILENO) == 1) {}

// QueueCommand releases the processor while this object still exists when start() throws, so the
// processor may already be gone here.
QueueRun::~QueueRun() {
    if (QueueDownload::exists())
        QueueDownload::instance().setScreen({}); // its calls reach this object
}

void QueueRun::start(const db::Record& stored) {
    // The copy is checked before the processor is touched, so a damaged record throws with nothing
    // started.
    m_queue = QueueRecord::processingCopy(stored);
    QueueRecord::check(m_queue);
    m_id = m_queue.value(QueueRecord::ID).toString();
    m_count = QueueRecord::count(m_queue);
    const bool again = m_queue.value(QueueRecord::QUEUE_SUCCESS).toBool();
    if (again)
        QueueRecord::resetForReprocess(m_queue);
    vo::orvaneVo::instance().setExecutingQueueElement(m_queue);
    QueueDownload& processor = QueueDownload::instance();
    // The order matters: reset() precedes the settings, and init() comes last, once the callbacks,
    // signals and entries are in place, because the run may already end while it starts.
    processor.reset();
    processor.setQueueId(m_id);
    processor.setReprocess(again);
    processor.setScreen({[this](bool resumable) { m_resumable = resumable; },
                         [this](int position) { onStatus(position); }});
    connectProcessor();
    // Said once the run has started: a queue in use is not downloaded at all.
    if (again)
        connect(
            &processor, &QueueDownload::progressChanged, this,
            [this] {
                printLine(
                    QStringLiteral("queue %1 was finished; downloading all of its entries again")
                        .arg(m_id));
            },
            Qt::SingleShotConnection);
    for (const db::Record& entry : QueueRecord::entries(m_queue))
        processor.setData(entry);
    processor.init();
}

void QueueRun::connectProcessor() {
    QueueDownload* processor = &QueueDownload::instance();
    connect(processor, &QueueDownload::downloadStarted, this, &QueueRun::onStarted);
    connect(processor, &QueueDownload::chunkProgress, this,
            [this](qint64 loaded, qint64 total, double rate, qint64 left) {
                m_progress.update(loaded, total, rate, left);
            });
    connect(processor, &QueueDownload::entryNotice, this,
            [this](int position, const QString& text) { m_progress.note(tag(position) + text); });
    connect(processor, &QueueDownload::entryCompleted, this, &QueueRun::onCompleted);
    connect(processor, &QueueDownload::entryFailed, this, &QueueRun::onFailed);
    connect(processor, &QueueDownload::errorReported, this, &QueueRun::onError);
    connect(processor, &QueueDownload::runEnded, this, &QueueRun::onRunEnded);
    connect(processor, &QueueDownload::queueInUse, this, &QueueRun::onInUse);
}

void QueueRun::onInUse() {
    printError(QStringLiteral("queue %1 is in use: another process (varn-cli or the app) is "
                              "running it; nothing was done. Run it again once that run has "
                              "ended")
                   .arg(m_id));
    end(EXIT_IN_USE);
}

// Positions count from 0 and the tag from 1: position 0 of 3 entries gives "[1/3] ".
QString QueueRun::tag(int position) const {
    return QStringLiteral("[%1/%2] ").arg(position + 1).arg(m_count);
}

QString QueueRun::entryUrl(int position) const {
    const auto entry = QueueRecord::entryAt(m_queue, position);
    return entry ? displayUrl(vo::QueueEntry::url(*entry)) : QString();
}

// After every entry: an entry that did not start was skipped as already done. A queue record
// that cannot be written stops the run there (the processor's rule); varn-cli then ends.
void QueueRun::onStatus(int position) {
    if (!m_started.contains(position))
        printLine(tag(position) + QStringLiteral("skipped, already done: ") + entryUrl(position));
    try {
        if (QueueStatus::update(position))
            printLine(QStringLiteral("queue %1 is finished").arg(m_id));
    } catch (const VarnError& e) {
        m_progress.finish();
        printError(QStringLiteral("the queue could not be written: %1").arg(e.message()));
        m_failed = true;
        // end() is queued so that finished is emitted from the event loop, after the exception
        // rethrown below has left this call and reached the processor.
        QMetaObject::invokeMethod(
            this, [this] { end(EXIT_DATABASE); }, Qt::QueuedConnection);
        throw;
    }
}

// onStatus() later looks the position up in m_started; without this insert a downloaded entry
// would be reported as skipped.
void QueueRun::onStarted(int position) {
    m_started.insert(position);
    m_progress.note(tag(position) + QStringLiteral("started: ") + entryUrl(position));
}

void QueueRun::onCompleted(int position, const QString& path) {
    m_progress.finish();
    printLine(tag(position) + QStringLiteral("done: ") + path);
    // The bare path goes to stdout without a tag, for scripts to read; the flush hands it over at
    // once even when stdout is a pipe, which is otherwise buffered.
    std::fprintf(stdout, "%s\n", path.toLocal8Bit().constData());
    std::fflush(stdout);
}

void QueueRun::onFailed(int position, const QString& message, bool kept) {
    m_progress.finish();
    // An entry stopped by an interrupt also arrives here. It does not count as a failure, and the
    // lines below tell apart a saved entry, one that cannot be saved and one whose save did not
    // succeed.
    if (!m_interrupted) {
        m_failed = true;
        printError(tag(position) + QStringLiteral("failed: ") + message);
        return;
    }
    if (kept)
        printLine(tag(position) + QStringLiteral("interrupted; saved for later"));
    else if (!m_resumable)
        printLine(tag(position) +
                  QStringLiteral("interrupted; a .rar download cannot be saved, nothing was kept"));
    else
        printLine(tag(position) +
                  QStringLiteral("interrupted; nothing was saved (%1)").arg(message));
}

// A start that fails leaves the processor at that entry: the run cannot go on.
// The details of the app's error report are not needed: nothing here sends one.
void QueueRun::onError(const QString& kind, const QString& message) {
    using Texts = vo::orvaneVARNConstants;
    // The signal carries no position, so the processor's current one is used for the tag.
    const int position = QueueDownload::instance().currentCount();
    if (kind == Texts::DOWNLOAD_QUEUE_START_ERROR) {
        m_progress.finish();
        m_failed = true;
        printError(tag(position) + QStringLiteral("could not start: ") + message);
        // Queued so that the processor's call returns before the run ends. m_interrupted is read
        // when the queued call runs, so an interrupt that arrives in between still decides the
        // exit code.
        QMetaObject::invokeMethod(
            this, [this] { end(m_interrupted ? EXIT_INTERRUPTED : EXIT_FAILED); },
            Qt::QueuedConnection);
    } else if (kind == Texts::DOWNLOAD_QUEUE_COMPLETE_ERROR) {
        // Only the flag is set: the run goes on, and its exit code becomes EXIT_FAILED unless it
        // is interrupted.
        m_failed = true;
        printError(tag(position) +
                   QStringLiteral("the file is complete, but the history could not be updated: ") +
                   message);
    }
    // A save that failed is said by the entry's own line.
}

void QueueRun::onRunEnded() {
    m_progress.finish();
    printSummary();
    if (m_interrupted)
        end(EXIT_INTERRUPTED);
    else
        end(m_failed || QueueRecord::successCount(m_queue) < m_count ? EXIT_FAILED : EXIT_OK);
}

void QueueRun::printSummary() const {
    const qint64 done = QueueRecord::successCount(m_queue);
    const QString counts =
        QStringLiteral("queue %1: %2 of %3 entries done").arg(m_id).arg(done).arg(m_count);
    if (m_interrupted) {
        printError(QStringLiteral("interrupted; %1. Continue it with: varn-cli queue run %2")
                       .arg(counts, m_id));
    } else if (done < m_count) {
        printLine(counts + QStringLiteral("; run it again for the rest: varn-cli queue run ") +
                  m_id);
    } else {
        printLine(counts);
    }
}

void QueueRun::interrupt() {
    if (m_ended || m_interrupted)
        return;
    // Set before saveForLatter(), so that an onFailed() call caused by the save is already treated
    // as an interruption. When progress() is false nothing is saved here, and the flag alone
    // changes how the run's end is reported.
    m_interrupted = true;
    QueueDownload& processor = QueueDownload::instance();
    if (processor.progress())
        processor.saveForLatter();
}

// Several handlers can lead here, some through queued calls; the first exit code wins and later
// ones are dropped.
void QueueRun::end(int exitCode) {
    if (m_ended)
        return;
    m_ended = true;
    emit finished(exitCode);
}

} // namespace varn::cli
