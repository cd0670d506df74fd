#pragma once

#include "utils/db/events/DBEvents.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

namespace varn::db {

// The one hub of the layer's notifications, made when the program starts. Listeners attach per
// type text and are called synchronously, in the order they attached. A listener given a context
// object is dropped once that object is destroyed. An exception that escapes a listener ends that
// listener only: it is logged and the next listener still runs, so a failing observer cannot make
// a database change that has already happened look failed.
class DBEventDispatcher {
public:
    using Listener = std::function<void(const DBEvents&)>;

    static DBEventDispatcher& getInstance();

    // Throws when the hub already exists: it is reached through getInstance() only.
    DBEventDispatcher();
    ~DBEventDispatcher();
    DBEventDispatcher(const DBEventDispatcher&) = delete;
    DBEventDispatcher& operator=(const DBEventDispatcher&) = delete;

    // Returns an id for removeEventListener.
    int addEventListener(const QString& type, QObject* context, Listener listener);
    void removeEventListener(int id);
    bool hasEventListener(const QString& type) const;
    void dispatchEvent(const DBEvents& event);

private:
    struct Entry {
        int id;
        QString type;
        bool hasContext;
        QPointer<QObject> context;
        Listener listener;
    };
    bool isLive(const Entry& entry) const { return !entry.hasContext || entry.context; }
    bool isAttached(int id) const;

    QList<Entry> m_entries;
    int m_nextId = 1;
};

} // namespace varn::db
