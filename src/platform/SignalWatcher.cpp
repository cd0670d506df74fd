#include "platform/SignalWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace varn::platform {
namespace {

// [0]: written by the handler; [1]: read on the event thread. Both ends are non-blocking: the
// handler must never wait, and a read finds out that nothing is waiting.
int g_fds[2] = {-1, -1};

constexpr int kSignals[] = {SIGINT, SIGTERM};

void setDefaultActions() {
    for (int s : kSignals)
        std::signal(s, SIG_DFL);
}

// The number of the oldest interrupt not reported yet, 0 when none is waiting.
int takePending() {
    unsigned char byte = 0;
    if (g_fds[1] < 0 || ::read(g_fds[1], &byte, 1) != 1)
        return 0;
    return byte;
}

void closePipe() {
    for (int& fd : g_fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace

void SignalWatcher::install() {
    if (g_fds[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0)
        return;
    struct sigaction sa {};
    sa.sa_handler = &SignalWatcher::onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigset_t held;
    sigemptyset(&held);
    for (int s : kSignals) {
        sigaction(s, &sa, nullptr);
        sigaddset(&held, s);
    }
    // A signal that the parent held back during the start is delivered here, to the handler.
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

void SignalWatcher::restoreDefaults() {
    setDefaultActions();
    const int pending = takePending();
    closePipe();
    if (pending != 0)
        ::raise(pending);
}

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent) {
    install();
    if (g_fds[1] < 0)
        return;
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::deliverPending);
}

SignalWatcher::~SignalWatcher() {
    setDefaultActions();
    delete m_notifier; // before its descriptor goes
    closePipe();
}

void SignalWatcher::onSignal(int signalNumber) {
    const int savedErrno = errno; // the interrupted code may be about to read it
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(g_fds[0], &byte, 1);
    errno = savedErrno;
}

void SignalWatcher::deliverPending() {
    while (const int signalNumber = takePending())
        emit interrupted(signalNumber);
}

} // namespace varn::platform
