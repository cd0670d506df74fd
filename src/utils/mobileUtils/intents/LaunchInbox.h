#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <mutex>

class QObject;

namespace varn::ui {

// Where launch arguments handed over by the system wait for start-up. On Android the activity
// hands each incoming intent over on a Java thread, the first one possibly before the
// application object exists, and start-up subscribes only at its end; yet every invocation,
// the one that started the app included, reaches the subscriber, once and in order.
class LaunchInbox {
public:
    using Handler = std::function<void(const QStringList& arguments)>;

    // The process's inbox (the JNI bridge posts into it).
    static LaunchInbox& instance();

    // Any thread, any time. An empty list is an invocation without arguments.
    void post(const QStringList& arguments);

    // handler receives every waiting invocation and each later one on context's thread, from
    // that thread's event loop (never inside this call). One subscriber: a new one replaces it.
    // Unsubscribe before context goes.
    void subscribe(QObject* context, Handler handler);
    void unsubscribe();

private:
    void scheduleDelivery();
    void deliver();

    std::mutex m_mutex;
    QList<QStringList> m_waiting;
    QPointer<QObject> m_context;
    Handler m_handler;
};

} // namespace varn::ui
