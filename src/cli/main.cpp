#include "cli/CliDatabase.h"
#include "cli/CliOptions.h"
#include "cli/DownloadRun.h"
#include "cli/SignalWatcher.h"
#include "cli/StallProbe.h"
#include "platform/LogMasking.h"
#include "tables/VARNDBManager.h"
#include "vo/orvaneVo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <cstdio>
#include <optional>

using namespace varn::cli;

namespace {

// Messages may quote a URL as typed: its user name and password never reach the terminal.
void printError(const QString& message) {
    std::fprintf(stderr, "varn-cli: %s\n",
                 varn::platform::maskUrlCredentials(message).toLocal8Bit().constData());
}

int usageError(const QString& message) {
    printError(message);
    std::fprintf(stderr, "%s", usageText().toLocal8Bit().constData());
    return EXIT_USAGE;
}

int failure(const QString& message) {
    printError(message);
    return EXIT_FAILED;
}

int printInfo(const QString& text) {
    std::fprintf(stdout, "%s", text.toLocal8Bit().constData());
    return EXIT_OK;
}

// The exit code for what is answered without any work: bad arguments, --help, --version.
std::optional<int> answerAtOnce(const ParsedCommand& cmd) {
    if (!cmd.error.isEmpty())
        return usageError(cmd.error);
    if (cmd.command == QStringLiteral("help"))
        return printInfo(usageText());
    if (cmd.command == QStringLiteral("version"))
        return printInfo(versionText() + '\n');
    return std::nullopt;
}

// Opens the database once, on first need.
class LazyDatabase {
public:
    QString ensure() {
        if (!m_open && m_error.isEmpty()) {
            m_error = openDatabase();
            m_open = m_error.isEmpty();
        }
        return m_error;
    }
    bool isOpen() const { return m_open; }

private:
    bool m_open = false;
    QString m_error;
};

// Runs a download to its end; an interrupt pauses and saves it instead of killing the process.
// A new download starts at once and the database opens once its key is derived, in parallel; a
// resumed one needs its record first.
int runDownload(QCoreApplication& app, const ParsedCommand& cmd, StallProbe& probe,
                LazyDatabase& database) {
    std::optional<varn::db::Record> last;
    // Making a new database syncs the disk, which can take long while the machine is busy
    // writing: that happens before the transfer, never during it.
    if (QFileInfo(varn::VARNDBManager::databaseFile()).size() == 0) {
        if (const QString error = database.ensure(); !error.isEmpty())
            return failure(error);
    }
    if (cmd.command == QStringLiteral("resume")) {
        if (const QString error = database.ensure(); !error.isEmpty())
            return failure(error);
        last = varn::VARNDBManager::lastProgressRecord();
        if (!last)
            return failure(QStringLiteral("there is no saved download to resume"));
    }
    int exitCode = EXIT_FAILED;
    DownloadRun run(cmd.retries);
    run.setDatabaseOpener([&database] { return database.ensure(); });
    if (!last && !database.isOpen()) {
        // Delivered through the application object, which outlives the run; the run may be over.
        const QPointer<DownloadRun> guard(&run);
        const QString keyError = prepareDatabaseKey(&app, [guard, &database] {
            if (!guard)
                return;
            if (const QString error = database.ensure(); !error.isEmpty())
                guard->abort(error);
        });
        if (!keyError.isEmpty())
            return failure(keyError);
    }
    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::interrupted, &run, &DownloadRun::interrupt);
    QObject::connect(&run, &DownloadRun::settled, &probe, &StallProbe::stop);
    QObject::connect(&run, &DownloadRun::finished, &app, [&](int code) {
        exitCode = code;
        app.quit();
    });
    probe.start(); // what it measures is the download itself
    if (last)
        run.startResumed(*last, cmd.url);
    else
        run.startNew(cmd.url, cmd.parts);
    app.exec();
    return exitCode;
}

int runHistoryCommand(const ParsedCommand& cmd, LazyDatabase& database) {
    if (const QString error = database.ensure(); !error.isEmpty())
        return failure(error);
    return runHistory(cmd.clear);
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
    if (const std::optional<int> answered = answerAtOnce(cmd))
        return *answered;
    if (!cmd.dir.isEmpty()) {
        if (!QDir().mkpath(cmd.dir))
            return usageError(QStringLiteral("cannot create the folder %1").arg(cmd.dir));
        qputenv("VARN_DOCUMENTS_DIR", QDir(cmd.dir).absolutePath().toLocal8Bit());
    }
    const bool reportStalls = qEnvironmentVariableIntValue("VARN_STALL_REPORT") == 1;
    StallProbe probe;
    LazyDatabase database;
    const int exitCode = cmd.command == QStringLiteral("history")
                             ? runHistoryCommand(cmd, database)
                             : runDownload(app, cmd, probe, database);
    if (reportStalls)
        std::fprintf(stderr, "varn-cli: longest event-thread gap: %lld ms\n",
                     static_cast<long long>(probe.longestGapMs()));
    closeDatabase();
    return exitCode;
}
