/*
 * Shows one queue entry's transfer as a bar width, a detail line and a status line, all driven by
 * signals of the shared queue processor. startDownload looks up the entry, hands it over if needed
 * and waits for its start; onStarted then subscribes to progress, and completion or failure
 * unsubscribes again. The connections in m_following thus also serve as the mark that this row's
 * entry is running. The setters compare before they signal, so frequent progress reports do not
 * cause needless redraws.
 */
#include "progressBar.h"

#include "component/downloader/webdownload/EntryName.h"
#include "component/downloader/webdownload/QueueRunState.h"
#include "component/downloader/webdownload/processQueue.h"
#include "platform/LogMasking.h"
#include "platform/NotifyingProperty.h"
#include "platform/PrintableText.h"
#include "session/QueueDownload.h"
#include "session/TransferText.h"
#include "vo/QueueEntry.h"
#include "vo/orvaneVARNConstants.h"

#include <cmath>

namespace varn {
namespace {

using Texts = vo::orvaneVARNConstants;

} // namespace

progressBar::progressBar(QObject* parent) : QObject(parent) {}

// The rows are built in order; while the processor already holds an entry for this row, the
// screen was built again for the run it shows.
void progressBar::startDownload() {
    // rowIndex has to be set before this call, as the lookup and every later position check depend
    // on it.
    m_entry = processQueue::entryAt(m_rowIndex);
    if (m_entry.isEmpty())
        return;
    QueueDownload& processor = QueueDownload::instance();
    // Rows hand over in order, so the count tells who has done so: with 2 entries held, rows 0 and
    // 1 are known and row 2 still has to hand over its entry.
    const bool handed = processor.entryCount() > m_rowIndex;
    if (!handed)
        processor.setData(m_entry);
    connect(&processor, &QueueDownload::pausedChanged, this, &progressBar::showDetail);
    if (vo::QueueEntry::success(m_entry)) {
        setFill(Fill::Full);
    } else {
        connect(&processor, &QueueDownload::downloadStarted, this, &progressBar::onStarted);
        setFill(Fill::Empty);
        if (handed)
            takeUpRun();
    }
    showDetail();
    // Comes last, so that the connection to downloadStarted already exists when the processor
    // begins.
    if (!handed)
        processor.init();
}

void progressBar::takeUpRun() {
    QueueDownload& processor = QueueDownload::instance();
    const QString why = QueueRunState::instance().failure(processor.queueId(), m_rowIndex,
                                                          vo::QueueEntry::url(m_entry));
    // Shown before the check for a running entry: if this very entry is being downloaded again,
    // onStarted below wipes the old failure.
    if (!why.isEmpty())
        setStatus(QStringLiteral("Failed: %1").arg(why), true);
    if (!processor.progress() || processor.currentCount() != m_rowIndex)
        return;
    // The start signal went out before this row was built, so its handler is called by hand to
    // subscribe, and the last known figures fill the bar until the next report.
    onStarted(m_rowIndex);
    const QueueRunState::Progress& now = QueueRunState::instance().current();
    if (now.known)
        onProgress(now.loaded, now.total, now.bytesPerSecond, now.secondsLeft);
}

void progressBar::discard() {
    setFill(Fill::Empty);
}

void progressBar::setRowIndex(int index) {
    platform::assignProperty(this, m_rowIndex, index, &progressBar::rowIndexChanged);
}

void progressBar::setTrackWidth(qreal width) {
    // The bar's width is derived from the track's, so a new track width has to announce both.
    if (platform::assignProperty(this, m_trackWidth, width, &progressBar::trackWidthChanged))
        emit barWidthChanged();
}

qreal progressBar::barWidth() const {
    switch (m_fill) {
    case Fill::Empty:
        return 0;
    case Fill::Full:
        return m_trackWidth;
    case Fill::Partial:
        break;
    }
    if (m_total <= 0)
        return 10;
    // With a track of 200 and 1 of 3 bytes loaded, 66.7 is rounded up to 67. qMin keeps the bar
    // inside the track when more arrives than was announced.
    return qMin(m_trackWidth, std::ceil(m_trackWidth * double(m_loaded) / double(m_total)));
}

// As typed, as the queue editor lists it, but never its password nor anything that breaks the
// line.
QString progressBar::url() const {
    return platform::printable(
        platform::maskUrlCredentials(vo::QueueEntry::url(processQueue::entryAt(m_rowIndex))));
}

QString progressBar::name() const {
    return entryName(
        platform::maskUrlCredentials(vo::QueueEntry::url(processQueue::entryAt(m_rowIndex))));
}

void progressBar::onStarted(int position) {
    if (position != m_rowIndex)
        return;
    // If the entry starts a second time, its earlier connections have to go first, or each report
    // would be handled twice.
    unsubscribe();
    setStatus(QString(), false);
    QueueDownload& processor = QueueDownload::instance();
    // chunkProgress carries no position, so a row can't tell whose bytes are reported. Being
    // connected only while its own entry runs is what keeps other entries' progress out of this
    // bar.
    m_following = {
        connect(&processor, &QueueDownload::chunkProgress, this, &progressBar::onProgress),
        connect(&processor, &QueueDownload::entryCompleted, this, &progressBar::onCompleted),
        connect(&processor, &QueueDownload::entryFailed, this, &progressBar::onFailed),
        connect(&processor, &QueueDownload::entryNotice, this,
                [this](int at, const QString& text) {
                    if (at == m_rowIndex)
                        setStatus(text, false);
                }),
    };
}

void progressBar::onProgress(qint64 loaded, qint64 total, double bytesPerSecond,
                             qint64 secondsLeft) {
    m_rate = bytesPerSecond;
    m_secondsLeft = secondsLeft;
    setFill(Fill::Partial, loaded, total);
    showDetail();
}

void progressBar::showDetail() {
    QString text;
    if (m_fill == Fill::Full) {
        text = QStringLiteral("100 %");
    } else if (m_fill == Fill::Partial) {
        // Whole-number division rounds down, so 999 of 1000 bytes show 99 %, and the cap holds at
        // 100 if more is loaded than announced. Without a total the loaded amount is shown
        // instead.
        text = m_total > 0 ? QStringLiteral("%1 %").arg(qMin<qint64>(100, m_loaded * 100 / m_total))
                           : formatBytes(double(m_loaded));
        // An empty m_following means the entry isn't running, so pausing the queue does not mark a
        // row that has stopped.
        if (QueueDownload::instance().isPaused() && !m_following.isEmpty()) {
            text += QStringLiteral(" · ") + Texts::QUEUE_PAUSED_LABEL;
        } else if (m_rate > 0 && !m_following.isEmpty()) {
            text += QStringLiteral(" · ") + formatBytes(m_rate) + QStringLiteral("/s");
            // A negative value means no estimate, and the speed then stands alone.
            if (m_secondsLeft >= 0)
                text += QStringLiteral(" · ") + formatDuration(m_secondsLeft) +
                        Texts::ENTRY_TIME_LEFT_LABEL;
        }
    }
    if (text == m_detailText)
        return;
    m_detailText = text;
    emit detailTextChanged();
}

void progressBar::onCompleted(int position) {
    if (position != m_rowIndex)
        return;
    unsubscribe();
    // Has to come before showDetail, which reads the fill to arrive at "100 %".
    setFill(Fill::Full);
    setStatus(QString(), false);
    vo::QueueEntry::setSuccess(m_entry, true);
    showDetail();
}

void progressBar::onFailed(int position, const QString& why, bool kept) {
    if (position != m_rowIndex)
        return;
    // Done before showDetail, so the speed and time left disappear while the percentage stays: "42
    // % · 1.5 MiB/s" becomes "42 %". The fill is left alone, and the bar shows how far the
    // transfer got.
    unsubscribe();
    setStatus(kept ? QStringLiteral("Not finished: %1").arg(why)
                   : QStringLiteral("Failed: %1").arg(why),
              true);
    showDetail();
}

void progressBar::unsubscribe() {
    for (const QMetaObject::Connection& c : std::as_const(m_following))
        disconnect(c);
    // Emptying the list matters as much as disconnecting, since showDetail takes a non-empty list
    // for a running transfer.
    m_following.clear();
}

void progressBar::setFill(Fill fill, qint64 loaded, qint64 total) {
    // Compares widths rather than byte counts: on a track of 200 with 1000000 bytes in total, 1000
    // and 2000 loaded both give a width of 1, so no signal is sent.
    const qreal before = barWidth();
    m_fill = fill;
    m_loaded = loaded;
    m_total = total;
    if (barWidth() != before)
        emit barWidthChanged();
}

void progressBar::setStatus(const QString& text, bool failed) {
    // Both values are compared because the failed property is announced by statusTextChanged too;
    // the same text with another flag still has to signal.
    if (text == m_statusText && failed == m_failed)
        return;
    m_statusText = text;
    m_failed = failed;
    emit statusTextChanged();
}

} // namespace varn
