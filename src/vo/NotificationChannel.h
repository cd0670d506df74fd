#pragma once

#include "vo/Notification.h"

#include <QObject>

namespace varn::vo {

// The signal of one notification type inside a NotificationHub. Listeners are its connections,
// so Qt keeps their order and drops them when their context object is destroyed.
class NotificationChannel : public QObject {
    Q_OBJECT
public:
    explicit NotificationChannel(QObject* parent = nullptr);
    bool hasReceivers() const;

signals:
    void notified(const varn::vo::Notification& notification);
};

} // namespace varn::vo
