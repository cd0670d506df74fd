// The download view as a person meets it in the app: a download started from the form finishes
// and enters the history; a saved one is offered at the next visit and finishes; a resumed
// download whose URL died shows the alert and goes on from a typed live URL.
#include "gui/support/GuiTestMain.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "tables/VARNDBManager.h"
#include "utils/backgroundProcess/BackgroundProcess.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QQuickItem>

using varn::test::GuiHarness;
using varn::test::readFile;
using varn::test::TestHttpServer;
using varn::test::TestResource;

class test_downloader_view : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aDownloadFromTheFormFinishes();
    void pauseAndResumeFromTheForm();
    void leavingTheViewKeepsTheDownloadGoing();
    void aSavedDownloadIsOfferedAndFinished();
    void aSavedDownloadIsDiscardedAfterAsking();
    void aGoneUrlShowsTheAlertAndATypedUrlFinishes();
    void closingTheWindowSavesTheDownload();
    void closingTheWindowAsksBeforeLosingARar();
    void aStartupErrorIsShownOnScreen();

private:
    static QString percent(const GuiHarness& gui) {
        QQuickItem* label = gui.find(QStringLiteral("perDisplay"));
        return label ? label->property("text").toString() : QString();
    }
    void serve(const QString& path, qint64 rate) {
        TestResource r;
        r.body = m_body;
        r.bytesPerSecond = rate;
        m_server.setResource(path, r);
    }
    // A download started from the form and saved for later; the app is closed afterwards.
    void saveHalfway(const QString& path);
    // The download is done: its file has its name (the bar is full before that, while the file
    // is being finished).
    static bool finished(GuiHarness& gui) {
        QQuickItem* page = gui.find(QStringLiteral("downloaderPage"));
        QObject* view = page ? page->property("controller").value<QObject*>() : nullptr;
        if (!view)
            return false;
        QDeadlineTimer deadline(20000);
        while (!view->property("isDownloaded").toBool() && !deadline.hasExpired())
            QTest::qWait(20);
        return view->property("isDownloaded").toBool() && percent(gui) == QStringLiteral("100 %");
    }
    // No item above it is still fading in.
    static bool fullyShown(const QQuickItem* item) {
        for (; item; item = item->parentItem()) {
            if (item->opacity() < 1.0)
                return false;
        }
        return true;
    }
    // The text field's hint does not show whole (its placeholder item is elided).
    static bool placeholderCut(const QQuickItem* field) {
        const QString hint = field->property("placeholderText").toString();
        for (const QQuickItem* child : field->childItems()) {
            if (child->property("text").toString() == hint &&
                child->property("truncated").isValid())
                return child->property("truncated").toBool();
        }
        return true;
    }
    static int rows(const varn::db::TableListModel* model) { return model ? model->count() : -1; }

    TestHttpServer m_server;
    QByteArray m_body = TestHttpServer::makeBody(400000, 33);
};

void test_downloader_view::initTestCase() {
    QVERIFY(m_server.isListening());
    qputenv("VARN_DB_PASSWORD", "0123456789abcdef");
    QCOMPARE(varn::ui::openStore(), QString());
}

void test_downloader_view::cleanupTestCase() {
    varn::ui::closeStore();
}

void test_downloader_view::aDownloadFromTheFormFinishes() {
    serve("/gui/photo.zip", 0);
    GuiHarness gui;
    QVERIFY(gui.load());
    QObject* view = gui.openDownloadView();
    QVERIFY(view);
    QCOMPARE(percent(gui), QStringLiteral("0 %"));
    QVERIFY(gui.saveScreenshots(QStringLiteral("downloaderUi")));
    // The URL field's hint is whole upright and sideways; a long URL filled in (as a launch
    // request or a resumed download does) shows its beginning, not a tail cut at some letter.
    QQuickItem* field = gui.find(QStringLiteral("fileURL"));
    QVERIFY(field);
    view->setProperty("urlText",
                      QStringLiteral("https://downloads.example.org/releases/2026/11/"
                                     "varn-sample-archive-with-a-rather-long-name.tar.gz"));
    for (const QSize size : {GuiHarness::PORTRAIT, GuiHarness::LANDSCAPE}) {
        QVERIFY(gui.resize(size));
        QVERIFY2(!placeholderCut(field), "the URL field's hint is cut");
        QRectF first;
        QVERIFY(QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, first),
                                          Q_ARG(int, 0)));
        QVERIFY2(first.x() >= 0, "the start of the URL is scrolled out of the field");
    }
    QVERIFY(gui.saveScreenshots(QStringLiteral("downloaderUi-longUrl")));
    const int before = rows(varn::vo::orvaneVo::instance().dbdata());
    view->setProperty("urlText", m_server.url("/gui/photo.zip"));
    QVERIFY(gui.click(QStringLiteral("startButton")));
    QVERIFY(finished(gui));
    QVERIFY(gui.saveScreenshots(QStringLiteral("downloaderUi-done")));
    QCOMPARE(rows(varn::vo::orvaneVo::instance().dbdata()), before + 1);
    QCOMPARE(readFile(qEnvironmentVariable("VARN_DOCUMENTS_DIR") + "/photo.zip"), m_body);
    // Browse: the file browser opens over the view with the downloaded file selected.
    QVERIFY(gui.click(QStringLiteral("openButton")));
    QTRY_VERIFY(gui.find(QStringLiteral("fileList")));
    QTRY_VERIFY(fullyShown(gui.find(QStringLiteral("fileList")))); // its fade-in has run
    QVERIFY(gui.settle());
    QVERIFY(gui.saveScreenshots(QStringLiteral("downloaderUi-browse")));
}

void test_downloader_view::saveHalfway(const QString& path) {
    serve(path, 80000);
    GuiHarness gui;
    QVERIFY(gui.load());
    QObject* view = gui.openDownloadView();
    QVERIFY(view);
    view->setProperty("urlText", m_server.url(path));
    QVERIFY(gui.click(QStringLiteral("startButton")));
    QTRY_VERIFY_WITH_TIMEOUT(percent(gui) != QStringLiteral("0 %"), 10000);
    QVERIFY(gui.saveScreenshots(QStringLiteral("downloaderUi-running")));
    QVERIFY(gui.click(QStringLiteral("saveButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!view->property("isDownloading").toBool(), 10000);
}

void test_downloader_view::pauseAndResumeFromTheForm() {
    serve("/gui/paused.bin", 80000);
    GuiHarness gui;
    QVERIFY(gui.load());
    QObject* view = gui.openDownloadView();
    QVERIFY(view);
    view->setProperty("urlText", m_server.url("/gui/paused.bin"));
    QVERIFY(gui.click(QStringLiteral("startButton")));
    QTRY_VERIFY_WITH_TIMEOUT(percent(gui) != QStringLiteral("0 %"), 10000);
    QVERIFY(gui.click(QStringLiteral("pauseButton")));
    QCOMPARE(view->property("pauseCaption").toString(),
             varn::vo::orvaneVARNConstants::RESUME_BTN_LABEL);
    const QString held = percent(gui);
    QTest::qWait(300);
    QCOMPARE(percent(gui), held); // nothing moves while paused
    QVERIFY(gui.saveScreenshots(QStringLiteral("downloaderUi-paused")));
    serve("/gui/paused.bin", 0);
    QVERIFY(gui.click(QStringLiteral("pauseButton")));
    QCOMPARE(view->property("pauseCaption").toString(),
             varn::vo::orvaneVARNConstants::PAUSE_BTN_LABEL);
    QVERIFY(finished(gui));
    QCOMPARE(readFile(qEnvironmentVariable("VARN_DOCUMENTS_DIR") + "/paused.bin"), m_body);
}

// Home and back again mid-download: the same download goes on and is shown as it goes; nothing
// was paused, saved or dropped on the way.
void test_downloader_view::leavingTheViewKeepsTheDownloadGoing() {
    serve("/gui/away.bin", 80000);
    const int saved = rows(varn::vo::orvaneVo::instance().dbprogressdata());
    GuiHarness gui;
    QVERIFY(gui.load());
    QObject* view = gui.openDownloadView();
    QVERIFY(view);
    view->setProperty("urlText", m_server.url("/gui/away.bin"));
    QVERIFY(gui.click(QStringLiteral("startButton")));
    QTRY_VERIFY_WITH_TIMEOUT(percent(gui) != QStringLiteral("0 %"), 10000);
    QVERIFY(gui.click(QStringLiteral("homeBtn")));
    QCOMPARE(gui.currentView(), QStringLiteral("homePage"));
    QVERIFY(view->property("isDownloading").toBool());
    QCOMPARE(gui.openDownloadView(), view);
    QCOMPARE(gui.depth(), 2);
    QVERIFY(view->property("isDownloading").toBool());
    QCOMPARE(view->property("urlText").toString(), m_server.url("/gui/away.bin"));
    QVERIFY(percent(gui) != QStringLiteral("0 %"));
    QVERIFY(gui.saveScreenshots(QStringLiteral("downloaderUi-returned")));
    QVERIFY(finished(gui));
    QCOMPARE(readFile(qEnvironmentVariable("VARN_DOCUMENTS_DIR") + "/away.bin"), m_body);
    QCOMPARE(rows(varn::vo::orvaneVo::instance().dbprogressdata()), saved);
    // Once it is done, coming back opens a new form.
    QVERIFY(gui.click(QStringLiteral("homeBtn")));
    QCOMPARE(gui.openDownloadView(), view);
    QCOMPARE(percent(gui), QStringLiteral("0 %"));
    QCOMPARE(view->property("urlText").toString(), QString());
}

void test_downloader_view::aSavedDownloadIsOfferedAndFinished() {
    saveHalfway("/gui/saved.bin");
    QCOMPARE(rows(varn::vo::orvaneVo::instance().dbprogressdata()), 1);
    serve("/gui/saved.bin", 0);
    GuiHarness gui;
    QVERIFY(gui.load());
    QVERIFY(gui.openDownloadView());
    QVERIFY(gui.find(QStringLiteral("resume")));
    QVERIFY(gui.saveScreenshots(QStringLiteral("oldDownload")));
    QVERIFY(gui.click(QStringLiteral("resume")));
    QVERIFY(finished(gui));
    QCOMPARE(rows(varn::vo::orvaneVo::instance().dbprogressdata()), 0);
    QCOMPARE(readFile(qEnvironmentVariable("VARN_DOCUMENTS_DIR") + "/saved.bin"), m_body);
}

void test_downloader_view::aSavedDownloadIsDiscardedAfterAsking() {
    saveHalfway("/gui/unwanted.bin");
    const int saved = rows(varn::vo::orvaneVo::instance().dbprogressdata());
    GuiHarness gui;
    QVERIFY(gui.load());
    QObject* view = gui.openDownloadView();
    QVERIFY(view);
    QVERIFY(gui.click(QStringLiteral("discard")));
    QTRY_VERIFY(gui.find(QStringLiteral("confirmText")) &&
                fullyShown(gui.find(QStringLiteral("confirmText"))));
    QVERIFY(gui.settle());
    QVERIFY(gui.find(QStringLiteral("confirmText"))
                ->property("text")
                .toString()
                .contains("unwanted.bin"));
    QVERIFY(gui.saveScreenshots(QStringLiteral("oldDownload-discard")));
    QVERIFY(gui.click(QStringLiteral("confirmButton")));
    QTRY_VERIFY(!gui.find(QStringLiteral("confirmText")));
    QCOMPARE(rows(varn::vo::orvaneVo::instance().dbprogressdata()), saved - 1);
    QVERIFY(view->property("statusText").toString().startsWith("Discarded"));
}

void test_downloader_view::aGoneUrlShowsTheAlertAndATypedUrlFinishes() {
    saveHalfway("/gui/moved.bin");
    TestResource dead;
    dead.status = 404;
    m_server.setResource("/gui/moved.bin", dead);
    serve("/gui/mirror/moved.bin", 0);
    GuiHarness gui;
    QVERIFY(gui.load());
    QObject* view = gui.openDownloadView();
    QVERIFY(view);
    QVERIFY(gui.click(QStringLiteral("resume")));
    QTRY_COMPARE_WITH_TIMEOUT(view->property("pauseCaption").toString(),
                              varn::vo::orvaneVARNConstants::RESUME_BTN_LABEL, 10000);
    QVERIFY(gui.settle());
    QVERIFY(gui.saveScreenshots(QStringLiteral("AlertMsg")));
    QVERIFY(gui.click(QStringLiteral("alertOk"))); // the alert closes; nothing else changes
    QTRY_VERIFY(!gui.find(QStringLiteral("alertOk")));
    QVERIFY(gui.settle());
    QCOMPARE(view->property("pauseCaption").toString(),
             varn::vo::orvaneVARNConstants::RESUME_BTN_LABEL);
    view->setProperty("urlText", m_server.url("/gui/mirror/moved.bin"));
    QVERIFY(gui.click(QStringLiteral("pauseButton"))); // captioned "Resume Download" now
    QVERIFY(finished(gui));
    QCOMPARE(readFile(qEnvironmentVariable("VARN_DOCUMENTS_DIR") + "/moved.bin"), m_body);
}

// The window is closed while a download runs: the download is saved before the app exits.
void test_downloader_view::closingTheWindowSavesTheDownload() {
    auto& app = varn::BackgroundProcess::instance();
    int exits = 0;
    app.setExitFunction([&exits](int) { ++exits; });
    const int saved = rows(varn::vo::orvaneVo::instance().dbprogressdata());
    serve("/gui/closing.bin", 80000);
    {
        GuiHarness gui;
        QVERIFY(gui.load());
        app.setMainWindow(gui.window());
        QObject* view = gui.openDownloadView();
        QVERIFY(view);
        view->setProperty("urlText", m_server.url("/gui/closing.bin"));
        QVERIFY(gui.click(QStringLiteral("startButton")));
        QTRY_VERIFY_WITH_TIMEOUT(percent(gui) != QStringLiteral("0 %"), 10000);
        gui.window()->close();
        QTRY_COMPARE_WITH_TIMEOUT(exits, 1, 10000);
        QCOMPARE(rows(varn::vo::orvaneVo::instance().dbprogressdata()), saved + 1);
    }
    varn::BackgroundProcess::release();
}

// The window is closed while a .rar download runs, which cannot be saved: the user is asked
// first. Cancel keeps the download and the window, also when asked over Home; yes stops the
// download (its part file goes, nothing is saved) and the app exits.
void test_downloader_view::closingTheWindowAsksBeforeLosingARar() {
    auto& app = varn::BackgroundProcess::instance();
    int exits = 0;
    app.setExitFunction([&exits](int) { ++exits; });
    const int saved = rows(varn::vo::orvaneVo::instance().dbprogressdata());
    const auto partFiles = [] {
        return QDir(qEnvironmentVariable("VARN_DOCUMENTS_DIR"))
            .entryList({QStringLiteral(".varn-*.part")}, QDir::Files | QDir::Hidden)
            .size();
    };
    const int parts = partFiles();
    serve("/gui/closing/archive.rar", 20000);
    {
        GuiHarness gui;
        QVERIFY(gui.load());
        app.setMainWindow(gui.window());
        QObject* view = gui.openDownloadView();
        QVERIFY(view);
        if (view->property("viewState").toString() == QLatin1String("oldDownload"))
            QVERIFY(gui.click(QStringLiteral("skip"))); // the download saved by the test before
        view->setProperty("urlText", m_server.url("/gui/closing/archive.rar"));
        QVERIFY(gui.click(QStringLiteral("startButton")));
        QTRY_VERIFY_WITH_TIMEOUT(percent(gui) != QStringLiteral("0 %"), 10000);
        QCOMPARE(partFiles(), parts + 1);
        const auto asked = [&gui] {
            QQuickItem* title = gui.find(QStringLiteral("confirmTitle"));
            return title && fullyShown(title) &&
                   title->property("text").toString() ==
                       varn::vo::orvaneVARNConstants::CLOSE_CONFIRM_TITLE;
        };
        gui.window()->close();
        QTRY_VERIFY(asked());
        QVERIFY(gui.settle());
        QVERIFY(gui.saveScreenshots(QStringLiteral("closeConfirm")));
        QVERIFY(gui.click(QStringLiteral("cancelButton")));
        QTRY_VERIFY(!gui.find(QStringLiteral("confirmTitle")));
        QCOMPARE(exits, 0);
        QVERIFY(gui.window()->isVisible());
        QVERIFY(view->property("isDownloading").toBool());

        QVERIFY(gui.click(QStringLiteral("homeBtn"))); // the download goes on behind Home
        gui.window()->close();
        QTRY_VERIFY(asked());
        // Pressed as a screen reader does (a tap would wait for a window that is going away).
        QAccessibleInterface* confirm =
            QAccessible::queryAccessibleInterface(gui.find(QStringLiteral("confirmButton")));
        QVERIFY(confirm && confirm->actionInterface());
        QCOMPARE(confirm->text(QAccessible::Name),
                 varn::vo::orvaneVARNConstants::CLOSE_CONFIRM_BTN_LABEL);
        confirm->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE_WITH_TIMEOUT(exits, 1, 10000);
        QVERIFY(!view->property("isDownloading").toBool());
        QCOMPARE(partFiles(), parts);
        QCOMPARE(rows(varn::vo::orvaneVo::instance().dbprogressdata()), saved);
    }
    varn::BackgroundProcess::release();
}

// The database could not be opened at start: the first view says so, naming the file.
void test_downloader_view::aStartupErrorIsShownOnScreen() {
    GuiHarness gui;
    QVERIFY(gui.load());
    const QString message =
        QStringLiteral("Cannot open the database /x/varnhistory.db: not a database");
    QVERIFY(QMetaObject::invokeMethod(gui.window(), "showStartupError", Q_ARG(QVariant, message)));
    QTRY_VERIFY(gui.find(QStringLiteral("messageTxt")));
    QTRY_VERIFY(fullyShown(gui.find(QStringLiteral("messageTxt"))));
    QVERIFY(gui.find(QStringLiteral("messageTxt"))
                ->property("text")
                .toString()
                .contains("varnhistory.db"));
    QVERIFY(gui.settle());
    QVERIFY(gui.saveScreenshots(QStringLiteral("startupError")));
    QVERIFY(gui.click(QStringLiteral("okButton")));
}

VARN_GUI_TEST_MAIN(test_downloader_view)
#include "test_downloader_view.moc"
