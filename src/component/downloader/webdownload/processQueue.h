#pragma once

#include "utils/db/vo/Record.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varn {

namespace db {
class TableListModel;
}

// The queue progress screen's controller: one row per entry of orvaneVo's executingQueueElement,
// each row (progressBar) following the queue processor (QueueDownload) for its own entry.
// Class-level operations are what the queue list and the processor call:
// - initData(): the processor learns the queue's id and this class becomes the screen it
//   reports to; the rows are the record's entries in position order. Called by the queue list
//   before it switches to "processQueue".
// - init(): the screen built last (if it still exists) shows the run as it is now. Called right
//   after the switch, and by the screen itself once built (also when it is built again for a
//   run that goes on: the queue list shows the running queue's screen).
// - updateEnabled(flag): may the current entry be paused. updateStatus(position): after every
//   entry; writes the queue record (QueueStatus) and shows a finished queue. Throws VarnError
//   when the record cannot be written.
// The app's closing saves a running entry for its queue whether or not a screen shows the run.
class processQueue : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ProcessQueue)
    Q_PROPERTY(varn::db::TableListModel* entries READ entries CONSTANT)
    Q_PROPERTY(QString queueName READ queueName NOTIFY queueNameChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(bool isDownloaded READ isDownloaded NOTIFY isDownloadedChanged)
    Q_PROPERTY(bool pauseEnabled READ pauseEnabled NOTIFY pauseEnabledChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY countTextChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
public:
    explicit processQueue(QObject* parent = nullptr);
    ~processQueue() override;

    static void initData();
    static void init();
    static void updateEnabled(bool enabled);
    static void updateStatus(int position);
    // The screen built last, while it exists.
    static processQueue* instance() { return s_instance; }
    // QueueDataProvider: the rows' entries (shared with executingQueueElement).
    static db::TableListModel* queueDataProvider();
    static db::Record entryAt(int row);
    static int statusCount() { return s_statusCount; }

    // Called by the QML once the screen is built.
    Q_INVOKABLE void completeCreation();
    Q_INVOKABLE void buttonClickHandlers(const QString& id);

    db::TableListModel* entries() const { return queueDataProvider(); }
    QString queueName() const;
    bool isPaused() const { return m_isPaused; }
    bool isDownloaded() const { return m_isDownloaded; }
    bool pauseEnabled() const { return s_pauseEnabled; }
    bool running() const;
    const QString& countText() const { return m_countText; }
    const QString& statusText() const { return m_statusText; }

signals:
    void queueNameChanged();
    void isPausedChanged();
    void isDownloadedChanged();
    void pauseEnabledChanged();
    void runningChanged();
    void countTextChanged();
    void statusTextChanged();
    // The "activateappstate" notification passed on to the progress column.
    void activateAppState();

private:
    static void listenToTheApp();
    static void onClosing();
    void followProcessor();
    void setPaused(bool value);
    void setDownloaded(bool value);
    void setStatus(const QString& text);
    void showCount();

    static inline QPointer<processQueue> s_instance;
    static inline int s_statusCount = 0;
    // Class-level: the run's first entry starts while its screen is still being built.
    static inline bool s_pauseEnabled = true;

    bool m_isPaused = false;
    bool m_isDownloaded = false;
    QString m_countText;
    QString m_statusText;
};

} // namespace varn
