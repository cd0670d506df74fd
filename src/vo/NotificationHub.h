#pragma once

#include "vo/Notification.h"

#include <QHash>
#include <QObject>
#include <functional>

namespace varn::vo {

class NotificationChannel;

// Typed notifications that listeners subscribe to by type text. dispatch() calls every listener
// of the type synchronously, in the order they were added, before it returns. A listener that
// throws ends only its own call: the error is logged and the remaining listeners still run, so
// dispatch() never throws. A listener stays attached until it is removed or its context object
// is destroyed (no context: the hub itself); listeners may add or remove listeners while a
// dispatch runs. removeListeners(type, nullptr) removes every listener of the type.
class NotificationHub : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(const Notification&)>;

    explicit NotificationHub(QObject* parent = nullptr);

    QMetaObject::Connection addListener(const QString& type, const QObject* context,
                                        Listener listener);
    bool removeListener(const QMetaObject::Connection& attachment);
    void removeListeners(const QString& type, const QObject* context);
    bool hasListeners(const QString& type) const;

    void dispatch(const Notification& notification);
    void dispatch(const QString& type, const QVariant& data = {});

private:
    NotificationChannel* channel(const QString& type);

    QHash<QString, NotificationChannel*> m_channels; // children of the hub
};

} // namespace varn::vo
