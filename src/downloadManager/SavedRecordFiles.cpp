/*
 * Decides whether the files a saved record names are the download's own, before anything reads or
 * deletes them. Each entry is held to one of two patterns: a part file, known by its name alone in
 * whatever folder, or an older chunk file, which must also sit in a subfolder of the chunk
 * directory. Both end in the same test of the path itself, and one entry that fails refuses the
 * record.
 */
#include "downloadManager/SavedRecordFiles.h"

#include "downloadManager/PartFile.h"
#include "platform/Paths.h"
#include "platform/VarnError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace varn {
namespace {

constexpr int kNameLetters = 6;

bool isLetterOrDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

// Absolute, without "." or ".." parts, and either missing or a plain file (never a link that
// could lead to another file).
bool isPlainPath(const QString& path) {
    // A path such as "/a/../b" differs from its cleaned form "/b" and is refused.
    if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path)
        return false;
    struct stat st {};
    // lstat looks at a link itself, where stat would follow it and report the target as a plain
    // file.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return true; // gone: nothing of it is read
    return S_ISREG(st.st_mode);
}

} // namespace

bool SavedRecordFiles::isPartFilePath(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const QLatin1String prefix(PartFile::PREFIX);
    const QLatin1String suffix(PartFile::SUFFIX);
    // The exact length leaves room for six characters between prefix and suffix, so the indexing
    // below stays in range.
    if (name.size() != prefix.size() + kNameLetters + suffix.size() || !name.startsWith(prefix) ||
        !name.endsWith(suffix))
        return false;
    for (qsizetype i = prefix.size(); i < prefix.size() + kNameLetters; ++i) {
        if (!isLetterOrDigit(name.at(i)))
            return false;
    }
    return isPlainPath(path);
}

bool SavedRecordFiles::isOlderChunkFilePath(const QString& path) {
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!file.fileName().startsWith(QLatin1String("chunk-")) ||
        !folder.fileName().startsWith(QLatin1String("p-")) || folder.isSymLink() ||
        !isPlainPath(path))
        return false;
    const QString root = QFileInfo(platform::Paths::chunkDir()).canonicalFilePath();
    // canonicalFilePath is empty for a missing folder, so without the first test two missing
    // folders would compare equal.
    return !root.isEmpty() && QFileInfo(folder.absolutePath()).canonicalFilePath() == root;
}

void SavedRecordFiles::check(const SavedDownloadRecord& record) {
    for (const ChunkEntry& e : record.entries) {
        const bool ours =
            e.isInPartFile() ? isPartFilePath(e.bytes) : isOlderChunkFilePath(e.bytes);
        if (!ours)
            throw VarnError(QStringLiteral("it names %1, which is not a file of the download "
                                           "(nothing was read from it or deleted)")
                                .arg(e.bytes));
    }
}

} // namespace varn
