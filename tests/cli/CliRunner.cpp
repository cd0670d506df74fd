#include "CliRunner.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <signal.h>

namespace {

QStringList linesOf(const QByteArray& text) {
    return QString::fromLocal8Bit(text).split('\n', Qt::SkipEmptyParts);
}

} // namespace

CliRun collect(QProcess& process, qint64 startedMs) {
    CliRun run;
    run.finished =
        process.state() == QProcess::NotRunning || process.waitForFinished(kRunTimeoutMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(kRunTimeoutMs);
    }
    run.elapsedMs = startedMs;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.outLines = linesOf(process.readAllStandardOutput());
    run.errLines = linesOf(process.readAllStandardError());
    return run;
}

QProcessEnvironment cliEnvironment(const QString& stateDir, const QString& password) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "CHUNK", "CONFIG", "DOCUMENTS"})
        env.insert(QStringLiteral("VARN_%1_DIR").arg(QLatin1String(name)),
                   stateDir + QLatin1Char('/') + QLatin1String(name));
    if (password.isEmpty())
        env.remove(QStringLiteral("VARN_DB_PASSWORD"));
    else
        env.insert(QStringLiteral("VARN_DB_PASSWORD"), password);
    return env;
}

CliRun runCli(const QStringList& args, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(VARN_CLI), args);
    if (!process.waitForStarted(kRunTimeoutMs))
        return CliRun{};
    process.waitForFinished(kRunTimeoutMs);
    CliRun run = collect(process, 0);
    run.elapsedMs = clock.elapsed();
    return run;
}

QString describe(const CliRun& run) {
    return QStringLiteral("exit %1 after %2 ms; stdout: %3; stderr: %4")
        .arg(run.exitCode)
        .arg(run.elapsedMs)
        .arg(run.outLines.join(QStringLiteral(" / ")), run.errLines.join(QStringLiteral(" / ")));
}

bool isRetryNote(const QString& line) {
    static const QRegularExpression note(QStringLiteral("; retry \\d+ of \\d+ in [0-9.]+ s$"));
    return note.match(line).hasMatch();
}

QStringList errorLines(const CliRun& run) {
    QStringList found;
    for (const QString& line : run.errLines) {
        if (line.startsWith(QStringLiteral("varn-cli: ")) && !isRetryNote(line))
            found.append(line);
    }
    return found;
}

void signalChild(QProcess& process, int signal) {
    const qint64 pid = process.processId();
    if (pid > 0 && process.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(pid), signal);
}

CliRun interruptedRun(const QStringList& args, const QProcessEnvironment& env, int afterMs,
                      int signal) {
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(VARN_CLI), args);
    // Until it has started, the process is not yet Running and the wait below would end at once.
    process.waitForStarted(kRunTimeoutMs);
    QByteArray err;
    while (!err.contains(" %") && clock.elapsed() < kRunTimeoutMs &&
           process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        err += process.readAllStandardError();
    }
    QTest::qWait(afterMs);
    signalChild(process, signal);
    CliRun run = collect(process, 0);
    run.errLines.prepend(QString::fromLocal8Bit(err));
    run.elapsedMs = clock.elapsed();
    return run;
}

int highestPercent(const QByteArray& err) {
    static const QRegularExpression percent(QStringLiteral("\\]\\s+(\\d+) %"));
    int best = -1;
    auto it = percent.globalMatch(QString::fromLocal8Bit(err));
    while (it.hasNext())
        best = qMax(best, it.next().captured(1).toInt());
    return best;
}
