#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace varn::cli {

// One option of varn-cli. Its value may follow it (--parts 4, -p 4) or be joined to it
// (--parts=4, -p4).
struct OptionSpec {
    QString longName;  // "parts" for --parts
    QString shortName; // "p" for -p; empty when it has none
    QString valueName; // "N" in the usage; empty for a flag
    QString help;      // one line of the usage
};

// One command: what follows "varn-cli" up to its arguments ("get", "queue run").
struct CommandSpec {
    QString key;
    QString arguments;   // its arguments in the usage ("URL", "NAME URL...")
    QString summary;     // one line: what it does, shown by its own --help
    QStringList options; // the long names of the options it takes, in the usage's order
};

// The commands and the options they take: the parser and every usage are made from these tables,
// so a new option is a row in the option table, its name in the commands that take it, and the
// line of applyOption (CliOptions.cpp) that stores its value.
const CommandSpec* findCommand(const QString& key);
const OptionSpec& optionSpec(const QString& longName);

// varn-cli --help: every command, in the form help2man reads (packaging/varn-cli.h2m).
QString usageText();
// varn-cli KEY --help: one command, or all of the queue's for "queue".
QString commandUsage(const QString& key);
QString versionText(); // "varn-cli 0.1.0": the project's version

} // namespace varn::cli
