/*
 * Parses an expected digest, computes the actual one from an open file and words the difference
 * between them. Parsing checks the name and digits against one table of algorithms, and the later
 * computation looks its algorithm up in the same table. Comparing the two digests is left to the
 * caller, who gets lower-case hex on both sides.
 */
#include "downloadManager/Checksum.h"

#include "platform/SystemError.h"
#include "platform/VarnError.h"

#include <QCryptographicHash>
#include <cerrno>
#include <unistd.h>

namespace varn {
namespace {

struct Algorithm {
    const char* name;
    QCryptographicHash::Algorithm hash;
    int hexDigits;
};

// Names are lower case because the lookup is exact and parse lowers its input first. The digit
// count is two per digest byte: 32 bytes of sha-256 make 64.
constexpr Algorithm kAlgorithms[] = {
    {"sha-1", QCryptographicHash::Sha1, 40},      {"sha-224", QCryptographicHash::Sha224, 56},
    {"sha-256", QCryptographicHash::Sha256, 64},  {"sha-384", QCryptographicHash::Sha384, 96},
    {"sha-512", QCryptographicHash::Sha512, 128}, {"md5", QCryptographicHash::Md5, 32},
};

const Algorithm* algorithmNamed(const QString& name) {
    for (const Algorithm& a : kAlgorithms) {
        if (name == QLatin1String(a.name))
            return &a;
    }
    return nullptr;
}

bool isHex(const QString& text) {
    for (const QChar c : text) {
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return false;
    }
    return true;
}

constexpr qint64 kBlock = 1 << 20;

} // namespace

Checksum Checksum::parse(const QString& text) {
    // Without "=" the index is -1, and left and mid then both return the whole text; the check
    // below rejects that before either is used.
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    const QString name = text.left(eq).trimmed().toLower();
    const QString hex = text.mid(eq + 1).trimmed().toLower();
    if (eq < 0 || name.isEmpty())
        throw VarnError(QStringLiteral("a checksum is written ALGORITHM=HEX, such as "
                                       "sha-256=<64 hex digits>"));
    const Algorithm* a = algorithmNamed(name);
    if (!a)
        throw VarnError(QStringLiteral("unknown checksum algorithm %1 (sha-1, sha-224, sha-256, "
                                       "sha-384, sha-512 or md5)")
                            .arg(name));
    if (hex.size() != a->hexDigits || !isHex(hex))
        throw VarnError(
            QStringLiteral("a %1 checksum is %2 hex digits").arg(name).arg(a->hexDigits));
    Checksum c;
    c.m_algorithm = name;
    c.m_hex = hex.toLatin1();
    return c;
}

QString Checksum::text() const {
    return isEmpty() ? QString() : m_algorithm + QLatin1Char('=') + QString::fromLatin1(m_hex);
}

QByteArray Checksum::digestOf(int fd, qint64 length, const std::atomic<bool>& stop) const {
    const Algorithm* a = algorithmNamed(m_algorithm);
    if (!a)
        throw VarnError(QStringLiteral("no checksum to compute"));
    QCryptographicHash hash(a->hash);
    QByteArray block(static_cast<qsizetype>(kBlock), Qt::Uninitialized);
    // Each read names its own offset, so the descriptor's shared file position is neither used nor
    // moved, and a short read just continues from where it ended. A length of 2,500,000 takes at
    // least three reads: 1,048,576 bytes twice, then 402,848.
    for (qint64 at = 0; at < length;) {
        // Looked at before each block, so a stop waits for one read at most.
        if (stop.load())
            return {};
        const ssize_t n = ::pread(fd, block.data(), static_cast<size_t>(qMin(kBlock, length - at)),
                                  static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before length was reached; errno says nothing then, hence the
        // separate wording.
        if (n <= 0)
            throw VarnError(
                QStringLiteral("the file could not be read for its checksum: %1")
                    .arg(n < 0 ? platform::errnoText(errno) : QStringLiteral("it ends too early")));
        hash.addData(QByteArrayView(block.constData(), n));
        at += n;
    }
    return hash.result().toHex();
}

QString Checksum::mismatchText(const QByteArray& actualHex) const {
    return QStringLiteral("checksum mismatch: the file's %1 is %2, not the expected %3")
        .arg(m_algorithm, QString::fromLatin1(actualHex), QString::fromLatin1(m_hex));
}

} // namespace varn
