#pragma once

#include <QObject>

class QSocketNotifier;

namespace varn::platform {

// Turns SIGINT and SIGTERM into a Qt signal on the event thread (the handler only writes the
// signal's number to a socket pair), so an interrupt can pause and save a download instead of
// killing the process. Shared by varn-cli and the app. The handlers are installed first thing in
// main: an interrupt that comes while the process is still starting, before anything can be
// saved, waits in the socket pair and is reported once a watcher is there. One watcher per
// process.
class SignalWatcher : public QObject {
    Q_OBJECT
public:
    // Installs the handlers, once, and unblocks both signals, so that one held back while the
    // process was being started is kept too. Without a socket pair the signals keep their
    // default action.
    static void install();
    // Gives both signals their default action back, for a command that has nothing to save: an
    // interrupt that came since install() takes effect now, as it would have without handlers.
    static void restoreDefaults();

    // Installs the handlers if that has not happened yet. Interrupts that are already waiting
    // are reported at the first turn of the event loop, or earlier by deliverPending().
    explicit SignalWatcher(QObject* parent = nullptr);
    // Default actions again; interrupts not reported by then are dropped.
    ~SignalWatcher() override;

    // Reports at once every interrupt that is waiting, one `interrupted` each.
    void deliverPending();

signals:
    void interrupted(int signalNumber);

private:
    static void onSignal(int signalNumber);

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace varn::platform
