#pragma once

#include "platform/HttpTypes.h"
#include "platform/SinkLimit.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace varn::platform {

// The I/O-thread side of one GET: the easy handle, the sink and the header state. Every member
// is touched on the I/O thread only; results leave through the three callbacks, which the owner
// sets to post to its own thread.
class CurlTransfer {
public:
    struct Callbacks {
        std::function<void(const HttpResponse&)> status;
        std::function<void(qint64 sinkBytes)> progress;
        // failure is empty on success; body is the memory sink's content
        std::function<void(std::optional<HttpFailure>, qint64 sinkBytes, QByteArray body)> done;
        // Bytes the sink holds, kept current on the I/O thread after every write.
        std::shared_ptr<std::atomic<qint64>> liveBytes;
        // A region sink's end as the event thread may move it (see SinkLimit); may be null.
        std::shared_ptr<SinkLimit> sinkLimit;
    };

    CurlTransfer(quint64 id, HttpRequestOptions options, Callbacks callbacks);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    quint64 id() const { return m_id; }
    CURL* easy() const { return m_easy; }

    // Opens the sink and configures the handle; on failure reports it through `done`.
    bool prepare();
    // Reports the transfer's end through `done` and releases the sink.
    void finish(CURLcode result);
    // Ends the transfer without reporting anything; returns the bytes the sink holds.
    qint64 abandon();

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self) noexcept;
    static size_t onWrite(char* data, size_t size, size_t count, void* self) noexcept;
    size_t header(const char* data, size_t length);
    size_t write(const char* data, size_t length);
    bool isRedirectBeingFollowed(long code) const;
    bool decide();
    bool openSink();
    bool isRegionSink() const { return m_options.sinkOffset >= 0; }
    void startWriteback();
    bool writeToSink(const char* data, size_t length);
    bool leavesRoomFor(size_t length);
    void maybeReportProgress(bool force);
    std::optional<HttpFailure> failureFor(CURLcode result) const;
    std::optional<QString> permanentReason(CURLcode result) const;
    QString curlDetail(CURLcode result) const;
    bool closeSink();
    void configure();
    void configurePost();
    void setSinkBytes(qint64 bytes);

    quint64 m_id;
    HttpRequestOptions m_options;
    Callbacks m_callbacks;
    CURL* m_easy = nullptr;
    curl_slist* m_headerList = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};

    int m_fd = -1;
    QByteArray m_memory;
    qint64 m_sinkBytes = 0;
    qint64 m_writebackFrom = 0; // the region's bytes before this were handed to the disk
    qint64 m_limit = -1;
    qint64 m_reportedBytes = -1;
    std::chrono::steady_clock::time_point m_lastReport;

    HttpResponse m_response;
    bool m_decided = false;
    bool m_writeBody = false;
    bool m_limitReached = false;
    std::optional<HttpFailure> m_abort; // set when we end the transfer on purpose
};

} // namespace varn::platform
