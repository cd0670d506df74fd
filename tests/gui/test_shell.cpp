// The app's shell as a person meets it: the window opens on the navigator's first view, a
// pushed view returns to it by either way back, buttons are pressable by a screen reader and big
// enough to touch, and nothing is cut off in either orientation.
#include "gui/support/GuiTestMain.h"
#include "vo/orvaneVARNConstants.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QFileInfo>
#include <QQuickItem>

using varn::test::GuiHarness;
using varn::vo::orvaneVARNConstants;

class test_shell : public QObject {
    Q_OBJECT

private slots:
    void opensOnTheFirstView();
    void pushedViewReturnsToTheFirst_data();
    void pushedViewReturnsToTheFirst();
    void screenReaderPressesAButton();
    void buttonsAreTouchTargets();
    void downloadScreensAreTitledAndLeaveByHome();
    void screensFitBothOrientations_data();
    void screensFitBothOrientations();
};

void test_shell::opensOnTheFirstView() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QCOMPARE(gui.window()->title(), QStringLiteral("VARN"));
    QCOMPARE(gui.depth(), 1);
    QCOMPARE(gui.currentView(), QStringLiteral("homePage"));
    // The captions come from the one texts singleton.
    QCOMPARE(gui.find(QStringLiteral("homeTitle"))->property("text").toString(),
             orvaneVARNConstants::HOME_TAB_LABEL);
    QCOMPARE(gui.find(QStringLiteral("hintText"))->property("text").toString(),
             orvaneVARNConstants::DOWNLOAD_TAB_MSG);
    QCOMPARE(gui.find(QStringLiteral("continueBtn"))->property("text").toString(),
             orvaneVARNConstants::CONTINUE_BTN_LABEL);
}

void test_shell::pushedViewReturnsToTheFirst_data() {
    QTest::addColumn<QString>("wayThere");
    QTest::addColumn<QString>("wayBack");
    QTest::newRow("download icon, home button") << QString("downloadBtn") << QString("homeBtn");
    QTest::newRow("start button, home button") << QString("continueBtn") << QString("homeBtn");
}

void test_shell::pushedViewReturnsToTheFirst() {
    QFETCH(QString, wayThere);
    QFETCH(QString, wayBack);
    GuiHarness gui;
    QVERIFY(gui.load());
    QVERIFY(gui.click(wayThere));
    QCOMPARE(gui.depth(), 2);
    QCOMPARE(gui.currentView(), QStringLiteral("downloaderPage"));
    QVERIFY(gui.click(wayBack));
    QCOMPARE(gui.depth(), 1);
    QCOMPARE(gui.currentView(), QStringLiteral("homePage"));
    // The first view is the one made at start, not a new one.
    QVERIFY(gui.click(QStringLiteral("downloadBtn")));
    QCOMPARE(gui.depth(), 2);
}

// The press action is what TalkBack and Orca send; Qt 6.4's Button would ignore it.
void test_shell::screenReaderPressesAButton() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QQuickItem* button = gui.find(QStringLiteral("downloadBtn"));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
    QVERIFY(node);
    QCOMPARE(node->text(QAccessible::Name), orvaneVARNConstants::DOWNLOAD_ICON_LABEL);
    QVERIFY(node->actionInterface());
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(gui.settle());
    QCOMPARE(gui.currentView(), QStringLiteral("downloaderPage"));

    // A disabled button is not pressed.
    QQuickItem* back = gui.find(QStringLiteral("homeBtn"));
    back->setEnabled(false);
    QAccessible::queryAccessibleInterface(back)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    QVERIFY(gui.settle());
    QCOMPARE(gui.currentView(), QStringLiteral("downloaderPage"));
}

void test_shell::buttonsAreTouchTargets() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QVERIFY(gui.click(QStringLiteral("downloadBtn")));
    for (const char* name : {"homeBtn", "startButton", "addDownloadQueue"}) {
        QQuickItem* button = gui.find(QLatin1String(name));
        QVERIFY2(button->height() >= 48 && button->width() >= 48, name);
    }
    QVERIFY(gui.click(QStringLiteral("homeBtn")));
    for (const char* name : {"downloadBtn", "historyBtn", "continueBtn"}) {
        QQuickItem* button = gui.find(QLatin1String(name));
        QVERIFY2(button->height() >= 48 && button->width() >= 48, name);
    }
    QVERIFY(gui.click(QStringLiteral("historyBtn")));
    for (const char* name : {"homeBtn", "openButton", "browseButton", "clearButton"}) {
        QQuickItem* button = gui.find(QLatin1String(name));
        QVERIFY2(button->height() >= 48 && button->width() >= 48, name);
    }
}

// The one way back from the download form is the home button (it also had a "Back" that went to
// the same place); each of its screens says in its title what it is; Home's hint names a tab
// that the action bar shows in words.
void test_shell::downloadScreensAreTitledAndLeaveByHome() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QObject* view = gui.openDownloadView();
    QVERIFY(view);
    QVERIFY(!gui.find(QStringLiteral("back")));
    const auto title = [&] { return gui.find("downloaderTitle")->property("text").toString(); };
    QCOMPARE(title(), orvaneVARNConstants::DOWNLOADER_TITLE);
    QVERIFY(gui.click(QStringLiteral("addDownloadQueue")));
    QCOMPARE(title(), orvaneVARNConstants::ADD_QUEUE_TITLE);
    QVERIFY(gui.click(QStringLiteral("back")));
    QVERIFY(gui.click(QStringLiteral("viewDownloadQueue")));
    QCOMPARE(title(), orvaneVARNConstants::VIEW_QUEUE_TITLE);
    QVERIFY(gui.click(QStringLiteral("back")));
    QCOMPARE(title(), orvaneVARNConstants::DOWNLOADER_TITLE);
    QVERIFY(gui.click(QStringLiteral("homeBtn")));
    const QString tab = orvaneVARNConstants::DOWNLOAD_ICON_LABEL;
    QVERIFY(gui.find(QStringLiteral("hintText"))
                ->property("text")
                .toString()
                .contains(tab + QStringLiteral(" tab")));
    QVERIFY2(GuiHarness::showsWhole(gui.find(QStringLiteral("downloadBtn")), tab),
             "the tab shows no caption");
}

void test_shell::screensFitBothOrientations_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QStringList>("path");    // buttons clicked to get there
    QTest::addColumn<QStringList>("mustFit"); // items wholly inside the window
    // Home and History are pictured by test_home_history, with rows in the history.
    QTest::newRow("download") << QStringLiteral("downloader") << QStringList{"downloadBtn"}
                              << QStringList{"homeBtn", "startButton", "viewDownloadQueue"};
}

void test_shell::screensFitBothOrientations() {
    QFETCH(QString, screen);
    QFETCH(QStringList, path);
    QFETCH(QStringList, mustFit);
    GuiHarness gui;
    QVERIFY(gui.load());
    for (const QString& step : path)
        QVERIFY(gui.click(step));
    // Pictures first, so that a screen that fails below can be looked at.
    QVERIFY(gui.saveScreenshots(screen));
    for (const char* orientation : {"-portrait.png", "-landscape.png"})
        QVERIFY(QFileInfo(GuiHarness::screenshotDir() + '/' + screen + orientation).size() > 0);
    for (const QSize size : {GuiHarness::PORTRAIT, GuiHarness::LANDSCAPE}) {
        QVERIFY(gui.resize(size));
        for (const QString& name : mustFit) {
            const QString why = gui.cutOff(name);
            QVERIFY2(why.isEmpty(), qPrintable(why));
        }
    }
}

VARN_GUI_TEST_MAIN(test_shell)
#include "test_shell.moc"
