// The download view's observable properties: each setter notifies only on a change.
#include "component/downloader/webdownload/downloader.h"

#include "platform/NotifyingProperty.h"
#include "tables/TableKeys.h"
#include "utils/analytics/OrvAnalyticsManager.h"
#include "vo/ErrorDetails.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

namespace varn {

using platform::assignProperty;

void downloader::setViewState(const QString& state) {
    assignProperty(this, m_viewState, state, &downloader::viewStateChanged);
}

void downloader::setUrlText(const QString& text) {
    assignProperty(this, m_urlText, text, &downloader::urlTextChanged);
}

void downloader::setChecksumText(const QString& text) {
    assignProperty(this, m_checksumText, text, &downloader::checksumChanged);
}

// The count is clamped to 1..64 before it is stored, so 0 becomes 1, 100 becomes 64 and 8 stays 8.
// Code that reads m_nChunks after this setter can rely on at least one part.
void downloader::setNChunks(int n) {
    assignProperty(this, m_nChunks, qBound(1, n, 64), &downloader::nChunksChanged);
}

void downloader::setTrackWidth(qreal width) {
    assignProperty(this, m_trackWidth, width, &downloader::trackWidthChanged);
}

void downloader::setDownloading(bool value) {
    assignProperty(this, m_isDownloading, value, &downloader::isDownloadingChanged);
}

void downloader::setDownloaded(bool value) {
    assignProperty(this, m_isDownloaded, value, &downloader::isDownloadedChanged);
}

void downloader::setStartEnabled(bool value) {
    assignProperty(this, m_startEnabled, value, &downloader::startEnabledChanged);
}

void downloader::setPauseCaption(const QString& caption) {
    assignProperty(this, m_pauseCaption, caption, &downloader::pauseCaptionChanged);
}

void downloader::setStatus(const QString& text) {
    assignProperty(this, m_statusText, text, &downloader::statusTextChanged);
}

void downloader::setSavedSummary(const QString& text) {
    if (text == m_savedSummary)
        return;
    m_savedSummary = text;
    emit savedSummaryChanged();
}

// The speed has no signal of its own: it shares progressChanged with the bar width and the
// percentage, so a new speed text makes the bindings of all three read again.
void downloader::setSpeedText(const QString& text) {
    if (text == m_speedText)
        return;
    m_speedText = text;
    emit progressChanged();
}

void downloader::setProgress(qreal barWidth, const QString& percent) {
    // Both fields are written before the one signal, so a binding that runs on it sees the new
    // width together with the new percentage. There is no comparison here: equal values are
    // announced too.
    m_barWidth = barWidth;
    m_percentText = percent;
    emit progressChanged();
}

// Replaces the whole map, so nothing of the previous download remains. The file name is the NA
// label until another value is put in, and the date is the moment of this call.
void downloader::newFileInfo(const QString& url, const QVariant& success) {
    m_fileInfo = {{keys::FILE_NAME, vo::orvaneVARNConstants::NA_LABEL},
                  {keys::FILE_URL, url},
                  {keys::SUCCESS, success},
                  {keys::DATE, QDateTime::currentDateTime()}};
}

// The error-report pop-up opens over the screen this controller belongs to (its QML parent).
void downloader::report(const QString& kind, const QString& message, bool isOld) {
    // The file's details come from m_fileInfo, so newFileInfo has to run before a report about a
    // new download. A missing key does not fail: it converts to an empty string, 0 or an invalid
    // date.
    const vo::ErrorDetails details =
        vo::ErrorDetails::download(vo::orvaneVo::instance().currentPage())
            .isOld(isOld)
            .fileName(m_fileInfo.value(keys::FILE_NAME).toString())
            .fileURL(m_fileInfo.value(keys::FILE_URL).toString())
            .success(m_fileInfo.value(keys::SUCCESS).toInt())
            .date(m_fileInfo.value(keys::DATE).toDateTime())
            .build();
    emit errorReported(kind, message, details.toVariantMap());
    analytics::OrvAnalyticsManager::instance().setErrorLog(kind, message, details, parent());
}

} // namespace varn
