#pragma once

#include <QString>

namespace varn::cli {

// What a line of varn-cli may show of a message: the credentials of every URL in it masked and
// every character that would act on the terminal (a line break, an escape, a bidirectional
// control) written as its %XX, so text quoted from a URL, a server or the database can neither
// forge a line nor send the terminal a command.
QString forTerminal(const QString& text);

} // namespace varn::cli
