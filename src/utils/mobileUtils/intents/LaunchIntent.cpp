#include "utils/mobileUtils/intents/LaunchIntent.h"

#include <QRegularExpression>
#include <QUrl>

namespace varn::ui {

namespace {

bool isPlainText(const QString& mimeType) {
    // An explicit intent may come without a type; a type may carry parameters ("; charset=").
    const QString base = mimeType.section(QLatin1Char(';'), 0, 0).trimmed();
    return base.isEmpty() || base.compare(QLatin1String("text/plain"), Qt::CaseInsensitive) == 0;
}

int count(const QString& text, QChar c) {
    return static_cast<int>(text.count(c));
}

// Prose puts full stops, commas and closing brackets right after a link; a closing bracket
// belongs to the link only when the link opened it ("https://en.wikipedia.org/wiki/A_(b)").
QString withoutTrailingPunctuation(QString link) {
    static const QString closers = QStringLiteral(".,;:!?'\"");
    static const QString pairs = QStringLiteral("()[]{}");
    while (!link.isEmpty()) {
        const QChar last = link.back();
        const qsizetype pair = pairs.indexOf(last);
        const bool unmatchedCloser =
            pair % 2 == 1 && count(link, pairs.at(pair - 1)) < count(link, last);
        if (!closers.contains(last) && !unmatchedCloser)
            break;
        link.chop(1);
    }
    return link;
}

} // namespace

bool LaunchIntent::isWebAddress(const QString& candidate) {
    for (const QChar c : candidate) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    // Tolerant: a link copied from an address bar may show raw non-ASCII letters or "|"; the
    // HTTP layer encodes them again.
    const QUrl url(candidate, QUrl::TolerantMode);
    const QString scheme = url.scheme(); // QUrl gives it in lower case
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

std::optional<QString> LaunchIntent::firstWebAddressIn(const QString& text) {
    // A link starts a word or follows an opening bracket or quote: "xhttp://" is no link.
    static const QRegularExpression link(
        QStringLiteral("(?:^|(?<=[\\s(\\[{<\"'«]))https?://[^\\s<>\"«»]+"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = link.globalMatch(text); it.hasNext();) {
        const QString candidate = withoutTrailingPunctuation(it.next().captured());
        if (isWebAddress(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> LaunchIntent::url() const {
    if (action == QLatin1String(ACTION_VIEW)) {
        const QString address = data.trimmed();
        return isWebAddress(address) ? std::optional<QString>(address) : std::nullopt;
    }
    if (action == QLatin1String(ACTION_SEND) && isPlainText(mimeType))
        return firstWebAddressIn(text);
    return std::nullopt;
}

QStringList LaunchIntent::arguments() const {
    const std::optional<QString> address = url();
    return address ? QStringList{*address} : QStringList{};
}

} // namespace varn::ui
