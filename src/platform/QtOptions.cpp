/*
 * Filters Qt's own options out of an argument list. Each argument is reduced to a bare option
 * name, which is looked up in two fixed sets: options that carry a value and plain flags.
 * Arguments that match neither are kept unchanged and in order.
 */
#include "platform/QtOptions.h"

#include <QSet>

namespace varn::platform {
namespace {

// Qt's options that take the next argument as their value (or, written -name=value, none).
const QSet<QString>& optionsWithValue() {
    static const QSet<QString> names{
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"),
        QStringLiteral("qwindowicon"),     QStringLiteral("icon"),
        QStringLiteral("qwindowtitle"),    QStringLiteral("title"),
        QStringLiteral("session"),         QStringLiteral("display"),
        QStringLiteral("style"),           QStringLiteral("stylesheet")};
    return names;
}

const QSet<QString>& flags() {
    static const QSet<QString> names{QStringLiteral("reverse"),     QStringLiteral("widgetcount"),
                                     QStringLiteral("testability"), QStringLiteral("nograb"),
                                     QStringLiteral("dograb"),      QStringLiteral("sync")};
    return names;
}

// "-name", "--name" or "-name=value" as "name" (with `inlineValue` set for the last); empty
// for anything else.
QString optionName(const QString& argument, bool* inlineValue) {
    // A lone "-" and plain words give an empty name, which is in neither set, so the caller keeps
    // them; inlineValue stays as the caller set it.
    if (!argument.startsWith('-') || argument.size() < 2)
        return {};
    // "--style=fusion" becomes "style=fusion" here and "style" after the cut at the equals sign.
    QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf('=');
    *inlineValue = equals >= 0;
    if (*inlineValue)
        name.truncate(equals);
    return name;
}

} // namespace

QStringList withoutQtOptions(const QStringList& arguments) {
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        bool inlineValue = false;
        const QString name = optionName(arguments.at(i), &inlineValue);
        // Dropped only in its "=value" form; a bare -qmljsdebugger is kept.
        if (name == QStringLiteral("qmljsdebugger") && inlineValue)
            continue;
        if (optionsWithValue().contains(name)) {
            // Skips the separate value too: for "-style fusion x", i goes from 0 to 1 and the loop
            // moves on to x. When the option comes last, i passes the end and the loop stops.
            i += inlineValue ? 0 : 1;
            continue;
        }
        if (flags().contains(name) && !inlineValue)
            continue;
        kept << arguments.at(i);
    }
    return kept;
}

} // namespace varn::platform
