#pragma once

#include "cli/ProgressPrinter.h"
#include "downloadManager/SavedDownloadRecord.h"
#include "utils/db/vo/Record.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace varn {
class MultiPartDownload;
}

namespace varn::cli {

enum ExitCode {
    EXIT_OK = 0,
    EXIT_FAILED = 1,     // the download could not be done (gone, refused, retries used up, ...)
    EXIT_USAGE = 2,      // bad arguments
    EXIT_INTERRUPTED = 3 // stopped by a signal; what was fetched is saved to be resumed
};

// One download from start to end, new or resumed from a progress record, reported on stderr.
// Completion records it in the history and prints the file's path on stdout; an interrupt
// pauses it and stores it as a progress record, as the app does when it is closed.
class DownloadRun : public QObject {
    Q_OBJECT
public:
    explicit DownloadRun(int retries, QObject* parent = nullptr);
    ~DownloadRun() override;

    // Opens the database when it is not open yet; returns an error text, empty when it is open.
    void setDatabaseOpener(std::function<QString()> opener) { m_openDatabase = std::move(opener); }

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
    void connectDownload();
    void onLive();
    void onGone();
    void onRetrying(int chunkIndex, int attempt, const QString& reason, int delayMs);
    void onComplete();
    void record();
    void save();
    void pointRecordAtMovedFiles();
    void writeRecord(const SavedDownloadRecord& saved);
    bool canSave() const;
    void stopAndSave(const QString& why, int exitCode);
    void fail(const QString& message);
    void end(int exitCode);

    void requireDatabase();

    int m_retries;
    std::function<QString()> m_openDatabase;
    std::unique_ptr<MultiPartDownload> m_download;
    std::optional<db::Record> m_resumedFrom;
    SavedDownloadRecord m_saved;
    QString m_url; // decoded, as the engine uses it
    ProgressPrinter m_progress;
    bool m_done = false;
};

} // namespace varn::cli
