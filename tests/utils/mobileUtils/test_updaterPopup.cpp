// The update pop-up as the user meets it: the check at start opens the real QML over a
// phone-sized window (offscreen), and clicks on the controls' object names drive the package
// download from a real nginx over https. Only a complete package whose checksum matches is
// handed to the installer (a recorder stands in for Android's); closing the pop-up during the
// download stops it and leaves nothing. Saves screenshots of the pop-up upright and sideways.
#include "UpdateServer.h"
#include "VarnApplication.h"
#include "utils/mobileUtils/Intents.h"
#include "utils/mobileUtils/update/AndroidUpdateManager.h"
#include "utils/mobileUtils/view/updaterPopup.h"
#include "vo/orvaneVARNConstants.h"

#include <QApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// References the plugin so that a static link keeps it and its QML types are registered; nothing
// else in this code names it.
Q_IMPORT_QML_PLUGIN(VarnPlugin)

using varn::test::filesIn;
using varn::test::UpdateServer;
using varn::ui::updaterPopup;
using varn::update::AndroidUpdateManager;
using varn::vo::orvaneVARNConstants;

namespace {

constexpr int kDownloadMs = 30000; // an upper bound on loopback, not a timing claim

// The smallest host for the pop-up: a visible window of 360 by 640, the size that init restores
// before each test.
const char* const hostQml = "import QtQuick\nimport QtQuick.Controls\n"
                            "import QtQuick.Controls.Material\n"
                            "ApplicationWindow { width: 360; height: 640; visible: true;\n"
                            "    Material.accent: Material.Teal }\n";

// Stands in for the system: records what it was asked to open, as intent addresses.
class RecordingInstaller : public varn::ui::Intents {
public:
    // Registers itself for its own lifetime. The destructor takes the registration back, so no
    // pointer to a destroyed recorder stays behind between tests.
    RecordingInstaller() { install(this); }
    ~RecordingInstaller() override { install(nullptr); }
    void viewFile(const QString& nativePath) override { uris.append(viewFileUri(nativePath)); }
    // The address is recorded before the answer is given, so a refused package counts as a request
    // too. That lets a test tell "asked and refused" from "never asked".
    bool installPackage(const QString& nativePath) override {
        uris.append(installPackageUri(nativePath));
        return takes;
    }
    QStringList uris;
    bool takes = true; // false: no installer takes the package
};

// Searches depth first through the visual children rather than the QObject children, since a
// pop-up's items are placed in the window without being owned by it. An item counts only while it
// is visible, so a control of another view state gives null although it exists.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

// Server, engine and window are set up once and shared by all tests; init and cleanup run around
// each test and each data row to renew the rest. A test calls offer first, which fills m_popup and
// m_controller, and then works through click and item.
class test_updaterPopup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theCheckOffersTheUpdateOverTheWindow();
    void aCheckedPackageIsHandedToTheInstaller();
    void aPackageNothingTakesKeepsTheAppOpen();
    void aFailedDownloadSaysWhyAndHandsNothingOver_data();
    void aFailedDownloadSaysWhyAndHandsNothingOver();
    void aPackageChangedAfterItsCheckIsNotHandedOver_data();
    void aPackageChangedAfterItsCheckIsNotHandedOver();
    void closingDuringTheDownloadStopsIt();

private:
    void offer(const QString& packagePath, const QString& sha256);
    QQuickItem* item(const QString& name) const;
    void click(const QString& name);
    void resize(int width, int height);
    void screenshot(const QString& name);
    void waitClosed();

    UpdateServer m_server;
    QQmlApplicationEngine m_engine;
    // Owned by the engine, which created it from the host QML.
    QQuickWindow* m_window = nullptr;
    // The pop-up is deleted once it has closed, so a guarded pointer is needed; it turns null by
    // itself and can be tested at any time.
    QPointer<QObject> m_popup;
    updaterPopup* m_controller = nullptr;
    std::unique_ptr<RecordingInstaller> m_installer;
    // Counts the exits the pop-up asks for, in place of really ending the test process.
    int m_exits = 0;
};

// The server must run before it can serve files, and the engine is prepared before it loads any
// QML. The window has to be exposed before clicks and screenshots can work on it.
void test_updaterPopup::initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    QVERIFY(m_server.serve("/VARN.apk", UpdateServer::body()));
    QVERIFY(m_server.serve("/slow/VARN.apk", UpdateServer::slowBody()));
    QCoreApplication::setApplicationName(QStringLiteral("VARN"));
    // Lower than the 1.10.0 that offer announces when compared number by number, though a text
    // comparison would rank it higher and offer no update.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.9.0"));
    // Must be replaced before a package is handed over, since a real exit would end the test run.
    updaterPopup::setApplicationExit([this] { ++m_exits; });
    varn::ui::prepareEngine(m_engine);
    m_engine.loadData(hostQml);
    QVERIFY(!m_engine.rootObjects().isEmpty());
    m_window = qobject_cast<QQuickWindow*>(m_engine.rootObjects().first());
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void test_updaterPopup::init() {
    m_installer = std::make_unique<RecordingInstaller>();
    m_exits = 0;
    // Undoes the sideways size that an earlier test may have left.
    resize(360, 640);
}

// Runs after failed tests as well. The pop-up goes first, while the recorder and the manager it
// may use still exist; if it has already deleted itself, the pointer is null and delete does
// nothing. Emptying the documents folder matters because later tests take any file there as a
// leftover of their own download.
void test_updaterPopup::cleanup() {
    delete m_popup.data();
    m_installer.reset();
    AndroidUpdateManager::release();
    for (const QString& file : filesIn(m_server.documents()))
        QFile::remove(file);
}

// The check as start-up runs it, announcing 1.10.0 with this package.
void test_updaterPopup::offer(const QString& packagePath, const QString& sha256) {
    // The document and the descriptor that points to it must be in place before the check starts,
    // because the check reads the descriptor to learn where the document is. A checksum of "-"
    // stands for a document without one.
    QVERIFY(m_server.serve("/update.xml",
                           UpdateServer::document("1.10.0", m_server.url(packagePath), sha256)));
    QVERIFY(m_server.writeDescriptor(m_server.url("/update.xml")));
    updaterPopup::checkForUpdate(m_window);
    AndroidUpdateManager& manager = AndroidUpdateManager::instance();
    // The check goes over the network and returns before its answer is there, so the pop-up is
    // waited for.
    QTRY_VERIFY_WITH_TIMEOUT(manager.updaterPopup(), kDownloadMs);
    m_popup = manager.updaterPopup();
    m_controller = m_popup->property("controller").value<updaterPopup*>();
    QVERIFY(m_controller);
    // Waits for the opening transition to end, so that clicks meet controls in their final place.
    QTRY_VERIFY(m_popup->property("opened").toBool());
}

QQuickItem* test_updaterPopup::item(const QString& name) const {
    return findItem(m_window->contentItem(), name);
}

// Sends a real mouse click through the window instead of calling a handler, so layout and covering
// items are tested too. A missing or disabled target fails here with its name, rather than later
// as an unexplained timeout.
void test_updaterPopup::click(const QString& name) {
    QQuickItem* target = item(name);
    QVERIFY2(target && target->isEnabled(), qPrintable(name));
    // The centre is converted from the item's own coordinates to the window's: an item of 80 by 40
    // whose corner lies at (100, 500) is clicked at (140, 520).
    const QPoint centre =
        target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre);
}

// The window system may apply a new size later, so this waits until the content has taken the new
// width.
void test_updaterPopup::resize(int width, int height) {
    m_window->resize(width, height);
    QTRY_COMPARE(m_window->contentItem()->width(), width);
}

void test_updaterPopup::screenshot(const QString& name) {
    QTest::qWait(100); // the layout of a resize settles
    const QImage image = m_window->grabWindow();
    QVERIFY(!image.isNull());
    QVERIFY(image.save(QStringLiteral(VARN_SCREENSHOT_DIR "/") + name));
}

// Closed means deleted or merely hidden. The null test comes first because the property can only
// be read from a living pop-up.
void test_updaterPopup::waitClosed() {
    QTRY_VERIFY(m_popup.isNull() || !m_popup->property("visible").toBool());
}

// Covers the first view state and the way out of it that changes nothing: pressing "later" removes
// the pop-up, hands nothing over and leaves the app running.
void test_updaterPopup::theCheckOffersTheUpdateOverTheWindow() {
    offer("/VARN.apk", "-");
    QCOMPARE(m_controller->viewState(), updaterPopup::ASK_UPDATE);
    QCOMPARE(item("updaterTitle")->property("text").toString(),
             orvaneVARNConstants::UPDATE_POPUP_TITLE);
    const QString description = item("updateDescription")->property("text").toString();
    QVERIFY2(description.contains("VARN 1.10.0") && description.contains("1.9.0"),
             qPrintable(description));
    QVERIFY(item("updateDescription")->property("readOnly").toBool());
    QVERIFY(!item("launchButton")); // another view state
    screenshot("updaterPopup-portrait.png");
    resize(640, 360);
    screenshot("updaterPopup-landscape.png");
    click("laterButton");
    waitClosed();
    QTRY_VERIFY(m_popup.isNull()); // deleted once closed
    QVERIFY(m_installer->uris.isEmpty());
    QCOMPARE(m_exits, 0);
}

void test_updaterPopup::aCheckedPackageIsHandedToTheInstaller() {
    offer("/VARN.apk", UpdateServer::sha256(UpdateServer::body()));
    click("downloadButton");
    // Compared without waiting: the click itself must switch the view, before any data has
    // arrived.
    QCOMPARE(m_controller->viewState(), updaterPopup::GET_UPDATE);
    QVERIFY(!item("launchButton")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->isDownloaded(), kDownloadMs);
    QCOMPARE(item("perDisplay")->property("text").toString(), QStringLiteral("100 %"));
    // At 100 % the bar has to fill its track exactly.
    QCOMPARE(item("bar")->width(), item("track")->width());
    QCOMPARE(item("getUpdateTxt")->property("text").toString(),
             orvaneVARNConstants::UPDATE_READY_MSG.arg("VARN.apk"));
    QTRY_VERIFY(item("launchButton")->isEnabled());
    screenshot("updaterPopup-download-portrait.png");
    resize(640, 360);
    screenshot("updaterPopup-download-landscape.png");

    // The finished download carries the last part of its address as its name, and its bytes must
    // equal what the server sent.
    const QString package = m_server.documents() + "/VARN.apk";
    QCOMPARE(varn::test::readFile(package), UpdateServer::body());
    click("launchButton");
    // Comparing the whole list also proves that the installer was asked exactly once. The package
    // path is absolute, so its own slash follows the two of the scheme.
    QCOMPARE(m_installer->uris, QStringList{"intent://" + package +
                                            "#Intent;scheme=file;action=android.intent.action.VIEW;"
                                            "type=application/vnd.android.package-archive;"
                                            "launchFlags=0x10000000;end"});
    waitClosed();
    // The exit may come only after the pop-up has closed, hence the wait.
    QTRY_COMPARE(m_exits, 1);
}

// No installer took the package (a desktop without one, a refused file): the pop-up says so and
// stays, the app does not exit, and the package can be handed over again.
void test_updaterPopup::aPackageNothingTakesKeepsTheAppOpen() {
    offer("/VARN.apk", UpdateServer::sha256(UpdateServer::body()));
    click("downloadButton");
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->isDownloaded(), kDownloadMs);
    QTRY_VERIFY(item("launchButton")->isEnabled());
    m_installer->takes = false;
    click("launchButton");
    // The installer was asked, so the text below reports its refusal and not a failed check.
    QCOMPARE(m_installer->uris.size(), 1);
    QCOMPARE(item("getUpdateTxt")->property("text").toString(),
             orvaneVARNConstants::UPDATE_NOT_TAKEN_MSG.arg("VARN.apk"));
    screenshot("updaterPopup-notTaken-portrait.png");
    QTest::qWait(100); // an exit would be on its way by now
    QCOMPARE(m_exits, 0);
    QVERIFY(item("launchButton")->isEnabled());
    m_installer->takes = true;
    // The second press uses the package already on disk; no new download is needed, and this time
    // the app closes and exits.
    click("launchButton");
    QCOMPARE(m_installer->uris.size(), 2);
    waitClosed();
    QTRY_COMPARE(m_exits, 1);
}

void test_updaterPopup::aFailedDownloadSaysWhyAndHandsNothingOver_data() {
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<QString>("says");
    // The message has two parts, the general connection error and then the reason with the HTTP
    // status 404 filled in.
    QTest::newRow("404") << "/no-such.apk"
                         << "-"
                         << orvaneVARNConstants::UPDATE_CONNECTION_ERROR_MSG +
                                orvaneVARNConstants::UPDATE_NO_PACKAGE_MSG.arg(404);
    // Correct in length and digits, so it is refused for not matching the package and not for its
    // form.
    QTest::newRow("wrong checksum")
        << "/VARN.apk" << QString(64, u'0') << orvaneVARNConstants::UPDATE_CHECKSUM_ERROR_MSG;
}

void test_updaterPopup::aFailedDownloadSaysWhyAndHandsNothingOver() {
    QFETCH(QString, package);
    QFETCH(QString, sha256);
    QFETCH(QString, says);
    offer(package, sha256);
    click("downloadButton");
    QTRY_COMPARE_WITH_TIMEOUT(item("getUpdateTxt")->property("text").toString(), says, kDownloadMs);
    QVERIFY(!m_controller->isTransferRunning());
    QVERIFY(!item("launchButton")->isEnabled());
    if (QByteArray(QTest::currentDataTag()) == "404")
        screenshot("updaterPopup-failed-portrait.png");
    // Calls the handler without the button, which is disabled by now. The refusal must therefore
    // rest on the controller's own state and not only on the view.
    m_controller->clickHandler(updaterPopup::LAUNCH_BUTTON); // even asked directly
    QVERIFY(m_installer->uris.isEmpty());
    // A failed download leaves neither the package nor a partial file.
    QVERIFY2(filesIn(m_server.documents()).isEmpty(),
             qPrintable(filesIn(m_server.documents()).join('\n')));
    click("getCloseButton");
    waitClosed();
    QCOMPARE(m_exits, 0);
}

// The documents folder is shared: between the check and the press of the launch button another
// program may put a file of its own under the package's name, or write into the package.
void test_updaterPopup::aPackageChangedAfterItsCheckIsNotHandedOver_data() {
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<bool>("inPlace"); // else a new file takes the name
    const QString right = UpdateServer::sha256(UpdateServer::body());
    QTest::newRow("checked, replaced") << right << false;
    QTest::newRow("checked, rewritten in place") << right << true;
    QTest::newRow("no checksum, replaced") << "-" << false;
}

void test_updaterPopup::aPackageChangedAfterItsCheckIsNotHandedOver() {
    QFETCH(QString, sha256);
    QFETCH(bool, inPlace);
    offer("/VARN.apk", sha256);
    click("downloadButton");
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->isDownloaded(), kDownloadMs);
    const QString package = m_server.documents() + "/VARN.apk";
    QByteArray other = UpdateServer::body();
    // Flips the lowest bit of one byte. The size stays the same, so a comparison of sizes could
    // not notice the change.
    other[100] = char(other[100] ^ 1);
    if (inPlace) {
        QTest::qWait(50); // file times move in clock ticks: the write is a later one
        // Opened for reading and writing because opening for writing alone would truncate the
        // file. Only the byte at offset 100 is replaced, and the file is closed at the end of this
        // block, so the change is written out before the click.
        QFile file(package);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(100));
        QCOMPARE(file.write(other.mid(100, 1)), 1);
    } else {
        // Removing first makes this a new file under the old name, unlike the other branch, which
        // keeps the file and changes its content.
        QVERIFY(QFile::remove(package));
        QVERIFY(varn::test::writeFile(package, other));
    }
    click("launchButton");
    QVERIFY2(m_installer->uris.isEmpty(), qPrintable(m_installer->uris.join('\n')));
    // The refusal keeps the pop-up open in the same view state, where it shows the reason. The
    // launch button goes dead, so the changed package cannot be tried again.
    QCOMPARE(m_controller->viewState(), updaterPopup::GET_UPDATE);
    QCOMPARE(item("getUpdateTxt")->property("text").toString(),
             orvaneVARNConstants::UPDATE_CHANGED_ERROR_MSG);
    QTRY_VERIFY(!item("launchButton")->isEnabled());
    click("getCloseButton");
    waitClosed();
    QCOMPARE(m_exits, 0);
}

void test_updaterPopup::closingDuringTheDownloadStopsIt() {
    offer("/slow/VARN.apk", "-");
    click("downloadButton");
    // Waits for visible progress, so the close below surely interrupts a running transfer and not
    // one that has yet to start.
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->perDisplay() != QStringLiteral("0 %"), kDownloadMs);
    QVERIFY(m_controller->isTransferRunning());
    QVERIFY(!filesIn(m_server.documents()).isEmpty()); // the hidden part file
    click("closeButton");
    waitClosed();
    QVERIFY2(filesIn(m_server.documents()).isEmpty(),
             qPrintable(filesIn(m_server.documents()).join('\n')));
    // Gives a late write the time to appear: the folder has to stay empty, not just be empty at
    // the moment of closing.
    QTest::qWait(300);
    QVERIFY(filesIn(m_server.documents()).isEmpty());
    QVERIFY(m_installer->uris.isEmpty());
    QCOMPARE(m_exits, 0);
}

// Written out instead of using a Qt Test macro, so the application object is created here before
// the test object, whose members include a QML engine. The result of qExec is the exit code, which
// is 0 when all tests pass.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    test_updaterPopup test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_updaterPopup.moc"
