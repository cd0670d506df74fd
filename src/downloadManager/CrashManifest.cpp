#include "downloadManager/CrashManifest.h"

#include "platform/ChunkStore.h"
#include "platform/UniqueFd.h"
#include "platform/VarnError.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

ChunkEntry entryFromJson(const QJsonArray& a) {
    bool okFrom = false;
    bool okTo = false;
    bool okHeld = false;
    ChunkEntry e{a.at(0).toBool(), a.at(1).toString().toULongLong(&okFrom),
                 a.at(2).toString().toULongLong(&okTo), a.at(3).toString(),
                 a.at(4).toString().toLongLong(&okHeld)};
    if (a.size() != 5 || !a.at(0).isBool() || !okFrom || !okTo || !okHeld || e.bytes.isEmpty())
        throw VarnError(QStringLiteral("a chunk of the manifest is damaged"));
    return e;
}

QByteArray encode(const SavedDownloadRecord& record, const QVariantMap& tag) {
    QJsonArray entries;
    for (const ChunkEntry& e : record.entries)
        entries.append(entryToJson(e));
    const QJsonObject root{{"version", kVersion},
                           {"uri", record.uri},
                           {"etag", QString::fromLatin1(record.validator.etag)},
                           {"lastModified", QString::fromLatin1(record.validator.lastModified)},
                           {"maxChunks", static_cast<qint64>(record.maxChunks)},
                           {"entries", entries},
                           {"tag", QJsonObject::fromVariantMap(tag)}};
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

CrashManifest::Contents CrashManifest::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VarnError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    if (root.value("version").toInt() != kVersion)
        throw VarnError(QStringLiteral("%1 is not a download manifest").arg(path));
    Contents c;
    c.record.uri = root.value("uri").toString();
    c.record.maxChunks = static_cast<quint32>(root.value("maxChunks").toInteger());
    c.record.validator = {root.value("etag").toString().toLatin1(),
                          root.value("lastModified").toString().toLatin1()};
    for (const QJsonValue& v : root.value("entries").toArray())
        c.record.entries.append(entryFromJson(v.toArray()));
    c.tag = root.value("tag").toObject().toVariantMap();
    // The same checks as any saved record: gaps, counts, a URL.
    c.record = SavedDownloadRecord::fromVariantMap(c.record.toVariantMap());
    return c;
}

} // namespace varn
