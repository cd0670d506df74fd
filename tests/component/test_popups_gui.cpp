// The real QML of the message pop-up and the file browser, rendered offscreen in a phone-sized
// window and driven by clicks on the controls' object names (and by the accessibility press
// action, as a screen reader would). Saves a screenshot of each pop-up in portrait and landscape
// into the build tree.
#include "FolderFixture.h"
#include "RecordingIntents.h"
#include "VarnApplication.h"
#include "component/popup/browsePopup.h"
#include "component/popup/messagePopup.h"
#include "utils/mobileUtils/view/ShowAlert.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdlib>

Q_IMPORT_QML_PLUGIN(VarnPlugin)

using varn::ui::browsePopup;
using varn::ui::messagePopup;
using varn::vo::orvaneVARNConstants;

namespace {

// The window the app shows, in its style and colours.
const char* const hostQml = "import QtQuick\nimport QtQuick.Controls\n"
                            "import QtQuick.Controls.Material\n"
                            "ApplicationWindow { width: 360; height: 640; visible: true;\n"
                            "    Material.accent: Material.Teal }\n";

QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The pop-up that holds controller: the nearest owner with the pop-up's "opened" state.
QObject* viewOf(QObject* controller) {
    QObject* view = controller;
    while (view && !view->property("opened").isValid())
        view = view->parent();
    return view;
}

} // namespace

class test_popups_gui : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void browserMovesAndOpensAFile();
    void browserInLandscapeClosesByItsButton();
    void messageClosesOnlyByOk_data();
    void messageClosesOnlyByOk();
    void aFailingScriptFollowUpStillCloses();

private:
    QQuickItem* item(const QString& name);
    void click(const QString& name, bool twice = false);
    void resize(int width, int height);
    void waitOpened(QObject* popup);
    void screenshot(const QString& name);
    QObject* makeBrowser();

    QTemporaryDir m_root;
    QString m_documents;
    QQmlApplicationEngine m_engine;
    QQuickWindow* m_window = nullptr;
};

void test_popups_gui::initTestCase() {
    m_documents = m_root.path() + QStringLiteral("/Documents");
    makeEntries(m_documents,
                {"Music/", "Pictures/", "Podcasts/", "report.pdf", "holiday-video.mp4",
                 "ubuntu-24.04.1-desktop-amd64-and-more.iso", "notes.txt", ".varn-q7.part"});
    qputenv("VARN_DOCUMENTS_DIR", m_documents.toUtf8());
    QCOMPARE(varn::vo::orvaneVo::instance().storageDirectory(), m_documents);
    varn::ui::prepareEngine(m_engine); // the app's import path: the module's own QML types
    m_engine.loadData(hostQml);
    QVERIFY(!m_engine.rootObjects().isEmpty());
    m_window = qobject_cast<QQuickWindow*>(m_engine.rootObjects().first());
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

QQuickItem* test_popups_gui::item(const QString& name) {
    return findItem(m_window->contentItem(), name);
}

// A tap (or a double tap) in the middle of the named control, as a finger would give it.
void test_popups_gui::click(const QString& name, bool twice) {
    QQuickItem* target = item(name);
    QVERIFY2(target && target->isVisible(), qPrintable(name));
    const QPoint centre =
        target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    if (twice)
        QTest::mouseDClick(m_window, Qt::LeftButton, {}, centre);
    else
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre);
}

void test_popups_gui::resize(int width, int height) {
    m_window->resize(width, height);
    QTRY_COMPARE(m_window->contentItem()->width(), width);
}

void test_popups_gui::waitOpened(QObject* popup) {
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
}

void test_popups_gui::screenshot(const QString& name) {
    const QImage image = m_window->grabWindow();
    QVERIFY(!image.isNull());
    QVERIFY(image.save(QStringLiteral(VARN_SCREENSHOT_DIR "/") + name));
}

// The browser over the window's content, as a screen would make it.
QObject* test_popups_gui::makeBrowser() {
    QQmlComponent component(&m_engine, QUrl("qrc:/Varn/component/popup/browsePopup.qml"));
    QObject* popup = component.createWithInitialProperties(
        {{"parent", QVariant::fromValue(m_window->contentItem())}});
    if (popup == nullptr)
        qWarning() << component.errorString();
    return popup;
}

void test_popups_gui::browserMovesAndOpensAFile() {
    RecordingIntents system;
    resize(360, 640);
    std::unique_ptr<QObject> popup(makeBrowser());
    QVERIFY(popup);
    auto* browser = popup->property("controller").value<browsePopup*>();
    QMetaObject::invokeMethod(popup.get(), "open");
    QMetaObject::invokeMethod(popup.get(), "openFile", Q_ARG(QVariant, "report.pdf"));
    QCOMPARE(browser->selectedIndex(), browser->getFileIndex("report.pdf"));
    waitOpened(popup.get());
    QVERIFY(item("fileRow_report.pdf")->property("highlighted").toBool());
    QVERIFY(!item("fileRow_.varn-q7.part"));
    screenshot("browsePopup-portrait.png");

    click("fileRow_Music", true);
    QCOMPARE(browser->currentDirectory(), m_documents + "/Music");
    QTRY_VERIFY(item("emptyLabel")->isVisible());
    QVERIFY(popup->property("visible").toBool());
    click("upButton");
    QCOMPARE(browser->currentDirectory(), m_documents);

    click("fileRow_notes.txt", true);
    QCOMPARE(system.uris.size(), 1);
    QVERIFY(system.uris.first().startsWith("intent://" + m_documents + "/notes.txt#Intent;"));
    QTRY_VERIFY(!popup->property("visible").toBool());
}

void test_popups_gui::browserInLandscapeClosesByItsButton() {
    resize(640, 360);
    std::unique_ptr<QObject> popup(makeBrowser());
    QVERIFY(popup);
    QMetaObject::invokeMethod(popup.get(), "open");
    waitOpened(popup.get());
    QCOMPARE(popup->property("width").toInt(), 640);
    QVERIFY(item("upButton")->isEnabled());
    screenshot("browsePopup-landscape.png");
    // A screen reader's press action on the close button.
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(item("closeButton"));
    QVERIFY(button && button->actionInterface());
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(!popup->property("visible").toBool());
}

void test_popups_gui::messageClosesOnlyByOk_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("portrait") << 360 << 640;
    QTest::newRow("landscape") << 640 << 360;
}

void test_popups_gui::messageClosesOnlyByOk() {
    QFETCH(int, width);
    QFETCH(int, height);
    resize(width, height);
    int confirmed = 0;
    QPointer<messagePopup> popup = varn::ui::ShowAlert::instance().display(
        orvaneVARNConstants::URL_GONE_ALERT_MSG, m_window->contentItem(), [&] { ++confirmed; });
    QVERIFY(popup);
    waitOpened(viewOf(popup));
    // Heard as a text to read, not as a field to edit.
    QCOMPARE(QAccessible::queryAccessibleInterface(item("messageTxt"))->role(),
             QAccessible::StaticText);
    QCOMPARE(item("messageTxt")->property("text").toString(),
             orvaneVARNConstants::URL_GONE_ALERT_MSG);
    QVERIFY(item("okButton")->height() >= 48);
    screenshot(QStringLiteral("messagePopup-%1.png").arg(QTest::currentDataTag()));

    // A tap beside the pop-up and the escape key do not close it.
    QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::keyClick(m_window, Qt::Key_Escape);
    QVERIFY(item("okButton") && item("okButton")->isVisible());
    QCOMPARE(confirmed, 0);

    click("okButton");
    QCOMPARE(confirmed, 1);
    QTRY_VERIFY(popup.isNull()); // closed, and gone with its view
}

void test_popups_gui::aFailingScriptFollowUpStillCloses() {
    const QJSValue failing = m_engine.evaluate("(function() { throw new Error('broken'); })");
    QVERIFY(failing.isCallable());
    QPointer<QObject> popup = varn::ui::ShowAlert::instance().display(
        QStringLiteral("from a script"), m_window->contentItem(), failing);
    QTRY_VERIFY(item("okButton") && item("okButton")->isVisible());
    QAccessibleInterface* ok = QAccessible::queryAccessibleInterface(item("okButton"));
    QVERIFY(ok && ok->actionInterface());
    ok->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(popup.isNull());
}

// The test needs a private runtime folder of mode 0700, as the Wayland and X clients expect,
// before the application object exists.
int main(int argc, char* argv[]) {
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QApplication app(argc, argv); // as in the app, which links Qt Widgets for its tray icon
    test_popups_gui test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_popups_gui.moc"
