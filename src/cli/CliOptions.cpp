#include "cli/CliOptions.h"

#include "cli/CommandTable.h"
#include "platform/VarnError.h"

#include <QCommandLineParser>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <optional>

namespace varn::cli {
namespace {

constexpr int kMaxParts = 64;
constexpr int kMaxRetries = 1000;

// What the first argument may be instead of a command; nothing may follow it.
const QHash<QString, QString> kInfoRequests{
    {QStringLiteral("--help"), QStringLiteral("help")},
    {QStringLiteral("-h"), QStringLiteral("help")},
    {QStringLiteral("--version"), QStringLiteral("version")},
};

const QChar kStandIn(0xFDD0);

bool isHelpRequest(const QString& arg) {
    return kInfoRequests.value(arg) == QStringLiteral("help");
}

std::optional<int> intInRange(const QString& text, int low, int high) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high)
        return std::nullopt;
    return v;
}

QString checkUrl(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        return QStringLiteral("not an http or https URL: %1").arg(url);
    if (!u.isValid() || u.host().isEmpty())
        return QStringLiteral("not a valid URL: %1").arg(url);
    return {};
}

// Stores the value of one option the command takes, by its long name; returns an error text or
// empty.
QString applyOption(ParsedCommand& p, const QString& name, const QString& value) {
    if (name == QStringLiteral("parts")) {
        const auto n = intInRange(value, 1, kMaxParts);
        if (!n)
            return QStringLiteral("--parts takes a whole number from 1 to %1").arg(kMaxParts);
        p.parts = static_cast<quint32>(*n);
    } else if (name == QStringLiteral("retries")) {
        const auto n = intInRange(value, 0, kMaxRetries);
        if (!n)
            return QStringLiteral("--retries takes a whole number from 0 to %1").arg(kMaxRetries);
        p.retries = *n;
    } else if (name == QStringLiteral("dir")) {
        if (value.isEmpty())
            return QStringLiteral("--dir takes a folder");
        p.dir = value;
    } else if (name == QStringLiteral("checksum")) {
        try {
            p.checksum = Checksum::parse(value);
        } catch (const VarnError& e) {
            return QStringLiteral("--checksum: %1").arg(e.message());
        }
    } else if (name == QStringLiteral("url")) {
        p.url = value;
        return checkUrl(value);
    } else if (name == QStringLiteral("clear")) {
        p.clear = true;
    }
    return {};
}

// "get" or "queue run": what the command table knows the command by.
QString commandKey(const ParsedCommand& p) {
    return p.action.isEmpty() ? p.command : p.command + ' ' + p.action;
}

QString applyQueueId(ParsedCommand& p, const QString& text) {
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    if (!ok || id <= 0 || text != QString::number(id))
        return QStringLiteral("not a queue id: %1 (queue list shows the ids)").arg(text);
    p.queueId = id;
    return {};
}

// Applies one argument that is not an option; returns an error text or empty.
QString applyPositional(ParsedCommand& p, const QString& a) {
    const QString key = commandKey(p);
    if (key == QStringLiteral("get") && p.url.isEmpty()) {
        p.url = a;
        return {};
    }
    if (key == QStringLiteral("queue add")) {
        if (p.name.isNull()) {
            p.name = a;
            return {};
        }
        p.urls.append(a);
        return checkUrl(a);
    }
    if ((key == QStringLiteral("queue run") || key == QStringLiteral("queue remove")) &&
        p.queueId == 0)
        return applyQueueId(p, a);
    return QStringLiteral("unexpected argument %1").arg(a);
}

// What must have been given once every argument is read; returns an error text or empty.
QString checkComplete(const ParsedCommand& p) {
    const QString key = commandKey(p);
    if (key == QStringLiteral("get"))
        return p.url.isEmpty() ? QStringLiteral("no URL given") : checkUrl(p.url);
    if (key == QStringLiteral("queue add")) {
        if (p.name.isEmpty())
            return QStringLiteral("no queue name given");
        return p.urls.isEmpty() ? QStringLiteral("no URL given") : QString();
    }
    if ((key == QStringLiteral("queue run") || key == QStringLiteral("queue remove")) &&
        p.queueId == 0)
        return QStringLiteral("no queue id given");
    return {};
}

QCommandLineOption parserOption(const OptionSpec& o) {
    QStringList names{o.longName};
    if (!o.shortName.isEmpty())
        names.prepend(o.shortName);
    return o.valueName.isEmpty() ? QCommandLineOption(names)
                                 : QCommandLineOption(names, o.help, o.valueName);
}

// What the parser refused, in varn-cli's words. It takes the argument after an option that needs
// a value whatever it is, so only the last argument can lack one.
QString parseFault(const QCommandLineParser& parser, const CommandSpec& spec,
                   const QStringList& args) {
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty()) {
        const QString& name = unknown.first();
        return QStringLiteral("unknown option %1%2")
            .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name);
    }
    for (const QString& name : spec.options + QStringList{QStringLiteral("help")}) {
        const QString given = QStringLiteral("--") + name;
        const bool flag = optionSpec(name).valueName.isEmpty();
        if (flag && std::any_of(args.begin(), args.end(),
                                [&given](const QString& a) { return a.startsWith(given + '='); }))
            return QStringLiteral("%1 takes no value").arg(given);
    }
    if (!args.isEmpty() && args.last().startsWith('-'))
        return QStringLiteral("%1 needs a value").arg(args.last());
    return parser.errorText();
}

// A word that reads as a negative number ("-1") is an argument or an option's value, never an
// option: the parser sees a stand-in for it, a noncharacter followed by its index, which nobody
// types and which starts no option.
QStringList shieldNumbers(const QStringList& args) {
    QStringList shielded;
    static const QRegularExpression number(QStringLiteral("^-[0-9]"));
    for (qsizetype i = 0; i < args.size(); ++i)
        shielded.append(number.match(args.at(i)).hasMatch() ? kStandIn + QString::number(i)
                                                            : args.at(i));
    return shielded;
}

QString unshielded(const QString& word, const QStringList& args) {
    return word.startsWith(kStandIn) ? args.value(word.mid(1).toInt()) : word;
}

// The arguments after the command's words: its options (anywhere, up to a "--") and the rest.
QString parseCommandLine(ParsedCommand& p, const CommandSpec& spec, const QStringList& args) {
    QCommandLineParser parser;
    parser.addOption(parserOption(optionSpec(QStringLiteral("help"))));
    for (const QString& name : spec.options)
        parser.addOption(parserOption(optionSpec(name)));
    if (!parser.parse(QStringList{QStringLiteral("varn-cli")} + shieldNumbers(args)))
        return parseFault(parser, spec, args);
    if (parser.isSet(QStringLiteral("help"))) {
        p.command = QStringLiteral("help");
        p.helpTopic = spec.key;
        return {};
    }
    for (const QString& name : spec.options) {
        if (!parser.isSet(name))
            continue;
        const QString value = unshielded(parser.value(name), args);
        if (const QString error = applyOption(p, name, value); !error.isEmpty())
            return error;
    }
    for (const QString& a : parser.positionalArguments()) {
        if (const QString error = applyPositional(p, unshielded(a, args)); !error.isEmpty())
            return error;
    }
    return checkComplete(p);
}

// "queue" is followed by what to do with queues, or by --help.
QString parseQueue(ParsedCommand& p, const QStringList& args) {
    if (args.size() < 2)
        return QStringLiteral("queue needs add, list, run or remove");
    if (isHelpRequest(args.at(1))) {
        p.command = QStringLiteral("help");
        p.helpTopic = QStringLiteral("queue");
        return args.size() > 2 ? QStringLiteral("unexpected argument %1").arg(args.at(2))
                               : QString();
    }
    p.action = args.at(1);
    const CommandSpec* spec = findCommand(commandKey(p));
    if (!spec)
        return QStringLiteral("unknown queue command %1").arg(p.action);
    return parseCommandLine(p, *spec, args.mid(2));
}

} // namespace

ParsedCommand parseArguments(const QStringList& args) {
    ParsedCommand p;
    if (args.isEmpty()) {
        p.error = QStringLiteral("no command given");
        return p;
    }
    p.command = args.first();
    if (kInfoRequests.contains(p.command)) {
        p.command = kInfoRequests.value(p.command);
        if (args.size() > 1)
            p.error = QStringLiteral("unexpected argument %1").arg(args.at(1));
        return p;
    }
    if (p.command == QStringLiteral("queue")) {
        p.error = parseQueue(p, args);
        return p;
    }
    const CommandSpec* spec = findCommand(p.command);
    if (!spec || p.command.contains(' ')) {
        p.error = QStringLiteral("unknown command %1").arg(p.command);
        return p;
    }
    p.error = parseCommandLine(p, *spec, args.mid(1));
    return p;
}

} // namespace varn::cli
