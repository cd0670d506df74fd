#pragma once

#include "cli/GetCommand.h"

#include <QStringList>
#include <optional>

namespace varn::cli {

struct ParsedCommand {
    QString command; // "get"
    GetOptions get;
    QString dir;   // documents folder override
    QString error; // set when the arguments are bad
};

// Parses `varn-cli get URL [--parts N] [--dir DIR] [--retries R]`.
ParsedCommand parseArguments(const QStringList& args);
QString usageText();

} // namespace varn::cli
