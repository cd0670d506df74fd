#pragma once

#include "platform/SingleInstance.h"

#include <functional>
#include <memory>

class QThread;

namespace varn::platform {

class CurlMulti;

// The runtime's I/O thread: the curl multi loop and every write of a request's sink run there,
// off the event thread. One per process, reached through instance() (the single-instance rule;
// used from the event thread only); stopped when the application object is destroyed.
class IoThread : public SingleInstance<IoThread> {
public:
    IoThread();
    ~IoThread();

    // Runs `work` on the I/O thread later.
    void post(std::function<void(CurlMulti&)> work);
    // Runs `work` on the I/O thread and waits for it; runs it inline once the thread has stopped
    // (there is then nothing left to wait for).
    void run(const std::function<void(CurlMulti&)>& work);

    // True once the application object is gone: requests then have nothing left to stop.
    static bool isShutDown();
    static void shutdown();

private:
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<CurlMulti> m_multi; // lives on m_thread, and is destroyed there
    bool m_stopped = false;
};

} // namespace varn::platform
