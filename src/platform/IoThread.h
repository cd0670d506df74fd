#pragma once

#include <functional>

class QThread;

namespace varn::platform {

class CurlMulti;

// The runtime's I/O thread: the curl multi loop and every write of a request's sink run there,
// off the event thread. Created on first use; stopped when the application object is destroyed.
class IoThread {
public:
    static IoThread& instance();

    // Runs `work` on the I/O thread later.
    void post(std::function<void(CurlMulti&)> work);
    // Runs `work` on the I/O thread and waits for it; runs it inline once the thread has stopped
    // (there is then nothing left to wait for).
    void run(const std::function<void(CurlMulti&)>& work);

    // True once the application object is gone: requests then have nothing left to stop.
    static bool isShutDown();
    static void shutdown();

private:
    IoThread();
    ~IoThread();

    QThread* m_thread = nullptr;
    CurlMulti* m_multi = nullptr;
    bool m_stopped = false;
};

} // namespace varn::platform
