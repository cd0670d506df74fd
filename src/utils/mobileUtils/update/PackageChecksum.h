#pragma once

#include "utils/mobileUtils/update/PackageIdentity.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class QThread;

namespace varn::update {

// The SHA-256 of a downloaded package, computed off the event thread (a package is tens of
// megabytes). Deleting the object stops a running computation and waits for its thread.
class PackageChecksum : public QObject {
    Q_OBJECT
public:
    explicit PackageChecksum(QObject* parent = nullptr);
    ~PackageChecksum() override;

    // Once per object; `computed` follows on the event thread.
    void start(const QString& path);

    // Lower-case hex digest; empty with `error` set when the file cannot be read, changes
    // while it is read, or `stop` was raised. `identity`, when given, receives that of the very
    // file whose bytes were hashed.
    static QString sha256Of(const QString& path, const std::atomic<bool>& stop, QString& error,
                            std::optional<PackageIdentity>* identity = nullptr);
    // Of the file that `computed` reported on; empty before, or after an error.
    std::optional<PackageIdentity> identity() const { return m_result->identity; }

signals:
    void computed(const QString& hexDigest, const QString& error);

private:
    struct Result {
        QString digest;
        QString error;
        std::optional<PackageIdentity> identity;
    };

    QThread* m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::shared_ptr<Result> m_result;
};

} // namespace varn::update
