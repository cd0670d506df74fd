#pragma once

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

namespace varn {

// Progress of one chunk, passed on by its download with the download's totals filled in.
class ChunkProgressEvent {
public:
    static inline const QString CHUNK_PROGRESS = QStringLiteral("chunkProgress");

    explicit ChunkProgressEvent(QString type = CHUNK_PROGRESS, bool bubbles = false,
                                bool cancelable = false, qint64 bytesLoaded = 0,
                                qint64 bytesTotal = 0);

    ChunkProgressEvent clone() const;

    QString type;
    bool bubbles = false;
    bool cancelable = false;
    qint64 bytesLoaded = 0; // the download's bytes held over all chunks (0 as a chunk raises it)
    qint64 bytesTotal = 0;  // the file size (0 as a chunk raises it, and when it is unknown)
    qint64 chunkBytesLoaded = 0;
    qint64 chunkBytesTotal = 0;
    QPointer<QObject> target2; // the chunk that raised it
};

} // namespace varn

Q_DECLARE_METATYPE(varn::ChunkProgressEvent)
