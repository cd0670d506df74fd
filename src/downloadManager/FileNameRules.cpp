#include "downloadManager/FileNameRules.h"

#include "downloadManager/PercentDecoding.h"
#include "platform/PrintableText.h"

#include <QHash>
#include <optional>

namespace varn {
namespace {

constexpr qsizetype kMaxNameBytes = 255;

// Query pieces split at every "&": the name before the first "=", the value up to a second "=".
// The first piece starts at the URL's beginning, so a parameter right after "?" is never found
// under its own name. A later piece of a name replaces an earlier one.
QHash<QString, std::optional<QString>> queryPieces(const QString& url) {
    QHash<QString, std::optional<QString>> pieces;
    for (const QString& piece : url.split(QChar('&'))) {
        const qsizetype eq = piece.indexOf(QChar('='));
        if (eq < 0) {
            pieces.insert(piece, std::nullopt);
            continue;
        }
        const qsizetype second = piece.indexOf(QChar('='), eq + 1);
        pieces.insert(piece.left(eq), piece.mid(eq + 1, second < 0 ? -1 : second - eq - 1));
    }
    return pieces;
}

QString mimeSubtype(const std::optional<QString>& mime) {
    if (!mime)
        return {};
    const qsizetype slash = mime->indexOf(QChar('/'));
    if (slash < 0)
        return {};
    const qsizetype second = mime->indexOf(QChar('/'), slash + 1);
    return mime->mid(slash + 1, second < 0 ? -1 : second - slash - 1);
}

// The last segment of the URL's path, percent-decoded: never its query or fragment (which hold
// tokens), never its host ("http://h" has an empty path).
QString lastPathSegment(const QString& url) {
    const QString beforeQuery = url.left(url.indexOf(QChar('?')));
    const qsizetype scheme = beforeQuery.indexOf(QStringLiteral("://"));
    const qsizetype pathStart = beforeQuery.indexOf(QChar('/'), scheme < 0 ? 0 : scheme + 3);
    if (pathStart < 0)
        return {};
    return percentDecode(beforeQuery.mid(beforeQuery.lastIndexOf(QChar('/')) + 1));
}

// Characters that FAT and exFAT storage (SD cards, and Android's shared folders) refuse in a
// name.
bool isReservedOnFat(char16_t u) {
    for (const char reserved : {'"', '*', ':', '<', '>', '?', '|'}) {
        if (u == static_cast<char16_t>(reserved))
            return true;
    }
    return false;
}

bool isTrimmed(QChar c) {
    return c == QChar('.') || c.isSpace();
}

// Without dots and blanks at either end, as browsers save a served name: a name of ours is never
// hidden, and so never of the part files' pattern.
QString trimmedName(const QString& name) {
    qsizetype from = 0;
    qsizetype to = name.size();
    while (from < to && isTrimmed(name.at(from)))
        ++from;
    while (to > from && isTrimmed(name.at(to - 1)))
        --to;
    return name.mid(from, to - from);
}

// base + tail cut to the byte limit on a character boundary; the tail stays whole.
QString fitted(QString base, const QString& tail) {
    while (!base.isEmpty() && (base + tail).toUtf8().size() > kMaxNameBytes) {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + tail;
}

// Splits at the last "." that is not the first character; an extension too long to keep whole
// counts as part of the name.
std::pair<QString, QString> splitExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QChar('.'));
    if (dot <= 0 || name.size() - dot > 32)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

QString cutToLimit(const QString& name) {
    if (name.toUtf8().size() <= kMaxNameBytes)
        return name;
    const auto [base, ext] = splitExtension(name);
    return fitted(base, ext);
}

} // namespace

QString FileNameRules::fromFinalUrl(const QString& finalUrl) {
    const QString url = finalUrl.left(finalUrl.indexOf(QChar('#')));
    if (url.contains(QChar('?'))) {
        const auto pieces = queryPieces(url);
        const auto title = pieces.value(QStringLiteral("title"));
        if (title) {
            // A title without a usable mime subtype names the file by itself.
            const QString ext = mimeSubtype(pieces.value(QStringLiteral("mime")));
            return ext.isEmpty() ? *title : *title + QChar('.') + ext;
        }
    }
    return lastPathSegment(url);
}

QString FileNameRules::fromContentDisposition(const QByteArray& value) {
    QString name = QString::fromUtf8(value.mid(value.lastIndexOf('=') + 1)).trimmed();
    if (name.size() >= 2 && name.startsWith(QChar('"')) && name.endsWith(QChar('"')))
        name = name.mid(1, name.size() - 2);
    return name;
}

QString FileNameRules::sanitize(const QString& name) {
    QString clean;
    clean.reserve(name.size());
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u == '/' || u == '\\' || platform::isUnsafeToShow(u))
            continue;
        clean.append(isReservedOnFat(u) ? QChar('_') : c);
    }
    clean = cutToLimit(trimmedName(clean));
    return clean.isEmpty() ? QStringLiteral("download") : clean;
}

QString FileNameRules::numbered(const QString& name, int k) {
    if (k <= 0)
        return name;
    const auto [base, ext] = splitExtension(name);
    return fitted(base, QStringLiteral(" (%1)").arg(k) + ext);
}

} // namespace varn
