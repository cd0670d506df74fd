/*
 * Sorts the command line into help, a URL or a refusal with a reason. Only the first argument is
 * examined: read deals with options itself and leaves everything else to check, whose empty answer
 * means acceptance. Refusals that repeat the user's text pass it through quoted, so a message
 * stays short and on one line.
 */
#include "utils/mobileUtils/intents/LaunchArguments.h"

#include "utils/mobileUtils/intents/LaunchIntent.h"

#include <QUrl>

namespace varn::ui {
namespace {

constexpr qsizetype QUOTED_LENGTH = 120;

// The refused text as a message can show it: short, one line, no control characters.
QString quoted(const QString& text) {
    // Cutting comes first, so the loop handles at most 120 characters. A text of 130 characters
    // ends up as 120, three dots and two quotation marks, 125 in all.
    QString shown = text.left(QUOTED_LENGTH);
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    // Tests the original text, since shown has already been cut.
    if (text.size() > QUOTED_LENGTH)
        shown += QStringLiteral("...");
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

bool holdsBlankOrControl(const QString& text) {
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

} // namespace

// The tests run from general to specific, and the first that fails supplies the message. Blank
// text is caught first so that it gets its own message rather than the one about blanks inside a
// URL.
QString LaunchArguments::check(const QString& candidate) {
    if (candidate.trimmed().isEmpty())
        return QStringLiteral("no URL was given (the text is empty or blank)");
    if (candidate.size() > MAX_URL_LENGTH)
        return QStringLiteral("the URL is longer than %1 characters").arg(MAX_URL_LENGTH);
    // The candidate is not trimmed, so a single space at either end is enough for refusal.
    if (holdsBlankOrControl(candidate))
        return QStringLiteral("%1 holds blanks or control characters, which a URL cannot hold "
                              "(a blank is written %20)")
            .arg(quoted(candidate));
    if (LaunchIntent::isWebAddress(candidate))
        return {};
    const QString scheme = QUrl(candidate, QUrl::TolerantMode).scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return QStringLiteral("%1 names no host").arg(quoted(candidate));
    return QStringLiteral("%1 is not an http or https URL, and only those can be downloaded")
        .arg(quoted(candidate));
}

// Expects the list without the program name, as the first entry is taken for the user's argument.
// An empty list returns the default object.
LaunchArguments LaunchArguments::read(const QStringList& arguments) {
    LaunchArguments out;
    if (arguments.isEmpty())
        return out;
    const QString& first = arguments.constFirst();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        out.kind = Kind::Help;
        return out;
    }
    // A lone "-" and text containing "://" are not treated as options and go on to check, which
    // words the refusal in terms of URLs.
    if (first.startsWith(QLatin1Char('-')) && first.size() > 1 &&
        !first.contains(QStringLiteral("://"))) {
        out.kind = Kind::Refused;
        out.reason = QStringLiteral("unknown option %1 (varn --help lists what varn takes)")
                         .arg(quoted(first));
        return out;
    }
    // The reason decides the kind, so a Refused result carries a message and a Url result has an
    // empty one.
    out.reason = check(first);
    out.kind = out.reason.isEmpty() ? Kind::Url : Kind::Refused;
    if (out.kind == Kind::Url)
        out.url = first;
    return out;
}

// Help and refusals give an empty list, so only a URL that passed check is forwarded.
QStringList LaunchArguments::forwarded() const {
    return kind == Kind::Url ? QStringList{url} : QStringList{};
}

QString LaunchArguments::usage() {
    return QStringLiteral(
        "usage: varn [URL]\n"
        "       varn --help | -h\n"
        "Starts VARN, the multipart download manager. With a URL (http or https, with a host)\n"
        "the download form opens with it filled in; press \"Start Download\" to fetch it.\n"
        "While VARN runs, `varn URL` hands the URL to it instead: it joins a temporary queue\n"
        "(\"Existing Queue\" lists it), and varn exits 0 once VARN has stored it. `varn` alone\n"
        "brings the running VARN's window to the front. Only the first argument counts.\n"
        "Qt's own options (-platform NAME, -style NAME, ...) are taken as well.\n"
        "exit status: 0 started, ended or handed over; 1 the running VARN did not take the\n"
        "URL (stderr says why); 2 a bad argument (nothing was started or handed over)\n");
}

} // namespace varn::ui
