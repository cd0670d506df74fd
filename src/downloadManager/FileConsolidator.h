#pragma once

#include <QList>
#include <QString>

namespace varn {

// The blocking half of the consolidation, run off the event thread: appends the chunk files, in
// order, to a new file in the destination folder, deleting each chunk file once its bytes are
// written. The destination is created exclusively ("name (1).ext", "name (2).ext", ... when the
// name is taken), so an existing file is never appended to or replaced.
class FileConsolidator {
public:
    struct Part {
        QString path;
        qint64 expectedLength = -1; // -1: any length (the no-length chunk)
    };
    struct Result {
        bool ok = false;
        QString error;
        QString writtenName;
    };

    static Result run(const QString& folder, const QString& fileName, const QList<Part>& parts);
};

} // namespace varn
