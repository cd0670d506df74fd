#pragma once

#include "platform/AnalyticsClient.h"
#include "platform/HttpTypes.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace varn::platform {

class HttpRequest;
class Settings;

// The analytics service client: every event and error becomes one HTTPS POST of a JSON document
// to the configured address (Settings::analyticsAddress()):
//
//     POST <address>
//     Content-Type: application/json
//     Authorization: Bearer <application key>
//
//     {"type": "event", "name": ..., "appId": ..., "appVersion": ..., "time": ...}
//     {"type": "error", "name": ..., "message": ..., "details": {...}, "appId": ..., ...}
//
// The application key travels in the Authorization header only: it is never part of the body, a
// log line or an error message. Nothing leaves the device unless the client was initialised with
// an id and a key and an https address is configured; any other address is refused once, with a
// warning. Redirects are not followed (they could lead the key elsewhere). Sending happens on
// the runtime's I/O thread; the outcome is only logged (category "varn.analytics") and
// announced to whoever listens, never reported to the caller.
class AnalyticsTransport : public QObject, public AnalyticsClient {
    Q_OBJECT
public:
    explicit AnalyticsTransport(const Settings& settings, QObject* parent = nullptr);
    ~AnalyticsTransport() override;

    void initialise(const QString& appId, const QString& appKey,
                    const QString& appVersion) override;
    void logEvent(const QString& name) override;
    void logError(const QString& name, const QString& message, const QJsonObject& details) override;

    // Whether events and errors leave the device.
    bool isSending() const;
    int pendingCount() const { return m_pending; }

    // The request for one document, as sent (without touching the network).
    static HttpRequestOptions buildRequest(const QString& address, const QString& appKey,
                                           const QByteArray& json);
    // Only https addresses with a host are used.
    static bool isUsableAddress(const QString& address);

signals:
    void delivered(int status);
    void deliveryFailed(const QString& reason);

private:
    void post(QJsonObject document);
    void finish(HttpRequest* request);

    QString m_address;
    QString m_appId;
    QString m_appKey;
    QString m_appVersion;
    bool m_initialised = false;
    int m_pending = 0;
};

} // namespace varn::platform
