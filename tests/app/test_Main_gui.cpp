// Start-up and launch requests in the real window (Main.qml, offscreen): the download view is
// pushed over Home; a start URL fills the form and says so; later URLs are queued and said over
// whatever screen is current; a database that cannot be opened is said on screen, naming the
// file, is left as it was, and downloads still work.
#include "Main.h"
#include "QmlMainShell.h"
#include "VarnApplication.h"
#include "component/downloader/webdownload/downloader.h"
#include "component/popup/ErrorLogPopup.h"
#include "gui/support/GuiTestMain.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "utils/analytics/OrvAnalyticsManager.h"
#include "utils/db/vo/TableListModel.h"
#include "utils/mobileUtils/OrientationManager.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QDir>
#include <QQuickItem>
#include <QTemporaryDir>
#include <memory>

using varn::downloader;
using varn::test::GuiHarness;
using varn::test::readFile;
using varn::test::TestHttpServer;
using varn::test::TestResource;
using varn::ui::Main;
using varn::vo::QueueRecord;

class test_Main_gui : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startWithoutArgumentsPushesTheDownloadViewOverHome();
    void startWithAUrlFillsTheFormAndSaysSo();
    void laterUrlsAreQueuedAndSaidOverTheCurrentScreen();
    void aDatabaseThatCannotBeOpenedIsSaidAndLeftAsItWas();
    void aSaveThatCannotBeStoredLeavesTheDownloadAsItWas();

private:
    // Loads the window and runs start-up with `arguments` as the start's own.
    bool start(const QStringList& arguments = {}) {
        if (!m_gui->load())
            return false;
        m_shell = std::make_unique<varn::ui::QmlMainShell>(m_gui->window());
        Main::Services services;
        services.openStore = [] { return varn::ui::openStore(); };
        m_main = std::make_unique<Main>(*m_shell, arguments, services);
        m_main->applicationComplete(nullptr);
        return m_gui->settle();
    }
    QQuickItem* navigator() const { return m_gui->findAny(QStringLiteral("navigator")); }
    int depth() const { return navigator()->property("depth").toInt(); }
    QString currentView() const {
        auto* item = navigator()->property("currentItem").value<QQuickItem*>();
        return item ? item->objectName() : QString();
    }
    QObject* controller() const {
        QQuickItem* page = m_gui->findAny(QStringLiteral("downloaderPage"));
        return page ? page->property("controller").value<QObject*>() : nullptr;
    }
    // The text of the message pop-up on screen, empty when none is shown.
    QString message() const {
        QQuickItem* text = m_gui->find(QStringLiteral("messageTxt"));
        return text ? text->property("text").toString() : QString();
    }
    // The message pop-up has faded in (before a screenshot).
    bool messageShown() const {
        return QTest::qWaitFor([this] {
            for (const QQuickItem* item = m_gui->find(QStringLiteral("messageTxt")); item;
                 item = item->parentItem()) {
                if (item->opacity() < 1.0)
                    return false;
            }
            return m_gui->find(QStringLiteral("messageTxt")) != nullptr;
        });
    }
    bool dismissMessage() {
        return m_gui->click(QStringLiteral("okButton")) &&
               QTest::qWaitFor([this] { return !m_gui->find(QStringLiteral("messageTxt")); });
    }
    static varn::db::TableListModel* queues() {
        return varn::vo::orvaneVo::instance().dbdownloadqueuedata();
    }
    QString folder(const char* name) const { return m_dir->filePath(QLatin1String(name)); }

    TestHttpServer m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<GuiHarness> m_gui;
    std::unique_ptr<varn::ui::QmlMainShell> m_shell;
    std::unique_ptr<Main> m_main;
};

void test_Main_gui::initTestCase() {
    QVERIFY(m_server.isListening());
    qputenv("VARN_DB_PASSWORD", "0123456789abcdef");
}

void test_Main_gui::init() {
    // Folders of each test's own: every test is a first start.
    m_dir = std::make_unique<QTemporaryDir>();
    for (const char* name : {"home", "docs", "config", "chunks"})
        QDir().mkpath(folder(name));
    qputenv("VARN_HOME_DIR", QFile::encodeName(folder("home")));
    qputenv("VARN_DOCUMENTS_DIR", QFile::encodeName(folder("docs")));
    qputenv("VARN_CONFIG_DIR", QFile::encodeName(folder("config")));
    qputenv("VARN_CHUNK_DIR", QFile::encodeName(folder("chunks")));
    downloader::forgetCreationForTests();
    m_gui = std::make_unique<GuiHarness>();
}

void test_Main_gui::cleanup() {
    m_main.reset();
    m_shell.reset();
    m_gui.reset();
    varn::ui::OrientationManager::release();
    varn::ui::closeStore();
    varn::vo::orvaneVo::release();
    m_dir.reset();
}

void test_Main_gui::startWithoutArgumentsPushesTheDownloadViewOverHome() {
    QVERIFY(start());
    QCOMPARE(depth(), 2);
    QCOMPARE(currentView(), QStringLiteral("downloaderPage"));
    QQuickItem* first = nullptr;
    QVERIFY(QMetaObject::invokeMethod(navigator(), "get", Q_RETURN_ARG(QQuickItem*, first),
                                      Q_ARG(int, 0)));
    QVERIFY(first);
    QVERIFY(first->objectName() != QStringLiteral("downloaderPage"));
    QVERIFY(!varn::vo::orvaneVo::instance().invokedObject());
    QVERIFY(message().isEmpty());
    // The display follows the device from the start.
    QVERIFY(varn::ui::OrientationManager::instance().isFollowing());
    // The database was opened: its file is there.
    QVERIFY(m_main->storeError().isEmpty());
    QVERIFY(QFileInfo::exists(folder("home") + "/varnhistory.db"));
    QVERIFY(m_gui->click(QStringLiteral("homeBtn")));
    QCOMPARE(depth(), 1);
}

void test_Main_gui::startWithAUrlFillsTheFormAndSaysSo() {
    const QString url = m_server.url("/launch/movie.mp4");
    QVERIFY(start({url, "ignored"}));
    QCOMPARE(depth(), 2); // one download view
    QCOMPARE(currentView(), QStringLiteral("downloaderPage"));
    QTRY_COMPARE(message(), Main::formMessage());
    QCOMPARE(m_gui->findAny(QStringLiteral("fileURL"))->property("text").toString(), url);
    QVERIFY(!controller()->property("isDownloading").toBool());
    QCOMPARE(queues()->count(), 0);
    QVERIFY(!varn::vo::orvaneVo::instance().invokedObject());
    QVERIFY(messageShown() && m_gui->settle());
    QVERIFY(m_gui->saveScreenshots(QStringLiteral("launchForm")));
    QVERIFY(dismissMessage());
    QCOMPARE(m_gui->find(QStringLiteral("fileURL"))->property("text").toString(), url);
}

void test_Main_gui::laterUrlsAreQueuedAndSaidOverTheCurrentScreen() {
    QVERIFY(start());
    m_main->handleInitializationArgs({"https://example.org/one.iso"});
    QCOMPARE(queues()->count(), 1);
    const QString name = queues()->at(0).value(QueueRecord::QUEUE_NAME).toString();
    QTRY_COMPARE(message(), Main::queuedMessage(name));
    QCOMPARE(currentView(), QStringLiteral("downloaderPage"));
    QVERIFY(messageShown() && m_gui->settle());
    QVERIFY(m_gui->saveScreenshots(QStringLiteral("launchQueued")));
    QVERIFY(dismissMessage());
    // Back on Home, a later URL still joins the queue; the message shows over Home.
    QVERIFY(m_gui->click(QStringLiteral("homeBtn")));
    QCOMPARE(depth(), 1);
    m_main->handleInitializationArgs({"https://example.org/two.iso"});
    QTRY_COMPARE(message(), Main::queuedMessage(name));
    QCOMPARE(depth(), 1);
    QCOMPARE(queues()->count(), 1);
    QCOMPARE(QueueRecord::count(queues()->at(0)), 2);
    QVERIFY(messageShown() && m_gui->settle());
    QVERIFY(m_gui->saveScreenshots(QStringLiteral("launchQueued-home")));
    QVERIFY(dismissMessage());
    // The screens' own alerts still show after start-up's (one alert service for both).
    QVERIFY(QMetaObject::invokeMethod(m_gui->window(), "showStartupError",
                                      Q_ARG(QVariant, QStringLiteral("from the screens"))));
    QTRY_COMPARE(message(), QStringLiteral("from the screens"));
    QVERIFY(dismissMessage());
}

void test_Main_gui::aDatabaseThatCannotBeOpenedIsSaidAndLeftAsItWas() {
    const QString file = folder("home") + "/varnhistory.db";
    const QByteArray garbage = TestHttpServer::makeBody(6000, 7);
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(garbage);
    }
    QVERIFY(start());
    QVERIFY(m_main->storeError().contains(file));
    // Said on screen, naming the file; the download view is there underneath.
    QTRY_VERIFY(message().contains(file));
    QVERIFY(message().startsWith("The database cannot be opened"));
    QCOMPARE(currentView(), QStringLiteral("downloaderPage"));
    QVERIFY(messageShown() && m_gui->settle());
    QVERIFY(m_gui->saveScreenshots(QStringLiteral("startupError")));
    QVERIFY(dismissMessage());

    // Downloads still work (they are not recorded).
    TestResource resource;
    resource.body = TestHttpServer::makeBody(200000, 3);
    m_server.setResource("/nodb/file.bin", resource);
    controller()->setProperty("urlText", m_server.url("/nodb/file.bin"));
    QVERIFY(m_gui->click(QStringLiteral("startButton")));
    QTRY_VERIFY_WITH_TIMEOUT(readFile(folder("docs") + "/file.bin") == resource.body, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!controller()->property("isDownloading").toBool(), 10000);

    // A URL handed over now cannot be queued: said, with the URL.
    while (!message().isEmpty() && dismissMessage()) {
    }
    m_main->handleInitializationArgs({"https://example.org/later.iso"});
    QTRY_VERIFY(message().contains("https://example.org/later.iso"));
    QVERIFY(dismissMessage());

    // The file is as it was, and nothing was made beside it.
    QCOMPARE(readFile(file), garbage);
    QCOMPARE(QDir(folder("home")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"varnhistory.db"});
}

// "Save Download" with no database to store it in: the download neither stops nor loses a byte;
// the screen says why and offers the error report; a paused one stays paused.
void test_Main_gui::aSaveThatCannotBeStoredLeavesTheDownloadAsItWas() {
    const QString file = folder("home") + "/varnhistory.db";
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(TestHttpServer::makeBody(6000, 7));
    }
    varn::ui::ErrorLogPopup::attach(varn::analytics::OrvAnalyticsManager::instance());
    QVERIFY(start());
    QTRY_VERIFY(message().contains(file));
    QVERIFY(dismissMessage());
    TestResource resource;
    resource.body = TestHttpServer::makeBody(300000, 5);
    resource.bytesPerSecond = 60000;
    m_server.setResource("/nodb/kept.bin", resource);
    QObject* view = controller();
    view->setProperty("urlText", m_server.url("/nodb/kept.bin"));
    QVERIFY(m_gui->click(QStringLiteral("startButton")));
    QTRY_VERIFY_WITH_TIMEOUT(view->property("percentText").toString() != "0 %", 10000);

    QVERIFY(m_gui->click(QStringLiteral("saveButton")));
    QVERIFY(view->property("isDownloading").toBool());
    QVERIFY(view->property("statusText").toString().startsWith("The download could not be saved"));
    QVERIFY(view->property("statusText").toString().endsWith("It goes on."));
    QTRY_VERIFY(m_gui->find(QStringLiteral("errorLogTitle")));
    QVERIFY(m_gui->settle());
    QVERIFY(m_gui->saveScreenshots(QStringLiteral("saveFailed")));
    QVERIFY(m_gui->click(QStringLiteral("declineButton")));
    QTRY_VERIFY(!m_gui->find(QStringLiteral("errorLogTitle")));

    QVERIFY(m_gui->click(QStringLiteral("pauseButton")));
    QVERIFY(m_gui->click(QStringLiteral("saveButton")));
    QVERIFY(view->property("statusText").toString().endsWith("It stays paused."));
    QCOMPARE(view->property("pauseCaption").toString(),
             varn::vo::orvaneVARNConstants::RESUME_BTN_LABEL);
    QTRY_VERIFY(m_gui->find(QStringLiteral("errorLogTitle")));
    QVERIFY(m_gui->click(QStringLiteral("declineButton")));
    QTRY_VERIFY(!m_gui->find(QStringLiteral("errorLogTitle")));
    QVERIFY(m_gui->click(QStringLiteral("pauseButton")));
    QTRY_VERIFY_WITH_TIMEOUT(readFile(folder("docs") + "/kept.bin") == resource.body, 20000);
}

VARN_GUI_TEST_MAIN(test_Main_gui)
#include "test_Main_gui.moc"
