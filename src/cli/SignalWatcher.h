#pragma once

#include <QObject>

class QSocketNotifier;

namespace varn::cli {

// Turns SIGINT and SIGTERM into a Qt signal on the event thread (the handler only writes a byte
// to a pipe), so an interrupt can pause and save the download instead of killing the process.
class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

signals:
    void interrupted(int signalNumber);

private:
    static void onSignal(int signalNumber);
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace varn::cli
