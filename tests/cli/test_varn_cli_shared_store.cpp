// The app and varn-cli on one store: this process opens the tables as the app does (with the
// app's watcher), the real varn-cli changes them from another process, and the app's lists
// follow, at once on refresh() and within the watcher's period without it.
#include "CliRunner.h"
#include "support/TestHttpServer.h"
#include "tables/StoreWatcher.h"
#include "tables/TableKeys.h"
#include "tables/VARNDBManager.h"
#include "utils/db/MissingRowError.h"
#include "utils/db/dataBaseManager.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVo.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using varn::VARNDBManager;
using varn::db::Record;
using varn::db::TableListModel;
using varn::test::TestHttpServer;
using varn::test::TestResource;
using varn::vo::orvaneVo;
using varn::vo::QueueEntry;
using varn::vo::QueueRecord;

namespace {

const QString kPassword = QStringLiteral("shared-store-k16");

TableListModel* queues() {
    return orvaneVo::instance().dbdownloadqueuedata();
}

QStringList queueNames() {
    QStringList names;
    for (const Record& queue : queues()->rows())
        names << queue.value(QueueRecord::QUEUE_NAME).toString();
    return names;
}

QList<bool> entriesDone(const Record& queue) {
    QList<bool> done;
    for (const Record& entry : QueueRecord::entries(queue))
        done << QueueEntry::success(entry);
    return done;
}

} // namespace

class TestVarnCliSharedStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void queueAddedByTheCliShowsWithinTheWatchersPeriod();
    void queueRunByTheCliShowsDoneAtOnceOnRefresh();
    void queueRemovedByTheCliIsNotWrittenAgain();

private:
    CliRun cli(const QStringList& args) const {
        return runCli(args, cliEnvironment(m_state->path(), kPassword));
    }
    QString serve(const QString& path, qint64 size) {
        TestResource r;
        r.body = TestHttpServer::makeBody(size, quint32(size));
        m_server.setResource(path, r);
        return m_server.url(path);
    }

    TestHttpServer m_server;
    std::unique_ptr<QTemporaryDir> m_state;
};

void TestVarnCliSharedStore::initTestCase() {
    QVERIFY2(QFile::exists(QStringLiteral(VARN_CLI)), VARN_CLI);
    QVERIFY(m_server.isListening());
}

void TestVarnCliSharedStore::init() {
    m_state = std::make_unique<QTemporaryDir>();
    QVERIFY(m_state->isValid());
    for (const char* name : {"HOME", "CHUNK", "CONFIG", "DOCUMENTS"}) {
        QVERIFY(QDir().mkpath(m_state->filePath(name)));
        qputenv(QStringLiteral("VARN_%1_DIR").arg(name).toLatin1(),
                m_state->filePath(name).toLocal8Bit());
    }
    qputenv("VARN_DB_PASSWORD", kPassword.toLatin1());
    VARNDBManager::instance().initDB();
}

void TestVarnCliSharedStore::cleanup() {
    varn::db::dataBaseManager::shutdown();
    VARNDBManager::release();
    orvaneVo::release();
}

void TestVarnCliSharedStore::queueAddedByTheCliShowsWithinTheWatchersPeriod() {
    varn::StoreWatcher watcher; // the app's own, of the default period
    const CliRun add = cli({"queue", "add", "films", m_server.url("/a.mp4")});
    QVERIFY2(add.exitCode == 0, qPrintable(describe(add)));
    // No call of the app's: the watcher notices the other process's commit.
    QTRY_COMPARE_WITH_TIMEOUT(queueNames(), QStringList{"films"}, 10000);
    QCOMPARE(queues()->at(0).value(QueueRecord::ID).toString(), add.outLines.value(0));
}

void TestVarnCliSharedStore::queueRunByTheCliShowsDoneAtOnceOnRefresh() {
    const QStringList urls{serve("/one.bin", 300000), serve("/two.bin", 200000)};
    VARNDBManager::instance().addQueue(QueueRecord::make("pair", urls));
    const Record listed = queues()->at(0);
    const QString id = listed.value(QueueRecord::ID).toString();
    const CliRun run = cli({"queue", "run", id});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // The app still holds the queue as it read it; the refresh before acting brings the run.
    QCOMPARE(entriesDone(queues()->at(0)), (QList<bool>{false, false}));
    QVERIFY(VARNDBManager::instance().refresh());
    const Record now = queues()->at(0);
    QCOMPARE(entriesDone(now), (QList<bool>{true, true}));
    QVERIFY(now.value(QueueRecord::QUEUE_SUCCESS).toBool());
    const TableListModel* history = orvaneVo::instance().dbdata();
    QCOMPARE(history->count(), 2);
    QCOMPARE(history->textAt(0, varn::keys::DOWNLOADED_FILE), QStringLiteral("one.bin"));
    // Nothing else changed since: the next refresh reads nothing.
    QVERIFY(!VARNDBManager::instance().refresh());
}

void TestVarnCliSharedStore::queueRemovedByTheCliIsNotWrittenAgain() {
    VARNDBManager::instance().addQueue(QueueRecord::make("temp", {m_server.url("/a.bin")}));
    const Record listed = queues()->at(0);
    const CliRun remove = cli({"queue", "remove", listed.value(QueueRecord::ID).toString()});
    QVERIFY2(remove.exitCode == 0, qPrintable(describe(remove)));
    // The app writes its stale record before any refresh: the write fails and says why.
    Record longer = listed.shallowCopy();
    longer.set(QueueRecord::QUEUE_NAME, QStringLiteral("temp, one more URL"));
    QVERIFY_THROWS_EXCEPTION(varn::db::MissingRowError,
                             VARNDBManager::instance().updateQueue(longer));
    QCOMPARE(queues()->count(), 0);
    const CliRun list = cli({"queue", "list"});
    QCOMPARE(list.exitCode, 0);
    QVERIFY2(list.outLines.isEmpty(), qPrintable(describe(list)));
}

QTEST_GUILESS_MAIN(TestVarnCliSharedStore)
#include "test_varn_cli_shared_store.moc"
