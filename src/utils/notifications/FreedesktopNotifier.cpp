/*
 * Sends a notice as an asynchronous Notify call and, once the service answers with an id,
 * remembers the finished file under that id. A later ActionInvoked signal with the id looks up the
 * file and hands it to the action handler, and NotificationClosed drops the entry. The answer and
 * both signals arrive through the event loop, so clicks work only while it runs and this object
 * lives.
 */
#include "utils/notifications/FreedesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

namespace varn {

Q_LOGGING_CATEGORY(lcNotify, "varn.notify")

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppName = QStringLiteral("VARN");
const QString kIcon = QStringLiteral("io.github.varn"); // the installed icon and desktop entry

// The file manager's own call selects the file; without one, the folder opens.
void showInFolder(const QString& filePath) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(filePath).toString()} << QString();
    // The watcher has no parent to free it, so it deletes itself once the answer or the error is
    // in.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [filePath, watcher] {
        if (watcher->isError())
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
        watcher->deleteLater();
    });
}

void openOrShow(const QString& action, const QString& filePath) {
    if (action == FreedesktopNotifier::OPEN)
        QDesktopServices::openUrl(QUrl::fromLocalFile(filePath));
    else
        showInFolder(filePath);
}

} // namespace

FreedesktopNotifier::FreedesktopNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus), m_onAction(openOrShow) {
    if (!m_bus.isConnected())
        return;
    m_bus.connect(SERVICE, PATH, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(SERVICE, PATH, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
}

// Clears the global pointer only if it still names this object, so that a notifier installed later
// stays in place. Without this, tellIfAway() would call a destroyed object.
FreedesktopNotifier::~FreedesktopNotifier() {
    if (DesktopNotifier::current() == this)
        DesktopNotifier::install(nullptr);
}

void FreedesktopNotifier::notify(const EndNotice& notice) {
    if (!m_bus.isConnected())
        return;
    const QStringList actions = notice.filePath.isEmpty()
                                    ? QStringList()
                                    : QStringList{OPEN, QStringLiteral("Open"), SHOW_IN_FOLDER,
                                                  QStringLiteral("Show in folder")};
    const QVariantMap hints{{QStringLiteral("desktop-entry"), kIcon}};
    QDBusMessage call =
        QDBusMessage::createMethodCall(SERVICE, PATH, kInterface, QStringLiteral("Notify"));
    // The D-Bus signature follows from the C++ types, hence the explicit uint and int. The 0 asks
    // for a new notification rather than the replacement of an earlier one, and -1 leaves the
    // display time to the service.
    call << kAppName << uint(0) << kIcon << notice.summary << notice.body << actions << hints
         << int(-1);
    // With this object as its parent the watcher dies with it, so the lambda cannot run on a
    // destroyed notifier.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, path = notice.filePath] {
                const QDBusPendingReply<uint> reply = *watcher;
                if (reply.isError())
                    qCDebug(lcNotify).noquote() << "no notification:" << reply.error().message();
                else if (!path.isEmpty())
                    m_files.insert(reply.value(), path);
                watcher->deleteLater();
            });
}

void FreedesktopNotifier::onActionInvoked(uint id, const QString& action) {
    const QString path = m_files.value(id);
    if (path.isEmpty() || (action != OPEN && action != SHOW_IN_FOLDER))
        return; // another application's notification, or an action we did not offer
    if (m_onAction)
        m_onAction(action, path);
}

void FreedesktopNotifier::onClosed(uint id, uint) {
    // Removal on closing keeps m_files from growing; an id without an entry is ignored.
    m_files.remove(id);
}

} // namespace varn
