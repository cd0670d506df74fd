#pragma once

#include "downloadManager/Checksum.h"

#include <QStringList>

namespace varn::cli {

struct ParsedCommand {
    QString command;    // "get", "resume", "history", "queue", "help" or "version"
    QString action;     // queue: "add", "list", "run" or "remove"
    QString helpTopic;  // help: the command whose usage was asked for; empty for every command
    QString url;        // get: the URL; resume: the replacement URL, if any
    QString name;       // queue add: the queue's name, as typed
    QStringList urls;   // queue add: the entries' URLs, in order
    qint64 queueId = 0; // queue run, queue remove
    quint32 parts = 8;
    int retries = 5;   // retries in a row per part after network errors before giving up
    QString dir;       // documents folder override
    Checksum checksum; // get: the digest the file must have (--checksum ALGORITHM=HEX)
    bool clear = false;
    QString error; // set when the arguments are bad
};

// varn-cli get URL [--parts N] [--dir DIR] [--retries R] [--checksum ALGORITHM=HEX]
// varn-cli resume [--url URL] [--dir DIR] [--retries R]
// varn-cli history [--clear]
// varn-cli queue add NAME URL... | queue list | queue run ID [--dir DIR] | queue remove ID
// varn-cli COMMAND --help | --help | -h | --version
// The commands and options are those of CommandTable.h.
ParsedCommand parseArguments(const QStringList& args);

} // namespace varn::cli
