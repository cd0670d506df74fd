#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace varn {

// The queue progress screen's controller: one row per entry of orvaneVo's executingQueueElement,
// each following the queue processor (QueueDownload) for its own entry.
// Class-level operations are what the queue list and the processor call:
// - initData(): the processor learns the queue's id; the rows are the record's entries in
//   position order. Called by the queue list before it switches to "processQueue".
// - init(): the screen built last (if any) starts afresh. Called right after the switch.
// - updateEnabled(flag), updateStatus(position): the processor's calls back.
class processQueue : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ProcessQueue)
public:
    explicit processQueue(QObject* parent = nullptr);
    ~processQueue() override;

    static void initData();
    static void init();
    static void updateEnabled(bool enabled);
    static void updateStatus(int position);
};

} // namespace varn
