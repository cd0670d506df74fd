#pragma once

#include "platform/CurlTransfer.h"
#include "platform/LaterDelete.h"

#include <QObject>
#include <curl/curl.h>

#include <memory>
#include <unordered_map>

class QTimer;
class QSocketNotifier;

namespace varn::platform {

// Drives libcurl's multi socket interface from the Qt event loop of the I/O thread: one
// single-shot timer and a read and a write notifier per socket that libcurl asks to watch.
// Every method runs on the I/O thread.
class CurlMulti : public QObject {
    Q_OBJECT
public:
    CurlMulti();
    ~CurlMulti() override;

    void add(std::unique_ptr<CurlTransfer> transfer);
    // Ends the transfer without reporting it; -1 when it had already finished.
    qint64 remove(quint64 id);
    void removeAll();

private:
    // The notifiers of a socket that libcurl asked to watch, from its first request to its
    // CURL_POLL_REMOVE. A notifier may go inside its own signal (libcurl closes the socket
    // while it acts on it).
    struct Watch {
        LaterPtr<QSocketNotifier> read;
        LaterPtr<QSocketNotifier> write;
    };

    static int onSocket(CURL* easy, curl_socket_t fd, int what, void* self, void* watch) noexcept;
    static int onTimer(CURLM* multi, long timeoutMs, void* self) noexcept;
    void watch(curl_socket_t fd, int what);
    void unwatch(curl_socket_t fd);
    LaterPtr<QSocketNotifier> notifier(curl_socket_t fd, bool read);
    void act(curl_socket_t fd, int events);
    void drainMessages();

    CURLM* m_multi = nullptr;
    QTimer* m_timer = nullptr;
    std::unordered_map<quint64, std::unique_ptr<CurlTransfer>> m_transfers;
    std::unordered_map<curl_socket_t, Watch> m_watches;
};

} // namespace varn::platform
