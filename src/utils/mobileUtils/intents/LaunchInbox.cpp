#include "utils/mobileUtils/intents/LaunchInbox.h"

#include <QMetaObject>
#include <QObject>

namespace varn::ui {

LaunchInbox& LaunchInbox::instance() {
    static LaunchInbox inbox;
    return inbox;
}

void LaunchInbox::post(const QStringList& arguments) {
    {
        const std::lock_guard lock(m_mutex);
        m_waiting.append(arguments);
    }
    scheduleDelivery();
}

void LaunchInbox::subscribe(QObject* context, Handler handler) {
    {
        const std::lock_guard lock(m_mutex);
        m_context = context;
        m_handler = std::move(handler);
    }
    scheduleDelivery();
}

void LaunchInbox::unsubscribe() {
    const std::lock_guard lock(m_mutex);
    m_context.clear();
    m_handler = nullptr;
}

void LaunchInbox::scheduleDelivery() {
    const std::lock_guard lock(m_mutex);
    // Without a subscriber the invocations wait; subscribe() schedules them.
    if (m_context && m_handler)
        QMetaObject::invokeMethod(
            m_context, [this] { deliver(); }, Qt::QueuedConnection);
}

void LaunchInbox::deliver() {
    // Every scheduled delivery drains what waits, so one that finds nothing does nothing; the
    // handler runs unlocked and may post again.
    for (;;) {
        QStringList arguments;
        Handler handler;
        {
            const std::lock_guard lock(m_mutex);
            if (m_waiting.isEmpty() || !m_handler)
                return;
            arguments = m_waiting.takeFirst();
            handler = m_handler;
        }
        handler(arguments);
    }
}

} // namespace varn::ui
