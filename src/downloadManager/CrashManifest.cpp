#include "downloadManager/CrashManifest.h"

#include "downloadManager/SavedRecordFiles.h"
#include "downloadManager/SavedRecordKeys.h"
#include "platform/ChunkStore.h"
#include "platform/UniqueFd.h"
#include "platform/VarnError.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace varn {
namespace {

constexpr char kPrefix[] = "download-";
constexpr char kSuffix[] = ".json";
constexpr int kVersion = 1;

// Positions travel as decimal text: a JSON number is a double and would round them.
QJsonArray entryToJson(const ChunkEntry& e) {
    return {e.downloadStatus, QString::number(e.fromByte), QString::number(e.toByte), e.bytes,
            QString::number(e.bytesLength)};
}

[[noreturn]] void damaged(const QString& why) {
    throw VarnError(QStringLiteral("is damaged (%1)").arg(why));
}

// A manifest names only the part file: every count is of bytes written into it (never the -1 of
// a chunk file of its own, which only older records hold) and lies within its range.
ChunkEntry entryFromJson(const QJsonArray& a) {
    bool okFrom = false;
    bool okTo = false;
    bool okHeld = false;
    ChunkEntry e{a.at(0).toBool(), a.at(1).toString().toULongLong(&okFrom),
                 a.at(2).toString().toULongLong(&okTo), a.at(3).toString(),
                 a.at(4).toString().toLongLong(&okHeld)};
    if (a.size() != 5 || !a.at(0).isBool() || !okFrom || !okTo || !okHeld || e.bytes.isEmpty())
        damaged(QStringLiteral("a chunk is not complete"));
    if (e.toByte < e.fromByte || e.bytesLength < 0 ||
        static_cast<quint64>(e.bytesLength) > e.toByte - e.fromByte + 1)
        damaged(QStringLiteral("chunk %1-%2 counts %3 bytes")
                    .arg(e.fromByte)
                    .arg(e.toByte)
                    .arg(e.bytesLength));
    return e;
}

void checkOnePartFile(const SavedDownloadRecord& record) {
    if (record.entries.isEmpty() || record.maxChunks != record.entries.size())
        damaged(QStringLiteral("its chunk count does not match its chunks"));
    const QString& part = record.entries.first().bytes;
    for (const ChunkEntry& e : record.entries) {
        if (e.bytes != part)
            damaged(QStringLiteral("its chunks name more than one file"));
    }
    if (!SavedRecordFiles::isPartFilePath(part))
        throw VarnError(QStringLiteral("names %1, which is not a part file of ours").arg(part));
}

QByteArray encode(const SavedDownloadRecord& record, const QVariantMap& tag) {
    QJsonArray entries;
    for (const ChunkEntry& e : record.entries)
        entries.append(entryToJson(e));
    QJsonObject root{{"version", kVersion},
                     {"uri", CrashManifest::withoutCredentials(record.uri)},
                     {"etag", QString::fromLatin1(record.validator.etag)},
                     {"lastModified", QString::fromLatin1(record.validator.lastModified)},
                     {"maxChunks", static_cast<qint64>(record.maxChunks)},
                     {"entries", entries},
                     {"tag", QJsonObject::fromVariantMap(tag)}};
    if (!record.checksum.isEmpty())
        root.insert("checksum", record.checksum.text());
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

bool writeAll(int fd, const QByteArray& data) {
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n =
            ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

CrashManifest::~CrashManifest() {
    remove();
}

// No fsync: the manifest is for a killed process, whose written pages the kernel still holds,
// and syncing once a second would wait behind the download's own dirty data.
bool CrashManifest::write(const SavedDownloadRecord& record, const QVariantMap& tag) {
    try {
        const QString dir = platform::ChunkStore::instance().processDir();
        if (m_path.isEmpty()) {
            QByteArray templ = QFile::encodeName(dir + '/' + kPrefix + "XXXXXX" + kSuffix);
            const platform::UniqueFd fd(
                ::mkostemps(templ.data(), static_cast<int>(sizeof(kSuffix) - 1), O_CLOEXEC));
            if (!fd.isValid())
                return false;
            m_path = QFile::decodeName(templ);
        }
        const QByteArray temp = QFile::encodeName(m_path + ".new");
        platform::UniqueFd fd(
            ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!fd.isValid() || !writeAll(fd.get(), encode(record, tag)) || !fd.close())
            return false;
        return ::rename(temp.constData(), QFile::encodeName(m_path).constData()) == 0;
    } catch (const VarnError&) {
        return false;
    }
}

void CrashManifest::remove() {
    if (m_path.isEmpty())
        return;
    QFile::remove(m_path + ".new");
    QFile::remove(m_path);
    m_path.clear();
}

bool CrashManifest::isManifestName(const QString& fileName) {
    return fileName.startsWith(QLatin1String(kPrefix)) && fileName.endsWith(QLatin1String(kSuffix));
}

// The password of a URL stays in the encrypted database: a manifest is a plain file that outlives
// a kill. A URL that does not parse loses everything up to its last "@" after the scheme.
QString CrashManifest::withoutCredentials(const QString& uri) {
    const qsizetype scheme = uri.indexOf(QStringLiteral("://"));
    if (scheme < 0)
        return uri;
    const qsizetype start = scheme + 3;
    qsizetype end = uri.size();
    if (QUrl(uri).isValid()) {
        for (QChar delimiter : {QChar('/'), QChar('?'), QChar('#')}) {
            const qsizetype at = uri.indexOf(delimiter, start);
            if (at >= 0 && at < end)
                end = at;
        }
    }
    const qsizetype at = uri.lastIndexOf(QChar('@'), end - 1);
    return at < start ? uri : uri.left(start) + uri.mid(at + 1);
}

CrashManifest::Contents CrashManifest::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VarnError(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        damaged(QStringLiteral("it is not complete JSON"));
    const QJsonObject root = document.object();
    if (root.value("version").toInt() != kVersion)
        damaged(QStringLiteral("it is of an unknown version"));
    Contents c;
    c.record.uri = root.value("uri").toString();
    c.record.maxChunks = static_cast<quint32>(root.value("maxChunks").toInteger());
    c.record.validator = {root.value("etag").toString().toLatin1(),
                          root.value("lastModified").toString().toLatin1()};
    for (const QJsonValue& v : root.value("entries").toArray())
        c.record.entries.append(entryFromJson(v.toArray()));
    c.tag = root.value("tag").toObject().toVariantMap();
    checkOnePartFile(c.record);
    const QString checksum = root.value("checksum").toString();
    // The same checks as any saved record: ranges that tile the file from its first byte, a URL.
    try {
        QVariantMap map = c.record.toVariantMap();
        if (!checksum.isEmpty())
            map.insert(keys::CHECKSUM, checksum);
        c.record = SavedDownloadRecord::fromVariantMap(map);
    } catch (const VarnError& e) {
        damaged(e.message());
    }
    return c;
}

} // namespace varn
