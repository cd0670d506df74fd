#pragma once

#include "component/downloader/webdownload/QueueEntryModel.h"
#include "utils/db/vo/Record.h"
#include "utils/db/vo/TableListModel.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace varn {

// The queue list's controller (the download view's sub-screen "viewQueue"): the stored queues
// (orvaneVo's dbdownloadqueuedata, shown by the spinner list `dwnList`), the selected one's
// entries (`QueueDataProvider`, the grid `dataGrid`), and the buttons that process, remove or
// leave. The QML draws it and hands every click to buttonClickHandlers by objectName; the wheel
// reports the user's choice through currentIndex.
//
// The selection follows the list: the first queue is selected when the list is filled, a queue
// added later leaves the selection alone, and after a removal the queue now at the removed
// position (or the last one) is selected. The grid changes only through downloadListChanged(),
// which also runs when the selected record is written again (a launch URL appended to it, a run
// that marked entries done) and each time the screen is shown.
//
// The running queue is the one the queue screens show: while this app runs a queue (and the
// run was not asked to stop), entering the list shows that run's progress screen, unless that
// screen asked for the list (showListWhileRunning); there the running queue's process button
// says "Show Progress" and opens it; another queue is not started meanwhile. Before acting on a
// queue (process, remove, remove an entry) the store is read again (VARNDBManager::refresh), and a
// queue another program removed meanwhile is not acted on: the screen says so. Removals ask
// first (confirmationRequested); the answer comes back as "confirmRemoval" or "cancelRemoval".
class viewQueue : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ViewQueue)
    Q_PROPERTY(varn::db::TableListModel* queues READ queues NOTIFY queuesChanged)
    Q_PROPERTY(int currentIndex READ currentIndex WRITE select NOTIFY currentIndexChanged)
    Q_PROPERTY(bool hasQueues READ hasQueues NOTIFY hasQueuesChanged)
    Q_PROPERTY(QString processCaption READ processCaption NOTIFY processCaptionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedCountChanged)
    Q_PROPERTY(varn::QueueEntryModel* queueDataProvider READ QueueDataProvider CONSTANT)

public:
    explicit viewQueue(QObject* parent = nullptr);

    // "processQueueBtn", "removeQueue" (asks first), "confirmRemoval", "cancelRemoval", "back";
    // anything else is ignored. Nothing it calls may throw past it.
    Q_INVOKABLE void buttonClickHandlers(const QString& id);
    // The selected queue is shown afresh.
    Q_INVOKABLE void shown();
    // The screen is entered: the store is read again; while this app runs a queue its progress
    // screen is shown instead, otherwise the selected queue.
    Q_INVOKABLE void entered();
    // The user asks to remove the entry in grid row `row` of the selected queue: asks first.
    Q_INVOKABLE void askRemoveEntry(int row);

    // Shows the selected queue: the process button's caption and the entry grid. Nothing when
    // no queue is stored.
    void downloadListChanged();
    // Removes the selected queue (as it is stored now) through VARNDBManager::deleteQueue, then
    // shows the queue selected now. The queue this app is running is stopped first as "Back"
    // stops it (its running entry saved for it). A queue no longer stored: QUEUE_GONE_MSG. A
    // failure of the store ends the removal there (the queue has left the list already, the
    // grid is not refreshed, nothing is shown).
    void deleteUnusedQueue();
    // Removes the entry at `position` of the stored queue `queueId` if it still holds `url`
    // there, neither this app nor another process runs the queue, and it is not its only entry;
    // otherwise changes nothing and says why (alertRequested).
    void removeEntry(const QString& queueId, int position, const QString& url);
    // Starts a run of the selected queue (as it is stored now): a copy (getItem) into orvaneVo's
    // executingQueueElement, reset first when the queue had finished; processQueue::initData(),
    // the download view to "processQueue", processQueue::init(). The queue being run shows its
    // progress screen instead. While another run is in progress it changes nothing and asks for
    // the QUEUE_RUNNING_NAMED_MSG alert; while another process runs the selected queue, for the
    // QUEUE_IN_USE_MSG alert; a queue removed meanwhile, for QUEUE_GONE_MSG.
    void executeQueue();
    // The progress screen's "All Queues": the list is shown while the run goes on.
    static void showListWhileRunning();
    // The record to process: the six queue members, the entry map shared (not copied).
    static db::Record getItem(const db::Record& queue);

    db::TableListModel* queues() const { return m_queues; }
    int currentIndex() const { return m_currentIndex; }
    // The user picks the queue at `index` (out of range: ignored); the grid shows it.
    void select(int index);
    bool hasQueues() const { return m_queues && m_queues->count() > 0; }
    const QString& processCaption() const { return m_processCaption; }
    int selectedCount() const { return m_selectedCount; }
    QueueEntryModel* QueueDataProvider() const { return m_entries; }
    // The selected record, or an empty record when none is selected.
    db::Record selectedQueue() const;

signals:
    void queuesChanged();
    void currentIndexChanged();
    void hasQueuesChanged();
    void processCaptionChanged();
    void selectedCountChanged();
    // For the screen to show in a message pop-up (ShowAlert).
    void alertRequested(const QString& message);
    // For the screen to ask: a title, the question and the caption of the button that does it.
    void confirmationRequested(const QString& title, const QString& message,
                               const QString& confirmCaption);

private:
    // What a confirmation, once given, removes: a queue (position < 0) or one of its entries.
    struct Removal {
        QString queueId;
        QString queueName;
        int position = -1;
        QString url;
    };
    void askRemoveQueue();
    void confirmRemoval();
    void removeQueue(const QString& id, const QString& name);
    bool showRunning();
    void refreshStore();
    std::optional<db::Record> storedQueue(const QString& id) const;
    static QString nameOf(const db::Record& queue);
    QString runningName() const;
    void follow(db::TableListModel* list);
    void onListAssigned();
    void onRowsInserted(int first, int last);
    void onRowsRemoved(int first, int last);
    void onReset();
    void onDataChanged(int first, int last);
    void setIndex(int index);
    void setProcessCaption(const QString& caption);
    void setSelectedCount(int count);
    bool hasSelection() const;

    QueueEntryModel* m_entries;
    QPointer<db::TableListModel> m_queues;
    QList<QMetaObject::Connection> m_watch;
    int m_currentIndex = -1;
    bool m_hadQueues = false;
    QString m_processCaption;
    int m_selectedCount = 0;
    std::optional<Removal> m_pending;
    static inline bool s_listAsked = false;
};

} // namespace varn
