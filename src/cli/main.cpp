#include "cli/CliDatabase.h"
#include "cli/CliOptions.h"
#include "cli/CommandTable.h"
#include "cli/DownloadRun.h"
#include "cli/QueueCommand.h"
#include "cli/StallProbe.h"
#include "cli/TerminalText.h"
#include "platform/LogMasking.h"
#include "platform/Notices.h"
#include "platform/SignalWatcher.h"
#include "session/SavedDownloads.h"
#include "tables/VARNDBManager.h"
#include "vo/orvaneVo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <cstdio>
#include <functional>
#include <optional>

using namespace varn::cli;
using varn::platform::SignalWatcher;

namespace {

// Messages may quote a URL as typed: its user name and password never reach the terminal, nor
// does anything in it that the terminal would act on.
void printError(const QString& message) {
    std::fprintf(stderr, "varn-cli: %s\n", forTerminal(message).toLocal8Bit().constData());
}

int usageError(const QString& message) {
    printError(message);
    std::fprintf(stderr, "%s", usageText().toLocal8Bit().constData());
    return EXIT_USAGE;
}

int failure(int code, const QString& message) {
    printError(message);
    return code;
}

int printInfo(const QString& text) {
    std::fprintf(stdout, "%s", text.toLocal8Bit().constData());
    return EXIT_OK;
}

// The commands whose interrupt saves a running download.
bool isDownload(const ParsedCommand& cmd) {
    return cmd.error.isEmpty() &&
           (cmd.command == QStringLiteral("get") || cmd.command == QStringLiteral("resume") ||
            (cmd.command == QStringLiteral("queue") && cmd.action == QStringLiteral("run")));
}

// The exit code for what is answered without any work: bad arguments, --help, --version.
std::optional<int> answerAtOnce(const ParsedCommand& cmd) {
    if (!cmd.error.isEmpty())
        return usageError(cmd.error);
    if (cmd.command == QStringLiteral("help"))
        return printInfo(cmd.helpTopic.isEmpty() ? usageText() : commandUsage(cmd.helpTopic));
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

// Starts deriving the database key for a new download, whose database opens once the key is
// there; returns an error text, empty on success.
QString deriveKeyMeanwhile(QCoreApplication& app, DownloadRun& run, LazyDatabase& database) {
    // Delivered through the application object, which outlives the run; the run may be over.
    const QPointer<DownloadRun> guard(&run);
    return prepareDatabaseKey(&app, [guard, &database] {
        if (!guard)
            return;
        if (const QString error = database.ensure(); !error.isEmpty())
            guard->abort(error);
    });
}

// Starts the run and returns its exit code once it has ended. It may end while it starts (an
// interrupt that came while the process was starting, a record that cannot be resumed), and
// quit() does nothing before exec(): the event loop runs only for a run that is still going.
int execute(QCoreApplication& app, DownloadRun& run, StallProbe& probe,
            const std::function<void()>& start) {
    SignalWatcher watcher;
    std::optional<int> exitCode;
    QObject::connect(&watcher, &SignalWatcher::interrupted, &run, &DownloadRun::interrupt);
    QObject::connect(&run, &DownloadRun::settled, &probe, &StallProbe::stop);
    QObject::connect(&run, &DownloadRun::finished, &watcher, [&](int code) {
        exitCode = code;
        app.quit();
    });
    probe.start(); // what it measures is the download itself
    start();
    watcher.deliverPending(); // the run exists now: an early interrupt can reach it
    if (!exitCode)
        app.exec();
    return exitCode.value_or(EXIT_FAILED);
}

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
            return failure(EXIT_DATABASE, error);
    }
    if (cmd.command == QStringLiteral("resume")) {
        if (const QString error = database.ensure(); !error.isEmpty())
            return failure(EXIT_DATABASE, error);
        const QList<varn::db::Record> offered = varn::SavedDownloads::available();
        if (offered.isEmpty() && varn::VARNDBManager::lastProgressRecord())
            return failure(EXIT_IN_USE,
                           QStringLiteral("the download is in use by another process"));
        if (offered.isEmpty())
            return failure(EXIT_FAILED, QStringLiteral("there is no saved download to resume"));
        last = offered.first();
    }
    DownloadRun run(cmd.retries);
    run.setChecksum(cmd.checksum);
    run.setDatabaseOpener([&database] { return database.ensure(); });
    if (!last && !database.isOpen()) {
        if (const QString keyError = deriveKeyMeanwhile(app, run, database); !keyError.isEmpty())
            return failure(EXIT_DATABASE, keyError);
    }
    return execute(app, run, probe, [&] {
        if (last)
            run.startResumed(*last, cmd.url);
        else
            run.startNew(cmd.url, cmd.parts);
    });
}

int runHistoryCommand(const ParsedCommand& cmd, LazyDatabase& database) {
    if (const QString error = database.ensure(); !error.isEmpty())
        return failure(EXIT_DATABASE, error);
    return runHistory(cmd.clear);
}

int runQueueCommand(QCoreApplication& app, const ParsedCommand& cmd, LazyDatabase& database) {
    if (const QString error = database.ensure(); !error.isEmpty())
        return failure(EXIT_DATABASE, error);
    return QueueCommand::run(app, cmd);
}

int runCommand(QCoreApplication& app, const ParsedCommand& cmd, StallProbe& probe,
               LazyDatabase& database) {
    if (cmd.command == QStringLiteral("history"))
        return runHistoryCommand(cmd, database);
    if (cmd.command == QStringLiteral("queue"))
        return runQueueCommand(app, cmd, database);
    return runDownload(app, cmd, probe, database);
}

} // namespace

int main(int argc, char** argv) {
    // Before anything else: an interrupt that comes while the process starts is kept for the
    // download rather than ending the process with nothing said or saved.
    SignalWatcher::install();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varn"));
    varn::platform::Notices::setSink([](const QString& text) {
        std::fprintf(stderr, "varn-cli: %s\n", text.toLocal8Bit().constData());
    });
    // The engine's debug lines are for developers: shown only when asked for with
    // QT_LOGGING_RULES (for example "MultiPartDownload.debug=true").
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const ParsedCommand cmd = parseArguments(app.arguments().mid(1));
    if (!isDownload(cmd))
        SignalWatcher::restoreDefaults(); // nothing to save: an interrupt simply ends it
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
    const int exitCode = runCommand(app, cmd, probe, database);
    if (reportStalls)
        std::fprintf(stderr, "varn-cli: longest event-thread gap: %lld ms\n",
                     static_cast<long long>(probe.longestGapMs()));
    closeDatabase();
    return exitCode;
}
