#pragma once

#include "cli/ProgressPrinter.h"
#include "utils/db/vo/Record.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

namespace varn::cli {

// varn-cli's face of a queue run: hands one stored queue to the queue processor (QueueDownload)
// and shows what happens to each entry on stderr (skipped, started, progress, done, failed),
// the path of every downloaded file on stdout, and the exit code (ExitCode.h): 0 when every
// entry is done, 1 when one is not, 3 after an interrupt, 4 when another process is running the
// queue (nothing is done then), 11 when the queue's record cannot be written. The processor and
// QueueStatus write the records.
class QueueRun : public QObject {
    Q_OBJECT
public:
    explicit QueueRun(QObject* parent = nullptr);
    ~QueueRun() override;

    // `stored`: the queue's record in dbdownloadqueuedata. A finished queue is processed again
    // from its first entry. Throws VarnError for a damaged record (nothing is started then).
    void start(const db::Record& stored);
    // SIGINT/SIGTERM: the running entry is saved for this queue and the run ends there.
    void interrupt();

signals:
    void finished(int exitCode);

private:
    void connectProcessor();
    void onStatus(int position);
    void onStarted(int position);
    void onCompleted(int position, const QString& path);
    void onFailed(int position, const QString& message, bool kept);
    void onError(const QString& kind, const QString& message);
    void onRunEnded();
    void onInUse();
    void end(int exitCode);
    QString tag(int position) const;
    QString entryUrl(int position) const;
    void printSummary() const;

    ProgressPrinter m_progress;
    db::Record m_queue; // the record being processed (orvaneVo's executingQueueElement)
    QString m_id;
    qint64 m_count = 0;
    QSet<int> m_started; // positions downloaded (not skipped) in this run
    bool m_failed = false;
    bool m_interrupted = false;
    bool m_resumable = true; // may the current entry be saved
    bool m_ended = false;
};

} // namespace varn::cli
