#pragma once

#include <QJsonObject>
#include <QString>

namespace varn::platform {

// The analytics and error-logging service as the application uses it: three operations, none of
// which reports back. Delivery (connection problems, retries) is the client's own concern, and
// no call may block its caller on the network.
class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;

    virtual void initialise(const QString& appId, const QString& appKey,
                            const QString& appVersion) = 0;
    virtual void logEvent(const QString& name) = 0;
    virtual void logError(const QString& name, const QString& message,
                          const QJsonObject& details) = 0;
};

} // namespace varn::platform
