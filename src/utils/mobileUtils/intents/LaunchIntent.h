#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace varn::ui {

// What another application hands over when it starts us on Android: the raw fields of the
// incoming intent, as the activity reads them (any of them may be empty).
struct LaunchIntent {
    QString action;   // Intent.getAction()
    QString mimeType; // Intent.getType()
    QString data;     // Intent.getDataString()
    QString text;     // Intent.EXTRA_TEXT

    static constexpr const char* ACTION_VIEW = "android.intent.action.VIEW";
    static constexpr const char* ACTION_SEND = "android.intent.action.SEND";

    // The http or https address this intent carries, or nothing:
    //   VIEW  the data address itself;
    //   SEND  of plain text: the first http or https link in the text, words around it and
    //         punctuation that closes a sentence left out;
    //   any other action, type or scheme (ftp:, javascript:, file:, content:, ...) is refused.
    std::optional<QString> url() const;

    // The launch arguments this intent amounts to, as a desktop `varn URL` would pass them: the
    // URL alone, or none when the intent carries no acceptable URL.
    QStringList arguments() const;

    // An http or https address with a host, free of blanks and control characters.
    static bool isWebAddress(const QString& candidate);
    // The first web address standing as a word (or inside brackets or quotes) in text.
    static std::optional<QString> firstWebAddressIn(const QString& text);
};

} // namespace varn::ui
