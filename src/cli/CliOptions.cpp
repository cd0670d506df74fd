#include "cli/CliOptions.h"

#include "platform/VarnError.h"

#include <QHash>
#include <QUrl>
#include <optional>

namespace varn::cli {
namespace {

constexpr int kMaxParts = 64;
constexpr int kMaxRetries = 1000;

// The options each command takes; a flag takes no value.
const QHash<QString, QStringList> kOptions{
    {QStringLiteral("get"), {"--parts", "--dir", "--retries", "--checksum"}},
    {QStringLiteral("resume"), {"--url", "--dir", "--retries"}},
    {QStringLiteral("history"), {"--clear"}},
    {QStringLiteral("queue add"), {}},
    {QStringLiteral("queue list"), {}},
    {QStringLiteral("queue run"), {"--dir"}},
    {QStringLiteral("queue remove"), {}},
};
const QStringList kFlags{QStringLiteral("--clear")};
// What the first argument may be instead of a command; nothing may follow it.
const QHash<QString, QString> kInfoRequests{
    {QStringLiteral("--help"), QStringLiteral("help")},
    {QStringLiteral("-h"), QStringLiteral("help")},
    {QStringLiteral("--version"), QStringLiteral("version")},
};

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

// Applies one "--name value" option; returns an error text or empty.
QString applyOption(ParsedCommand& p, const QString& name, const QString& value) {
    if (name == QStringLiteral("--parts")) {
        const auto n = intInRange(value, 1, kMaxParts);
        if (!n)
            return QStringLiteral("--parts takes a whole number from 1 to %1").arg(kMaxParts);
        p.parts = static_cast<quint32>(*n);
    } else if (name == QStringLiteral("--retries")) {
        const auto n = intInRange(value, 0, kMaxRetries);
        if (!n)
            return QStringLiteral("--retries takes a whole number from 0 to %1").arg(kMaxRetries);
        p.retries = *n;
    } else if (name == QStringLiteral("--dir")) {
        if (value.isEmpty())
            return QStringLiteral("--dir takes a folder");
        p.dir = value;
    } else if (name == QStringLiteral("--checksum")) {
        try {
            p.checksum = Checksum::parse(value);
        } catch (const VarnError& e) {
            return QStringLiteral("--checksum: %1").arg(e.message());
        }
    } else if (name == QStringLiteral("--url")) {
        p.url = value;
        return checkUrl(value);
    }
    return {};
}

// "get" or "queue run": what kOptions knows the command by.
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

QString parseRest(ParsedCommand& p, const QStringList& args, qsizetype first) {
    const QStringList allowed = kOptions.value(commandKey(p));
    for (qsizetype i = first; i < args.size(); ++i) {
        const QString& a = args.at(i);
        QString error;
        if (a.startsWith(QStringLiteral("--"))) {
            if (!allowed.contains(a))
                error = QStringLiteral("unknown option %1").arg(a);
            else if (kFlags.contains(a))
                p.clear = true;
            else if (i + 1 >= args.size())
                error = QStringLiteral("%1 needs a value").arg(a);
            else
                error = applyOption(p, a, args.at(++i));
        } else {
            error = applyPositional(p, a);
        }
        if (!error.isEmpty())
            return error;
    }
    return checkComplete(p);
}

// "queue" is followed by what to do with queues.
QString parseQueue(ParsedCommand& p, const QStringList& args) {
    if (args.size() < 2)
        return QStringLiteral("queue needs add, list, run or remove");
    p.action = args.at(1);
    if (!kOptions.contains(commandKey(p)))
        return QStringLiteral("unknown queue command %1").arg(p.action);
    return parseRest(p, args, 2);
}

} // namespace

QString usageText() {
    return QStringLiteral(
        "usage: varn-cli get URL [--parts N] [--dir DIR] [--retries R] [--checksum ALGO=HEX]\n"
        "       varn-cli resume [--url URL] [--dir DIR] [--retries R]\n"
        "       varn-cli history [--clear]\n"
        "       varn-cli queue add NAME URL...\n"
        "       varn-cli queue list\n"
        "       varn-cli queue run ID [--dir DIR]\n"
        "       varn-cli queue remove ID\n"
        "       varn-cli --help | -h | --version\n"
        "  --parts N    parallel parts, 1 to 64 (default 8)\n"
        "  --dir DIR    folder for the downloaded file (default: the documents folder)\n"
        "  --retries R  retries per part after network errors before giving up (default 5)\n"
        "  --url URL    resume the saved download from another URL of the same file\n"
        "  --checksum ALGO=HEX  the file's digest, e.g. sha-256=<64 hex digits> (also sha-1,\n"
        "               sha-224, sha-384, sha-512, md5); checked before the file gets its\n"
        "               name: a mismatch keeps nothing and exits 32\n"
        "  --clear      empty the download history\n"
        "queues (downloaded one URL after the other, 4 parts each):\n"
        "  queue add    store a new queue of the URLs, in order; prints its id\n"
        "  queue list   one queue a line: id, name, entries done/total, \"finished\"\n"
        "  queue run    download the entries not yet done (all again once finished);\n"
        "               an interrupt saves the running entry, the next run resumes it\n"
        "  queue remove delete the queue (its saved entries stay for: varn-cli resume)\n"
        "example: varn-cli queue add films https://example.org/a.mp4 https://example.org/b.mp4\n"
        "         varn-cli queue run 1\n");
}

QString versionText() {
    return QStringLiteral("varn-cli " VARN_VERSION);
}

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
    if (!kOptions.contains(p.command)) {
        p.error = QStringLiteral("unknown command %1").arg(p.command);
        return p;
    }
    p.error = parseRest(p, args, 1);
    return p;
}

} // namespace varn::cli
