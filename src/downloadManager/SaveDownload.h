#pragma once

#include "downloadManager/FileConsolidator.h"

#include <QList>
#include <QObject>
#include <thread>

namespace varn {

class DownloadChunk;

// Turns a download's complete chunks into the destination file in the documents folder. It
// starts at once; the copying runs on a thread of its own so the event thread never waits for
// the disk, and `complete` is raised only once the destination is complete and closed. Before it
// starts it checks that the folder has room for the largest chunk (each chunk file is deleted
// once its bytes are written, so that is all the extra room it needs); otherwise `failed` says
// so and the chunks are left as they are. Destroying it waits for the copying to end.
class SaveDownload : public QObject {
    Q_OBJECT
public:
    SaveDownload(const QList<DownloadChunk*>& chunks, const QString& fileName,
                 QObject* parent = nullptr, const QString& folder = {});
    ~SaveDownload() override;

    const QString& fileName() const { return m_fileName; }
    // The name actually written (may be "name (1).ext"); empty until complete.
    const QString& writtenName() const { return m_writtenName; }
    QString writtenPath() const;

signals:
    void complete();
    void failed(const QString& message);

private:
    void start(QList<FileConsolidator::Part> parts, qint64 largest);
    void finished(const FileConsolidator::Result& result);
    void failLater(const QString& message);

    QString m_fileName;
    QString m_folder;
    QString m_writtenName;
    std::thread m_worker;
};

} // namespace varn
