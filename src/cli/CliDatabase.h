#pragma once

#include <QString>

namespace varn::cli {

// Opens the app's database (the same file, in the same home folder, as the app) and sweeps the
// chunk files that no saved download names and no running process owns. Returns an error text,
// empty on success.
QString openDatabase();
void closeDatabase();

// varn-cli history [--clear]
int runHistory(bool clear);

} // namespace varn::cli
