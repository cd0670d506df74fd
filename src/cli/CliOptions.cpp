#include "cli/CliOptions.h"

#include <QUrl>

namespace varn::cli {
namespace {

constexpr int kMaxParts = 64;
const QStringList kOptions{QStringLiteral("--parts"), QStringLiteral("--dir"),
                           QStringLiteral("--retries")};
constexpr int kMaxRetries = 1000;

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
        p.get.parts = static_cast<quint32>(*n);
    } else if (name == QStringLiteral("--retries")) {
        const auto n = intInRange(value, 0, kMaxRetries);
        if (!n)
            return QStringLiteral("--retries takes a whole number from 0 to %1").arg(kMaxRetries);
        p.get.retries = *n;
    } else if (name == QStringLiteral("--dir")) {
        if (value.isEmpty())
            return QStringLiteral("--dir takes a folder");
        p.dir = value;
    } else {
        return QStringLiteral("unknown option %1").arg(name);
    }
    return {};
}

} // namespace

QString usageText() {
    return QStringLiteral(
        "usage: varn-cli get URL [--parts N] [--dir DIR] [--retries R]\n"
        "  --parts N    parallel parts, 1 to 64 (default 8)\n"
        "  --dir DIR    folder for the downloaded file (default: the documents folder)\n"
        "  --retries R  retries per part after network errors before giving up (default 5)\n");
}

ParsedCommand parseArguments(const QStringList& args) {
    ParsedCommand p;
    if (args.isEmpty() || args.first() != QStringLiteral("get")) {
        p.error = args.isEmpty() ? QStringLiteral("no command given")
                                 : QStringLiteral("unknown command %1").arg(args.first());
        return p;
    }
    p.command = args.first();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a.startsWith(QStringLiteral("--"))) {
            if (!kOptions.contains(a))
                p.error = QStringLiteral("unknown option %1").arg(a);
            else if (i + 1 >= args.size())
                p.error = QStringLiteral("%1 needs a value").arg(a);
            else
                p.error = applyOption(p, a, args.at(++i));
        } else if (p.get.url.isEmpty()) {
            p.get.url = a;
        } else {
            p.error = QStringLiteral("unexpected argument %1").arg(a);
        }
        if (!p.error.isEmpty())
            return p;
    }
    p.error = p.get.url.isEmpty() ? QStringLiteral("no URL given") : checkUrl(p.get.url);
    return p;
}

} // namespace varn::cli
