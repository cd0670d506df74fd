#include "downloadManager/SaveDownload.h"

#include "downloadManager/DownloadChunk.h"
#include "downloadManager/PartFile.h"
#include "platform/FileMode.h"
#include "platform/Paths.h"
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

SaveDownload::SaveDownload(const QList<DownloadChunk*>& chunks, const QString& fileName,
                           PartFile* part, QObject* parent, const QString& folder)
    : QObject(parent), m_fileName(fileName),
      m_folder(folder.isEmpty() ? platform::Paths::documentsDir() : folder) {
    const qint64 length = lengthOf(chunks);
    m_worker = std::thread([this, part, length] {
        Result result;
        try {
            result.writtenName = part->finalize(m_folder, m_fileName, length);
            // The part file was made private while it was partial; the finished file is the
            // user's, made as the umask says.
            platform::applyUserFileMode(m_folder + '/' + result.writtenName);
        } catch (const VarnError& e) {
            result.error = e.message();
        }
        QMetaObject::invokeMethod(
            this, [this, result] { finished(result); }, Qt::QueuedConnection);
    });
}

SaveDownload::~SaveDownload() {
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
        emit failed(result.error);
        return;
    }
    m_writtenName = result.writtenName;
    emit complete();
}

} // namespace varn
