#pragma once

#include <QObject>
#include <QString>

namespace varn {

// Tells the desktop (DesktopNotifier::tellIfAway) when the queue processor's run went through
// its last entry: finished when every entry it downloaded is done, failed when one was not. A
// run stopped on request (Back, the app closing) or refused says nothing. One per app.
class QueueRunNotices : public QObject {
    Q_OBJECT
public:
    explicit QueueRunNotices(QObject* parent = nullptr);

private:
    void onRunEnded();

    int m_failed = 0;
    QString m_lastFailure;
};

} // namespace varn
