/*
 * Runs one download on a MultiPartDownload and reports it on the terminal. start creates the
 * engine, connects its signals and sets it going; from then on the signals drive everything and
 * lead to either onComplete or fail. Both check and set m_done, so finished is emitted once,
 * whichever comes first, and later signals have no effect on the result.
 */
#include "cli/GetCommand.h"

#include "downloadManager/MultiPartDownload.h"
#include "downloadManager/PercentDecoding.h"
#include "platform/LogMasking.h"
#include "platform/Paths.h"

#include <QUrl>
#include <cstdio>
#include <unistd.h>

namespace varn::cli {

GetCommand::GetCommand(GetOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_progress(::isatty(STDERR_FILENO) == 1) {}

GetCommand::~GetCommand() = default;

void GetCommand::start() {
    // The engine takes the decoded URL, as the download form hands it over.
    m_download = std::make_unique<MultiPartDownload>(percentDecode(m_options.url), m_options.parts);
    // Connected before resume, so that a signal sent during that call is not lost.
    connectDownload();
    m_download->resume();
}

// The lambdas may keep the raw pointer because m_download owns the engine that sends the signals.
void GetCommand::connectDownload() {
    MultiPartDownload* d = m_download.get();
    connect(d, &MultiPartDownload::inert, this, [this] {
        fail(QStringLiteral("no active network interface can reach %1")
                 .arg(QUrl(m_options.url).host()));
    });
    connect(d, &MultiPartDownload::streamGone, this, [this, d] {
        // A status of 0 or less is no HTTP answer to show, so the text goes without it.
        fail(d->probeStatus() > 0
                 ? QStringLiteral("the URL does not serve a file (HTTP %1)").arg(d->probeStatus())
                 : QStringLiteral("the URL does not serve a file"));
    });
    connect(d, &MultiPartDownload::chunkProgress, this, [this](const ChunkProgressEvent& e) {
        m_progress.update(e.bytesLoaded, e.bytesTotal);
    });
    connect(d, &MultiPartDownload::retrying, this, &GetCommand::onRetrying);
    connect(d, &MultiPartDownload::failed, this, &GetCommand::fail);
    connect(d, &MultiPartDownload::complete, this, &GetCommand::onComplete);
}

void GetCommand::onRetrying(int chunkIndex, int attempt, const QString& reason, int delayMs) {
    const QString what = chunkIndex < 0 ? QStringLiteral("the first request")
                                        : QStringLiteral("part %1").arg(chunkIndex + 1);
    // The engine counts attempts and the limit is applied here. With 5 retries, attempts 1 to 5
    // are noted and the sixth ends the run; with 0 the first one does.
    if (attempt > m_options.retries) {
        fail(QStringLiteral("giving up on %1 after %2 retries: %3")
                 .arg(what)
                 .arg(m_options.retries)
                 .arg(reason));
        return;
    }
    m_progress.note(QStringLiteral("varn-cli: %1 failed (%2); retry %3 of %4 in %5 s")
                        .arg(what, reason)
                        .arg(attempt)
                        .arg(m_options.retries)
                        .arg(delayMs / 1000.0, 0, 'f', 1));
}

void GetCommand::onComplete() {
    if (m_done)
        return;
    m_done = true;
    m_progress.finish();
    // The path is put together from the documents folder and the engine's file name, so the folder
    // must not change while the download runs.
    const QString path = platform::Paths::documentsDir() + '/' + m_download->filename();
    std::fprintf(stdout, "%s\n", path.toLocal8Bit().constData());
    std::fflush(stdout);
    emit finished(EXIT_OK);
}

// m_done is set before the engine is paused, so a signal sent by pause cannot report a second
// ending. Every failure of this command exits with EXIT_FAILED, whatever its cause.
void GetCommand::fail(const QString& message) {
    if (m_done)
        return;
    m_done = true;
    if (m_download)
        m_download->pause();
    m_progress.finish();
    std::fprintf(stderr, "varn-cli: %s\n",
                 platform::maskUrlCredentials(message).toLocal8Bit().constData());
    emit finished(EXIT_FAILED);
}

} // namespace varn::cli
