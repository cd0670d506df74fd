/*
 * Refreshes the tables on a repeating timer, reports each attempt through a signal, and logs a
 * failure when its text differs from the last one.
 */
#include "tables/StoreWatcher.h"

#include "platform/VarnError.h"
#include "tables/VARNDBManager.h"

#include <QLoggingCategory>

namespace varn {
namespace {
Q_LOGGING_CATEGORY(lcStoreWatcher, "varn.store")
}

StoreWatcher::StoreWatcher(std::chrono::milliseconds period, QObject* parent) : QObject(parent) {
    m_timer.setInterval(period);
    connect(&m_timer, &QTimer::timeout, this, &StoreWatcher::check);
    m_timer.start();
}

void StoreWatcher::check() {
    bool read = false;
    try {
        read = VARNDBManager::instance().refresh();
        if (!m_lastFailure.isEmpty())
            qCInfo(lcStoreWatcher, "the database can be read again");
        // Forgetting the failure lets the same one be logged again if it returns after a good
        // read.
        m_lastFailure.clear();
    } catch (const VarnError& e) {
        // Nothing may cross the event loop; the next period tries again.
        if (e.message() != m_lastFailure)
            qCWarning(lcStoreWatcher, "%s", qPrintable(e.message()));
        m_lastFailure = e.message();
    }
    // Also sent after a failure, with false.
    emit checked(read);
}

} // namespace varn
