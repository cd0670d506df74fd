#include "CliFixture.h"

#include "tables/VARNDBManager.h"
#include "utils/db/dataBaseManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using varn::test::TestResource;

void CliFixture::initCase() {
    QVERIFY2(QFile::exists(QStringLiteral(VARN_CLI)), VARN_CLI);
    QVERIFY(m_server.isListening());
}

void CliFixture::initTest() {
    m_state = std::make_unique<QTemporaryDir>();
    QVERIFY(m_state->isValid());
    QVERIFY(QDir().mkpath(docs()));
    m_server.clearRequests();
}

QProcessEnvironment CliFixture::environment() const {
    QProcessEnvironment env = cliEnvironment(m_state->path(), m_password);
    env.insert(QStringLiteral("VARN_LOW_SPEED_TIME"), QStringLiteral("3"));
    return env;
}

QString CliFixture::serve(const QString& path, const QByteArray& body, qint64 bytesPerSecond) {
    TestResource r;
    r.body = body;
    r.bytesPerSecond = bytesPerSecond;
    m_server.setResource(path, r);
    return m_server.url(path);
}

QStringList CliFixture::finalNames() const {
    return QDir(docs()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

void CliFixture::openDatabase() const {
    for (const char* name : {"HOME", "CHUNK", "CONFIG", "DOCUMENTS"})
        qputenv(QStringLiteral("VARN_%1_DIR").arg(QLatin1String(name)).toLatin1(),
                m_state->filePath(QLatin1String(name)).toLocal8Bit());
    qputenv("VARN_DB_PASSWORD", m_password.toLatin1());
    varn::VARNDBManager::instance().initDB();
}

void CliFixture::closeDatabase() {
    varn::db::dataBaseManager::shutdown();
    varn::VARNDBManager::release();
}

Asked askedRanges(const QList<varn::test::TestRequest>& requests, quint64 size) {
    static const QRegularExpression range(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    Asked asked;
    for (const auto& request : requests) {
        const QByteArray header = request.header("Range");
        const auto m = range.match(QString::fromLatin1(header));
        if (header == "bytes=0-1024" || !m.hasMatch())
            continue; // the probe, or a request of the whole file
        const quint64 first = m.captured(1).toULongLong();
        const quint64 last = m.captured(2).isEmpty() ? size - 1 : m.captured(2).toULongLong();
        asked.starts.append(first);
        asked.bytes += qMin(last, size - 1) - first + 1;
    }
    return asked;
}

CliRun runAndSignal(const QStringList& args, const QProcessEnvironment& env, const StopWhen& due,
                    int signal) {
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(VARN_CLI), args);
    QByteArray err;
    QByteArray out;
    while (process.state() != QProcess::NotRunning && clock.elapsed() < kRunTimeoutMs) {
        process.waitForReadyRead(1);
        err += process.readAllStandardError();
        out += process.readAllStandardOutput();
        if (due(err, clock.elapsed())) {
            signalChild(process, signal);
            break;
        }
    }
    CliRun run = collect(process, 0);
    run.errLines = QString::fromLocal8Bit(err).split('\n', Qt::SkipEmptyParts) + run.errLines;
    run.outLines = QString::fromLocal8Bit(out).split('\n', Qt::SkipEmptyParts) + run.outLines;
    run.elapsedMs = clock.elapsed();
    return run;
}
