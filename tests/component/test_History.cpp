// The History screen's controller over the app's real SQLCipher store: the grid follows the
// history table, the selection shows its record and follows it, the copy button puts the URL on
// the clipboard (a recorder), the browse button opens the file browser at the file, and clearing
// empties the grid and the table, also when the statement fails.
#include "FolderFixture.h"
#include "RecordingClipboard.h"
#include "component/History.h"
#include "component/popup/browsePopup.h"
#include "support/TestStore.h"
#include "tables/TableKeys.h"
#include "tables/VARNDBManager.h"
#include "utils/db/RawDatabase.h"
#include "utils/db/dataBaseManager.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/DateText.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace varn;
using varn::db::Record;
using varn::ui::History;
using varn::ui::HistoryModel;

namespace {

const QByteArray kPassword = "0123456789abcdef";

// The moment of the n-th download of a test, one day apart.
QDateTime dateOf(int n) {
    return QDateTime(QDate(2026, 3, 1 + n), QTime(9, 30, 5), Qt::OffsetFromUTC, 3600);
}

QString textOf(int n) {
    return vo::DateText::format(dateOf(n));
}

} // namespace

class test_History : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void gridShowsTheHistoryInItsOrder();
    void gridFollowsTheTable();
    void gridFollowsTheListThatIsAssigned();
    void selectionShowsItsRecord();
    void selectionFollowsItsRecord();
    void gridShowsUrlsAndNamesSafely_data();
    void gridShowsUrlsAndNamesSafely();
    void copyPutsTheUrlOnTheClipboard();
    void copyWithoutSelectionKeepsTheClipboard();
    void browseOpensTheBrowserAtTheFile();
    void browseWithoutSelectionOpensTheDocumentsFolder();
    void browseAGoneFileSelectsNothing();
    void clearEmptiesTheGridAndTheTable();
    void clearingAnEmptyHistoryChangesNothing();
    void aFailedClearEndsQuietlyWithAnEmptyGrid();
    void homeButtonAsksToGoBack();
    void unknownButtonsDoNothing();

private:
    // Adds the n-th finished download as the download view does: file name, URL, success 1 and
    // the moment it finished.
    static void addDownload(const QString& name, int n) {
        VARNDBManager::instance().addDownload(
            Record{{keys::FILE_NAME, name},
                   {keys::FILE_URL, QStringLiteral("https://files.example/%1/%2").arg(n).arg(name)},
                   {keys::SUCCESS, 1},
                   {keys::DATE, dateOf(n)}});
    }
    static QString urlOf(const QString& name, int n) {
        return QStringLiteral("https://files.example/%1/%2").arg(n).arg(name);
    }
    static db::TableListModel* history() { return vo::orvaneVo::instance().dbdata(); }
    static QStringList files(HistoryModel& grid) {
        QStringList result;
        for (int row = 0; row < grid.rowCount(); ++row)
            result << grid.index(row).data(HistoryModel::DownloadedFileRole).toString();
        return result;
    }
    // A new run on the same files: the layer is closed and the tables are loaded again.
    static void reopen() {
        db::dataBaseManager::shutdown();
        VARNDBManager::instance().initDB();
    }

    std::unique_ptr<test::TestStore> m_store;
};

void test_History::initTestCase() {
    qputenv("VARN_DB_PASSWORD", kPassword);
}

void test_History::init() {
    m_store = std::make_unique<test::TestStore>();
}

void test_History::cleanup() {
    m_store.reset();
}

void test_History::gridShowsTheHistoryInItsOrder() {
    addDownload("a.zip", 1);
    addDownload("b.iso", 2);
    History view;
    HistoryModel* grid = view.dataGrid();
    QAbstractItemModelTester tester(grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(files(*grid), (QStringList{"a.zip", "b.iso"}));
    QCOMPARE(grid->count(), 2);
    // One role per column of the history table, named after it.
    const QHash<int, QByteArray> roles = grid->roleNames();
    QCOMPARE(QSet<QByteArray>(roles.cbegin(), roles.cend()),
             (QSet<QByteArray>{"id", "downloaded_file", "download_url", "download_success",
                               "download_date"}));
    const QModelIndex second = grid->index(1);
    QCOMPARE(second.data(roles.key("download_url")).toString(), urlOf("b.iso", 2));
    QCOMPARE(second.data(roles.key("download_date")).toString(), textOf(2));
    QCOMPARE(second.data(roles.key("download_success")).toString(), QStringLiteral("1"));
    QCOMPARE(second.data(roles.key("id")), history()->valueAt(1, keys::ID));
    QVERIFY(second.data(roles.key("id")).isValid());
    // Nothing is selected at first.
    QCOMPARE(view.selectedIndex(), -1);
    QVERIFY(!view.hasSelection());
}

void test_History::gridFollowsTheTable() {
    History view;
    QAbstractItemModelTester tester(view.dataGrid(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(view.dataGrid(), &QAbstractItemModel::rowsInserted);
    QCOMPARE(view.dataGrid()->count(), 0);
    addDownload("first.bin", 1);
    addDownload("second.bin", 2);
    // A finished download is a new last row.
    QCOMPARE(files(*view.dataGrid()), (QStringList{"first.bin", "second.bin"}));
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(inserted.last().at(1).toInt(), 1);
    // A deleted record leaves the grid.
    VARNDBManager::instance().deleteDownloadData(history()->at(0));
    QCOMPARE(files(*view.dataGrid()), QStringList{"second.bin"});
    // A replaced record shows its new values in its row.
    Record changed = history()->at(0).shallowCopy();
    changed.set(keys::DOWNLOADED_FILE, QStringLiteral("renamed.bin"));
    QSignalSpy dataChanged(view.dataGrid(), &QAbstractItemModel::dataChanged);
    VARNDBManager::instance().updateDownload(changed);
    QCOMPARE(files(*view.dataGrid()), QStringList{"renamed.bin"});
    QVERIFY(dataChanged.count() >= 1);
}

// The database is loaded after the screen was made (or again): the grid shows the list that
// dbdata holds now, and no rows while the layer is closed.
void test_History::gridFollowsTheListThatIsAssigned() {
    addDownload("kept.bin", 1);
    History view;
    QAbstractItemModelTester tester(view.dataGrid(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.select(0);
    db::dataBaseManager::shutdown();
    QCOMPARE(view.dataGrid()->count(), 0);
    QCOMPARE(view.selectedIndex(), -1);
    VARNDBManager::instance().initDB();
    QCOMPARE(view.dataGrid()->source(), history());
    QCOMPARE(files(*view.dataGrid()), QStringList{"kept.bin"});
    addDownload("new.bin", 2);
    QCOMPARE(files(*view.dataGrid()), (QStringList{"kept.bin", "new.bin"}));
}

void test_History::selectionShowsItsRecord() {
    addDownload("a.zip", 1);
    addDownload("b.iso", 2);
    History view;
    QSignalSpy changed(&view, &History::selectionChanged);
    QCOMPARE(view.selectedFileName(), QString());
    QCOMPARE(view.selectedDate(), QString());
    view.select(1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(view.selectedIndex(), 1);
    QVERIFY(view.hasSelection());
    QCOMPARE(view.selectedFileName(), QStringLiteral("b.iso"));
    QCOMPARE(view.selectedDate(), QStringLiteral("Tue 3 Mar 2026, 09:30")); // textOf(2), shorter
    QCOMPARE(view.selectedUrl(), urlOf("b.iso", 2));
    // QML writes the selection through the property.
    QVERIFY(view.setProperty("selectedIndex", 0));
    QCOMPARE(view.property("selectedFileName").toString(), QStringLiteral("a.zip"));
    QCOMPARE(changed.count(), 2);
    view.select(0); // the same row again: no change
    QCOMPARE(changed.count(), 2);
    // Outside the grid nothing is selected.
    for (int outside : {2, -1, -7}) {
        view.select(0);
        view.select(outside);
        QCOMPARE(view.selectedIndex(), -1);
        QVERIFY(!view.hasSelection());
        QCOMPARE(view.selectedFileName(), QString());
        QCOMPARE(view.selectedDate(), QString());
        QCOMPARE(view.selectedUrl(), QString());
    }
}

void test_History::selectionFollowsItsRecord() {
    addDownload("a.zip", 1);
    addDownload("b.iso", 2);
    addDownload("c.tar", 3);
    History view;
    view.select(1);
    QSignalSpy changed(&view, &History::selectionChanged);
    // A finished download added at the end keeps the selection where it is.
    addDownload("d.mp4", 4);
    QCOMPARE(view.selectedIndex(), 1);
    QCOMPARE(changed.count(), 0);
    // A row above it leaves: the selection moves up with its record.
    VARNDBManager::instance().deleteDownloadData(history()->at(0));
    QCOMPARE(view.selectedIndex(), 0);
    QCOMPARE(view.selectedFileName(), QStringLiteral("b.iso"));
    QCOMPARE(changed.count(), 1);
    // Its row is replaced by a record of the same id: still selected, with the new values.
    Record changedRecord = history()->at(0).shallowCopy();
    changedRecord.set(keys::DOWNLOADED_FILE, QStringLiteral("b (1).iso"));
    VARNDBManager::instance().updateDownload(changedRecord);
    QCOMPARE(view.selectedIndex(), 0);
    QCOMPARE(view.selectedFileName(), QStringLiteral("b (1).iso"));
    // Its record leaves: nothing is selected.
    VARNDBManager::instance().deleteDownloadData(history()->at(0));
    QCOMPARE(view.selectedIndex(), -1);
    QCOMPARE(view.selectedFileName(), QString());
}

// The grid is for the eyes: no password, nothing that breaks a row or turns its text around
// (rows of older builds hold URLs decoded, raw controls included). Copying gives the URL as
// stored.
void test_History::gridShowsUrlsAndNamesSafely_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("shownUrl");
    QTest::newRow("password") << "a.bin"
                              << "https://bob:hunter2@files.example/a.bin"
                              << "a.bin"
                              << "https://***:***@files.example/a.bin";
    QTest::newRow("escaped password") << "a.bin"
                                      << "https://bob:se%2Fcret@files.example/a.bin"
                                      << "a.bin"
                                      << "https://***:***@files.example/a.bin";
    QTest::newRow("decoded password") << "a.bin"
                                      << "https://bob:se/cret@files.example/a.bin"
                                      << "a.bin"
                                      << "https://***:***@files.example/a.bin";
    QTest::newRow("escapes decoded for reading")
        << QString::fromUtf8("My ф.bin") << "https://files.example/My%20%D1%84.bin?s=a%2Bb"
        << QString::fromUtf8("My ф.bin")
        << QString::fromUtf8("https://files.example/My ф.bin?s=a%2Bb");
    QTest::newRow("line break") << "ab.bin"
                                << "https://files.example/a%0Ab.bin"
                                << "ab.bin"
                                << "https://files.example/a%0Ab.bin";
    QTest::newRow("raw controls") << QString::fromUtf8("invoice\u202Egpj.exe")
                                  << QString("https://files.example/a\nb\x1B.bin")
                                  << "invoice%E2%80%AEgpj.exe"
                                  << "https://files.example/a%0Ab%1B.bin";
}

void test_History::gridShowsUrlsAndNamesSafely() {
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(QString, shownName);
    QFETCH(QString, shownUrl);
    VARNDBManager::instance().addDownload(Record{{keys::FILE_NAME, name},
                                                 {keys::FILE_URL, url},
                                                 {keys::SUCCESS, 1},
                                                 {keys::DATE, dateOf(1)}});
    History view;
    const QModelIndex row = view.dataGrid()->index(0);
    QCOMPARE(row.data(HistoryModel::DownloadUrlRole).toString(), shownUrl);
    QCOMPARE(row.data(HistoryModel::DownloadedFileRole).toString(), shownName);
    QCOMPARE(row.data(Qt::DisplayRole).toString(), shownName);
    RecordingClipboard clipboard(QStringLiteral("held before"));
    view.select(0);
    view.buttonClickHandlers(QStringLiteral("openButton"));
    QCOMPARE(clipboard.text, url);
    QCOMPARE(view.selectedFileName(), name); // what the file browser looks for
}

void test_History::copyPutsTheUrlOnTheClipboard() {
    addDownload("a.zip", 1);
    addDownload("b.iso", 2);
    History view;
    RecordingClipboard clipboard(QStringLiteral("held before"));
    view.select(1);
    view.buttonClickHandlers(QStringLiteral("openButton"));
    // Emptied first, then the URL as plain text.
    QCOMPARE(clipboard.calls, (QStringList{"clear", "setText " + urlOf("b.iso", 2)}));
    QCOMPARE(clipboard.text, urlOf("b.iso", 2));
    // The grid and the selection stay as they were.
    QCOMPARE(view.selectedIndex(), 1);
    QCOMPARE(view.dataGrid()->count(), 2);
    // It says so, until another row is chosen.
    QCOMPARE(view.notice(), vo::orvaneVARNConstants::URL_COPIED_MSG);
    view.select(0);
    QCOMPARE(view.notice(), QString());
}

void test_History::copyWithoutSelectionKeepsTheClipboard() {
    addDownload("a.zip", 1);
    History view;
    RecordingClipboard clipboard(QStringLiteral("held before"));
    view.buttonClickHandlers(QStringLiteral("openButton"));
    QCOMPARE(clipboard.calls, QStringList());
    QCOMPARE(clipboard.text, QStringLiteral("held before"));
    // Nor after the selected record has gone.
    view.select(0);
    VARNDBManager::instance().deleteDownloadData(history()->at(0));
    view.buttonClickHandlers(QStringLiteral("openButton"));
    QCOMPARE(clipboard.calls, QStringList());
}

void test_History::browseOpensTheBrowserAtTheFile() {
    const QString documents = vo::orvaneVo::instance().storageDirectory();
    makeEntries(documents, {"a.zip", "b.iso", "music/"});
    addDownload("a.zip", 1);
    addDownload("b.iso", 2);
    History view;
    QSignalSpy browse(&view, &History::browseRequested);
    view.select(1);
    view.buttonClickHandlers(QStringLiteral("browseButton"));
    QCOMPARE(browse.count(), 1);
    const QString fileName = browse.takeFirst().at(0).toString();
    QCOMPARE(fileName, QStringLiteral("b.iso"));
    // What the screen does with it: the browser opens on the documents folder and selects it.
    ui::browsePopup browser;
    browser.showDocuments();
    browser.openFile(fileName);
    QCOMPARE(browser.currentDirectory(), documents);
    QVERIFY(browser.selectedIndex() >= 0);
    QCOMPARE(browser.selectedIndex(), browser.getFileIndex(QStringLiteral("b.iso")));
    QCOMPARE(browser.files()->entries().at(browser.selectedIndex()).name, QStringLiteral("b.iso"));
}

void test_History::browseWithoutSelectionOpensTheDocumentsFolder() {
    addDownload("a.zip", 1);
    History view;
    QSignalSpy browse(&view, &History::browseRequested);
    view.buttonClickHandlers(QStringLiteral("browseButton"));
    QCOMPARE(browse.count(), 1);
    QCOMPARE(browse.takeFirst().at(0).toString(), QString()); // nothing to select
    ui::browsePopup browser;
    browser.showDocuments();
    QCOMPARE(browser.currentDirectory(), vo::orvaneVo::instance().storageDirectory());
    QCOMPARE(browser.selectedIndex(), -1);
}

void test_History::browseAGoneFileSelectsNothing() {
    const QString documents = vo::orvaneVo::instance().storageDirectory();
    makeEntries(documents, {"other.bin"});
    addDownload("deleted.bin", 1); // its file was removed since
    History view;
    QSignalSpy browse(&view, &History::browseRequested);
    view.select(0);
    view.buttonClickHandlers(QStringLiteral("browseButton"));
    QCOMPARE(browse.count(), 1);
    const QString fileName = browse.takeFirst().at(0).toString();
    QCOMPARE(fileName, QStringLiteral("deleted.bin"));
    ui::browsePopup browser;
    browser.showDocuments();
    browser.openFile(fileName);
    QCOMPARE(browser.currentDirectory(), documents);
    QCOMPARE(browser.selectedIndex(), -1);
}

void test_History::clearEmptiesTheGridAndTheTable() {
    addDownload("a.zip", 1);
    addDownload("b.iso", 2);
    History view;
    QAbstractItemModelTester tester(view.dataGrid(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    RecordingClipboard clipboard(QStringLiteral("held"));
    view.select(1);
    QSignalSpy changed(&view, &History::selectionChanged);
    QSignalSpy asked(&view, &History::clearConfirmationRequested);
    // The button only asks: nothing is cleared until the user confirms.
    view.buttonClickHandlers(QStringLiteral("clearButton"));
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.at(0).at(0).toInt(), 2);
    QCOMPARE(view.dataGrid()->count(), 2);
    QCOMPARE(history()->count(), 2);
    QCOMPARE(view.selectedIndex(), 1);
    QCOMPARE(changed.count(), 0);
    view.buttonClickHandlers(QStringLiteral("confirmClear"));
    // Confirmed: the grid, dbdata and the selection are empty at once.
    QCOMPARE(view.dataGrid()->count(), 0);
    QCOMPARE(history()->count(), 0);
    QCOMPARE(view.selectedIndex(), -1);
    QCOMPARE(view.selectedFileName(), QString());
    QCOMPARE(changed.count(), 1);
    // Copy has nothing to copy now.
    view.buttonClickHandlers(QStringLiteral("openButton"));
    QCOMPARE(clipboard.text, QStringLiteral("held"));
    // The table is empty in the file too: the next start loads no rows, and the history goes on.
    reopen();
    QCOMPARE(view.dataGrid()->count(), 0);
    addDownload("c.tar", 3);
    QCOMPARE(files(*view.dataGrid()), QStringList{"c.tar"});
    reopen();
    QCOMPARE(files(*view.dataGrid()), QStringList{"c.tar"});
}

void test_History::clearingAnEmptyHistoryChangesNothing() {
    History view;
    QSignalSpy changed(&view, &History::selectionChanged);
    QSignalSpy inserted(view.dataGrid(), &QAbstractItemModel::rowsInserted);
    QSignalSpy asked(&view, &History::clearConfirmationRequested);
    view.buttonClickHandlers(QStringLiteral("clearButton"));
    QCOMPARE(asked.count(), 0); // nothing to ask about
    view.buttonClickHandlers(QStringLiteral("confirmClear"));
    QCOMPARE(view.dataGrid()->count(), 0);
    QCOMPARE(view.selectedIndex(), -1);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(inserted.count(), 0);
    // The history still records downloads afterwards.
    addDownload("after.bin", 1);
    QCOMPARE(files(*view.dataGrid()), QStringList{"after.bin"});
}

// Another process holds the file's write lock: the statement fails, the click handler ends
// without a message, and the grid stays empty until the next start, which shows the rows that
// the file still holds.
void test_History::aFailedClearEndsQuietlyWithAnEmptyGrid() {
    addDownload("a.zip", 1);
    addDownload("b.iso", 2);
    History view;
    view.select(0);
    db::dataBaseManager::instance().setBusyTimeout(50);
    {
        RawDatabase other(VARNDBManager::databaseFile(), kPassword);
        QVERIFY(other.exec("BEGIN EXCLUSIVE"));
        QTest::ignoreMessage(QtDebugMsg,
                             "An error occured while executing the drop table statement.");
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^clearing the history failed"));
        view.buttonClickHandlers(QStringLiteral("confirmClear")); // throws nothing
        QCOMPARE(view.dataGrid()->count(), 0);
        QCOMPARE(history()->count(), 0);
        QCOMPARE(view.selectedIndex(), -1);
    }
    reopen();
    QCOMPARE(files(*view.dataGrid()), (QStringList{"a.zip", "b.iso"}));
}

void test_History::homeButtonAsksToGoBack() {
    History view;
    QSignalSpy back(&view, &History::backRequested);
    view.buttonClickHandlers(QStringLiteral("homeBtn"));
    QCOMPARE(back.count(), 1);
}

void test_History::unknownButtonsDoNothing() {
    addDownload("a.zip", 1);
    History view;
    RecordingClipboard clipboard;
    view.select(0);
    QSignalSpy back(&view, &History::backRequested);
    QSignalSpy browse(&view, &History::browseRequested);
    for (const char* id : {"", "dataGrid", "OpenButton", "continueBtn"})
        view.buttonClickHandlers(QLatin1String(id));
    QCOMPARE(back.count(), 0);
    QCOMPARE(browse.count(), 0);
    QCOMPARE(clipboard.calls, QStringList());
    QCOMPARE(view.dataGrid()->count(), 1);
    QCOMPARE(view.selectedIndex(), 0);
}

QTEST_GUILESS_MAIN(test_History)
#include "test_History.moc"
