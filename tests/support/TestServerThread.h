#pragma once

#include "TestServerState.h"

#include <QSemaphore>
#include <QThread>
#include <atomic>

namespace varn::test {

// The thread TestHttpServer's sockets live in. run() owns the listening socket and every
// connection, so all of them are created, served and destroyed in this thread; quit() ends the
// loop and closes whatever is still open (stalled answers included).
class TestServerThread : public QThread {
    Q_OBJECT
public:
    explicit TestServerThread(TestServerState& state);
    // Starts the thread and waits until it listens; 0 when listening failed.
    quint16 startListening();

protected:
    void run() override;

private:
    TestServerState& m_state;
    QSemaphore m_ready;
    std::atomic<quint16> m_port{0};
};

} // namespace varn::test
