// The download view's controller: what the form shows and what each button does, over real
// downloads from the loopback server into a real database.
#include "component/downloader/webdownload/downloader.h"
#include "platform/Notices.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestStore.h"
#include "tables/ProgressRecords.h"
#include "tables/TableKeys.h"
#include "tables/VARNDBManager.h"
#include "utils/db/RawDatabase.h"
#include "utils/db/dataBaseManager.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/LaunchRequest.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

using namespace varn;
using varn::test::readFile;
using varn::test::TestHttpServer;
using varn::test::TestResource;
using Texts = vo::orvaneVARNConstants;

class TestDownloader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startWithAnEmptyUrlDoesNothing();
    void anUnknownControlIsWarnedAbout();
    void aDownloadFinishesIntoTheHistory();
    void aFinishWhoseHistoryRowFailsSaysSo();
    void buttonsFollowTheResumableRule_data();
    void buttonsFollowTheResumableRule();
    void closingWithARarRunningSaysItIsLost();
    void anUnknownTotalDrawsTenPixels();
    void savedDownloadIsOfferedAndResumed();
    void goneResumeContinuesFromATypedUrl();
    void anUnreachableServerKeepsTheSavedDownloadForTheSameUrl();
    void aTypedUrlOfAnotherFileIsRefusedAndAskedAgain();
    void aTypedUrlOfAnotherSizeSaysSo();
    void pausedShowsWhatIsHeld();
    void aSavedDownloadRemovedElsewhereIsNotResumed();
    void discardAsksThenDropsTheRecordAndItsPartFile();
    void discardLeavesAFileThatIsNotOurs();
    void aLaunchUrlFillsTheFormAndWaits();
    void aNewDownloadWithoutAFileSaysWhyAndKeepsTheUrl_data();
    void aNewDownloadWithoutAFileSaysWhyAndKeepsTheUrl();
    void aServerWithoutRangesIsSaidUpFront();
    void switchingScreensWhileIdleEmptiesTheForm();

private:
    std::unique_ptr<downloader> makeView() {
        auto view = std::make_unique<downloader>();
        view->setTrackWidth(300);
        view->completeCreation();
        return view;
    }
    void serve(const QString& path, qint64 rate = 0, bool length = true) {
        TestResource r;
        r.body = m_body;
        r.bytesPerSecond = rate;
        r.sendLength = length;
        m_server.setResource(path, r);
    }
    // A download of `path`, started from the form, paced, and saved for later partway.
    void saveHalfway(const QString& path) {
        serve(path, 60000);
        auto view = makeView();
        view->setUrlText(m_server.url(path));
        view->buttonClickHandlers("startButton");
        QTRY_VERIFY_WITH_TIMEOUT(view->percentText() != "0 %", 10000);
        view->buttonClickHandlers("saveButton");
        QTRY_VERIFY_WITH_TIMEOUT(!view->isDownloading(), 10000);
    }
    const db::TableListModel* progress() const { return vo::orvaneVo::instance().dbprogressdata(); }
    const db::TableListModel* history() const { return vo::orvaneVo::instance().dbdata(); }

    TestHttpServer m_server;
    std::unique_ptr<varn::test::TestStore> m_store;
    QByteArray m_body = TestHttpServer::makeBody(300000, 21);
};

void TestDownloader::initTestCase() {
    QVERIFY(m_server.isListening());
    qputenv("VARN_DB_PASSWORD", "0123456789abcdef");
}

void TestDownloader::init() {
    m_store = std::make_unique<varn::test::TestStore>();
}

void TestDownloader::cleanup() {
    m_store.reset();
}

void TestDownloader::startWithAnEmptyUrlDoesNothing() {
    auto view = makeView();
    view->buttonClickHandlers("startButton");
    QVERIFY(!view->isDownloading());
    QVERIFY(view->startEnabled());
    QVERIFY(!view->statusText().isEmpty()); // and says what is missing
}

// A mistyped objectName between a screen and its controller shows in the log, not as a dead button.
void TestDownloader::anUnknownControlIsWarnedAbout() {
    auto view = makeView();
    const QString state = view->viewState();
    QTest::ignoreMessage(QtWarningMsg, "downloader: no action for the control startButon");
    view->buttonClickHandlers("startButon");
    QCOMPARE(view->viewState(), state);
    QVERIFY(!view->isDownloading());
}

void TestDownloader::aDownloadFinishesIntoTheHistory() {
    serve("/v/movie.zip");
    auto view = makeView();
    QCOMPARE(view->viewState(), Texts::DOWNLOADER_UI_VIEW_STATE);
    view->setUrlText(m_server.url("/v/movie.zip"));
    view->buttonClickHandlers("startButton");
    QVERIFY(view->isDownloading());
    QVERIFY(!view->startEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(view->isDownloaded(), 20000);
    QVERIFY(!view->isDownloading());
    QCOMPARE(view->percentText(), QString("100 %"));
    QCOMPARE(view->barWidth(), 300.0);
    QVERIFY(!view->btnEnabled());
    QCOMPARE(view->fileInfo().value(keys::FILE_NAME).toString(), QString("movie.zip"));
    QCOMPARE(history()->count(), 1);
    QCOMPARE(readFile(m_store->filePath("docs/movie.zip")), m_body);
}

// The store refuses the history row when the download ends (another process holds its write
// lock): the form says that the file is there but that History will not list it.
void TestDownloader::aFinishWhoseHistoryRowFailsSaysSo() {
    serve("/v/unlisted.zip", 150000);
    auto view = makeView();
    view->setUrlText(m_server.url("/v/unlisted.zip"));
    view->buttonClickHandlers("startButton");
    QTRY_VERIFY_WITH_TIMEOUT(view->percentText() != "0 %", 10000);
    db::dataBaseManager::instance().setBusyTimeout(50);
    RawDatabase other(VARNDBManager::databaseFile(), VARNDBManager::DB_PWD().toUtf8());
    QVERIFY(other.exec("BEGIN EXCLUSIVE"));
    QTRY_VERIFY_WITH_TIMEOUT(view->isDownloaded(), 20000);
    QVERIFY2(view->statusText().contains("history could not be written"),
             qPrintable(view->statusText()));
    QVERIFY(view->statusText().contains("unlisted.zip"));
    QCOMPARE(readFile(m_store->filePath("docs/unlisted.zip")), m_body);
    QVERIFY(other.exec("ROLLBACK"));
}

// Pause and save need a running download of a format that may be saved.
void TestDownloader::buttonsFollowTheResumableRule_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("zip") << "a.zip" << true;
    QTest::newRow("rar") << "a.rar" << false;
}

void TestDownloader::buttonsFollowTheResumableRule() {
    QFETCH(QString, name);
    QFETCH(bool, enabled);
    serve("/b/" + name, 50000);
    auto view = makeView();
    view->setUrlText(m_server.url("/b/" + name));
    view->buttonClickHandlers("startButton");
    QCOMPARE(view->btnEnabled(), enabled);
    // One that cannot be saved can be stopped, and says so; stopped, its bytes are gone.
    QCOMPARE(view->stopEnabled(), !enabled);
    if (enabled)
        return;
    QVERIFY(view->statusText().contains("cannot be paused or saved"));
    QTRY_VERIFY_WITH_TIMEOUT(view->percentText() != "0 %", 10000);
    view->buttonClickHandlers("stopButton");
    QTRY_VERIFY_WITH_TIMEOUT(!view->isDownloading(), 10000);
    QVERIFY(view->startEnabled());
    QVERIFY(view->statusText().startsWith("Stopped"));
    QCOMPARE(progress()->count(), 0);
    QTRY_COMPARE(QDir(m_store->filePath("docs")).entryList(QDir::Files | QDir::Hidden),
                 QStringList());
}

// The app closes while a .rar download runs: it cannot be saved, and the user is told so.
void TestDownloader::closingWithARarRunningSaysItIsLost() {
    serve("/b/closing.rar", 50000);
    QStringList notices;
    platform::Notices::setSink([&notices](const QString& text) { notices.append(text); });
    auto view = makeView();
    view->setUrlText(m_server.url("/b/closing.rar"));
    view->buttonClickHandlers("startButton");
    view->onClosing();
    platform::Notices::setSink({});
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.first().contains("closing.rar") && notices.first().contains("cannot be saved"),
             qPrintable(notices.first()));
}

void TestDownloader::anUnknownTotalDrawsTenPixels() {
    serve("/u/stream.bin", 100000, false);
    auto view = makeView();
    view->setUrlText(m_server.url("/u/stream.bin"));
    view->buttonClickHandlers("startButton");
    QSignalSpy drawn(view.get(), &downloader::progressChanged);
    QVERIFY(drawn.wait(10000));
    QCOMPARE(view->barWidth(), 10.0);
}

void TestDownloader::savedDownloadIsOfferedAndResumed() {
    serve("/s/big.bin", 60000);
    {
        auto view = makeView();
        view->setUrlText(m_server.url("/s/big.bin"));
        view->buttonClickHandlers("startButton");
        QTRY_VERIFY_WITH_TIMEOUT(view->percentText() != "0 %", 10000);
        view->buttonClickHandlers("pauseButton");
        QCOMPARE(view->speedText(), QStringLiteral("Paused"));
        view->buttonClickHandlers("saveButton");
        QTRY_VERIFY_WITH_TIMEOUT(!view->isDownloading(), 10000);
        QVERIFY(!view->btnEnabled());
        QCOMPARE(view->speedText(), QStringLiteral("Saved"));
    }
    QCOMPARE(progress()->count(), 1);
    QVERIFY(db::Record::sameValue(progress()->at(0).value(keys::QUEUE_ID), 0));
    serve("/s/big.bin");
    auto again = makeView();
    QCOMPARE(again->viewState(), Texts::OLD_DOWNLOAD_VIEW_STATE);
    // The prompt names what it offers; resumed, the bar starts where the download stopped.
    QVERIFY2(again->savedSummary().startsWith("big.bin · ") &&
                 again->savedSummary().contains(" of 293.0 KiB ("),
             qPrintable(again->savedSummary()));
    again->buttonClickHandlers("resume");
    QCOMPARE(again->viewState(), Texts::DOWNLOADER_UI_VIEW_STATE);
    QVERIFY(again->isDownloading());
    QVERIFY(again->percentText() != "0 %");
    QTRY_VERIFY_WITH_TIMEOUT(again->isDownloaded(), 20000);
    QCOMPARE(again->speedText(), QStringLiteral("Done"));
    QCOMPARE(progress()->count(), 0);
    QCOMPARE(readFile(m_store->filePath("docs/big.bin")), m_body);
}

// The saved download's URL died: the alert, "Resume Download", and a typed live URL goes on with
// the bytes already fetched.
void TestDownloader::goneResumeContinuesFromATypedUrl() {
    saveHalfway("/g/old.bin");
    TestResource dead;
    dead.status = 404;
    m_server.setResource("/g/old.bin", dead);
    serve("/g/mirror.bin");
    auto view = makeView();
    QSignalSpy alert(view.get(), &downloader::streamGoneAlert);
    view->buttonClickHandlers("resume");
    QVERIFY(alert.wait(10000));
    QVERIFY(view->isDownloading());
    QCOMPARE(view->pauseCaption(), Texts::RESUME_BTN_LABEL);
    view->setUrlText(m_server.url("/g/mirror.bin"));
    view->buttonClickHandlers("pauseButton");
    QTRY_VERIFY_WITH_TIMEOUT(view->isDownloaded(), 20000);
    QCOMPARE(readFile(m_store->filePath("docs/mirror.bin")), m_body); // named by the live URL
    QCOMPARE(progress()->count(), 0);
}

// A server that is down for a while is not a URL that is gone: the saved download stays, and
// "Resume Download" tries the same URL again once the server is back.
void TestDownloader::anUnreachableServerKeepsTheSavedDownloadForTheSameUrl() {
    saveHalfway("/u/down.bin");
    TestResource busy;
    busy.status = 503;
    m_server.setResource("/u/down.bin", busy);
    auto view = makeView();
    QSignalSpy alert(view.get(), &downloader::streamGoneAlert);
    view->buttonClickHandlers("resume");
    QTRY_VERIFY_WITH_TIMEOUT(view->statusText().contains("cannot be reached"), 30000);
    QCOMPARE(alert.count(), 0);
    QVERIFY2(view->statusText().contains("The saved download is kept"),
             qPrintable(view->statusText()));
    QCOMPARE(view->pauseCaption(), Texts::RESUME_BTN_LABEL);
    QCOMPARE(view->urlText(), m_server.url("/u/down.bin"));
    QCOMPARE(progress()->count(), 1);
    serve("/u/down.bin");
    view->buttonClickHandlers("pauseButton"); // captioned "Resume Download"
    QTRY_VERIFY_WITH_TIMEOUT(view->isDownloaded(), 20000);
    QCOMPARE(readFile(m_store->filePath("docs/down.bin")), m_body);
    QCOMPARE(progress()->count(), 0);
}

// The live URL typed into the alert serves another file of the same size: the bytes are not
// joined to it; the screen says why and asks again, and a URL of the same file then finishes it.
void TestDownloader::aTypedUrlOfAnotherFileIsRefusedAndAskedAgain() {
    saveHalfway("/h/old.bin");
    TestResource dead;
    dead.status = 404;
    m_server.setResource("/h/old.bin", dead);
    TestResource other;
    other.body = TestHttpServer::makeBody(m_body.size(), 22);
    m_server.setResource("/h/other.bin", other);
    serve("/h/mirror.bin");
    auto view = makeView();
    QSignalSpy alert(view.get(), &downloader::streamGoneAlert);
    view->buttonClickHandlers("resume");
    QVERIFY(alert.wait(10000));
    view->setUrlText(m_server.url("/h/other.bin"));
    view->buttonClickHandlers("pauseButton");
    QTRY_COMPARE_WITH_TIMEOUT(alert.count(), 2, 10000);
    QVERIFY2(view->statusText().startsWith("the URL serves another file"),
             qPrintable(view->statusText()));
    QCOMPARE(view->pauseCaption(), Texts::RESUME_BTN_LABEL);
    QCOMPARE(history()->count(), 0);
    QCOMPARE(progress()->count(), 1);
    QVERIFY(!QFile::exists(m_store->filePath("docs/other.bin")));

    view->setUrlText(m_server.url("/h/mirror.bin"));
    view->buttonClickHandlers("pauseButton");
    QTRY_VERIFY_WITH_TIMEOUT(view->isDownloaded(), 20000);
    QCOMPARE(readFile(m_store->filePath("docs/mirror.bin")), m_body);
    QCOMPARE(history()->count(), 1);
    QCOMPARE(progress()->count(), 0);
}

// The live URL typed into the alert serves a file of another size: the screen says that, not an
// HTTP status, and asks again; the saved download stays.
void TestDownloader::aTypedUrlOfAnotherSizeSaysSo() {
    saveHalfway("/h/sized.bin");
    TestResource dead;
    dead.status = 404;
    m_server.setResource("/h/sized.bin", dead);
    TestResource bigger;
    bigger.body = TestHttpServer::makeBody(m_body.size() + 5000, 21);
    m_server.setResource("/h/bigger.bin", bigger);
    auto view = makeView();
    QSignalSpy alert(view.get(), &downloader::streamGoneAlert);
    view->buttonClickHandlers("resume");
    QVERIFY(alert.wait(10000));
    view->setUrlText(m_server.url("/h/bigger.bin"));
    view->buttonClickHandlers("pauseButton");
    QTRY_COMPARE_WITH_TIMEOUT(alert.count(), 2, 10000);
    QVERIFY2(view->statusText().contains("another size"), qPrintable(view->statusText()));
    QVERIFY2(!view->statusText().contains("HTTP"), qPrintable(view->statusText()));
    QCOMPARE(progress()->count(), 1);
}

// Paused, the percentage is that of the bytes held (those in flight at the pause included), as
// the saved record then counts them.
void TestDownloader::pausedShowsWhatIsHeld() {
    serve("/p/held.bin", 120000);
    auto view = makeView();
    view->setUrlText(m_server.url("/p/held.bin"));
    view->buttonClickHandlers("startButton");
    QTRY_VERIFY_WITH_TIMEOUT(view->percentText() != "0 %", 10000);
    view->buttonClickHandlers("pauseButton");
    const QString paused = view->percentText();
    QTest::qWait(200); // what was in flight has arrived
    QCOMPARE(view->percentText(), paused);
    view->buttonClickHandlers("saveButton");
    QTRY_VERIFY_WITH_TIMEOUT(!view->isDownloading(), 10000);
    QCOMPARE(progress()->count(), 1);
    qint64 held = 0;
    for (const ChunkEntry& e : savedDownloadOf(progress()->at(0)).entries)
        held += e.bytesLength;
    // The form's rounding: the bar's pixels (of 300), then their share.
    const double bar = std::ceil(double(held) / double(m_body.size()) * 300);
    QCOMPARE(paused, QStringLiteral("%1 %").arg(qint64(std::ceil(bar / 300 * 100))));
}

// varn-cli finished the saved download the prompt offers: "Resume Download" fetches nothing and
// says why, instead of downloading it a second time from the stale list.
void TestDownloader::aSavedDownloadRemovedElsewhereIsNotResumed() {
    saveHalfway("/x/twice.bin");
    auto view = makeView();
    QCOMPARE(view->viewState(), Texts::OLD_DOWNLOAD_VIEW_STATE);
    {
        RawDatabase other(VARNDBManager::databaseFile(), VARNDBManager::DB_PWD().toUtf8());
        QVERIFY(other.exec("DELETE FROM varndownloadProgress"));
    }
    view->buttonClickHandlers("resume");
    QVERIFY(!view->isDownloading()); // no session was started
    QVERIFY2(view->statusText().contains("no longer stored"), qPrintable(view->statusText()));
    QCOMPARE(progress()->count(), 0);
}

// The prompt's "Discard" only asks; confirmed, the saved download goes with its hidden part file
// and the form says so (no other saved download waits).
void TestDownloader::discardAsksThenDropsTheRecordAndItsPartFile() {
    saveHalfway("/x/drop.bin");
    QCOMPARE(progress()->count(), 1);
    const QString part = savedDownloadOf(progress()->at(0)).entries.first().bytes;
    QVERIFY(QFile::exists(part));
    auto view = makeView();
    QCOMPARE(view->viewState(), Texts::OLD_DOWNLOAD_VIEW_STATE);
    QSignalSpy asked(view.get(), &downloader::discardConfirmationRequested);
    view->buttonClickHandlers("discard");
    QCOMPARE(asked.count(), 1);
    QVERIFY(asked.at(0).at(0).toString().startsWith("drop.bin"));
    QCOMPARE(progress()->count(), 1); // not yet
    QVERIFY(QFile::exists(part));
    view->buttonClickHandlers("confirmDiscard");
    QCOMPARE(progress()->count(), 0);
    QVERIFY(!QFile::exists(part));
    QCOMPARE(view->viewState(), Texts::DOWNLOADER_UI_VIEW_STATE);
    QVERIFY2(view->statusText().startsWith("Discarded the saved download drop.bin"),
             qPrintable(view->statusText()));
    // It is not offered again.
    view->buttonClickHandlers("newDownload");
    QCOMPARE(view->viewState(), Texts::DOWNLOADER_UI_VIEW_STATE);
}

// A record that names a file of the user's (damaged, or written by someone else): discarding it
// removes the record and never that file.
void TestDownloader::discardLeavesAFileThatIsNotOurs() {
    const QString precious = m_store->filePath("docs/thesis.pdf");
    {
        QFile file(precious);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    SavedDownloadRecord saved{m_server.url("/x/thesis.pdf"), 1, {}, {}};
    saved.entries.append(ChunkEntry{false, 0, 99, precious, 4});
    VARNDBManager::instance().addProgress(makeProgressRecord(0, saved));
    auto view = makeView();
    QCOMPARE(view->viewState(), Texts::OLD_DOWNLOAD_VIEW_STATE);
    view->buttonClickHandlers("confirmDiscard");
    QCOMPARE(progress()->count(), 0);
    QCOMPARE(readFile(precious), QByteArray("mine"));
}

void TestDownloader::aLaunchUrlFillsTheFormAndWaits() {
    vo::orvaneVo::instance().setInvokedObject(vo::LaunchRequest::forDownloadForm("http://h/f.zip"));
    auto view = std::make_unique<downloader>();
    QSignalSpy message(view.get(), &downloader::launchMessage);
    view->completeCreation();
    QCOMPARE(view->urlText(), QString("http://h/f.zip"));
    QCOMPARE(message.size(), 1);
    QVERIFY(message.first().first().toString().contains(Texts::START_BTN_LABEL));
    QVERIFY(!view->isDownloading());
    QVERIFY(!vo::orvaneVo::instance().invokedObject());
}

// A new download that gives no file says why in words, keeps the URL for a correction and
// offers a new start; no alert asks for a "live URL" of a download that never began.
void TestDownloader::aNewDownloadWithoutAFileSaysWhyAndKeepsTheUrl_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("said");
    QTest::newRow("refused by the server") << m_server.url("/n/none.bin") << "HTTP 404";
    QTest::newRow("no server there") << "http://127.0.0.1:1/n/none.bin"
                                     << "The server cannot be reached (";
}

void TestDownloader::aNewDownloadWithoutAFileSaysWhyAndKeepsTheUrl() {
    QFETCH(QString, url);
    QFETCH(QString, said);
    TestResource dead;
    dead.status = 404;
    m_server.setResource("/n/none.bin", dead);
    auto view = makeView();
    QSignalSpy alert(view.get(), &downloader::streamGoneAlert);
    view->setUrlText(QStringLiteral("  %1\n").arg(url)); // as pasted
    view->buttonClickHandlers("startButton");
    QTRY_VERIFY_WITH_TIMEOUT(!view->isDownloading(), 30000);
    QCOMPARE(alert.count(), 0);
    QCOMPARE(view->urlText(), url);
    QVERIFY(view->startEnabled());
    QVERIFY2(view->statusText().contains(said), qPrintable(view->statusText()));
    QVERIFY2(!view->statusText().contains("giving up"), qPrintable(view->statusText()));
    QVERIFY(view->statusText().endsWith("press \u201cStart Download\u201d again."));
    QCOMPARE(view->speedText(), QString());
}

// A server that ignores ranges is said up front: the file comes as one part.
void TestDownloader::aServerWithoutRangesIsSaidUpFront() {
    TestResource whole;
    whole.body = m_body;
    whole.ranges = false;
    whole.bytesPerSecond = 100000;
    m_server.setResource("/w/whole.bin", whole);
    auto view = makeView();
    view->setUrlText(m_server.url("/w/whole.bin"));
    view->buttonClickHandlers("startButton");
    QTRY_VERIFY_WITH_TIMEOUT(view->statusText().contains("one part"), 10000);
}

void TestDownloader::switchingScreensWhileIdleEmptiesTheForm() {
    auto view = makeView();
    view->setUrlText("http://h/x.zip");
    view->buttonClickHandlers("viewDownloadQueue");
    QCOMPARE(view->viewState(), Texts::VIEW_QUEUE_VIEW_STATE);
    QVERIFY(view->urlText().isEmpty());
}

QTEST_GUILESS_MAIN(TestDownloader)
#include "test_downloader.moc"
