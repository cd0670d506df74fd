/*
 * Turns each event or error into a JSON document and posts it in a request of its own. The
 * constructor settles the address and initialise() supplies the identity; until both are usable,
 * post() drops documents without queueing them. A request counts as pending from post() until its
 * completion or failure handler calls finish().
 */
#include "platform/AnalyticsTransport.h"

#include "platform/HttpRequest.h"
#include "platform/LogMasking.h"
#include "platform/Settings.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QUrl>

#include <memory>

Q_LOGGING_CATEGORY(lcAnalytics, "varn.analytics")

namespace varn::platform {

AnalyticsTransport::AnalyticsTransport(const Settings& settings, QObject* parent)
    : QObject(parent), m_address(settings.analyticsAddress()) {
    // Emptying an unusable address makes isSending() false for this object's whole life, since
    // nothing sets the address again.
    if (!m_address.isEmpty() && !isUsableAddress(m_address)) {
        qCWarning(lcAnalytics).noquote() << "the analytics address" << maskUrlCredentials(m_address)
                                         << "is not an https address; no report leaves the device";
        m_address.clear();
    }
}

// Requests still running are closed by their destructors (they are children of this object).
AnalyticsTransport::~AnalyticsTransport() = default;

bool AnalyticsTransport::isUsableAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

void AnalyticsTransport::initialise(const QString& appId, const QString& appKey,
                                    const QString& appVersion) {
    m_appId = appId;
    m_appKey = appKey;
    m_appVersion = appVersion;
    m_initialised = true;
    // Without an address nothing would be sent anyway, so a missing id or key is only worth a
    // warning when there is one.
    if (!m_address.isEmpty() && (appId.isEmpty() || appKey.isEmpty()))
        qCWarning(lcAnalytics) << "no analytics application id or key is configured; no report "
                                  "leaves the device";
}

bool AnalyticsTransport::isSending() const {
    return m_initialised && !m_address.isEmpty() && !m_appId.isEmpty() && !m_appKey.isEmpty();
}

void AnalyticsTransport::logEvent(const QString& name) {
    post(QJsonObject{{"type", "event"}, {"name", name}});
}

void AnalyticsTransport::logError(const QString& name, const QString& message,
                                  const QJsonObject& details) {
    post(
        QJsonObject{{"type", "error"}, {"name", name}, {"message", message}, {"details", details}});
}

HttpRequestOptions AnalyticsTransport::buildRequest(const QString& address, const QString& appKey,
                                                    const QByteArray& json) {
    HttpRequestOptions options;
    options.url = address;
    options.postBody = json;
    options.protocols = "https";
    options.followRedirects = false;
    options.memoryLimit = 4096; // the answer is not read; a little is kept for the debug line
    options.headers = {{"Content-Type", "application/json"},
                       {"Authorization", "Bearer " + appKey.toUtf8()}};
    return options;
}

void AnalyticsTransport::post(QJsonObject document) {
    if (!isSending())
        return;
    document.insert("appId", m_appId);
    document.insert("appVersion", m_appVersion);
    document.insert("time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    auto* request = new HttpRequest(
        buildRequest(m_address, m_appKey, QJsonDocument(document).toJson(QJsonDocument::Compact)),
        this);
    // The status and the completion arrive in separate signals after post() has returned, so both
    // handlers share this value. It stays 0 if no status came.
    auto status = std::make_shared<int>(0);
    connect(request, &HttpRequest::responseStatus, this,
            [status](const HttpResponse& response) { *status = response.code; });
    connect(request, &HttpRequest::completed, this, [this, request, status] {
        qCDebug(lcAnalytics) << "the analytics service answered" << *status;
        // Emitted before finish(), so a directly connected listener still finds this request in
        // pendingCount(). The status is passed on as it came, without being judged here.
        emit delivered(*status);
        finish(request);
    });
    connect(request, &HttpRequest::failed, this, [this, request](const HttpFailure& failure) {
        qCDebug(lcAnalytics).noquote()
            << "the analytics service is unreachable:" << failure.message;
        emit deliveryFailed(failure.message);
        finish(request);
    });
    // Counting and connecting come before start(), so even an outcome reported during that call
    // finds its handlers and a matching count.
    ++m_pending;
    request->start();
}

void AnalyticsTransport::finish(HttpRequest* request) {
    --m_pending;
    // This runs inside a signal of the request itself, so deleting it at once would destroy the
    // sender while it is still emitting.
    request->deleteLater();
}

} // namespace varn::platform
