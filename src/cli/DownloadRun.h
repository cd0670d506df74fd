#pragma once

#include "cli/ExitCode.h"
#include "cli/ProgressPrinter.h"
#include "session/DownloadSession.h"

#include <QObject>
#include <QString>
#include <functional>

namespace varn::cli {

// varn-cli's face of a download session: progress and messages on stderr, the file's path on
// stdout, and the exit code. Everything else (records, retries, deciding what to keep) is the
// session's.
class DownloadRun : public QObject {
    Q_OBJECT
public:
    explicit DownloadRun(int retries, QObject* parent = nullptr);
    ~DownloadRun() override;

    // Opens the database when it is not open yet; returns an error text, empty when it is open.
    void setDatabaseOpener(std::function<QString()> opener);

    void setChecksum(const Checksum& checksum) { m_session.setChecksum(checksum); }
    void startNew(const QString& typedUrl, quint32 parts);
    // `typedUrl`, when given, replaces the record's URL (another URL of the same file).
    void startResumed(const db::Record& progressRecord, const QString& typedUrl);
    void interrupt();
    // Ends the run without saving anything (the database cannot be used).
    void abort(const QString& message);

signals:
    // The transfer and the assembly are over; what follows is writing the database.
    void settled();
    void finished(int exitCode);

private:
    void onRetrying(int part, int attempt, int limit, const QString& reason, int delayMs);
    void onFinished(const SessionOutcome& outcome);
    int reportDone(const SessionOutcome& o);
    int reportStopped(const SessionOutcome& o);
    QString goneText(const SessionOutcome& o) const;
    int failureCode(const SessionOutcome& o) const;

    DownloadSession m_session;
    ProgressPrinter m_progress;
    bool m_interrupted = false;
    bool m_aborted = false; // the database could not be used
    bool m_done = false;
};

} // namespace varn::cli
