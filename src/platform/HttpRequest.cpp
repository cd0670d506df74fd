#include "platform/HttpRequest.h"

#include "platform/CurlMulti.h"
#include "platform/IoThread.h"

#include <atomic>

namespace varn::platform {
namespace {

std::atomic<quint64> g_nextId{1};

} // namespace

HttpRequest::HttpRequest(HttpRequestOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)),
      m_liveBytes(std::make_shared<std::atomic<qint64>>(0)) {
    static const bool registered = [] {
        qRegisterMetaType<HttpResponse>();
        qRegisterMetaType<HttpFailure>();
        return true;
    }();
    Q_UNUSED(registered);
}

HttpRequest::~HttpRequest() {
    close();
}

void HttpRequest::start() {
    if (m_started || m_closed)
        return;
    m_started = true;
    m_id = g_nextId++;
    // The callbacks run on the I/O thread and only post; `this` is dereferenced on the event
    // thread, where close() has removed the transfer before the object can go away.
    CurlTransfer::Callbacks callbacks;
    callbacks.status = [this](const HttpResponse& r) {
        QMetaObject::invokeMethod(
            this,
            [this, r] {
                if (!m_closed)
                    emit responseStatus(r);
            },
            Qt::QueuedConnection);
    };
    callbacks.progress = [this](qint64 bytes) {
        QMetaObject::invokeMethod(
            this,
            [this, bytes] {
                if (m_closed)
                    return;
                m_sinkBytes = bytes;
                emit progress(bytes);
            },
            Qt::QueuedConnection);
    };
    callbacks.done = [this](std::optional<HttpFailure> f, qint64 bytes, QByteArray body) {
        QMetaObject::invokeMethod(
            this, [this, f, bytes, body] { deliverDone(f, bytes, body); }, Qt::QueuedConnection);
    };
    callbacks.liveBytes = m_liveBytes;
    callbacks.sinkLimit = m_sinkLimit;
    auto holder = std::make_shared<std::unique_ptr<CurlTransfer>>(
        std::make_unique<CurlTransfer>(m_id, m_options, std::move(callbacks)));
    IoThread::instance().post([holder](CurlMulti& multi) { multi.add(std::move(*holder)); });
}

void HttpRequest::deliverDone(const std::optional<HttpFailure>& failure, qint64 sinkBytes,
                              const QByteArray& body) {
    if (m_closed)
        return;
    m_finished = true;
    m_sinkBytes = sinkBytes;
    m_body = body;
    if (failure)
        emit failed(*failure);
    else
        emit completed(sinkBytes);
}

qint64 HttpRequest::close() {
    if (m_closed || !m_started)
        return m_sinkBytes;
    m_closed = true;
    if (m_finished || IoThread::isShutDown())
        return m_sinkBytes;
    const quint64 id = m_id;
    IoThread::instance().run([id](CurlMulti& multi) { multi.remove(id); });
    // The transfer may have ended with its last progress still queued: the live counter,
    // written on the I/O thread before every report, is final once remove() has returned.
    m_sinkBytes = m_liveBytes->load();
    return m_sinkBytes;
}

} // namespace varn::platform
