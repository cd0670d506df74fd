#pragma once

#include "platform/SingleInstance.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

namespace varn {

class QueueDownload;

// What the queue screens know of this app's runs beyond what the store keeps. The store holds
// only whether an entry is done; this keeps why an entry failed in its queue's last run here
// (by queue id and position, with the URL it failed for, so an entry another program put in
// its place is not taken for it), until that entry starts again or leaves the queue. It also
// keeps the running entry's last progress, so a progress screen built again mid-run shows it at
// once. Failures of runs of other processes (varn-cli) are not known here; nothing of it
// outlives the process.
//
// One object per process: instance(). follow() attaches it to the processor (again after the
// processor was replaced).
class QueueRunState : public QObject, public SingleInstance<QueueRunState> {
    Q_OBJECT
public:
    struct Progress {
        qint64 loaded = 0;
        qint64 total = 0; // 0: the size is not known
        double bytesPerSecond = 0;
        qint64 secondsLeft = -1; // -1: not known
        bool known = false;      // a report has come since the entry started
    };

    QueueRunState() = default;

    void follow(QueueDownload& processor);

    // Why the entry at `position` of queue `queueId` failed in its last run, or an empty text
    // when it did not fail (or has not run, or the URL there is another now).
    QString failure(const QString& queueId, int position, const QString& url) const;
    // The entry at `position` left the queue: what is known of the later ones moves up one.
    void entryRemoved(const QString& queueId, int position);
    void queueRemoved(const QString& queueId);
    // The running entry's last progress (not known before its first report).
    const Progress& current() const { return m_current; }

signals:
    // What failure() answers for this queue changed.
    void changed(const QString& queueId);

private:
    struct Failure {
        QString url;
        QString why;
    };
    void onStarted(int position);
    void onFailed(int position, const QString& why);

    QPointer<QueueDownload> m_processor;
    QHash<QString, QMap<int, Failure>> m_failures;
    Progress m_current;
};

} // namespace varn
