#pragma once

#include "platform/HttpTypes.h"
#include "platform/SinkLimit.h"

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

    // Moves a region sink's end closer while the transfer runs: the sink stops at `sinkBytes`
    // bytes, or at the first byte already being written when that lies past it, and the transfer
    // then ends as complete there. Returns the end in force (see SinkLimit).
    qint64 shrinkSinkTo(qint64 sinkBytes) { return m_sinkLimit->shrinkTo(sinkBytes); }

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
    std::shared_ptr<SinkLimit> m_sinkLimit = std::make_shared<SinkLimit>();
    QByteArray m_body;
};

} // namespace varn::platform
