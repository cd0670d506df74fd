/*
 * Keeps the command line's vocabulary as constant tables and builds the usage texts from them.
 * Both usages take the same path: pick the command rows, turn each into a synopsis line, then
 * print the options in an aligned column with a help row added last. The two lookups hand out
 * pointers and references into the tables, which stay valid because the tables are never changed
 * after start-up. The queue section that ends the full usage is plain text outside the tables, so
 * a change to a queue command's row has to be made there by hand too.
 */
#include "cli/CommandTable.h"

#include <algorithm>

namespace varn::cli {
namespace {

// The row order is the order of the options in the full usage. The limits and defaults in the help
// texts are only words: 64 repeats kMaxParts, and 8 and 5 repeat the initial values in
// ParsedCommand, so each pair has to change together.
const QList<OptionSpec> kOptions{
    {QStringLiteral("parts"), QStringLiteral("p"), QStringLiteral("N"),
     QStringLiteral("parallel parts, 1 to 64 (default 8)")},
    {QStringLiteral("dir"), QStringLiteral("d"), QStringLiteral("DIR"),
     QStringLiteral("folder for the downloaded file (default: the documents folder)")},
    {QStringLiteral("retries"), QStringLiteral("r"), QStringLiteral("R"),
     QStringLiteral("retries per part after network errors before giving up (default 5)")},
    {QStringLiteral("checksum"),
     {},
     QStringLiteral("ALGO=HEX"),
     QStringLiteral("the file's digest, e.g. sha-256=<64 hex digits> (also sha-1, sha-224, "
                    "sha-384, sha-512, md5); checked before the file gets its name: a mismatch "
                    "keeps nothing and exits 32")},
    {QStringLiteral("url"), QStringLiteral("u"), QStringLiteral("URL"),
     QStringLiteral("resume the saved download from another URL of the same file")},
    {QStringLiteral("clear"), {}, {}, QStringLiteral("empty the download history")},
};

// Every command takes it; its text depends on where it stands.
const OptionSpec kHelp{QStringLiteral("help"), QStringLiteral("h"), {}, {}};

// Each name in an options list must be a long name from kOptions, because optionSpec has no answer
// for an unknown one. A queue command's key is two words joined by one blank, just as commandKey
// in CliOptions.cpp joins them. There is no row for "queue" alone.
const QList<CommandSpec> kCommands{
    {QStringLiteral("get"),
     QStringLiteral("URL"),
     QStringLiteral("download URL in parallel parts; prints the written file's path"),
     {QStringLiteral("parts"), QStringLiteral("dir"), QStringLiteral("retries"),
      QStringLiteral("checksum")}},
    {QStringLiteral("resume"),
     {},
     QStringLiteral("continue the last saved download from the bytes already fetched"),
     {QStringLiteral("url"), QStringLiteral("dir"), QStringLiteral("retries")}},
    {QStringLiteral("history"),
     {},
     QStringLiteral("list the finished downloads: id, date, file name, URL (tab-separated)"),
     {QStringLiteral("clear")}},
    {QStringLiteral("queue add"),
     QStringLiteral("NAME URL..."),
     QStringLiteral("store a new queue of the URLs, in order; prints its id"),
     {}},
    {QStringLiteral("queue list"),
     {},
     QStringLiteral("one queue a line: id, name, entries done/total, \"finished\""),
     {}},
    {QStringLiteral("queue run"),
     QStringLiteral("ID"),
     QStringLiteral("download the entries not yet done (all again once finished)"),
     {QStringLiteral("dir")}},
    {QStringLiteral("queue remove"),
     QStringLiteral("ID"),
     QStringLiteral("delete the queue (its saved entries stay for: varn-cli resume)"),
     {}},
};

// What follows the synopsis of every command in varn-cli --help.
const QString kUsageTail = QStringLiteral(
    "queues (downloaded one URL after the other, 4 parts each):\n"
    "  queue add    store a new queue of the URLs, in order; prints its id\n"
    "  queue list   one queue a line: id, name, entries done/total, \"finished\"\n"
    "  queue run    download the entries not yet done (all again once finished);\n"
    "               an interrupt saves the running entry, the next run resumes it\n"
    "  queue remove delete the queue (its saved entries stay for: varn-cli resume)\n"
    "example: varn-cli queue add films https://example.org/a.mp4 https://example.org/b.mp4\n"
    "         varn-cli queue run 1\n");

// "varn-cli get URL [--parts N] [--dir DIR] [--retries R]"
QString synopsis(const CommandSpec& c) {
    QString line = QStringLiteral("varn-cli ") + c.key;
    if (!c.arguments.isEmpty())
        line += ' ' + c.arguments;
    for (const QString& name : c.options) {
        // A reference into the tables, so nothing is copied.
        const OptionSpec& o = optionSpec(name);
        line += QStringLiteral(" [--") + o.longName;
        // A value name makes " [--parts N]"; a flag without one stays " [--clear]".
        if (!o.valueName.isEmpty())
            line += ' ' + o.valueName;
        line += ']';
    }
    return line;
}

// The first line gets "usage: " and the later ones seven blanks, the same width, so the synopses
// line up. The text still being empty is what marks the first line.
QString synopsisLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text +=
            (text.isEmpty() ? QStringLiteral("usage: ") : QStringLiteral("       ")) + line + '\n';
    return text;
}

// "-p, --parts N" or "    --clear"
QString optionNames(const OptionSpec& o) {
    // Four blanks take the place of "-p, ", which keeps the long names in one column as long as
    // short names are a single letter.
    QString names =
        o.shortName.isEmpty() ? QStringLiteral("    ") : QStringLiteral("-%1, ").arg(o.shortName);
    names += QStringLiteral("--") + o.longName;
    if (!o.valueName.isEmpty())
        names += ' ' + o.valueName;
    return names;
}

// One line per option, their texts in one column two blanks after the longest names.
QString optionLines(const QList<OptionSpec>& options) {
    // The width is measured over the given options only, so the column moves from usage to usage.
    // For get the longest is "    --checksum ALGO=HEX" with 23 characters: names are padded to 25,
    // and after the indent of two the help texts start behind 27 characters.
    qsizetype width = 0;
    for (const OptionSpec& o : options)
        width = std::max(width, optionNames(o).size());
    QString text;
    for (const OptionSpec& o : options)
        text += QStringLiteral("  ") + optionNames(o).leftJustified(width + 2) + o.help + '\n';
    return text;
}

// Works on a copy, since kHelp itself has no text and is shared by every usage.
OptionSpec helpOf(const QString& text) {
    OptionSpec help = kHelp;
    help.help = text;
    return help;
}

// An exact key finds its one command, and the first word of longer keys finds them all: "queue"
// gives the four queue rows. The blank added to the prefix keeps it to whole words, so "queue"
// would not match a key such as "queued". An unknown key gives an empty list.
QList<CommandSpec> commandsUnder(const QString& key) {
    QList<CommandSpec> found;
    for (const CommandSpec& c : kCommands) {
        if (c.key == key || c.key.startsWith(key + ' '))
            found.append(c);
    }
    return found;
}

// The options `specs` take, in the order of their synopses.
QList<OptionSpec> optionsOf(const QList<CommandSpec>& specs) {
    // Names are collected first and looked up afterwards, so an option that several commands share
    // is listed once, at the place where it first appears.
    QStringList names;
    for (const CommandSpec& c : specs) {
        for (const QString& name : c.options) {
            if (!names.contains(name))
                names.append(name);
        }
    }
    QList<OptionSpec> found;
    for (const QString& name : names)
        found.append(optionSpec(name));
    return found;
}

} // namespace

// Returns null for a key that is not in the table, and "queue" alone is such a key; parseArguments
// therefore handles that word before it looks here. The pointer refers to the table's own row and
// is not the caller's to delete.
const CommandSpec* findCommand(const QString& key) {
    const auto it = std::find_if(kCommands.begin(), kCommands.end(),
                                 [&key](const CommandSpec& c) { return c.key == key; });
    return it == kCommands.end() ? nullptr : &*it;
}

// Unlike findCommand this expects a name that exists. Help is compared first because it is kept
// outside kOptions.
const OptionSpec& optionSpec(const QString& longName) {
    if (longName == kHelp.longName)
        return kHelp;
    const auto it =
        std::find_if(kOptions.begin(), kOptions.end(),
                     [&longName](const OptionSpec& o) { return o.longName == longName; });
    // The precondition is checked only where Q_ASSERT is compiled in; the next line relies on it
    // in every build.
    Q_ASSERT(it != kOptions.end());
    return *it;
}

QString usageText() {
    QStringList lines;
    for (const CommandSpec& c : kCommands)
        lines.append(synopsis(c));
    lines << QStringLiteral("varn-cli COMMAND --help")
          << QStringLiteral("varn-cli --help | -h | --version");
    // A copy of the table, so that the help row can be added at the end of this usage alone.
    QList<OptionSpec> options = kOptions;
    options.append(helpOf(QStringLiteral("print the usage (after a command: that command's)")));
    return synopsisLines(lines) + optionLines(options) +
           QStringLiteral("an option's value follows it or is joined to it: --parts 4, "
                          "--parts=4, -p 4, -p4\n\n") +
           kUsageTail;
}

// With one matching command its summary stands alone, as the synopsis already names it. With
// several, each summary is led by its key. A key that matches nothing leaves only the help
// option's line.
QString commandUsage(const QString& key) {
    const QList<CommandSpec> specs = commandsUnder(key);
    QStringList lines;
    QString summaries;
    for (const CommandSpec& c : specs) {
        lines.append(synopsis(c));
        // The negative width aligns the key to the left in 12 columns, the length of "queue
        // remove". A longer key would push its summary out of line.
        summaries += specs.size() == 1
                         ? c.summary + '\n'
                         : QStringLiteral("  %1  %2\n").arg(c.key, -12).arg(c.summary);
    }
    QList<OptionSpec> options = optionsOf(specs);
    options.append(helpOf(QStringLiteral("print this usage")));
    return synopsisLines(lines) + summaries + optionLines(options);
}

QString versionText() {
    // VARN_VERSION must be a string literal, because it is joined to the text before it at compile
    // time.
    return QStringLiteral("varn-cli " VARN_VERSION);
}

} // namespace varn::cli
