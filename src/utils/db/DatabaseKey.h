#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace varn::db {

// The key derivation of an encrypted open (PBKDF2, about 40 ms here) done ahead, on a thread of
// its own, so a front end can start other work while it runs. The raw key it yields, together
// with the file's salt, opens the file exactly as the password would; the key is never weakened
// and never leaves memory.
class DatabaseKey {
public:
    // Starts deriving the key of `file` for `password`; `ready` runs on the deriving thread
    // once it is done. A new file gets a fresh random salt.
    static void prepare(const QString& file, const QByteArray& password,
                        std::function<void()> ready = {});
    // What sqlite3_key gets for `file`: the prepared raw key (waiting for the derivation) when it
    // was prepared for this file and password and the file's salt is still the one it used;
    // otherwise the password itself, which SQLCipher derives from.
    static QByteArray keyFor(const QString& file, const QByteArray& password);
    // Forgets a prepared key (tests, and the end of a run).
    static void reset();
};

} // namespace varn::db
