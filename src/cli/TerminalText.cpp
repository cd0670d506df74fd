/*
 * Masks URL credentials before escaping characters, so the masking sees the text unescaped.
 */
#include "cli/TerminalText.h"

#include "platform/LogMasking.h"
#include "platform/PrintableText.h"

namespace varn::cli {

QString forTerminal(const QString& text) {
    return platform::printable(platform::maskUrlCredentials(text));
}

} // namespace varn::cli
