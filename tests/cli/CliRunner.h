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

// The environment of a varn-cli run whose folders (VARN_HOME_DIR, _CHUNK_, _CONFIG_,
// _DOCUMENTS_DIR) are the subfolders HOME, CHUNK, CONFIG and DOCUMENTS of `stateDir`, with
// `password` as the database password (empty: none, so the installation makes its own).
QProcessEnvironment cliEnvironment(const QString& stateDir, const QString& password = {});

// Runs to the end (killed after kRunTimeoutMs).
CliRun runCli(const QStringList& args, const QProcessEnvironment& env);
// Runs until the first progress line, then `afterMs` longer, then sends `signal`: a download
// interrupted while its parts run. The progress read before the signal opens errLines, and
// elapsedMs counts from the start.
CliRun interruptedRun(const QStringList& args, const QProcessEnvironment& env, int afterMs,
                      int signal);
// Collects a process started by the caller, once it ends.
CliRun collect(QProcess& process, qint64 startedMs);
QString describe(const CliRun& run);
bool isRetryNote(const QString& line);
// The "varn-cli: " lines that are not retry notes: a failed run must have exactly one.
QStringList errorLines(const CliRun& run);
// Signals the child only: a pid of 0 (a child that has ended) would signal our whole group.
void signalChild(QProcess& process, int signal);
// The highest percentage in the progress lines of `err`; -1 when there is none.
int highestPercent(const QByteArray& err);
