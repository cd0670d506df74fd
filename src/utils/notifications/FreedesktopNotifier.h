#pragma once

#include "utils/notifications/DesktopNotifier.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

namespace varn {

// Notifications through the desktop's notification service (org.freedesktop.Notifications on
// the session bus). A finished file's notification offers "Open" and "Show in folder"; the
// service reports a click as ActionInvoked with the notification's id, which leads back to the
// file. Nothing is shown and nothing is said when there is no session bus or no service: the
// call is asynchronous and its error is only logged (category varn.notify, debug).
class FreedesktopNotifier : public QObject, public DesktopNotifier {
    Q_OBJECT
public:
    static inline const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString PATH = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString OPEN = QStringLiteral("open");
    static inline const QString SHOW_IN_FOLDER = QStringLiteral("show-in-folder");
    // What an action does with the file (`action` is OPEN or SHOW_IN_FOLDER); by default the
    // desktop's application for the file, and its file manager with the file selected.
    using ActionHandler = std::function<void(const QString& action, const QString& filePath)>;

    explicit FreedesktopNotifier(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                 QObject* parent = nullptr);
    ~FreedesktopNotifier() override;

    void notify(const EndNotice& notice) override;
    void setActionHandler(ActionHandler handler) { m_onAction = std::move(handler); }

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    ActionHandler m_onAction;
    QHash<uint, QString> m_files; // the notifications shown with actions: their files
};

} // namespace varn
