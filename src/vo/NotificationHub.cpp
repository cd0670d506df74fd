/*
 * Routes a notification to the listeners of its type through one channel object per type text.
 * Adding a listener creates the channel on first use; dispatching, asking and removing only look
 * it up, so for an unknown type they find a null pointer and leave the map unchanged. Each
 * listener is wrapped in a guard when it is connected, which keeps its exceptions from unwinding
 * through Qt's signal delivery and cutting off the listeners after it.
 */
#include "vo/NotificationHub.h"

#include "vo/NotificationChannel.h"

#include <QDebug>
#include <exception>

namespace varn::vo {

namespace {

void callGuarded(const NotificationHub::Listener& listener, const Notification& notification) {
    try {
        listener(notification);
    } catch (const std::exception& error) {
        qWarning().noquote() << "listener of" << notification.type << "failed:" << error.what();
    } catch (...) {
        qWarning().noquote() << "listener of" << notification.type << "failed";
    }
}

} // namespace

NotificationHub::NotificationHub(QObject* parent) : QObject(parent) {}

QMetaObject::Connection NotificationHub::addListener(const QString& type, const QObject* context,
                                                     Listener listener) {
    const QObject* owner = context != nullptr ? context : this;
    return connect(channel(type), &NotificationChannel::notified, owner,
                   [listener = std::move(listener)](const Notification& notification) {
                       callGuarded(listener, notification);
                   });
}

bool NotificationHub::removeListener(const QMetaObject::Connection& attachment) {
    return disconnect(attachment);
}

void NotificationHub::removeListeners(const QString& type, const QObject* context) {
    if (auto* found = m_channels.value(type))
        found->disconnect(context);
}

bool NotificationHub::hasListeners(const QString& type) const {
    const auto* found = m_channels.value(type);
    return found != nullptr && found->hasReceivers();
}

void NotificationHub::dispatch(const Notification& notification) {
    if (auto* found = m_channels.value(notification.type))
        emit found->notified(notification);
}

void NotificationHub::dispatch(const QString& type, const QVariant& data) {
    dispatch(Notification{type, data});
}

NotificationChannel* NotificationHub::channel(const QString& type) {
    // A reference into the hash: an unknown type first gets a null pointer here, and the
    // assignment below then stores the new channel in the map itself.
    auto*& slot = m_channels[type];
    if (slot == nullptr)
        slot = new NotificationChannel(this);
    return slot;
}

} // namespace varn::vo
