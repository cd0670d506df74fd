#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>

namespace varn {

// The digest a user expects a download to have, written "ALGORITHM=HEX" as aria2c's --checksum
// takes it: sha-1, sha-224, sha-256, sha-384, sha-512 or md5, the name and the hex digits in
// either case. Saved records and crash manifests keep its canonical text (lower case), so a
// resumed download is checked as a new one is; an empty checksum checks nothing.
class Checksum {
public:
    Checksum() = default;
    // Throws VarnError saying what is wrong (an unknown algorithm, a digest of another length
    // or with a letter that is no hex digit).
    static Checksum parse(const QString& text);

    bool isEmpty() const { return m_algorithm.isEmpty(); }
    // "sha-256=<hex>" in lower case; empty for an empty checksum.
    QString text() const;
    const QString& algorithm() const { return m_algorithm; }
    const QByteArray& hex() const { return m_hex; }

    // The lower-case hex digest, by this checksum's algorithm, of the first `length` bytes of
    // the file open as `fd`. It reads through the descriptor, so a file whose name was deleted
    // is read all the same. Empty when `stop` was raised; throws VarnError when the file
    // cannot be read or is shorter than `length`.
    QByteArray digestOf(int fd, qint64 length, const std::atomic<bool>& stop) const;
    // What a mismatch tells the user: the algorithm, the digest found and the one expected.
    QString mismatchText(const QByteArray& actualHex) const;

    bool operator==(const Checksum&) const = default;

private:
    QString m_algorithm;
    QByteArray m_hex;
};

} // namespace varn
