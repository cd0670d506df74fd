/*
 * Settles one text scale when the object is built: the constructor passes the configured text and
 * the platform's scale to choose, which returns a factor within the limits whichever source wins.
 * Nothing changes the factor afterwards.
 */
#include "component/FontScale.h"

#include "platform/Settings.h"

#include <QLoggingCategory>
#include <algorithm>

#ifdef Q_OS_ANDROID
#include "platform/android/AndroidFontScale.h"
#endif

namespace varn::ui {

Q_LOGGING_CATEGORY(fontScaleLog, "varn.fontscale")

FontScale::FontScale(QObject* parent)
    : QObject(parent), m_factor(choose(platform::Settings().fontScale(), system())) {
    if (m_factor != 1.0)
        qCInfo(fontScaleLog) << "texts drawn at" << m_factor << "times their size";
}

double FontScale::choose(const QString& configured, double system) {
    // A system scale of 0, below 0 or NaN counts as 1, since none of them is greater than 0. A
    // scale of 4 becomes 3.
    const double fallback = std::clamp(system > 0 ? system : 1.0, MINIMUM, MAXIMUM);
    const QString text = configured.trimmed();
    if (text.isEmpty())
        return fallback;
    bool isNumber = false;
    const double factor = text.toDouble(&isNumber);
    if (isNumber && factor >= MINIMUM && factor <= MAXIMUM)
        return factor;
    qCWarning(fontScaleLog).noquote()
        << QStringLiteral("the font scale \"%1\" (VARN_FONT_SCALE or FONT_SCALE) is not a number "
                          "from %2 to %3; the texts are drawn at %4 times their size")
               .arg(text)
               .arg(MINIMUM)
               .arg(MAXIMUM)
               .arg(fallback);
    return fallback;
}

double FontScale::system() {
#ifdef Q_OS_ANDROID
    return platform::android::systemFontScale();
#else
    return 1.0;
#endif
}

} // namespace varn::ui
