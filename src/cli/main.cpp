#include "cli/CliDatabase.h"
#include "cli/CliOptions.h"
#include "cli/DownloadRun.h"
#include "cli/SignalWatcher.h"
#include "cli/StallProbe.h"
#include "tables/VARNDBManager.h"
#include "vo/orvaneVo.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <cstdio>

using namespace varn::cli;

namespace {

int usageError(const QString& message) {
    std::fprintf(stderr, "varn-cli: %s\n%s", message.toLocal8Bit().constData(),
                 usageText().toLocal8Bit().constData());
    return EXIT_USAGE;
}

int failure(const QString& message) {
    std::fprintf(stderr, "varn-cli: %s\n", message.toLocal8Bit().constData());
    return EXIT_FAILED;
}

// Runs a download to its end; an interrupt pauses and saves it instead of killing the process.
int runDownload(QCoreApplication& app, const ParsedCommand& cmd, StallProbe& probe) {
    std::optional<varn::db::Record> last;
    if (cmd.command == QStringLiteral("resume")) {
        last = varn::VARNDBManager::lastProgressRecord();
        if (!last)
            return failure(QStringLiteral("there is no saved download to resume"));
    }
    int exitCode = EXIT_FAILED;
    DownloadRun run(cmd.retries);
    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::interrupted, &run, &DownloadRun::interrupt);
    QObject::connect(&run, &DownloadRun::settled, &probe, &StallProbe::stop);
    QObject::connect(&run, &DownloadRun::finished, &app, [&](int code) {
        exitCode = code;
        app.quit();
    });
    if (last)
        run.startResumed(*last, cmd.url);
    else
        run.startNew(cmd.url, cmd.parts);
    app.exec();
    return exitCode;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varn"));
    // The engine's debug lines are for developers: shown only when asked for with
    // QT_LOGGING_RULES (for example "MultiPartDownload.debug=true").
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const ParsedCommand cmd = parseArguments(app.arguments().mid(1));
    if (!cmd.error.isEmpty())
        return usageError(cmd.error);
    if (!cmd.dir.isEmpty()) {
        if (!QDir().mkpath(cmd.dir))
            return usageError(QStringLiteral("cannot create the folder %1").arg(cmd.dir));
        qputenv("VARN_DOCUMENTS_DIR", QDir(cmd.dir).absolutePath().toLocal8Bit());
    }
    if (const QString error = openDatabase(); !error.isEmpty())
        return failure(error);
    const bool reportStalls = qEnvironmentVariableIntValue("VARN_STALL_REPORT") == 1;
    StallProbe probe;
    const int exitCode = cmd.command == QStringLiteral("history") ? runHistory(cmd.clear)
                                                                  : runDownload(app, cmd, probe);
    if (reportStalls)
        std::fprintf(stderr, "varn-cli: longest event-thread gap: %lld ms\n",
                     static_cast<long long>(probe.longestGapMs()));
    closeDatabase();
    return exitCode;
}
