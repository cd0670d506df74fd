// The font scale the screens draw at: a setting wins when it is a number in range, anything else
// (a typo, a percentage, a scale that would make the screens unusable) falls back to the system's
// scale with a warning, and a system scale out of range is brought into it. Every font size the
// screens set goes through the scale: one typed as a number would stay as small as designed.
#include "component/FontScale.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using varn::ui::FontScale;

class test_FontScale : public QObject {
    Q_OBJECT

private slots:
    void chosen_data();
    void chosen();
    void everyFontSizeFollowsTheScale();
};

void test_FontScale::chosen_data() {
    QTest::addColumn<QString>("configured");
    QTest::addColumn<double>("system");
    QTest::addColumn<double>("factor");
    QTest::addColumn<bool>("warns");
    QTest::newRow("no setting: the system's") << QString() << 1.3 << 1.3 << false;
    QTest::newRow("blanks are no setting") << QStringLiteral("  ") << 1.0 << 1.0 << false;
    QTest::newRow("the setting wins") << QStringLiteral("1.5") << 1.3 << 1.5 << false;
    QTest::newRow("blanks around it") << QStringLiteral(" 1.25\n") << 1.0 << 1.25 << false;
    QTest::newRow("the smallest") << QStringLiteral("0.5") << 1.0 << 0.5 << false;
    QTest::newRow("the largest") << QStringLiteral("3") << 1.0 << 3.0 << false;
    QTest::newRow("not a number") << QStringLiteral("large") << 1.3 << 1.3 << true;
    QTest::newRow("a percentage") << QStringLiteral("150%") << 1.0 << 1.0 << true;
    QTest::newRow("a comma") << QStringLiteral("1,5") << 1.0 << 1.0 << true;
    QTest::newRow("too small") << QStringLiteral("0.2") << 1.0 << 1.0 << true;
    QTest::newRow("too large") << QStringLiteral("10") << 1.0 << 1.0 << true;
    QTest::newRow("zero") << QStringLiteral("0") << 1.0 << 1.0 << true;
    QTest::newRow("a system scale too large") << QString() << 5.0 << 3.0 << false;
    QTest::newRow("no system scale") << QString() << 0.0 << 1.0 << false;
}

void test_FontScale::chosen() {
    QFETCH(QString, configured);
    QFETCH(double, system);
    QFETCH(double, factor);
    QFETCH(bool, warns);
    if (warns)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^the font scale \".*\" .*not a "
                                                               "number from 0.5 to 3")));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    QCOMPARE(FontScale::choose(configured, system), factor);
}

void test_FontScale::everyFontSizeFollowsTheScale() {
    static const QRegularExpression size(QStringLiteral("\\bfont\\.pixelSize\\s*:\\s*(.*)$"),
                                         QRegularExpression::MultilineOption);
    static const QRegularExpression points(QStringLiteral("\\bfont\\.pointSize\\b"));
    QStringList fixed;
    int sizes = 0;
    QDirIterator it(QStringLiteral(VARN_SOURCE_DIR), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString qml = QString::fromUtf8(file.readAll());
        if (qml.contains(points))
            fixed.append(it.fileName() + QStringLiteral(": font.pointSize"));
        auto matches = size.globalMatch(qml);
        while (matches.hasNext()) {
            const QString value = matches.next().captured(1).trimmed();
            ++sizes;
            if (!value.startsWith(QStringLiteral("VarnTheme.fontSize(")))
                fixed.append(it.fileName() + QStringLiteral(": ") + value);
        }
    }
    QVERIFY2(sizes > 0, VARN_SOURCE_DIR);
    QVERIFY2(fixed.isEmpty(), qPrintable(fixed.join('\n')));
}

QTEST_GUILESS_MAIN(test_FontScale)
#include "test_FontScale.moc"
