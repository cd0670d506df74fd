/*
 * Hashes a file on a worker thread and reports the digest by signal. The worker shares the stop
 * flag and the result with the object through shared pointers and never touches the object itself.
 * The result has no lock: the worker writes it, and it may be read only once `computed` has been
 * emitted.
 */
#include "utils/mobileUtils/update/PackageChecksum.h"

#include <QCryptographicHash>
#include <QFile>
#include <QThread>

namespace varn::update {

PackageChecksum::PackageChecksum(QObject* parent)
    : QObject(parent), m_stop(std::make_shared<std::atomic<bool>>(false)),
      m_result(std::make_shared<Result>()) {}

PackageChecksum::~PackageChecksum() {
    if (m_thread == nullptr)
        return;
    // The worker looks at the flag before each block, so the wait lasts about one read. A QThread
    // must not be deleted while it runs.
    m_stop->store(true);
    m_thread->wait();
    delete m_thread;
}

void PackageChecksum::start(const QString& path) {
    // m_thread is never reset, so a second call does nothing even after the first computation has
    // ended.
    if (m_thread != nullptr)
        return;
    auto stop = m_stop;
    auto result = m_result;
    m_thread = QThread::create([path, stop, result] {
        result->digest = sha256Of(path, *stop, result->error, &result->identity);
    });
    // Emitted on the worker thread, delivered here once it has ended (or never, if this object
    // went first).
    connect(m_thread, &QThread::finished, this,
            [this] { emit computed(m_result->digest, m_result->error); });
    m_thread->start();
}

QString PackageChecksum::sha256Of(const QString& path, const std::atomic<bool>& stop,
                                  QString& error, std::optional<PackageIdentity>* identity) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Blocks of 1 MiB (1048576 bytes) keep the memory use independent of the file size.
    QByteArray block(1 << 20, Qt::Uninitialized);
    qint64 hashed = 0;
    for (;;) {
        if (stop.load()) {
            error = QStringLiteral("stopped");
            return {};
        }
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0) {
            error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
            return {};
        }
        if (n == 0)
            break;
        hash.addData(QByteArrayView(block.constData(), n));
        hashed += n;
    }
    // Asked of the open handle, not the path, so it describes the hashed file even if another has
    // taken its name. If 3000000 bytes were hashed and the size is now 3500000, the digest is
    // refused.
    const std::optional<PackageIdentity> id = PackageIdentity::ofDescriptor(file.handle());
    if (!id || id->size != hashed) {
        error = QStringLiteral("%1 changed while it was checked").arg(path);
        return {};
    }
    if (identity)
        *identity = id;
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace varn::update
