#pragma once

#include "platform/AnalyticsClient.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace varn::test {

// Stands in for the outside analytics service: keeps every call, in order, as one line
// ("initialise id key version", "event NAME", "error NAME MESSAGE") plus the error details.
class RecordingAnalyticsClient : public platform::AnalyticsClient {
public:
    explicit RecordingAnalyticsClient(QStringList* calls, QList<QJsonObject>* details = nullptr)
        : m_calls(calls), m_details(details) {}

    void initialise(const QString& appId, const QString& appKey,
                    const QString& appVersion) override {
        m_calls->append(QStringList{"initialise", appId, appKey, appVersion}.join(' '));
    }
    void logEvent(const QString& name) override { m_calls->append("event " + name); }
    void logError(const QString& name, const QString& message,
                  const QJsonObject& details) override {
        m_calls->append("error " + name + ' ' + message);
        if (m_details)
            m_details->append(details);
    }

private:
    QStringList* m_calls;
    QList<QJsonObject>* m_details;
};

} // namespace varn::test
