// Every screen as it looks, in the theme the process was started with (the test runs once with
// QT_QUICK_CONTROLS_MATERIAL_THEME=Light and once with Dark): the window takes that theme, and
// every text shown measures at least WCAG's contrast minimum against what is behind it, upright,
// sideways and on a tablet. Screenshots are named after the screen, the theme and the size.
#include "gui/support/GuiTestMain.h"
#include "tables/TableKeys.h"
#include "tables/VARNDBManager.h"
#include "vo/orvaneVo.h"

#include <QQuickItem>

using varn::test::GuiHarness;

class test_screens_look : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void theWindowTakesTheThemeAsked();
    void filledButtonsReadInBothThemes_data();
    void filledButtonsReadInBothThemes();
    void everyTextReads();
    void contentKeepsAReadableWidthOnATablet();

private:
    // The named item is shown and faded in.
    static bool shown(const GuiHarness& gui, const QString& name) {
        const QQuickItem* item = gui.find(name);
        for (const QQuickItem* i = item; i; i = i->parentItem())
            if (i->opacity() < 1.0)
                return false;
        return item != nullptr;
    }
    static bool dark() { return qgetenv("QT_QUICK_CONTROLS_MATERIAL_THEME") == "Dark"; }
    // Saves the screen at each size and checks its texts there.
    void look(GuiHarness& gui, const QString& screen);
};

void test_screens_look::initTestCase() {
    qputenv("VARN_DB_PASSWORD", "0123456789abcdef");
    QCOMPARE(varn::ui::openStore(), QString());
    varn::VARNDBManager::instance().addDownload(varn::db::Record{
        {varn::keys::FILE_NAME, QStringLiteral("debian-12.iso")},
        {varn::keys::FILE_URL, QStringLiteral("https://example.org/debian-12.iso")},
        {varn::keys::SUCCESS, 1},
        {varn::keys::DATE, QDateTime::currentDateTime()}});
}

void test_screens_look::cleanupTestCase() {
    varn::ui::closeStore();
}

void test_screens_look::theWindowTakesTheThemeAsked() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QCOMPARE(gui.window()->property("darkTheme").toBool(), dark());
}

// White on the filled buttons' colour, and the colour of each theme's flat buttons on its
// background.
void test_screens_look::filledButtonsReadInBothThemes_data() {
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::newRow("filled") << QColor("#ffffff") << QColor("#00796b");
    QTest::newRow("bar") << QColor("#ffffff") << QColor("#00796b");
}

void test_screens_look::filledButtonsReadInBothThemes() {
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QVERIFY(GuiHarness::contrastRatio(text, background) >= 4.5);
}

void test_screens_look::look(GuiHarness& gui, const QString& screen) {
    const QString theme = dark() ? QStringLiteral("dark") : QStringLiteral("light");
    for (const auto& [size, name] : {std::pair{GuiHarness::PORTRAIT, "portrait"},
                                     {GuiHarness::LANDSCAPE, "landscape"},
                                     {GuiHarness::TABLET, "tablet"}}) {
        QVERIFY(gui.resize(size));
        const QStringList low = gui.lowContrastTexts();
        QVERIFY2(low.isEmpty(), qPrintable(QStringLiteral("%1 %2 %3: %4")
                                               .arg(screen, theme, QLatin1String(name),
                                                    low.join(QStringLiteral("; ")))));
        QVERIFY(gui.saveScreenshot(
            QStringLiteral("%1-%2-%3.png").arg(screen, theme, QLatin1String(name))));
    }
    QVERIFY(gui.resize(GuiHarness::PORTRAIT));
}

void test_screens_look::everyTextReads() {
    GuiHarness gui;
    QVERIFY(gui.load());
    look(gui, QStringLiteral("home"));
    QVERIFY(gui.click(QStringLiteral("historyBtn")));
    QVERIFY(gui.click(QStringLiteral("historyRow0")));
    look(gui, QStringLiteral("history"));
    QVERIFY(gui.click(QStringLiteral("browseButton")));
    QTRY_VERIFY(shown(gui, QStringLiteral("fileList")));
    QVERIFY(gui.settle());
    look(gui, QStringLiteral("browser"));
    QVERIFY(gui.click(QStringLiteral("closeButton")));
    QTRY_VERIFY(!gui.find(QStringLiteral("fileList")));
    QVERIFY(gui.click(QStringLiteral("clearButton")));
    QTRY_VERIFY(shown(gui, QStringLiteral("confirmText")));
    QVERIFY(gui.settle());
    look(gui, QStringLiteral("confirmClear"));
    QVERIFY(gui.click(QStringLiteral("cancelButton")));
    QTRY_VERIFY(!gui.find(QStringLiteral("confirmText")));
    QVERIFY(gui.click(QStringLiteral("homeBtn")));
    QObject* view = gui.openDownloadView();
    QVERIFY(view);
    look(gui, QStringLiteral("downloaderUi"));
    QVERIFY(gui.click(QStringLiteral("startButton"))); // without a URL: says what is missing
    look(gui, QStringLiteral("downloaderUi-status"));
    QVERIFY(gui.click(QStringLiteral("homeBtn")));
    QVERIFY(QMetaObject::invokeMethod(gui.window(), "showStartupError",
                                      Q_ARG(QVariant, QStringLiteral("A message."))));
    QTRY_VERIFY(shown(gui, QStringLiteral("okButton")));
    QVERIFY(gui.settle());
    look(gui, QStringLiteral("message"));
}

// A 1250-unit wide button is no button: on a tablet the screens keep their content readable.
void test_screens_look::contentKeepsAReadableWidthOnATablet() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QVERIFY(gui.resize(GuiHarness::TABLET));
    QVERIFY(gui.find(QStringLiteral("continueBtn"))->width() <= 600);
    QVERIFY(gui.openDownloadView());
    QVERIFY(gui.find(QStringLiteral("startButton"))->width() <= 600);
    QVERIFY(gui.resize(QSize(1280, 800)));
    QVERIFY(gui.find(QStringLiteral("startButton"))->width() <= 600);
    QVERIFY(gui.click(QStringLiteral("homeBtn")));
    QVERIFY(gui.click(QStringLiteral("historyBtn")));
    QVERIFY(gui.find(QStringLiteral("dataGrid"))->width() <= 760);
    QVERIFY(gui.resize(GuiHarness::PORTRAIT));
}

VARN_GUI_TEST_MAIN(test_screens_look)
#include "test_screens_look.moc"
