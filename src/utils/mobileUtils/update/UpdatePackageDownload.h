#pragma once

#include "downloadManager/FailureKind.h"
#include "utils/mobileUtils/update/PackageIdentity.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace varn {
class MultiPartDownload;
struct ChunkProgressEvent;
} // namespace varn

namespace varn::update {

class PackageChecksum;

// The download of an update package into the documents folder, through the download engine.
// The package gets its final name (`fileName`, replacing an older package of that name) only
// once it is complete and, when the update document named one, its SHA-256 matches; until then
// its bytes are in the engine's hidden part file. Every way it can end leaves either the
// verified package under the final name or nothing: a failure, a wrong checksum and cancel()
// delete whatever was fetched, and a killed process leaves a part file that the next start
// sweeps (it is never offered as a saved download).
//
// Only https is fetched: the address must be https (else `failed` at once, nothing sent), and
// a redirect of the probe or of a part to another scheme is refused before anything is asked
// over it (`failed`); should a final address still not be https, the download stops at its
// first answer and nothing is handed over.
class UpdatePackageDownload : public QObject {
    Q_OBJECT
public:
    static constexpr quint32 PARTS = 4;
    static constexpr int RETRY_LIMIT = 5;

    // `sha256`: 64 hex digits, or empty when the document named none.
    UpdatePackageDownload(const QString& url, const QString& fileName, const QString& sha256,
                          QObject* parent = nullptr);
    ~UpdatePackageDownload() override; // cancels

    void start();
    // Stops a running download and deletes what it fetched; nothing is announced afterwards.
    void cancel();

    bool isRunning() const { return m_running; }
    // Where the package is once `finished`.
    QString packagePath() const;
    // Once `finished`: the file at packagePath() is still the one that was checked (the same
    // file, not written to since). The documents folder is shared, so this is asked again
    // right before the package is handed over.
    bool isPackageIntact() const;

signals:
    // total 0: the server gave no length.
    void progressed(qint64 loaded, qint64 total);
    void retrying(int attempt, int limit);
    void verifying();
    void finished(const QString& packagePath);
    // The message is for people and complete; httpStatus is the server's answer when one came.
    void failed(const QString& message, int httpStatus);

private:
    void connectEngine();
    void onProgress(const ChunkProgressEvent& event);
    void onReady();
    void onGone();
    void onEngineFailed(FailureKind kind, const QString& message);
    void onRetrying(int part, int attempt);
    void onComplete();
    void onChecksum(const QString& digest, const QString& error);
    void placePackage(const QString& written);
    void fail(const QString& message, int httpStatus = 0);
    void dropEngine();

    QString m_url;
    QString m_fileName;
    QString m_sha256;
    QString m_written; // the engine's finished file, until it is checked and moved
    std::optional<PackageIdentity> m_identity; // of the file that was checked
    MultiPartDownload* m_engine = nullptr;
    PackageChecksum* m_checksum = nullptr;
    bool m_running = false;
};

} // namespace varn::update
