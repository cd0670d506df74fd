// The error-report pop-up as a user meets it: opened by a report over a screen, its buttons
// clicked by objectName with the mouse (and the accessibility press action), screenshots of both
// orientations saved into the build tree.
#include "RecordingAnalyticsClient.h"
#include "VarnApplication.h"
#include "component/popup/ErrorLogPopup.h"
#include "utils/analytics/OrvAnalyticsManager.h"
#include "vo/orvaneVARNConstants.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using varn::analytics::OrvAnalyticsManager;
using varn::test::RecordingAnalyticsClient;
using varn::ui::ErrorLogPopup;
using varn::vo::ErrorDetails;
using varn::vo::orvaneVARNConstants;

namespace {

// A window with one screen to open the pop-up over, as the download view would be.
constexpr char kWindow[] = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
ApplicationWindow {
    width: 360; height: 640; visible: true
    Material.accent: Material.Teal
    Page {
        objectName: "screen"
        anchors.fill: parent
        header: ToolBar { Material.elevation: 0
            Label { anchors.centerIn: parent; text: "Download File"; font.pixelSize: 20 } }
        Label { anchors.centerIn: parent; text: "Multipart downloads"; font.pixelSize: 18 }
    }
})";

ErrorDetails details() {
    return ErrorDetails::download("VARN/Download").isOld(true).fileURL("https://h/f.zip").build();
}

} // namespace

// All tests share one window and one screen, while init() makes a new manager with an empty call
// record for each data row. The recording client behind that manager shows what would have been
// sent.
class test_ErrorLogPopup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void buttonsAndTheirEffect_data();
    void buttonsAndTheirEffect();
    void twoReportsOpenTwoPopupsThatSendTheSecond();
    void pressActionOfAScreenReaderClicks();
    void aReportFromAScreenControllerOpensOverItsScreen_data();
    void aReportFromAScreenControllerOpensOverItsScreen();
    void fixedTextsAndAccessibleNames();
    void screenshots_data();
    void screenshots();

private:
    QObject* report(const QString& message);
    QQuickItem* control(QObject* popup, const char* name) const;
    void click(QObject* popup, const char* name);
    // In Qt Quick Controls "opened" turns true once the enter transition is over, so a click made
    // after this check does not land on a moving pop-up.
    static bool isOpen(QObject* popup) { return popup && popup->property("opened").toBool(); }

    QTemporaryDir m_config;
    QQmlApplicationEngine m_engine;
    QQuickWindow* m_window = nullptr;
    QQuickItem* m_screen = nullptr;
    // Its client writes into m_calls through a bare pointer, so cleanup() drops the manager while
    // that list still exists.
    std::unique_ptr<OrvAnalyticsManager> m_manager;
    QStringList m_calls;
};

void test_ErrorLogPopup::initTestCase() {
    // An empty folder of its own keeps the settings of the machine's user out of the test.
    qputenv("VARN_CONFIG_DIR", m_config.path().toUtf8());
    varn::ui::prepareEngine(m_engine); // the app's import path: the module's own QML types
    m_engine.loadData(kWindow);
    // loadData() returns nothing, so a mistake in the QML shows here as a missing root object.
    QCOMPARE(m_engine.rootObjects().size(), 1);
    m_window = qobject_cast<QQuickWindow*>(m_engine.rootObjects().first());
    QVERIFY(m_window);
    m_screen = m_window->findChild<QQuickItem*>("screen");
    QVERIFY(m_screen);
    // Mouse events and grabs need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void test_ErrorLogPopup::init() {
    m_calls.clear();
    m_manager =
        std::make_unique<OrvAnalyticsManager>(std::make_unique<RecordingAnalyticsClient>(&m_calls));
    // Connects the pop-up to this test's manager; it has to be done again each time because init()
    // replaces the manager.
    ErrorLogPopup::attach(*m_manager);
    // The screenshot rows leave the window in another size.
    m_window->resize(360, 640);
}

void test_ErrorLogPopup::cleanup() {
    // A test that failed midway can leave its pop-up open, and the next one must not find it.
    // findChildren() returns a list of its own, so deleting while looping is fine.
    for (QObject* popup : m_screen->findChildren<QObject*>("errorLogPopup"))
        delete popup;
    m_manager.reset();
}

// Files a report over the screen and returns the pop-up it opened, or null when no new one appears
// or it is not fully open within ten seconds. The new one is told apart by comparing the children
// before and after, which works when other pop-ups are already open.
QObject* test_ErrorLogPopup::report(const QString& message) {
    const auto before = m_screen->findChildren<QObject*>("errorLogPopup");
    m_manager->setErrorLog(orvaneVARNConstants::DOWNLOAD_START_ERROR, message, details(), m_screen);
    for (QObject* popup : m_screen->findChildren<QObject*>("errorLogPopup")) {
        if (!before.contains(popup))
            return QTest::qWaitFor([popup] { return isOpen(popup); }, 10000) ? popup : nullptr;
    }
    return nullptr;
}

QQuickItem* test_ErrorLogPopup::control(QObject* popup, const char* name) const {
    // The controls are looked up below the content item, which holds the pop-up's visible parts.
    auto* content = popup->property("contentItem").value<QQuickItem*>();
    return content ? content->findChild<QQuickItem*>(name) : nullptr;
}

void test_ErrorLogPopup::click(QObject* popup, const char* name) {
    QQuickItem* item = control(popup, name);
    QVERIFY2(item, name);
    // The mouse event takes window coordinates, so the middle of the control is mapped out of its
    // own coordinates first. A real click also fails if something else covers the button.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
}

void test_ErrorLogPopup::buttonsAndTheirEffect_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("calls");
    // The expected version is the application's own, or the built-in one when the application has
    // none set.
    const QString version = QCoreApplication::applicationVersion().isEmpty()
                                ? QStringLiteral(VARN_VERSION)
                                : QCoreApplication::applicationVersion();
    // The client joins its words with single spaces, so an empty id and an empty key leave three
    // spaces between "initialise" and the version.
    QTest::newRow("send") << "sendButton"
                          << QStringList{"initialise   " + version, "error DownloadStartError m"};
    // Declining and closing must leave no call at all, not even the initialise one.
    QTest::newRow("decline") << "declineButton" << QStringList();
    QTest::newRow("close control") << "closeButton" << QStringList();
}

void test_ErrorLogPopup::buttonsAndTheirEffect() {
    QFETCH(QString, button);
    QFETCH(QStringList, calls);
    // An id or key from the surrounding environment would otherwise end up in the initialise line
    // that the "send" row expects without them.
    qunsetenv("VARN_ANALYTICS_APP_ID");
    qunsetenv("VARN_ANALYTICS_APP_KEY");
    // The pop-up is deleted once it has closed, and the QPointer turns null at that moment, which
    // the wait below relies on.
    QPointer<QObject> popup = report("m");
    QVERIFY(popup);
    click(popup, qPrintable(button));
    QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), 10000); // closed, then gone
    QCOMPARE(m_calls, calls);
    // The client is to be initialised only after the user agrees: true for the "send" row, false
    // for the other two.
    QCOMPARE(m_manager->isInitialised(), !calls.isEmpty());
}

// The manager holds one report at a time, so the second replaces the first although both pop-ups
// stay open. Sending from the top one delivers "second", and sending from the other adds nothing.
void test_ErrorLogPopup::twoReportsOpenTwoPopupsThatSendTheSecond() {
    QPointer<QObject> first = report("first");
    QPointer<QObject> second = report("second");
    QVERIFY(first && second && first != second);
    click(second, "sendButton"); // the top one
    QTRY_VERIFY_WITH_TIMEOUT(second.isNull(), 10000);
    // Closing the top pop-up must not take the one beneath it along.
    QVERIFY(isOpen(first));
    click(first, "sendButton");
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 10000);
    // Joining with a bar checks the number and the text together: a second error line would give
    // "error ...|error ...".
    QCOMPARE(m_calls.filter("error ").join('|'), QStringLiteral("error DownloadStartError second"));
}

void test_ErrorLogPopup::pressActionOfAScreenReaderClicks() {
    QPointer<QObject> popup = report("m");
    QAccessibleInterface* button =
        QAccessible::queryAccessibleInterface(control(popup, "sendButton"));
    QVERIFY(button && button->actionInterface());
    // Goes through the accessibility interface with no mouse event, so it fails if the button
    // reacts to pointer input alone.
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), 10000);
    QCOMPARE(m_calls.filter("error ").size(), 1);
}

// Screens hand their controller (a plain object, owned by an item or by nothing) as the anchor:
// the pop-up opens over the nearest item among its owners, or else over the app's window.
void test_ErrorLogPopup::aReportFromAScreenControllerOpensOverItsScreen_data() {
    QTest::addColumn<bool>("ownedByTheScreen");
    QTest::newRow("owned by its screen") << true;
    QTest::newRow("owned by nothing") << false;
}

void test_ErrorLogPopup::aReportFromAScreenControllerOpensOverItsScreen() {
    QFETCH(bool, ownedByTheScreen);
    // Lives on the stack; its destructor takes it out of the screen's children before the screen
    // itself goes.
    QObject controller(ownedByTheScreen ? m_screen : nullptr);
    QQuickItem* expected = ownedByTheScreen ? m_screen : m_window->contentItem();
    // Calls the manager directly because report() searches only below the screen, and the
    // ownerless case is expected under the window's content item.
    m_manager->setErrorLog(orvaneVARNConstants::DOWNLOAD_START_ERROR, "m", details(), &controller);
    QPointer<QObject> popup = expected->findChild<QObject*>("errorLogPopup");
    QVERIFY(popup);
    QTRY_VERIFY_WITH_TIMEOUT(isOpen(popup), 10000);
    click(popup, "declineButton");
    QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), 10000);
}

// The message given to the report is technical text for the service. The pop-up must show its
// fixed wording instead, and each button must have a name for a screen reader.
void test_ErrorLogPopup::fixedTextsAndAccessibleNames() {
    QObject* popup = report("a message the user must not see");
    const auto texts = {
        std::pair{"errorLogTitle", orvaneVARNConstants::ERROR_LOG_TITLE},
        std::pair{"errorLogMessage", orvaneVARNConstants::ERROR_LOG_MSG},
        std::pair{"sendButton", orvaneVARNConstants::ERROR_LOG_SEND_BTN_LABEL},
        std::pair{"declineButton", orvaneVARNConstants::ERROR_LOG_DECLINE_BTN_LABEL}};
    for (const auto& [name, text] : texts)
        QCOMPARE(control(popup, name)->property("text").toString(), text);
    for (const char* name : {"sendButton", "declineButton", "closeButton"}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control(popup, name));
        QVERIFY2(a && !a->text(QAccessible::Name).isEmpty(), name);
    }
    // The close button is not in the table of texts above, so its exact wording is checked through
    // its accessible name.
    QCOMPARE(QAccessible::queryAccessibleInterface(control(popup, "closeButton"))
                 ->text(QAccessible::Name),
             orvaneVARNConstants::ERROR_LOG_CLOSE_LABEL);
    // Looks at all items below the content, not just the known labels. An item without a "text"
    // property yields an empty string and passes.
    for (QQuickItem* item :
         popup->property("contentItem").value<QQuickItem*>()->findChildren<QQuickItem*>())
        QVERIFY(!item->property("text").toString().contains("must not see"));
}

void test_ErrorLogPopup::screenshots_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("portrait") << QSize(360, 640);
    QTest::newRow("landscape") << QSize(640, 360);
}

// Half the window each way, centred, every control inside the pop-up and none cut off.
void test_ErrorLogPopup::screenshots() {
    QFETCH(QSize, size);
    m_window->resize(size);
    // A resize can take effect later, and the pop-up's size is measured against the window's.
    QTRY_COMPARE(m_window->size(), size);
    QObject* popup = report("m");
    auto* frame = popup->property("background").value<QQuickItem*>();
    // For the portrait row of 360 by 640 the pop-up must be 180 by 320 with its centre at (180,
    // 320); for landscape, 320 by 180 around (320, 180).
    QTRY_COMPARE(popup->property("width").toReal(), size.width() / 2.0);
    QCOMPARE(popup->property("height").toReal(), size.height() / 2.0);
    // Waits for the fade-in to end, so that the saved picture does not show a half-transparent
    // pop-up.
    QTRY_COMPARE(popup->property("opacity").toReal(), 1.0);
    // The frame and the controls have different parents, so their rectangles are compared in scene
    // coordinates.
    const QRectF bounds = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
    QCOMPARE(bounds.center(), QPointF(size.width() / 2.0, size.height() / 2.0));
    for (const char* name : {"errorLogTitle", "closeButton", "sendButton", "declineButton"}) {
        QQuickItem* item = control(popup, name);
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        QVERIFY2(bounds.contains(r), name);
        // Buttons need a height of at least 48 to be easy to touch; the title is not pressed and
        // is exempt.
        QVERIFY2(item->height() >= 48 || QByteArray(name) == "errorLogTitle", name);
    }
    // The row's name goes into the file name, giving ErrorLogPopup-portrait.png and
    // ErrorLogPopup-landscape.png, so neither picture overwrites the other.
    const QString file = QDir(QStringLiteral(VARN_SCREENSHOT_DIR))
                             .filePath(QStringLiteral("ErrorLogPopup-%1.png")
                                           .arg(QString::fromLatin1(QTest::currentDataTag())));
    QTest::qWait(50); // let the software renderer draw the last frame before the grab
    QVERIFY(m_window->grabWindow().save(file));
}

// Written out instead of using a QTest main macro, because the environment must be ready before
// QApplication reads it. The runtime folder is declared first and so is removed last, after the
// test and the application are gone.
int main(int argc, char* argv[]) {
    // Offscreen runs want a runtime folder of their own, readable by this user only.
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Draws without a graphics card, so grabs also work on a machine that has none.
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv); // as in the app, which links Qt Widgets for its tray icon
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded, which
    // initTestCase() does.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    test_ErrorLogPopup test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_ErrorLogPopup.moc"
