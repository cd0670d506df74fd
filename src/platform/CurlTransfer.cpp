#include "platform/CurlTransfer.h"

#include "platform/DiskSpace.h"
#include "platform/LogMasking.h"
#include "platform/SystemError.h"
#include "platform/TransferTuning.h"
#include "platform/UrlEncoding.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varn::platform {
namespace {

constexpr long kReceiveBuffer = 128 * 1024;
constexpr long kMaxRedirects = 10;
constexpr auto kProgressInterval = std::chrono::milliseconds(50);
constexpr qint64 kWritebackStep = 1024 * 1024;

bool isIdentityEncoding(const QByteArray& value) {
    const QByteArray v = value.trimmed().toLower();
    return v.isEmpty() || v == "identity";
}

} // namespace

CurlTransfer::CurlTransfer(quint64 id, HttpRequestOptions options, Callbacks callbacks)
    : m_id(id), m_options(std::move(options)), m_callbacks(std::move(callbacks)),
      m_limit(m_options.limit) {
    if (m_options.sinkPath.isEmpty())
        m_limit = m_options.memoryLimit;
}

CurlTransfer::~CurlTransfer() {
    if (m_easy)
        curl_easy_cleanup(m_easy);
    if (m_headerList)
        curl_slist_free_all(m_headerList);
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CurlTransfer::prepare() {
    if (!m_options.sinkPath.isEmpty() && !openSink())
        return false;
    m_easy = curl_easy_init();
    if (!m_easy) {
        m_callbacks.done(HttpFailure{HttpFailure::Network, 0, "cannot create a transfer", 0},
                         m_sinkBytes, {});
        return false;
    }
    configure();
    return true;
}

bool CurlTransfer::openSink() {
    const QByteArray path = QFile::encodeName(m_options.sinkPath);
    const int flags = (isRegionSink() ? O_WRONLY | O_CLOEXEC : O_WRONLY | O_APPEND | O_CLOEXEC) |
                      (m_options.createSink ? O_CREAT : 0);
    m_fd = ::open(path.constData(), flags, 0600);
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        const qint64 held = isRegionSink() ? m_options.sinkHeld : 0;
        const int error = errno;
        HttpFailure f{HttpFailure::WriteFailed, 0,
                      QStringLiteral("cannot open %1: %2").arg(m_options.sinkPath, errnoText()),
                      held, error};
        m_callbacks.done(f, held, {});
        return false;
    }
    setSinkBytes(isRegionSink() ? m_options.sinkHeld : st.st_size);
    m_writebackFrom = m_sinkBytes;
    return true;
}

void CurlTransfer::configure() {
    const QByteArray url = encodeForTransport(m_options.url);
    const TransferTuning& tuning = TransferTuning::current();
    curl_easy_setopt(m_easy, CURLOPT_URL, url.constData()); // copied by libcurl
    curl_easy_setopt(m_easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, m_options.followRedirects ? 1L : 0L);
    curl_easy_setopt(m_easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, m_options.protocols.constData());
    curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, m_options.protocols.constData());
    curl_easy_setopt(m_easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT, tuning.connectTimeoutSeconds);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, tuning.lowSpeedSeconds);
    curl_easy_setopt(m_easy, CURLOPT_USERAGENT, "varn/0.1");
    if (const QByteArray bundle = TransferTuning::caBundle(); !bundle.isEmpty())
        curl_easy_setopt(m_easy, CURLOPT_CAINFO, bundle.constData()); // copied by libcurl
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::onWrite);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    // A compressed body breaks byte ranges, so identity is asked for as a plain header
    // (CURLOPT_ACCEPT_ENCODING would turn decoding on).
    m_headerList = curl_slist_append(m_headerList, "Accept-Encoding: identity");
    if (m_options.postBody)
        configurePost();
    for (const auto& [name, value] : m_options.headers)
        m_headerList = curl_slist_append(m_headerList, (name + ": " + value).constData());
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headerList);
}

// The body is copied by libcurl. "Expect: 100-continue" is turned off: a small body gains
// nothing from waiting a round trip for the server's go-ahead.
void CurlTransfer::configurePost() {
    const QByteArray& body = *m_options.postBody;
    curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(m_easy, CURLOPT_COPYPOSTFIELDS, body.constData());
    m_headerList = curl_slist_append(m_headerList, "Expect:");
}

size_t CurlTransfer::onHeader(char* data, size_t size, size_t count, void* self) noexcept {
    try {
        return static_cast<CurlTransfer*>(self)->header(data, size * count);
    } catch (...) {
        return 0;
    }
}

size_t CurlTransfer::onWrite(char* data, size_t size, size_t count, void* self) noexcept {
    try {
        return static_cast<CurlTransfer*>(self)->write(data, size * count);
    } catch (...) {
        return 0;
    }
}

size_t CurlTransfer::header(const char* data, size_t length) {
    QByteArray line(data, static_cast<qsizetype>(length));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        m_response = HttpResponse{};
        return length;
    }
    if (!line.isEmpty()) {
        if ((line.startsWith(' ') || line.startsWith('\t')) && !m_response.headers.isEmpty()) {
            m_response.headers.last().second += ' ' + line.trimmed();
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            m_response.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        return length;
    }
    long code = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200 || isRedirectBeingFollowed(code))
        return length;
    return decide() ? length : 0;
}

// libcurl does not tell, while the headers arrive, whether it will follow; it follows these
// codes when a Location came (and it may follow). Past the redirect limit it does not report the
// redirect as the answer either: it ends with CURLE_TOO_MANY_REDIRECTS.
bool CurlTransfer::isRedirectBeingFollowed(long code) const {
    const bool followable =
        code == 300 || code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
    return m_options.followRedirects && followable && m_response.header("Location");
}

// The final response has arrived: report it and settle what its body may do to the sink.
bool CurlTransfer::decide() {
    if (m_decided)
        return true;
    m_decided = true;
    long code = 0;
    char* effective = nullptr;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &effective);
    m_response.code = static_cast<int>(code);
    m_response.finalUrl = effective ? QString::fromUtf8(effective) : m_options.url;
    m_callbacks.status(m_response);

    if (const auto enc = m_response.header("Content-Encoding"); enc && !isIdentityEncoding(*enc)) {
        m_abort = HttpFailure{
            HttpFailure::Encoding, m_response.code,
            QStringLiteral("the server compressed its answer (%1)").arg(QString::fromLatin1(*enc)),
            m_sinkBytes};
        return false;
    }
    SinkDecision decision;
    if (m_options.acceptor)
        decision = m_options.acceptor(m_response);
    else
        decision.accept = code >= 200 && code <= 299;
    if (!decision.accept) {
        if (!m_options.acceptor)
            return true; // body of an error answer: read and dropped
        m_abort = HttpFailure{HttpFailure::Rejected, m_response.code, decision.reason, m_sinkBytes};
        m_abort->fileChanged = decision.fileChanged;
        m_abort->retryAfterSeconds = m_response.retryAfterSeconds();
        return false;
    }
    if (decision.limit >= 0)
        m_limit = decision.limit;
    if (decision.truncate)
        m_memory.clear();
    // A region is rewritten from its start in place; only an appended file is cut.
    if (decision.truncate && m_fd >= 0 && !isRegionSink()) {
        if (::ftruncate(m_fd, 0) != 0) {
            m_abort = HttpFailure{HttpFailure::WriteFailed, m_response.code, errnoText(), 0, errno};
            return false;
        }
    }
    if (decision.truncate)
        setSinkBytes(0);
    m_writeBody = true;
    return true;
}

size_t CurlTransfer::write(const char* data, size_t length) {
    if (!m_decided && !decide())
        return 0;
    if (!m_writeBody)
        return length;
    size_t take = length;
    if (m_limit >= 0 && m_sinkBytes + static_cast<qint64>(length) > m_limit) {
        take = static_cast<size_t>(qMax<qint64>(0, m_limit - m_sinkBytes));
        m_limitReached = true;
    }
    if (m_callbacks.sinkLimit && m_fd >= 0 && isRegionSink()) {
        const auto allowed = static_cast<size_t>(
            m_callbacks.sinkLimit->claim(m_sinkBytes, static_cast<qint64>(take)));
        m_limitReached = m_limitReached || allowed < take;
        take = allowed;
    }
    if (take > 0 && !writeToSink(data, take))
        return 0;
    maybeReportProgress(false);
    return m_limitReached ? 0 : length;
}

bool CurlTransfer::writeToSink(const char* data, size_t length) {
    if (m_fd < 0) {
        m_memory.append(data, static_cast<qsizetype>(length));
        setSinkBytes(m_sinkBytes + static_cast<qint64>(length));
        return true;
    }
    if (!leavesRoomFor(length))
        return false;
    while (length > 0) {
        const ssize_t n = isRegionSink()
                              ? ::pwrite(m_fd, data, length, m_options.sinkOffset + m_sinkBytes)
                              : ::write(m_fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            const QString why = errnoText(error);
            // Keep exactly the bytes acknowledged so far; a torn write leaves no garbage. A
            // region's count alone says what it holds, so bytes past it need no cut.
            if (!isRegionSink() && ::ftruncate(m_fd, m_sinkBytes) != 0) {
                // Nothing more can be done here; the write error below is what gets reported.
            }
            m_abort =
                HttpFailure{HttpFailure::WriteFailed, m_response.code,
                            QStringLiteral("cannot write %1: %2").arg(m_options.sinkPath, why),
                            m_sinkBytes, error};
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
        setSinkBytes(m_sinkBytes + n);
    }
    startWriteback();
    return true;
}

// Checked before every write, here where the bytes are written: a check once a second on the
// event thread lets a fast connection fill the disk in between. Nothing of the refused batch is
// written, so the free space never falls under what the guard keeps.
bool CurlTransfer::leavesRoomFor(size_t length) {
    const SpaceGuard* guard = m_options.spaceGuard.get();
    if (!guard || !guard->isActive())
        return true;
    const std::optional<quint64> free = DiskSpace::availableOn(m_fd);
    const quint64 keep = guard->keepFree.load(std::memory_order_relaxed);
    if (!free || *free >= keep + length)
        return true;
    m_abort = HttpFailure{HttpFailure::WriteFailed, m_response.code,
                          QStringLiteral("the disk is full: %1 has only %2 bytes free, and %3 are "
                                         "kept free for the device")
                              .arg(QFileInfo(m_options.sinkPath).absolutePath())
                              .arg(*free)
                              .arg(keep),
                          m_sinkBytes, ENOSPC};
    return false;
}

// A region's pages are handed to the disk as they fill rather than all at the end: the flush
// that makes a finished download durable then waits only for the last few MiB. Only starts the
// writeback; never waits for it.
void CurlTransfer::startWriteback() {
    if (!isRegionSink() || m_sinkBytes - m_writebackFrom < kWritebackStep)
        return;
    ::sync_file_range(m_fd, m_options.sinkOffset + m_writebackFrom, m_sinkBytes - m_writebackFrom,
                      SYNC_FILE_RANGE_WRITE);
    m_writebackFrom = m_sinkBytes;
}

void CurlTransfer::maybeReportProgress(bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (m_sinkBytes == m_reportedBytes || (!force && now - m_lastReport < kProgressInterval))
        return;
    m_lastReport = now;
    m_reportedBytes = m_sinkBytes;
    m_callbacks.progress(m_sinkBytes);
}

std::optional<HttpFailure> CurlTransfer::failureFor(CURLcode result) const {
    if (m_abort)
        return m_abort;
    if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && m_limitReached))
        return std::nullopt;
    if (const std::optional<QString> reason = permanentReason(result))
        return HttpFailure{HttpFailure::Permanent, m_response.code, *reason, m_sinkBytes};
    return HttpFailure{HttpFailure::Network, m_response.code, curlDetail(result), m_sinkBytes};
}

QString CurlTransfer::curlDetail(CURLcode result) const {
    return m_errorBuffer[0] ? QString::fromUtf8(m_errorBuffer)
                            : QString::fromUtf8(curl_easy_strerror(result));
}

// Why asking again cannot help, for the results where it cannot. The headers at hand are the
// last response's: for a redirect that was not followed, the redirect's.
std::optional<QString> CurlTransfer::permanentReason(CURLcode result) const {
    switch (result) {
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("too many redirects (more than %1)").arg(kMaxRedirects);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        if (const auto location = m_response.header("Location"))
            return QStringLiteral("the server redirects to %1, which is not an %2 URL")
                .arg(maskUrlCredentials(QString::fromUtf8(*location)),
                     m_options.protocols == "https" ? QStringLiteral("https")
                                                    : QStringLiteral("http or https"));
        return (result == CURLE_URL_MALFORMAT ? QStringLiteral("not a valid URL: %1")
                                              : QStringLiteral("not an http or https URL: %1"))
            .arg(maskUrlCredentials(m_options.url));
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("the server's certificate could not be verified (%1)")
            .arg(curlDetail(result));
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("the CA bundle %1 cannot be read")
            .arg(QString::fromLocal8Bit(TransferTuning::caBundle()));
    default:
        return std::nullopt;
    }
}

bool CurlTransfer::closeSink() {
    if (m_fd < 0)
        return true;
    const int rc = ::close(m_fd);
    m_fd = -1;
    return rc == 0;
}

void CurlTransfer::finish(CURLcode result) {
    maybeReportProgress(true);
    std::optional<HttpFailure> failure = failureFor(result);
    if (!closeSink() && !failure) {
        const int error = errno;
        failure =
            HttpFailure{HttpFailure::WriteFailed, m_response.code,
                        QStringLiteral("cannot write %1: %2").arg(m_options.sinkPath, errnoText()),
                        m_sinkBytes, error};
    }
    m_callbacks.done(failure, m_sinkBytes, std::move(m_memory));
}

void CurlTransfer::setSinkBytes(qint64 bytes) {
    m_sinkBytes = bytes;
    if (m_callbacks.liveBytes)
        m_callbacks.liveBytes->store(bytes, std::memory_order_relaxed);
}

qint64 CurlTransfer::abandon() {
    closeSink();
    return m_sinkBytes;
}

} // namespace varn::platform
