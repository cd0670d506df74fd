#pragma once

#include "downloadManager/Checksum.h"
#include "downloadManager/FailureKind.h"

#include <QList>
#include <QObject>
#include <atomic>
#include <thread>

namespace varn {

class DownloadChunk;
class PartFile;

// Turns a download whose chunks are all complete into the destination file in the documents
// folder. Every chunk wrote its bytes at their place in the download's part file, so this is a
// flush and a link (a rename without links): the part file is cut to the file's length, synced,
// and given the first free name of "name.ext", "name (1).ext", ... (never replacing a file); the
// final name appears only once the file is complete, and then gets the mode any file the user
// makes gets (0666 less the umask; the part file stays 0600 while it is partial). It starts at
// once and runs on a thread of its own, so the event thread never waits for the disk; `complete`
// is raised once, after the file has its name. On failure the part file stays as it was (the
// download can be saved and finished later). With a checksum, the file's digest is compared
// after the flush and before the name: a mismatch fails (ChecksumMismatch) and names nothing.
// Destroying it stops a running digest and waits for the thread.
class SaveDownload : public QObject {
    Q_OBJECT
public:
    SaveDownload(const QList<DownloadChunk*>& chunks, const QString& fileName, PartFile* part,
                 QObject* parent = nullptr, const QString& folder = {},
                 const Checksum& checksum = {});
    ~SaveDownload() override;

    const QString& fileName() const { return m_fileName; }
    // The name actually written (may be "name (1).ext"); empty until complete.
    const QString& writtenName() const { return m_writtenName; }
    QString writtenPath() const;

signals:
    void complete();
    void failed(varn::FailureKind kind, const QString& message);

private:
    struct Result {
        QString writtenName;
        QString error;
        FailureKind kind = FailureKind::Storage;
    };
    static void verify(PartFile* part, qint64 length, const Checksum& checksum,
                       const std::atomic<bool>& stop);
    void finished(const Result& result);

    QString m_fileName;
    QString m_folder;
    QString m_writtenName;
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
};

} // namespace varn
