#include "downloadManager/SaveDownload.h"

#include "downloadManager/DownloadChunk.h"
#include "downloadManager/DownloadError.h"
#include "downloadManager/PartFile.h"
#include "platform/FileMode.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"
#include "platform/VarnError.h"

namespace varn {
namespace {

// The file's length: the end of the last range, or what the one open-ended chunk fetched.
qint64 lengthOf(const QList<DownloadChunk*>& chunks) {
    if (chunks.isEmpty())
        return 0;
    const DownloadChunk* last = chunks.last();
    return last->isOpenEnded() ? last->bytesLength() : static_cast<qint64>(last->toByte() + 1);
}

} // namespace

// Throws DownloadError (ChecksumMismatch) when the first `length` bytes of the part file do not
// have the expected digest, VarnError when they cannot be read or the digest was stopped. A part
// file that has its name already was checked before it got it, by the process that named it.
void SaveDownload::verify(PartFile* part, qint64 length, const Checksum& checksum,
                          const std::atomic<bool>& stop) {
    if (checksum.isEmpty() || part->isFinished())
        return;
    part->sync(); // a failure to flush is told as such, not as a wrong digest
    const std::shared_ptr<platform::UniqueFd> fd = part->syncHandle();
    if (!fd)
        throw VarnError(QStringLiteral("the file could not be opened for its checksum"));
    const QByteArray actual = checksum.digestOf(fd->get(), length, stop);
    if (actual.isEmpty())
        throw VarnError(QStringLiteral("stopped"));
    if (actual != checksum.hex())
        throw DownloadError(FailureKind::ChecksumMismatch, checksum.mismatchText(actual));
}

SaveDownload::SaveDownload(const QList<DownloadChunk*>& chunks, const QString& fileName,
                           PartFile* part, QObject* parent, const QString& folder,
                           const Checksum& checksum)
    : QObject(parent), m_fileName(fileName),
      m_folder(folder.isEmpty() ? platform::Paths::documentsDir() : folder) {
    const qint64 length = lengthOf(chunks);
    m_worker = std::thread([this, part, length, checksum] {
        Result result;
        try {
            verify(part, length, checksum, m_stop);
            result.writtenName = part->finalize(m_folder, m_fileName, length);
            // The part file was made private while it was partial; the finished file is the
            // user's, made as the umask says.
            platform::applyUserFileMode(m_folder + '/' + result.writtenName);
        } catch (const DownloadError& e) {
            result.error = e.message();
            result.kind = e.kind();
        } catch (const VarnError& e) {
            result.error = e.message();
        }
        QMetaObject::invokeMethod(
            this, [this, result] { finished(result); }, Qt::QueuedConnection);
    });
}

SaveDownload::~SaveDownload() {
    m_stop.store(true);
    if (m_worker.joinable())
        m_worker.join();
}

QString SaveDownload::writtenPath() const {
    return m_writtenName.isEmpty() ? QString() : m_folder + '/' + m_writtenName;
}

void SaveDownload::finished(const Result& result) {
    if (m_worker.joinable())
        m_worker.join();
    if (!result.error.isEmpty()) {
        emit failed(result.kind, result.error);
        return;
    }
    m_writtenName = result.writtenName;
    emit complete();
}

} // namespace varn
