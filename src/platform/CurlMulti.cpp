/*
 * Moves HTTP transfers forward by passing socket and timer events to libcurl. add() prepares a
 * transfer and hands its easy handle to the multi handle; libcurl then answers through onSocket()
 * and onTimer(), which set up notifiers and the timer. When one of those fires, act() lets libcurl
 * work and then collects finished transfers. A transfer stays in m_transfers until it finishes or
 * is removed, and its easy handle leaves the multi handle before the transfer is destroyed.
 */
#include "platform/CurlMulti.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

namespace varn::platform {

Q_LOGGING_CATEGORY(lcCurl, "varn.curl")

CurlMulti::CurlMulti() : m_multi(curl_multi_init()), m_timer(new QTimer(this)) {
    // libcurl expects one expiry per request and asks again when it needs another.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
}

CurlMulti::~CurlMulti() {
    // Easy handles must leave the multi handle before it is cleaned up.
    removeAll();
    curl_multi_cleanup(m_multi);
}

void CurlMulti::add(std::unique_ptr<CurlTransfer> transfer) {
    // prepare() has already reported its failure through `done`, so the transfer is simply
    // dropped.
    if (!transfer->prepare())
        return;
    const CURLMcode rc = curl_multi_add_handle(m_multi, transfer->easy());
    if (rc != CURLM_OK) {
        qCWarning(lcCurl) << "cannot add a transfer:" << curl_multi_strerror(rc);
        transfer->finish(CURLE_FAILED_INIT);
        return;
    }
    m_transfers.emplace(transfer->id(), std::move(transfer));
}

qint64 CurlMulti::remove(quint64 id) {
    const auto it = m_transfers.find(id);
    if (it == m_transfers.end())
        return -1;
    // Detached first, because erasing the entry destroys the transfer and its easy handle with it.
    curl_multi_remove_handle(m_multi, it->second->easy());
    const qint64 bytes = it->second->abandon();
    m_transfers.erase(it);
    return bytes;
}

void CurlMulti::removeAll() {
    while (!m_transfers.empty())
        remove(m_transfers.begin()->first);
}

// Called from libcurl's C code, which no exception may cross; -1 reports the failure instead.
int CurlMulti::onSocket(CURL*, curl_socket_t fd, int what, void* self, void*) noexcept {
    try {
        auto* multi = static_cast<CurlMulti*>(self);
        if (what == CURL_POLL_REMOVE)
            multi->unwatch(fd);
        else
            multi->watch(fd, what);
        return 0;
    } catch (...) {
        return -1;
    }
}

int CurlMulti::onTimer(CURLM*, long timeoutMs, void* self) noexcept {
    // Never call back into libcurl from here: a 0 ms request is served by the event loop.
    try {
        auto* timer = static_cast<CurlMulti*>(self)->m_timer;
        // A negative timeout, -1, means that libcurl wants no timer.
        if (timeoutMs < 0)
            timer->stop();
        else
            timer->start(static_cast<int>(timeoutMs));
        return 0;
    } catch (...) {
        return -1;
    }
}

LaterPtr<QSocketNotifier> CurlMulti::notifier(curl_socket_t fd, bool read) {
    LaterPtr<QSocketNotifier> n(
        new QSocketNotifier(fd, read ? QSocketNotifier::Read : QSocketNotifier::Write, this));
    const int events = read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
    connect(n.get(), &QSocketNotifier::activated, this, [this, fd, events] { act(fd, events); });
    return n;
}

// Notifiers are made on first need and then switched on or off. After CURL_POLL_INOUT (3), a
// request for CURL_POLL_IN (1) keeps the write notifier but disables it.
void CurlMulti::watch(curl_socket_t fd, int what) {
    Watch& w = m_watches[fd];
    const bool wantRead = what & CURL_POLL_IN;
    const bool wantWrite = what & CURL_POLL_OUT;
    if (wantRead && !w.read)
        w.read = notifier(fd, true);
    if (wantWrite && !w.write)
        w.write = notifier(fd, false);
    if (w.read)
        w.read->setEnabled(wantRead);
    if (w.write)
        w.write->setEnabled(wantWrite);
}

void CurlMulti::unwatch(curl_socket_t fd) {
    const auto it = m_watches.find(fd);
    if (it == m_watches.end())
        return;
    // Disabled at once: the notifier whose signal is being handled goes only once control is
    // back in the event loop.
    for (QSocketNotifier* n : {it->second.read.get(), it->second.write.get()}) {
        if (n)
            n->setEnabled(false);
    }
    m_watches.erase(it);
}

void CurlMulti::act(curl_socket_t fd, int events) {
    int running = 0;
    const CURLMcode rc = curl_multi_socket_action(m_multi, fd, events, &running);
    if (rc != CURLM_OK)
        qCWarning(lcCurl) << "socket action failed:" << curl_multi_strerror(rc);
    // curl_multi_socket_action() only counts running transfers; the finished ones must be fetched
    // from the message queue.
    drainMessages();
}

void CurlMulti::drainMessages() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        char* priv = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
        auto* transfer = reinterpret_cast<CurlTransfer*>(priv);
        // Copied now, since removing the handle invalidates `msg`.
        const CURLcode result = msg->data.result;
        curl_multi_remove_handle(m_multi, msg->easy_handle);
        if (!transfer)
            continue;
        const quint64 id = transfer->id();
        transfer->finish(result);
        // Last, as this destroys the transfer that finish() was reporting on.
        m_transfers.erase(id);
    }
}

} // namespace varn::platform
