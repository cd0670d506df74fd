/*
 * Tells whether a notification type has listeners by asking Qt for live connections to the
 * channel's signal.
 */
#include "vo/NotificationChannel.h"

#include <QMetaMethod>

namespace varn::vo {

NotificationChannel::NotificationChannel(QObject* parent) : QObject(parent) {}

bool NotificationChannel::hasReceivers() const {
    return isSignalConnected(QMetaMethod::fromSignal(&NotificationChannel::notified));
}

} // namespace varn::vo
