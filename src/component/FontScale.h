#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varn::ui {

// How large the screens draw their texts, as a factor of the sizes they are designed at (1: as
// designed). The user's setting wins (VARN_FONT_SCALE, or FONT_SCALE in varn.conf); without one
// the system's font scale counts (Android's font size setting; 1 on the desktop). A setting that
// is not a number from MINIMUM to MAXIMUM is named in a warning and the system's scale is used.
// Read once, when QML first asks: the screens are laid out for one scale per run.
class FontScale : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal factor READ factor CONSTANT)

public:
    static constexpr double MINIMUM = 0.5;
    static constexpr double MAXIMUM = 3.0;

    explicit FontScale(QObject* parent = nullptr);

    qreal factor() const { return m_factor; }

    // The factor that the setting `configured` names (blanks around it allowed), or `system`
    // when it is empty or no factor (with a warning for the latter). `system` itself is brought
    // into the range.
    static double choose(const QString& configured, double system);
    // The system's font scale: Android's setting, else 1.
    static double system();

private:
    double m_factor;
};

} // namespace varn::ui
