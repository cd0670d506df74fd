#pragma once

#include "platform/HttpTypes.h"

#include <QObject>

#include <atomic>
#include <memory>

namespace varn::platform {

// One HTTP GET (or POST, see HttpRequestOptions::postBody), seen from the event thread. The
// transfer and every write to its sink happen on the I/O thread; the signals below arrive queued.
// After close() (or the destructor) no signal of this request is emitted any more.
class HttpRequest : public QObject {
    Q_OBJECT
public:
    explicit HttpRequest(HttpRequestOptions options, QObject* parent = nullptr);
    ~HttpRequest() override;

    void start();
    // Stops the transfer and returns once the sink has stopped growing, with the bytes it holds
    // (the sink file is closed by then). Safe to call more than once and after the end.
    qint64 close();

    bool isRunning() const { return m_started && !m_finished && !m_closed; }
    // The memory sink's bytes, once completed.
    const QByteArray& body() const { return m_body; }
    const HttpRequestOptions& options() const { return m_options; }

signals:
    void responseStatus(const varn::platform::HttpResponse& response);
    void progress(qint64 sinkBytes);
    void completed(qint64 sinkBytes);
    void failed(const varn::platform::HttpFailure& failure);

private:
    void deliverDone(const std::optional<HttpFailure>& failure, qint64 sinkBytes,
                     const QByteArray& body);

    HttpRequestOptions m_options;
    quint64 m_id = 0;
    bool m_started = false;
    bool m_finished = false;
    bool m_closed = false;
    qint64 m_sinkBytes = 0;
    std::shared_ptr<std::atomic<qint64>> m_liveBytes;
    QByteArray m_body;
};

} // namespace varn::platform
