/*
 * Turns the signals of a DownloadSession into terminal output and one exit code. A start call sets
 * the session going; progress, retries and notices go to the progress printer until the session's
 * finished signal reaches onFinished, which prints the result and emits the code. Interrupting and
 * aborting do not end the run themselves: they set a flag and ask the session to stop, and the
 * flags are read when its outcome arrives. Only the finished file's path goes to stdout, so a
 * script can capture it.
 */
#include "cli/DownloadRun.h"

#include "cli/TerminalText.h"

#include <cstdio>
#include <unistd.h>

namespace varn::cli {
namespace {

using Ending = SessionOutcome::Ending;
using Because = SessionOutcome::NotSavedBecause;

// The message is an argument and not the format string, so percent signs in a URL or file name are
// printed as they are.
void printError(const QString& message) {
    std::fprintf(stderr, "varn-cli: %s\n", forTerminal(message).toLocal8Bit().constData());
}

const QString kContinue = QStringLiteral("Continue it with: varn-cli resume");

} // namespace

// The printer is told whether stderr, where the messages go, is a terminal. All connections are
// made here, before any start call, so that no signal of the session is missed.
DownloadRun::DownloadRun(int retries, QObject* parent)
    : QObject(parent), m_progress(::isatty(STDERR_FILENO) == 1) {
    m_session.setRetryLimit(retries);
    connect(&m_session, &DownloadSession::progressed, this,
            [this](qint64 loaded, qint64 total, double rate, qint64 left) {
                m_progress.update(loaded, total, rate, left);
            });
    connect(&m_session, &DownloadSession::retrying, this, &DownloadRun::onRetrying);
    connect(&m_session, &DownloadSession::notice, this,
            [this](const QString& text) { m_progress.note("varn-cli: " + text); });
    connect(&m_session, &DownloadSession::settled, this, &DownloadRun::settled);
    connect(&m_session, &DownloadSession::finished, this, &DownloadRun::onFinished);
}

DownloadRun::~DownloadRun() = default;

void DownloadRun::setDatabaseOpener(std::function<QString()> opener) {
    m_session.setDatabaseOpener(std::move(opener));
}

void DownloadRun::startNew(const QString& typedUrl, quint32 parts) {
    m_session.startNew(typedUrl, parts);
}

void DownloadRun::startResumed(const db::Record& progressRecord, const QString& typedUrl) {
    m_session.startResumed(progressRecord, typedUrl);
}

// A negative part stands for the first request, made before there are parts. Parts count from 0
// but are shown from 1, and a delay of 1500 ms is shown as "1.5 s".
void DownloadRun::onRetrying(int part, int attempt, int limit, const QString& reason, int delayMs) {
    const QString what =
        part < 0 ? QStringLiteral("the first request") : QStringLiteral("part %1").arg(part + 1);
    m_progress.note(QStringLiteral("varn-cli: %1 failed (%2); retry %3 of %4 in %5 s")
                        .arg(what, reason)
                        .arg(attempt)
                        .arg(limit)
                        .arg(delayMs / 1000.0, 0, 'f', 1));
}

void DownloadRun::interrupt() {
    if (m_done)
        return;
    // During assembly the interrupt is answered with a note only. m_interrupted stays false, so
    // the run ends with the code of its real outcome.
    if (m_session.isAssembling()) {
        m_progress.note(
            QStringLiteral("varn-cli: the file is being assembled; finishing it first"));
        return;
    }
    // Set before the call, so that the outcome is read as an interrupt even if the session
    // finishes within saveForLater.
    m_interrupted = true;
    m_session.saveForLater();
}

// The flag makes failureCode answer EXIT_DATABASE whatever failure the outcome carries. It is set
// first for the same reason as in interrupt.
void DownloadRun::abort(const QString& message) {
    m_aborted = true;
    m_session.giveUp(message);
}

void DownloadRun::onFinished(const SessionOutcome& o) {
    m_progress.finish();
    const int code = o.ending == Ending::Done ? reportDone(o) : reportStopped(o);
    // Set before the signal goes out, so a slot that calls interrupt in response finds the run
    // over.
    m_done = true;
    emit finished(code);
}

// The path is printed and flushed before the history error is looked at: the file is complete
// either way, and a caller gets its path even when the exit code is EXIT_DATABASE.
int DownloadRun::reportDone(const SessionOutcome& o) {
    std::fprintf(stdout, "%s\n", o.filePath.toLocal8Bit().constData());
    std::fflush(stdout);
    if (o.historyError.isEmpty())
        return EXIT_OK;
    printError(QStringLiteral("the file is complete, but the history could not be updated: %1")
                   .arg(o.historyError));
    return EXIT_DATABASE;
}

// The checks go from the special to the general: a failure brings its own message, a resumed
// download answered with 401 needs its credentials again, other resumed ones need another URL, and
// the rest are new downloads. Without a positive status the "(HTTP ...)" part is left out.
QString DownloadRun::goneText(const SessionOutcome& o) const {
    if (o.failure)
        return o.message; // the probe's retries were used up
    const QString answer =
        o.httpStatus > 0 ? QStringLiteral(" (HTTP %1)").arg(o.httpStatus) : QString();
    // A download recovered after a kill keeps its URL without the user name and password.
    if (o.resumed && o.httpStatus == 401)
        return QStringLiteral("the server asks for a user name and password (HTTP 401), which a "
                              "download recovered after a crash does not keep; give its URL "
                              "again, with them, with: varn-cli resume --url URL");
    if (o.resumed)
        return QStringLiteral("the saved download's URL no longer serves the same file%1; "
                              "continue it from another URL of the file with: varn-cli resume "
                              "--url URL")
            .arg(answer);
    return QStringLiteral("the URL does not serve a file%1").arg(answer);
}

// What a download that stopped on its own exits with: its failure's kind, else what its ending
// says of it.
int DownloadRun::failureCode(const SessionOutcome& o) const {
    if (m_aborted)
        return EXIT_DATABASE;
    if (o.failure)
        return exitCodeFor(*o.failure);
    if (o.ending != Ending::Gone)
        return EXIT_FAILED;
    // The probe's answer was a success, but of a size that is not the saved download's.
    const bool otherSize = o.resumed && o.httpStatus >= 200 && o.httpStatus < 300;
    // A resumed download answered with 200 gives EXIT_CHANGED_FILE, one answered with 404 gives
    // EXIT_REFUSED, and a new download gives EXIT_REFUSED with either.
    return otherSize ? EXIT_CHANGED_FILE : EXIT_REFUSED;
}

// An interrupt decides the code for the endings Saved and NotSaved only. Gone and Failed ask
// failureCode again, so they report what went wrong even if an interrupt came as well.
int DownloadRun::reportStopped(const SessionOutcome& o) {
    const int code = m_interrupted ? EXIT_INTERRUPTED : failureCode(o);
    const QString why = m_interrupted ? QStringLiteral("interrupted") : o.message;
    switch (o.ending) {
    case Ending::Gone:
        printError(goneText(o));
        return failureCode(o);
    case Ending::Saved:
        printError(QStringLiteral("%1; the download was saved. %2").arg(why, kContinue));
        return code;
    case Ending::NotSaved:
        // The named reasons come first; what remains is the .rar case, where `resumed` decides
        // whether an earlier saved download is still there to mention.
        if (o.notSaved == Because::SaveFailed)
            printError(QStringLiteral("%1, and the download could not be saved: %2")
                           .arg(why, o.saveError));
        else if (o.notSaved == Because::CannotContinue)
            printError(QStringLiteral("%1; %2").arg(why, o.message));
        else if (o.notSaved == Because::NotStarted)
            printError(
                QStringLiteral("interrupted before the download started; nothing was saved"));
        else if (o.resumed)
            printError(QStringLiteral("interrupted; a .rar download cannot be saved, so this "
                                      "run's bytes were not kept; the saved download stays as "
                                      "it was"));
        else
            printError(QStringLiteral("interrupted; a .rar download cannot be saved, nothing was "
                                      "kept"));
        return code;
    // onFinished sends Done to reportDone, so it is Failed that goes on to the plain message
    // below.
    case Ending::Failed:
    case Ending::Done:
        break;
    }
    printError(o.message);
    return failureCode(o);
}

} // namespace varn::cli
