#include "progressBar.h"

#include "component/downloader/webdownload/processQueue.h"
#include "platform/LogMasking.h"
#include "platform/PrintableText.h"
#include "session/QueueDownload.h"
#include "vo/QueueEntry.h"

#include <cmath>

namespace varn {

progressBar::progressBar(QObject* parent) : QObject(parent) {}

void progressBar::startDownload() {
    m_entry = processQueue::entryAt(m_rowIndex);
    if (m_entry.isEmpty())
        return;
    QueueDownload& processor = QueueDownload::instance();
    processor.setData(m_entry);
    if (vo::QueueEntry::success(m_entry)) {
        setFill(Fill::Full);
    } else {
        connect(&processor, &QueueDownload::downloadStarted, this, &progressBar::onStarted);
        setFill(Fill::Empty);
    }
    processor.init();
}

void progressBar::discard() {
    setFill(Fill::Empty);
}

void progressBar::setRowIndex(int index) {
    if (index == m_rowIndex)
        return;
    m_rowIndex = index;
    emit rowIndexChanged();
}

void progressBar::setTrackWidth(qreal width) {
    if (width == m_trackWidth)
        return;
    m_trackWidth = width;
    emit trackWidthChanged();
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
    return qMin(m_trackWidth, std::ceil(m_trackWidth * double(m_loaded) / double(m_total)));
}

// As typed, as the queue editor lists it, but never its password nor anything that breaks the
// line.
QString progressBar::url() const {
    return platform::printable(
        platform::maskUrlCredentials(vo::QueueEntry::url(processQueue::entryAt(m_rowIndex))));
}

void progressBar::onStarted(int position) {
    if (position != m_rowIndex)
        return;
    unsubscribe();
    setStatus(QString(), false);
    QueueDownload& processor = QueueDownload::instance();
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

void progressBar::onProgress(qint64 loaded, qint64 total) {
    setFill(Fill::Partial, loaded, total);
}

void progressBar::onCompleted(int position) {
    if (position != m_rowIndex)
        return;
    unsubscribe();
    setFill(Fill::Full);
    setStatus(QString(), false);
    vo::QueueEntry::setSuccess(m_entry, true);
}

void progressBar::onFailed(int position, const QString& why, bool kept) {
    if (position != m_rowIndex)
        return;
    unsubscribe();
    setStatus(kept ? QStringLiteral("Not finished: %1").arg(why)
                   : QStringLiteral("Failed: %1").arg(why),
              true);
}

void progressBar::unsubscribe() {
    for (const QMetaObject::Connection& c : std::as_const(m_following))
        disconnect(c);
    m_following.clear();
}

void progressBar::setFill(Fill fill, qint64 loaded, qint64 total) {
    const qreal before = barWidth();
    m_fill = fill;
    m_loaded = loaded;
    m_total = total;
    if (barWidth() != before)
        emit barWidthChanged();
}

void progressBar::setStatus(const QString& text, bool failed) {
    if (text == m_statusText && failed == m_failed)
        return;
    m_statusText = text;
    m_failed = failed;
    emit statusTextChanged();
}

} // namespace varn
