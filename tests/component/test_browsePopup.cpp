// The file browser's controller over real folders: its order, the moves between folders, the
// double tap on folders and files (the system's viewer is a recorder), openFile, and the folders
// and entries that the listing cannot trust.
#include "FolderFixture.h"
#include "RecordingIntents.h"
#include "component/popup/browsePopup.h"
#include "vo/orvaneVo.h"

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using varn::ui::browsePopup;
using varn::ui::FileEntry;

Q_DECLARE_METATYPE(varn::ui::FileEntry)

namespace {

QStringList names(browsePopup& browser) {
    QStringList result;
    for (const FileEntry& entry : browser.files()->entries())
        result.append(entry.name);
    return result;
}

} // namespace

class test_browsePopup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void fileSort_data();
    void fileSort();
    void entryDetailSaysSizeAndDay();
    void opensOnTheDocumentsFolder();
    void changeDirAcceptsOnlyReadableFolders();
    void upLeadsToTheParentAndStopsAtTheRoot();
    void doubleClick_data();
    void doubleClick();
    void openFile_data();
    void openFile();
    void buttonsDispatchOnTheirNames();

private:
    QTemporaryDir m_root;
    QString m_documents;
};

void test_browsePopup::initTestCase() {
    QVERIFY(m_root.isValid());
    m_documents = m_root.path() + QStringLiteral("/Documents");
    QVERIFY(QDir().mkpath(m_documents));
    qputenv("VARN_DOCUMENTS_DIR", m_documents.toUtf8());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(varn::vo::orvaneVo::instance().storageDirectory(), m_documents);
}

// Every case starts from the same documents folder.
void test_browsePopup::init() {
    QDir(m_documents).removeRecursively();
    QVERIFY(QDir().mkpath(m_documents));
    makeEntries(m_documents, {"a", "b/", "b/inner.txt", "Zeta.txt", "alpha.txt", "Music/",
                              ".varn-x1.part", ".cache/"});
}

void test_browsePopup::fileSort_data() {
    QTest::addColumn<FileEntry>("first");
    QTest::addColumn<FileEntry>("second");
    QTest::newRow("folder before file")
        << FileEntry{"z", {}, true, 0, {}} << FileEntry{"a", {}, false, 0, {}};
    QTest::newRow("files by name")
        << FileEntry{"a", {}, false, 0, {}} << FileEntry{"b", {}, false, 0, {}};
    QTest::newRow("folders by name")
        << FileEntry{"a", {}, true, 0, {}} << FileEntry{"b", {}, true, 0, {}};
    QTest::newRow("locale-aware, not by code")
        << FileEntry{"apple", {}, false, 0, {}} << FileEntry{"Banana", {}, false, 0, {}};
    QTest::newRow("accents sort with their letter")
        << FileEntry{QStringLiteral("été"), {}, false, 0, {}} << FileEntry{"f", {}, false, 0, {}};
    QTest::newRow("numbers by value")
        << FileEntry{"file-3", {}, false, 0, {}} << FileEntry{"file-20", {}, false, 0, {}};
    QTest::newRow("numbers by value, shorter first")
        << FileEntry{"file-2", {}, false, 0, {}} << FileEntry{"file-10.iso", {}, false, 0, {}};
}

void test_browsePopup::entryDetailSaysSizeAndDay() {
    const QDateTime day(QDate(2026, 3, 3), QTime(9, 0));
    QCOMPARE(varn::ui::entryDetail(FileEntry{"a.iso", {}, false, 1572864, day}),
             QStringLiteral("1.5 MiB \u00b7 3 Mar 2026"));
    QCOMPARE(varn::ui::entryDetail(FileEntry{"Music", {}, true, 0, day}),
             QStringLiteral("3 Mar 2026"));
}

void test_browsePopup::fileSort() {
    QFETCH(FileEntry, first);
    QFETCH(FileEntry, second);
    QVERIFY(varn::ui::fileSort(first, second));
    QVERIFY(!varn::ui::fileSort(second, first));
}

// The part files of downloads and other hidden entries stay out of the listing.
void test_browsePopup::opensOnTheDocumentsFolder() {
    browsePopup browser;
    QAbstractItemModelTester tester(browser.files());
    browser.showDocuments();
    QCOMPARE(browser.currentDirectory(), m_documents);
    QCOMPARE(names(browser), QStringList({"b", "Music", "a", "alpha.txt", "Zeta.txt"}));
    QCOMPARE(browser.selectedIndex(), -1);
}

void test_browsePopup::changeDirAcceptsOnlyReadableFolders() {
    browsePopup browser;
    browser.showDocuments();
    QSignalSpy changed(&browser, &browsePopup::currentDirectoryChanged);
    QVERIFY(!browser.changeDir(m_documents + "/a"));
    QVERIFY(!browser.changeDir(m_documents + "/missing"));
    if (geteuid() != 0) { // root reads every folder
        makeEntries(m_documents, {"locked/", "locked/secret"});
        QFile::setPermissions(m_documents + "/locked", QFileDevice::WriteOwner);
        QVERIFY(!browser.changeDir(m_documents + "/locked"));
        QFile::setPermissions(m_documents + "/locked", QFileDevice::ReadOwner |
                                                           QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner);
    }
    QCOMPARE(changed.count(), 0);
    QCOMPARE(browser.currentDirectory(), m_documents);
    QVERIFY(browser.changeDir(QStringLiteral("b"))); // relative to the folder shown
    QCOMPARE(browser.currentDirectory(), m_documents + "/b");
    QCOMPARE(names(browser), QStringList({"inner.txt"}));
}

void test_browsePopup::upLeadsToTheParentAndStopsAtTheRoot() {
    browsePopup browser;
    browser.showDocuments();
    browser.up();
    QCOMPARE(browser.currentDirectory(), m_root.path());
    QVERIFY(names(browser).contains("Documents"));
    QVERIFY(browser.changeDir(QStringLiteral("/")));
    QVERIFY(!browser.canGoUp());
    QSignalSpy changed(&browser, &browsePopup::currentDirectoryChanged);
    browser.up();
    QCOMPARE(browser.currentDirectory(), QStringLiteral("/"));
    QCOMPARE(changed.count(), 0);
}

void test_browsePopup::doubleClick_data() {
    QTest::addColumn<QString>("row"); // the entry selected, or empty for none
    QTest::addColumn<bool>("vanish"); // deleted after the listing was read
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QStringList>("uris");
    const QString intent = "#Intent;scheme=file;action=android.intent.action.VIEW;type=*/*;"
                           "launchFlags=0x10000000;end";
    QTest::newRow("no row selected") << "" << false << "" << false << QStringList();
    QTest::newRow("a folder is shown") << "b" << false << "/b" << false << QStringList();
    QTest::newRow("a file goes to the viewer")
        << "alpha.txt" << false << "" << true
        << QStringList("intent://" + m_documents + "/alpha.txt" + intent);
    QTest::newRow("a vanished file") << "alpha.txt" << true << "" << false << QStringList();
    QTest::newRow("a vanished folder") << "Music" << true << "" << false << QStringList();
}

void test_browsePopup::doubleClick() {
    QFETCH(QString, row);
    QFETCH(bool, vanish);
    QFETCH(QString, shownAfter);
    QFETCH(bool, closes);
    QFETCH(QStringList, uris);
    RecordingIntents system;
    browsePopup browser;
    browser.showDocuments();
    browser.select(browser.getFileIndex(row));
    if (vanish)
        QVERIFY(QFile::remove(m_documents + "/" + row) ||
                QDir(m_documents + "/" + row).removeRecursively());
    QSignalSpy closed(&browser, &browsePopup::closeRequested);
    browser.doubleClick();
    QCOMPARE(browser.currentDirectory(), m_documents + shownAfter);
    QCOMPARE(closed.count(), closes ? 1 : 0);
    QCOMPARE(system.uris, uris);
    if (vanish)
        QCOMPARE(browser.getFileIndex(row), -1); // the listing was read again
}

void test_browsePopup::openFile_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("selected"); // the entry's name, or empty for none
    QTest::newRow("a downloaded file") << "Zeta.txt"
                                       << "Zeta.txt";
    QTest::newRow("a folder of that name") << "Music"
                                           << "Music";
    QTest::newRow("not in the listing") << "nothing.bin"
                                        << "";
    QTest::newRow("a hidden part file") << ".varn-x1.part"
                                        << "";
    QTest::newRow("names differ in case") << "zeta.txt"
                                          << "";
    QTest::newRow("in a subfolder, same name as an entry") << "b/a"
                                                           << "";
    QTest::newRow("outside the documents folder") << "../Documents/a"
                                                  << "a";
    QTest::newRow("escaping the documents folder") << "../a"
                                                   << "";
    QTest::newRow("empty") << ""
                           << "";
}

void test_browsePopup::openFile() {
    QFETCH(QString, fileName);
    QFETCH(QString, selected);
    makeEntries(m_documents, {"b/a"});
    makeEntries(m_root.path(), {"a"});
    browsePopup browser;
    browser.showDocuments();
    browser.select(0);
    QSignalSpy revealed(&browser, &browsePopup::revealRequested);
    browser.openFile(fileName);
    const int expected = selected.isEmpty() ? -1 : browser.getFileIndex(selected);
    QVERIFY(selected.isEmpty() || expected >= 0);
    QCOMPARE(browser.selectedIndex(), expected);
    QCOMPARE(revealed.count(), expected >= 0 ? 1 : 0);
    if (expected >= 0)
        QCOMPARE(revealed.first().first().toInt(), expected);
}

void test_browsePopup::buttonsDispatchOnTheirNames() {
    browsePopup browser;
    browser.showDocuments();
    QSignalSpy closed(&browser, &browsePopup::closeRequested);
    browser.click(QStringLiteral("fileList"));
    QCOMPARE(browser.currentDirectory(), m_documents);
    browser.click(QStringLiteral("upButton"));
    QCOMPARE(browser.currentDirectory(), m_root.path());
    QCOMPARE(closed.count(), 0);
    browser.click(QStringLiteral("closeButton"));
    QCOMPARE(closed.count(), 1);
}

QTEST_GUILESS_MAIN(test_browsePopup)
#include "test_browsePopup.moc"
