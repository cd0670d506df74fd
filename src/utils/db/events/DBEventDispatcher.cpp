/*
 * Keeps the list of listeners and delivers each event to those of its type. getInstance makes the
 * one hub, addEventListener appends entries, and dispatchEvent walks a copy of the list while
 * checking each entry against the current one. Nothing here locks, so calls must not overlap
 * between threads.
 */
#include "utils/db/events/DBEventDispatcher.h"

#include "platform/VarnError.h"

#include <QDebug>
#include <algorithm>
#include <exception>

namespace varn::db {
namespace {

DBEventDispatcher* s_instance = nullptr;

void callGuarded(const DBEventDispatcher::Listener& listener, const DBEvents& event) {
    try {
        listener(event);
    } catch (const VarnError& e) {
        qWarning().noquote() << "A listener of" << event.type() << "failed:" << e.message();
    } catch (const std::exception& e) {
        qWarning().noquote() << "A listener of" << event.type() << "failed:" << e.what();
    }
}

} // namespace

namespace {
// Only getInstance() may construct the hub; any other construction is refused.
bool s_creating = false;
} // namespace

// Made on first use, which comes after main() has set up logging, so its debug line obeys the
// process's logging rules.
DBEventDispatcher& DBEventDispatcher::getInstance() {
    // The flag is raised just before the inner static is built, because the constructor tests it.
    // The outer static makes this run once.
    static DBEventDispatcher& instance = []() -> DBEventDispatcher& {
        s_creating = true;
        static DBEventDispatcher made;
        s_creating = false;
        return made;
    }();
    return instance;
}

DBEventDispatcher::DBEventDispatcher() {
    // Refuses a second hub, and also a first one built directly before getInstance was called.
    if (s_instance || !s_creating)
        throw VarnError(QStringLiteral("DBEventDispatcher is a Singleton and can only be accessed "
                                       "through DBEventDispatcher.getInstance()"));
    s_instance = this;
    qDebug("[DBEventDispatcher] : constructed");
}

DBEventDispatcher::~DBEventDispatcher() {
    if (s_instance == this)
        s_instance = nullptr;
}

int DBEventDispatcher::addEventListener(const QString& type, QObject* context, Listener listener) {
    const int id = m_nextId++;
    // A QPointer turns null when its object is destroyed, so the separate flag tells a lost
    // context from one that was never given.
    m_entries.append({id, type, context != nullptr, context, std::move(listener)});
    return id;
}

void DBEventDispatcher::removeEventListener(int id) {
    m_entries.removeIf([id](const Entry& e) { return e.id == id; });
}

bool DBEventDispatcher::hasEventListener(const QString& type) const {
    // Entries with a destroyed context stay in the list until the next dispatch, so they are
    // filtered out here.
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [&](const Entry& e) { return e.type == type && isLive(e); });
}

bool DBEventDispatcher::isAttached(int id) const {
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [id](const Entry& e) { return e.id == id; });
}

void DBEventDispatcher::dispatchEvent(const DBEvents& event) {
    m_entries.removeIf([this](const Entry& e) { return !isLive(e); });
    // A copy: listeners may attach or detach while the notification is being delivered.
    const QList<Entry> entries = m_entries;
    for (const Entry& entry : entries) {
        // If listener 1 removes listener 2, isAttached keeps 2 from being called; a listener 3
        // added meanwhile is not in the copy and waits for the next event. The copy also keeps a
        // listener's function alive while it removes itself.
        if (entry.type == event.type() && isLive(entry) && isAttached(entry.id))
            callGuarded(entry.listener, event);
    }
}

} // namespace varn::db
