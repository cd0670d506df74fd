/*
 * Carries SIGINT and SIGTERM from the signal handler to the event loop over a socket pair:
 * onSignal() writes the signal number as one byte to the first end, and the notifier on the second
 * end calls drain(), which emits it.
 */
#include "cli/SignalWatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace varn::cli {
namespace {

// Global because a signal handler is given no object to work on.
int g_fds[2] = {-1, -1};

} // namespace

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0)
        return;
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::drain);
    struct sigaction sa {};
    sa.sa_handler = &SignalWatcher::onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

SignalWatcher::~SignalWatcher() {
    // The default handling returns before the descriptors close, so later signals no longer lead
    // to a write on them.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    for (int& fd : g_fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void SignalWatcher::onSignal(int signalNumber) {
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(g_fds[0], &byte, 1);
}

void SignalWatcher::drain() {
    unsigned char byte = 0;
    if (::read(g_fds[1], &byte, 1) == 1)
        emit interrupted(byte);
}

} // namespace varn::cli
