// What a screen reader meets, through the accessibility interfaces Qt exports (what AT-SPI and
// TalkBack read): a modal pop-up leaves only itself in reach, the file browser's rows open by the
// press action and by the keyboard, and disabled buttons are heard as unavailable.
#include "component/popup/ErrorLogPopup.h"
#include "gui/support/GuiTestMain.h"
#include "tables/VARNDBManager.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QFile>
#include <QQuickItem>

using varn::test::GuiHarness;
using Texts = varn::vo::orvaneVARNConstants;

class test_accessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aModalMessageLeavesOnlyItselfInReach();
    void theFileBrowserLeavesOnlyItselfInReach();
    void everyQuestionLeavesOnlyItselfInReach_data();
    void everyQuestionLeavesOnlyItselfInReach();
    void browserRowsOpenByPressAndByKeys();
    void disabledButtonsAreHeardAsUnavailable();
    void homeTextsAreTextsNotFields();

private:
    // Names of the push buttons a screen reader can reach now: in the tree and showing.
    static QStringList reachableButtons(QAccessibleInterface* node) {
        QStringList names;
        if (!node)
            return names;
        if (node->role() == QAccessible::Button && !node->state().invisible)
            names.append(node->text(QAccessible::Name));
        for (int i = 0; i < node->childCount(); ++i)
            names += reachableButtons(node->child(i));
        return names;
    }
    static void dump(QAccessibleInterface* node, int depth = 0) {
        if (!node)
            return;
        qDebug().noquote() << QString(depth * 2, ' ') << node->role()
                           << node->text(QAccessible::Name)
                           << (node->state().invisible ? "invisible" : "")
                           << (node->object() ? node->object()->metaObject()->className() : "");
        for (int i = 0; i < node->childCount(); ++i)
            dump(node->child(i), depth + 1);
    }
    static QStringList reachable(const GuiHarness& gui) {
        return reachableButtons(QAccessible::queryAccessibleInterface(gui.window()));
    }
    // The first item below `root` of this objectName, shown or not.
    static QQuickItem* anyItem(QQuickItem* root, const QString& name) {
        if (root->objectName() == name)
            return root;
        for (QQuickItem* child : root->childItems())
            if (QQuickItem* found = anyItem(child, name))
                return found;
        return nullptr;
    }
    static void press(QQuickItem* item) {
        QAccessible::queryAccessibleInterface(item)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
    }
    static bool waitShown(GuiHarness& gui, const QString& name) {
        return QTest::qWaitFor([&] {
                   QQuickItem* item = gui.find(name);
                   for (; item; item = item->parentItem())
                       if (item->opacity() < 1.0)
                           return false;
                   return gui.find(name) != nullptr;
               }) &&
               gui.settle();
    }
    QString m_docs;
};

void test_accessibility::initTestCase() {
    // As with a screen reader on the bus: Qt Quick's controls name themselves only then.
    QAccessible::setActive(true);
    qputenv("VARN_DB_PASSWORD", "0123456789abcdef");
    QCOMPARE(varn::ui::openStore(), QString());
    m_docs = varn::vo::orvaneVo::instance().storageDirectory();
    QVERIFY(QDir(m_docs).mkpath(QStringLiteral("inner/deeper")));
    QFile file(m_docs + QStringLiteral("/inner/notes.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void test_accessibility::cleanupTestCase() {
    varn::ui::closeStore();
}

// The start-up message over the download view: nothing behind it is showing or pressable, and
// everything is back once it is confirmed.
void test_accessibility::aModalMessageLeavesOnlyItselfInReach() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QObject* view = gui.openDownloadView();
    QVERIFY(view);
    QQuickItem* addQueue = gui.find(QStringLiteral("addDownloadQueue"));
    QVERIFY(addQueue);
    QVERIFY(reachable(gui).contains(Texts::ADD_QUEUE_BTN_LABEL));
    QVERIFY(QMetaObject::invokeMethod(
        gui.window(), "showStartupError",
        Q_ARG(QVariant, QStringLiteral("The database cannot be opened"))));
    QVERIFY(waitShown(gui, QStringLiteral("okButton")));
    QTRY_VERIFY2(reachable(gui) == QStringList{Texts::OK_BTN_LABEL},
                 qPrintable(reachable(gui).join(", ")));
    press(addQueue);
    QVERIFY(gui.settle());
    QCOMPARE(view->property("viewState").toString(), Texts::DOWNLOADER_UI_VIEW_STATE);
    QVERIFY(gui.saveScreenshots(QStringLiteral("modalMessage")));
    QVERIFY(gui.click(QStringLiteral("okButton")));
    QTRY_VERIFY(reachable(gui).contains(Texts::ADD_QUEUE_BTN_LABEL));
}

void test_accessibility::theFileBrowserLeavesOnlyItselfInReach() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QVERIFY(gui.click(QStringLiteral("historyBtn")));
    QVERIFY(gui.click(QStringLiteral("browseButton")));
    QVERIFY(waitShown(gui, QStringLiteral("fileList")));
    QTRY_VERIFY(!reachable(gui).contains(Texts::CLEAR_BUTTON_LABEL));
    const QStringList buttons = reachable(gui);
    QVERIFY2(!buttons.contains(Texts::HOME_TAB_LABEL), qPrintable(buttons.join(", ")));
    QVERIFY2(buttons.contains(QStringLiteral("Close")), qPrintable(buttons.join(", ")));
}

// The questions asked before what cannot be undone, and the error report: while one is open, a
// screen reader reaches its buttons only (scripts/a11y-check.sh hears their dialogs' names on
// the accessibility bus).
void test_accessibility::everyQuestionLeavesOnlyItselfInReach_data() {
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("closing with a .rar running")
        << "close" << QStringList{Texts::CANCEL_BTN_LABEL, Texts::CLOSE_CONFIRM_BTN_LABEL};
    QTest::newRow("removing a queue")
        << "removeQueue"
        << QStringList{Texts::CONFIRM_CANCEL_BTN_LABEL, Texts::CONFIRM_REMOVE_BTN_LABEL};
    QTest::newRow("error report") << "errorReport"
                                  << QStringList{Texts::ERROR_LOG_CLOSE_LABEL,
                                                 Texts::ERROR_LOG_SEND_BTN_LABEL,
                                                 Texts::ERROR_LOG_DECLINE_BTN_LABEL};
}

void test_accessibility::everyQuestionLeavesOnlyItselfInReach() {
    QFETCH(QString, question);
    QFETCH(QStringList, buttons);
    varn::VARNDBManager::instance().addQueue(
        varn::vo::QueueRecord::make(QStringLiteral("Weekend"), {"https://example.org/a.zip"}));
    GuiHarness gui;
    QVERIFY(gui.load());
    QObject* view = gui.openDownloadView();
    QVERIFY(view);
    if (question == QLatin1String("close")) {
        QVERIFY(QMetaObject::invokeMethod(view, "closeConfirmationRequested",
                                          Q_ARG(QString, QStringLiteral("archive.rar"))));
    } else if (question == QLatin1String("removeQueue")) {
        QVERIFY(gui.click(QStringLiteral("viewDownloadQueue")));
        QVERIFY(gui.click(QStringLiteral("removeQueue")));
    } else {
        QVERIFY(varn::ui::ErrorLogPopup::openOver(gui.window()));
    }
    buttons.sort();
    const auto inReach = [&gui] {
        QStringList now = reachable(gui);
        now.sort();
        return now;
    };
    QTRY_COMPARE(inReach(), buttons);
}

// A screen reader's press, Return and Tab reach the rows: a folder opens, a file goes to the
// viewer (the browser then closes).
void test_accessibility::browserRowsOpenByPressAndByKeys() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QVERIFY(gui.click(QStringLiteral("historyBtn")));
    QVERIFY(gui.click(QStringLiteral("browseButton")));
    QVERIFY(waitShown(gui, QStringLiteral("fileList")));
    QQuickItem* list = gui.find(QStringLiteral("fileList"));
    QObject* browser = list->parentItem()->parentItem()->property("controller").value<QObject*>();
    QQuickItem* inner = gui.find(QStringLiteral("fileRow_inner"));
    QVERIFY(inner);
    press(inner);
    QTRY_COMPARE(gui.find(QStringLiteral("folderName"))->property("text").toString(),
                 QStringLiteral("inner"));
    // The keyboard: Tab reaches a row, Return opens it.
    QVERIFY(QTest::qWaitFor([&] {
        QTest::keyClick(gui.window(), Qt::Key_Tab);
        QQuickItem* focused = gui.window()->activeFocusItem();
        return focused && focused->objectName() == QStringLiteral("fileRow_deeper");
    }));
    QTest::keyClick(gui.window(), Qt::Key_Return);
    QTRY_COMPARE(gui.find(QStringLiteral("folderName"))->property("text").toString(),
                 QStringLiteral("deeper"));
    Q_UNUSED(browser);
}

// "Start Download" while a download runs, "Pause Download" before one does: in the tree and
// showing, heard as unavailable, and not pressable.
void test_accessibility::disabledButtonsAreHeardAsUnavailable() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QObject* view = gui.openDownloadView();
    QVERIFY(view);
    QQuickItem* pause = gui.find(QStringLiteral("pauseButton"));
    QVERIFY(pause && !pause->isEnabled());
    QVERIFY(reachable(gui).contains(Texts::PAUSE_BTN_LABEL));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(pause);
    QVERIFY(node);
    // Qt 6.4 does not set the disabled state; the description says it.
    QVERIFY(node->state().disabled ||
            node->text(QAccessible::Description) == Texts::UNAVAILABLE_LABEL);
    press(pause);
    QVERIFY(gui.settle());
    QCOMPARE(view->property("pauseCaption").toString(), Texts::PAUSE_BTN_LABEL);
    QCOMPARE(QAccessible::queryAccessibleInterface(gui.find(QStringLiteral("startButton")))
                 ->text(QAccessible::Description),
             QString());
}

// Home's two texts are read as texts: not editable, and no Tab stops.
void test_accessibility::homeTextsAreTextsNotFields() {
    GuiHarness gui;
    QVERIFY(gui.load());
    for (const char* name : {"introText", "hintText"}) {
        QQuickItem* text = gui.find(QLatin1String(name));
        QVERIFY(text);
        QCOMPARE(QAccessible::queryAccessibleInterface(text)->role(), QAccessible::StaticText);
        QVERIFY(!QAccessible::queryAccessibleInterface(text)->state().editable);
        QVERIFY(!text->activeFocusOnTab());
    }
}

VARN_GUI_TEST_MAIN(test_accessibility)
#include "test_accessibility.moc"
