#pragma once

#include "downloadManager/SavedDownloadRecord.h"

#include <QString>
#include <QVariantMap>
#include <optional>

namespace varn {

// A small file beside a running download's work, in this process's locked chunk folder, that
// describes the download as a saved record would: written when its chunks are planned or
// rebuilt and then about once a second and at every chunk's end. While the process lives its
// folder is locked and the manifest is nobody else's business; after a kill the next start
// turns it into a saved download (see SavedDownloads), so a crash loses at most the last
// second of each part. It never holds a URL's user name and password. `tag` carries what the front
// end needs to put it back where it belongs (the id of the record it was resumed from, its queue).
class CrashManifest {
public:
    // A tag member: true for a download that must not outlive its process (the update
    // package). After a kill its manifest is dropped and its part file swept, not recovered.
    static inline const QString NOT_RECOVERED = QStringLiteral("notRecovered");

    struct Contents {
        SavedDownloadRecord record;
        QVariantMap tag;
    };

    CrashManifest() = default;
    ~CrashManifest();
    CrashManifest(const CrashManifest&) = delete;
    CrashManifest& operator=(const CrashManifest&) = delete;

    // Replaces the manifest atomically (a reader sees the old or the new one, never a torn one).
    // Failing to write it is not fatal to the download: returns false.
    bool write(const SavedDownloadRecord& record, const QVariantMap& tag);
    void remove();
    const QString& path() const { return m_path; }

    static bool isManifestName(const QString& fileName);
    // Throws VarnError, whose message completes "the crash manifest PATH ...", when the file is
    // not a complete manifest or cannot be trusted: a count outside its range, ranges that do not
    // tile the file, chunks that name anything but one part file of ours.
    static Contents read(const QString& path);
    // The URL as a manifest keeps it: without a user name and password.
    static QString withoutCredentials(const QString& uri);

private:
    QString m_path;
};

} // namespace varn
