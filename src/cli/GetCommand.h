#pragma once

#include "cli/ProgressPrinter.h"

#include <QObject>
#include <QString>
#include <memory>

namespace varn {
class MultiPartDownload;
}

namespace varn::cli {

enum ExitCode {
    EXIT_OK = 0,
    EXIT_FAILED = 1,     // the download could not be done (gone, refused, retries used up, ...)
    EXIT_USAGE = 2,      // bad arguments
    EXIT_INTERRUPTED = 3 // stopped by a signal; the download was saved to be resumed
};

struct GetOptions {
    QString url; // as typed
    quint32 parts = 8;
    int retries = 5; // attempts after network errors, per part, before giving up
};

// Runs one download to its end and reports on stderr; the written file's path goes to stdout.
class GetCommand : public QObject {
    Q_OBJECT
public:
    explicit GetCommand(GetOptions options, QObject* parent = nullptr);
    ~GetCommand() override;

    void start();

signals:
    void finished(int exitCode);

private:
    void connectDownload();
    void onRetrying(int chunkIndex, int attempt, const QString& reason, int delayMs);
    void onComplete();
    void fail(const QString& message);

    GetOptions m_options;
    std::unique_ptr<MultiPartDownload> m_download;
    ProgressPrinter m_progress;
    bool m_done = false;
};

} // namespace varn::cli
