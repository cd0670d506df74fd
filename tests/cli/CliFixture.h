#pragma once

#include "CliRunner.h"
#include "support/TestHttpServer.h"

#include <QObject>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// What the suites that start many varn-cli processes over one store share: the test server for
// the whole case and, for each test function, a fresh state folder (cliEnvironment's HOME, CHUNK,
// CONFIG and DOCUMENTS) whose database has the suite's password. A suite derives from it and calls
// initCase() from its initTestCase() and initTest() from its init().
class CliFixture : public QObject {
protected:
    explicit CliFixture(QString password) : m_password(std::move(password)) {}

    void initCase();
    void initTest();
    QProcessEnvironment environment() const;
    CliRun cli(const QStringList& args) const { return runCli(args, environment()); }
    // Serves `body` at `path` (paced to `bytesPerSecond` per request, 0: at once); returns its URL.
    QString serve(const QString& path, const QByteArray& body, qint64 bytesPerSecond = 0);
    QString docs() const { return m_state->filePath(QStringLiteral("DOCUMENTS")); }
    // The names in the documents folder that are not hidden (final names).
    QStringList finalNames() const;
    // Opens the state's database in this process, as varn-cli would, to set up or read what a
    // run finds there; only while no varn-cli runs.
    void openDatabase() const;
    static void closeDatabase();

    varn::test::TestHttpServer m_server;
    std::unique_ptr<QTemporaryDir> m_state;

private:
    QString m_password;
};

// The first byte of each request but the probe, and how many bytes they asked for in all.
struct Asked {
    QList<quint64> starts;
    quint64 bytes = 0;
};
Asked askedRanges(const QList<varn::test::TestRequest>& requests, quint64 size);

// Starts varn-cli with `args` and sends it `signal` once `due` says so, given what it wrote on
// stderr so far and the ms since it started; unless it ends first. Its stdout and stderr lines
// are all in the result.
using StopWhen = std::function<bool(const QByteArray& err, qint64 elapsedMs)>;
CliRun runAndSignal(const QStringList& args, const QProcessEnvironment& env, const StopWhen& due,
                    int signal);
