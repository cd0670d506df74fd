#pragma once

#include <QString>

// The member names of a saved download and of its chunk entries, as stored inside a progress
// record's chunckObject (the table's own names are in tables/TableKeys.h).
namespace varn::keys {

inline const QString URI = QStringLiteral("uri");
inline const QString MAX_CHUNKS = QStringLiteral("maxChunks");
inline const QString ETAG = QStringLiteral("etag");
inline const QString LAST_MODIFIED = QStringLiteral("lastModified");
inline const QString CHECKSUM = QStringLiteral("checksum");
inline const QString DOWNLOAD_STATUS = QStringLiteral("downloadStatus");
inline const QString FROM_BYTE = QStringLiteral("fromByte");
inline const QString TO_BYTE = QStringLiteral("toByte");
inline const QString BYTES = QStringLiteral("bytes");
inline const QString BYTES_LENGTH = QStringLiteral("bytesLength");

} // namespace varn::keys
