#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace varn::cli {

// Opens the app's database (the same file, in the same home folder, as the app) and sweeps the
// chunk files that no saved download names and no running process owns. Returns an error text,
// empty on success.
QString openDatabase();
void closeDatabase();

// Starts deriving the database key on a thread of its own, so that a download can begin while
// it runs; `ready` is called on the event thread once the key is there (an open is then quick).
// Returns an error text (no password can be had), empty on success.
QString prepareDatabaseKey(QObject* context, std::function<void()> ready);

// varn-cli history [--clear]
int runHistory(bool clear);

} // namespace varn::cli
