#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

// Runs the real varn-cli binary (path given by the build as VARN_CLI) as a script would.
struct CliRun {
    bool finished = false;
    int exitCode = -1;
    QStringList outLines;
    QStringList errLines;
    qint64 elapsedMs = 0;
};

constexpr int kRunTimeoutMs = 60000;

// Runs to the end (killed after kRunTimeoutMs).
CliRun runCli(const QStringList& args, const QProcessEnvironment& env);
// Collects a process started by the caller, once it ends.
CliRun collect(QProcess& process, qint64 startedMs);
QString describe(const CliRun& run);
bool isRetryNote(const QString& line);
// The "varn-cli: " lines that are not retry notes: a failed run must have exactly one.
QStringList errorLines(const CliRun& run);
