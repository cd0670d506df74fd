#pragma once

#include <QStringList>

namespace varn::cli {

struct ParsedCommand {
    QString command; // "get", "resume" or "history"
    QString url;     // get: the URL; resume: the replacement URL, if any
    quint32 parts = 8;
    int retries = 5; // retries in a row per part after network errors before giving up
    QString dir;     // documents folder override
    bool clear = false;
    QString error; // set when the arguments are bad
};

// varn-cli get URL [--parts N] [--dir DIR] [--retries R]
// varn-cli resume [--url URL] [--dir DIR] [--retries R]
// varn-cli history [--clear]
ParsedCommand parseArguments(const QStringList& args);
QString usageText();

} // namespace varn::cli
