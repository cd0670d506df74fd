#include "downloadManager/SaveDownload.h"

#include "downloadManager/DownloadChunk.h"
#include "platform/Paths.h"

#include <QStorageInfo>

namespace varn {

SaveDownload::SaveDownload(const QList<DownloadChunk*>& chunks, const QString& fileName,
                           QObject* parent, const QString& folder)
    : QObject(parent), m_fileName(fileName),
      m_folder(folder.isEmpty() ? platform::Paths::documentsDir() : folder) {
    QList<FileConsolidator::Part> parts;
    qint64 largest = 0;
    for (const DownloadChunk* chunk : chunks) {
        const qint64 length = chunk->isOpenEnded() ? -1 : static_cast<qint64>(chunk->rangeLength());
        parts.append({chunk->completeObject()->bytes, length});
        largest = qMax(largest, chunk->bytesLength());
    }
    start(std::move(parts), largest);
}

SaveDownload::~SaveDownload() {
    if (m_worker.joinable())
        m_worker.join();
}

QString SaveDownload::writtenPath() const {
    return m_writtenName.isEmpty() ? QString() : m_folder + '/' + m_writtenName;
}

void SaveDownload::start(QList<FileConsolidator::Part> parts, qint64 largest) {
    const QStorageInfo storage(m_folder);
    if (storage.isValid() && storage.bytesAvailable() < largest) {
        failLater(QStringLiteral("not enough room in %1: %2 bytes are needed, %3 are free")
                      .arg(m_folder)
                      .arg(largest)
                      .arg(storage.bytesAvailable()));
        return;
    }
    m_worker = std::thread([this, parts = std::move(parts)] {
        const FileConsolidator::Result result = FileConsolidator::run(m_folder, m_fileName, parts);
        QMetaObject::invokeMethod(
            this, [this, result] { finished(result); }, Qt::QueuedConnection);
    });
}

void SaveDownload::failLater(const QString& message) {
    QMetaObject::invokeMethod(
        this, [this, message] { emit failed(message); }, Qt::QueuedConnection);
}

void SaveDownload::finished(const FileConsolidator::Result& result) {
    if (m_worker.joinable())
        m_worker.join();
    if (!result.ok) {
        emit failed(result.error);
        return;
    }
    m_writtenName = result.writtenName;
    emit complete();
}

} // namespace varn
