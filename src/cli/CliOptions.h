#pragma once

#include <QStringList>

namespace varn::cli {

struct ParsedCommand {
    QString command; // "get", "resume", "history", "help" or "version"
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
// varn-cli --help | -h | --version
ParsedCommand parseArguments(const QStringList& args);
QString usageText();
QString versionText(); // "varn-cli 0.1.0": the project's version

} // namespace varn::cli
