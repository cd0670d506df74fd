#pragma once

#include <QFile>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A notification service of our own for the tests: it takes the name
// org.freedesktop.Notifications on the session bus and writes each Notify call as one JSON line
// to its file, answering ids 1, 2, ...; Invoke (on the recorder's own path) emits the service's
// ActionInvoked signal as a desktop does when the user clicks an action.
class RecordingNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit RecordingNotifications(const QString& recordFile);

public slots:
    Q_SCRIPTABLE uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                             const QString& summary, const QString& body,
                             const QStringList& actions, const QVariantMap& hints, int timeout);
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE void CloseNotification(uint id);
    Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version,
                                              QString& specVersion);

private:
    QFile m_file;
    uint m_lastId = 0;
};

class NotificationRecorderControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.varn.test.NotificationRecorder")
public slots:
    Q_SCRIPTABLE void Invoke(uint id, const QString& actionKey);
};
