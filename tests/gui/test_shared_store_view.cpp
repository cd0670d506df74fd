// History on screen while another process writes the store, as varn-cli does beside the app: with
// the app's watcher running, a row removed and a row added elsewhere show in the grid within
// the watcher's period, the selection stays on its download, and the rows on screen that did not
// change are the same items (the grid is not built anew).
#include "gui/support/GuiTestMain.h"
#include "tables/StoreWatcher.h"
#include "tables/TableKeys.h"
#include "tables/VARNDBManager.h"
#include "utils/db/RawDatabase.h"
#include "vo/orvaneVo.h"

#include <QDateTime>
#include <QPointer>
#include <QQuickItem>

using varn::test::GuiHarness;

class test_shared_store_view : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void historyFollowsAnotherProcess();

private:
    static QString textOf(const GuiHarness& gui, const QString& name) {
        QQuickItem* item = gui.find(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
};

void test_shared_store_view::initTestCase() {
    qputenv("VARN_DB_PASSWORD", "0123456789abcdef");
    QCOMPARE(varn::ui::openStore(), QString());
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        varn::VARNDBManager::instance().addDownload(
            varn::db::Record{{varn::keys::FILE_NAME, QString::fromLatin1(name)},
                             {varn::keys::FILE_URL, QStringLiteral("http://h/") + name},
                             {varn::keys::SUCCESS, 1},
                             {varn::keys::DATE, QDateTime::currentDateTime()}});
}

void test_shared_store_view::historyFollowsAnotherProcess() {
    GuiHarness gui;
    QVERIFY(gui.load());
    varn::StoreWatcher watcher; // as the app runs it
    QVERIFY(gui.click(QStringLiteral("historyBtn")));
    QCOMPARE(gui.currentView(), QStringLiteral("historyPage"));
    QVERIFY(gui.settle());
    QVERIFY(gui.click(QStringLiteral("historyRow2")));
    QCOMPARE(textOf(gui, "selectedFileName"), QStringLiteral("c.bin"));
    QQuickItem* grid = gui.find(QStringLiteral("dataGrid"));
    QVERIFY(grid);
    const QPointer<QQuickItem> shownC = gui.find(QStringLiteral("historyRow2"));
    const QPointer<QQuickItem> shownB = gui.find(QStringLiteral("historyRow1"));
    {
        RawDatabase other(varn::VARNDBManager::databaseFile(),
                          varn::VARNDBManager::DB_PWD().toUtf8());
        QVERIFY(other.exec("DELETE FROM varndownload WHERE downloaded_file = 'a.bin'"));
        QVERIFY(other.exec("INSERT INTO varndownload (downloaded_file, download_url, "
                           "download_success, download_date) VALUES ('d.bin', 'http://h/d.bin', "
                           "'1', 'Tue Feb 6 09:05:01 GMT+0100 2024')"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(textOf(gui, "historyRow2"), QStringLiteral("d.bin"), 10000);
    QCOMPARE(grid->property("count").toInt(), 3);
    QCOMPARE(textOf(gui, "historyRow0"), QStringLiteral("b.bin"));
    // The selection followed its download to its new place.
    QCOMPARE(textOf(gui, "selectedFileName"), QStringLiteral("c.bin"));
    QVERIFY(gui.find(QStringLiteral("historyRow1"))->property("highlighted").toBool());
    // The unchanged rows are the items that showed them before.
    QVERIFY(shownB && shownC);
    QCOMPARE(gui.find(QStringLiteral("historyRow0")), shownB.data());
    QCOMPARE(gui.find(QStringLiteral("historyRow1")), shownC.data());
    QVERIFY(gui.saveScreenshots(QStringLiteral("History-after-another-process")));
}

VARN_GUI_TEST_MAIN(test_shared_store_view)
#include "test_shared_store_view.moc"
