#include "RecordingNotifications.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

RecordingNotifications::RecordingNotifications(const QString& recordFile) : m_file(recordFile) {
    // Appending keeps the lines of an earlier run with the same file.
    m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

uint RecordingNotifications::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                    const QString& summary, const QString& body,
                                    const QStringList& actions, const QVariantMap& hints,
                                    int timeout) {
    // Every call gets a new id. A replaced id is only recorded, not reused.
    const uint id = ++m_lastId;
    const QJsonObject call{{"id", qint64(id)},
                           {"app_name", appName},
                           {"replaces_id", qint64(replacesId)},
                           {"app_icon", appIcon},
                           {"summary", summary},
                           {"body", body},
                           {"actions", QJsonArray::fromStringList(actions)},
                           {"hints", QJsonObject::fromVariantMap(hints)},
                           {"expire_timeout", timeout}};
    m_file.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
    // Flushed before the reply goes out, so a caller that has its id can already find the line in
    // the file.
    m_file.flush();
    return id;
}

QStringList RecordingNotifications::GetCapabilities() {
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

// Nothing is on display to close, so the signal alone answers the call. The casts to uint keep the
// arguments in the unsigned type that listeners expect.
void RecordingNotifications::CloseNotification(uint id) {
    QDBusMessage closed =
        QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("NotificationClosed"));
    closed << id << uint(3);
    QDBusConnection::sessionBus().send(closed);
}

QString RecordingNotifications::GetServerInformation(QString& vendor, QString& version,
                                                     QString& specVersion) {
    vendor = QStringLiteral("varn tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("recording notifications");
}

// Does not check the id, so it can be called for a notification that was never sent.
void NotificationRecorderControl::Invoke(uint id, const QString& actionKey) {
    QDBusMessage invoked =
        QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
    invoked << id << actionKey;
    QDBusConnection::sessionBus().send(invoked);
}

// recording_notifications FILE: serves until it is ended; exits 1 when the name is taken.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: recording_notifications FILE\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    RecordingNotifications service(QString::fromLocal8Bit(argv[1]));
    NotificationRecorderControl control;
    // The name is claimed last: a client that sees it on the bus finds both objects already there.
    // The first failed step skips the rest and ends the program with 1.
    if (!bus.registerObject(kPath, &service, QDBusConnection::ExportScriptableSlots) ||
        !bus.registerObject(QStringLiteral("/recorder"), &control,
                            QDBusConnection::ExportScriptableSlots) ||
        !bus.registerService(kInterface)) {
        std::fprintf(stderr, "recording_notifications: %s\n",
                     bus.lastError().message().toLocal8Bit().constData());
        return 1;
    }
    return QCoreApplication::exec();
}
