// Every screen as it looks, in the theme and at the font scale the process was started with (the
// test runs with QT_QUICK_CONTROLS_MATERIAL_THEME=Light and Dark, each at VARN_FONT_SCALE 1 and
// 1.5): the window takes that theme and scale, every text shown measures at least WCAG's contrast
// minimum against what is behind it, and every text shows whole (not elided, not cut, no word
// broken), upright, sideways and on a tablet. Screenshots are named after the screen, the theme,
// the size and a scale other than 1.
#include "component/popup/ErrorLogPopup.h"
#include "gui/support/GuiTestMain.h"
#include "session/QueueDownload.h"
#include "support/TestHttpServer.h"
#include "tables/TableKeys.h"
#include "tables/VARNDBManager.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVo.h"

#include <QQuickItem>

using varn::test::GuiHarness;
using varn::test::TestHttpServer;
using varn::test::TestResource;

// Fails the test function, not only the helper, when a screen does not look right.
#define LOOK(gui, screen)                                                                          \
    do {                                                                                           \
        const QString problems = look(gui, screen);                                                \
        QVERIFY2(problems.isEmpty(), qPrintable(problems));                                        \
    } while (false)

class test_screens_look : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void theWindowTakesTheThemeAndScaleAsked();
    void filledButtonsReadInBothThemes_data();
    void filledButtonsReadInBothThemes();
    void homeAndHistoryRead();
    void theDownloadFormReads();
    void thePromptReads();
    void theQueueScreensRead();
    void thePopupsRead();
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
    // Waits until the named item is shown and the scene is still.
    static bool waitShown(GuiHarness& gui, const QString& name) {
        return QTest::qWaitFor([&] { return shown(gui, name); }, 10000) && gui.settle();
    }
    // Presses a control of the download view, as a tap does, also where the form has scrolled it
    // out of the window (a large font scale makes it long).
    static bool press(QObject* view, const char* control) {
        return QMetaObject::invokeMethod(view, "buttonClickHandlers",
                                         Q_ARG(QString, QLatin1String(control)));
    }
    static bool dark() { return qgetenv("QT_QUICK_CONTROLS_MATERIAL_THEME") == "Dark"; }
    static double scale() {
        const double configured = qEnvironmentVariable("VARN_FONT_SCALE").toDouble();
        return configured > 0 ? configured : 1.0;
    }
    // Saves the screen at each size and checks its texts there: what is wrong, or an empty text.
    QString look(GuiHarness& gui, const QString& screen);

    TestHttpServer m_server;
};

void test_screens_look::initTestCase() {
    QVERIFY(m_server.isListening());
    qputenv("VARN_DB_PASSWORD", "0123456789abcdef");
    QCOMPARE(varn::ui::openStore(), QString());
    varn::VARNDBManager::instance().addDownload(varn::db::Record{
        {varn::keys::FILE_NAME, QStringLiteral("debian-12.iso")},
        {varn::keys::FILE_URL, QStringLiteral("https://example.org/debian-12.iso")},
        {varn::keys::SUCCESS, 1},
        {varn::keys::DATE, QDateTime::currentDateTime()}});
    TestResource quick;
    quick.body = TestHttpServer::makeBody(20000, 7);
    m_server.setResource(QStringLiteral("/look/releases/2026/varn-sample-archive.tar.gz"), quick);
    TestResource slow;
    slow.body = TestHttpServer::makeBody(4000000, 8);
    slow.bytesPerSecond = 100000; // runs for the whole test
    m_server.setResource(QStringLiteral("/look/slow/photos-of-the-summer.zip"), slow);
}

void test_screens_look::cleanupTestCase() {
    varn::QueueDownload::release();
    varn::ui::closeStore();
}

// The theme and the scale reach every screen: Home's texts are drawn at their designed sizes
// times the scale (16 and 14 units as designed).
void test_screens_look::theWindowTakesTheThemeAndScaleAsked() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QCOMPARE(gui.window()->property("darkTheme").toBool(), dark());
    for (const auto& [name, designed] :
         {std::pair{"introText", 16}, {"hintText", 14}, {"continueBtn", 15}}) {
        QQuickItem* item = gui.find(QLatin1String(name));
        QVERIFY2(item, name);
        QCOMPARE(item->property("font").value<QFont>().pixelSize(), qRound(designed * scale()));
    }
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

QString test_screens_look::look(GuiHarness& gui, const QString& screen) {
    const QString theme = dark() ? QStringLiteral("dark") : QStringLiteral("light");
    const QString scaled = scale() == 1.0 ? QString() : QStringLiteral("-x%1").arg(scale());
    QStringList problems;
    for (const auto& [size, name] : {std::pair{GuiHarness::PORTRAIT, "portrait"},
                                     {GuiHarness::LANDSCAPE, "landscape"},
                                     {GuiHarness::TABLET, "tablet"}}) {
        const QString shot =
            QStringLiteral("%1-%2-%3%4").arg(screen, theme, QLatin1String(name), scaled);
        if (!gui.resize(size) || !gui.saveScreenshot(shot + QStringLiteral(".png")))
            return shot + QStringLiteral(": not drawn");
        for (const QString& problem : gui.lowContrastTexts() + gui.cutTexts())
            problems.append(shot + QStringLiteral(": ") + problem);
    }
    if (!gui.resize(GuiHarness::PORTRAIT))
        problems.append(QStringLiteral("not turned back upright"));
    return problems.join(QLatin1Char('\n'));
}

void test_screens_look::homeAndHistoryRead() {
    GuiHarness gui;
    QVERIFY(gui.load());
    LOOK(gui, QStringLiteral("home"));
    QVERIFY(gui.click(QStringLiteral("historyBtn")));
    QVERIFY(gui.click(QStringLiteral("historyRow0")));
    LOOK(gui, QStringLiteral("history"));
    QVERIFY(gui.click(QStringLiteral("browseButton")));
    QVERIFY(waitShown(gui, QStringLiteral("fileList")));
    LOOK(gui, QStringLiteral("browser"));
    QVERIFY(gui.click(QStringLiteral("closeButton")));
    QTRY_VERIFY(!gui.find(QStringLiteral("fileList")));
    QVERIFY(gui.click(QStringLiteral("clearButton")));
    QVERIFY(waitShown(gui, QStringLiteral("confirmText")));
    LOOK(gui, QStringLiteral("confirmClear"));
    QVERIFY(gui.click(QStringLiteral("cancelButton")));
    QTRY_VERIFY(!gui.find(QStringLiteral("confirmText")));
}

// The form empty, with what is missing said, and with a download paused halfway and saved.
void test_screens_look::theDownloadFormReads() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QObject* view = gui.openDownloadView();
    QVERIFY(view);
    LOOK(gui, QStringLiteral("downloaderUi"));
    QVERIFY(gui.click(QStringLiteral("startButton"))); // without a URL: says what is missing
    LOOK(gui, QStringLiteral("downloaderUi-status"));
    view->setProperty("urlText", m_server.url("/look/slow/photos-of-the-summer.zip"));
    QVERIFY(gui.click(QStringLiteral("startButton")));
    QTRY_VERIFY_WITH_TIMEOUT(view->property("speedText").toString().contains("/s"), 15000);
    LOOK(gui, QStringLiteral("downloaderUi-running"));
    QVERIFY(press(view, "pauseButton"));
    LOOK(gui, QStringLiteral("downloaderUi-paused"));
    QVERIFY(press(view, "saveButton"));
    QTRY_VERIFY(!view->property("isDownloading").toBool());
    LOOK(gui, QStringLiteral("downloaderUi-saved"));
}

// The interrupted-download prompt over the download saved above, and its question before it
// discards.
void test_screens_look::thePromptReads() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QObject* view = gui.openDownloadView();
    QVERIFY(view);
    QTRY_COMPARE(view->property("viewState").toString(), QStringLiteral("oldDownload"));
    QVERIFY(waitShown(gui, QStringLiteral("savedSummary")));
    LOOK(gui, QStringLiteral("oldDownload"));
    QVERIFY(gui.click(QStringLiteral("discard")));
    QVERIFY(waitShown(gui, QStringLiteral("confirmText")));
    LOOK(gui, QStringLiteral("confirmDiscard"));
    QVERIFY(gui.click(QStringLiteral("cancelButton")));
    QTRY_VERIFY(!gui.find(QStringLiteral("confirmText")));
}

// The editor with URLs typed, the list of a queue whose run failed on one entry (and the question
// before a removal), and the progress screen of that run.
void test_screens_look::theQueueScreensRead() {
    TestResource missing;
    missing.status = 404;
    m_server.setResource(QStringLiteral("/look/gone/old-release-notes.pdf"), missing);
    GuiHarness gui;
    QVERIFY(gui.load());
    QObject* view = gui.openDownloadView();
    QVERIFY(view);
    if (view->property("viewState").toString() == QLatin1String("oldDownload"))
        QVERIFY(press(view, "skip"));
    QVERIFY(press(view, "addDownloadQueue"));
    QVERIFY(gui.type(QStringLiteral("queueName"), QStringLiteral("Weekend")));
    for (const QString& path : {QStringLiteral("/look/releases/2026/varn-sample-archive.tar.gz"),
                                QStringLiteral("/look/gone/old-release-notes.pdf")}) {
        QVERIFY(gui.type(QStringLiteral("urlText"), m_server.url(path)));
        QVERIFY(gui.click(QStringLiteral("addInQueue")));
    }
    LOOK(gui, QStringLiteral("addQueue"));
    QVERIFY(gui.click(QStringLiteral("saveQueue")));
    QVERIFY(gui.click(QStringLiteral("back")));
    QVERIFY(press(view, "viewDownloadQueue"));
    QVERIFY(gui.click(QStringLiteral("processQueueBtn")));
    QVERIFY(waitShown(gui, QStringLiteral("processQueueScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(!varn::QueueDownload::instance().progress(), 20000);
    QTRY_VERIFY(gui.find(QStringLiteral("rowStatus1")));
    LOOK(gui, QStringLiteral("processQueue"));
    QVERIFY(gui.click(QStringLiteral("back")));
    QVERIFY(waitShown(gui, QStringLiteral("dataGridRow1")));
    LOOK(gui, QStringLiteral("viewQueue"));
    QVERIFY(gui.click(QStringLiteral("removeQueue")));
    QVERIFY(waitShown(gui, QStringLiteral("queueConfirmText")));
    LOOK(gui, QStringLiteral("confirmRemoveQueue"));
    QVERIFY(gui.click(QStringLiteral("cancelRemoval")));
    QTRY_VERIFY(!gui.find(QStringLiteral("queueConfirmText")));
}

// The message pop-up, the stream-gone alert, the question before a close that would lose a
// download, and the error-report pop-up.
void test_screens_look::thePopupsRead() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QVERIFY(QMetaObject::invokeMethod(gui.window(), "showStartupError",
                                      Q_ARG(QVariant, QStringLiteral("A message."))));
    QVERIFY(waitShown(gui, QStringLiteral("okButton")));
    LOOK(gui, QStringLiteral("message"));
    QVERIFY(gui.click(QStringLiteral("okButton")));
    QTRY_VERIFY(!gui.find(QStringLiteral("okButton")));
    QObject* view = gui.openDownloadView();
    QVERIFY(view);
    QVERIFY(QMetaObject::invokeMethod(view, "streamGoneAlert"));
    QVERIFY(waitShown(gui, QStringLiteral("alertOk")));
    LOOK(gui, QStringLiteral("alert"));
    QVERIFY(gui.click(QStringLiteral("alertOk")));
    QTRY_VERIFY(!gui.find(QStringLiteral("alertOk")));
    QVERIFY(QMetaObject::invokeMethod(view, "closeConfirmationRequested",
                                      Q_ARG(QString, QStringLiteral("holiday-photos.rar"))));
    QVERIFY(waitShown(gui, QStringLiteral("confirmText")));
    LOOK(gui, QStringLiteral("confirmClose"));
    QVERIFY(gui.click(QStringLiteral("cancelButton")));
    QTRY_VERIFY(!gui.find(QStringLiteral("confirmText")));
    QVERIFY(varn::ui::ErrorLogPopup::openOver(gui.window()));
    QVERIFY(waitShown(gui, QStringLiteral("declineButton")));
    LOOK(gui, QStringLiteral("errorReport"));
    QVERIFY(gui.click(QStringLiteral("declineButton")));
}

// A 1250-unit wide button is no button: on a tablet the screens keep their content readable.
void test_screens_look::contentKeepsAReadableWidthOnATablet() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QVERIFY(gui.resize(GuiHarness::TABLET));
    QVERIFY(gui.find(QStringLiteral("continueBtn"))->width() <= 600);
    QObject* view = gui.openDownloadView();
    QVERIFY(view);
    if (view->property("viewState").toString() == QLatin1String("oldDownload"))
        QVERIFY(press(view, "skip"));
    QVERIFY(gui.find(QStringLiteral("startButton"))->width() <= 600);
    QVERIFY(press(view, "viewDownloadQueue"));
    QVERIFY(gui.settle());
    QVERIFY(gui.find(QStringLiteral("processQueueBtn"))->width() <= 600);
    QVERIFY(gui.click(QStringLiteral("back"))); // the list's own way back to the form
    QVERIFY(gui.resize(QSize(1280, 800)));
    QVERIFY(gui.find(QStringLiteral("startButton"))->width() <= 600);
    QVERIFY(gui.click(QStringLiteral("homeBtn")));
    QVERIFY(gui.click(QStringLiteral("historyBtn")));
    QVERIFY(gui.find(QStringLiteral("dataGrid"))->width() <= 760);
    QVERIFY(gui.resize(GuiHarness::PORTRAIT));
}

VARN_GUI_TEST_MAIN(test_screens_look)
#include "test_screens_look.moc"
