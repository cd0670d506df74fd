#pragma once

#include <QString>

// The names of the columns and record members of the application's tables, and of the
// saved-download record that a progress record carries, each written once. (Queue records have
// theirs in vo/QueueRecord.h.)
namespace varn::keys {

// A history row, and the file info a front end hands to addDownload.
inline const QString ID = QStringLiteral("id");
inline const QString DOWNLOADED_FILE = QStringLiteral("downloaded_file");
inline const QString DOWNLOAD_URL = QStringLiteral("download_url");
inline const QString DOWNLOAD_SUCCESS = QStringLiteral("download_success");
inline const QString DOWNLOAD_DATE = QStringLiteral("download_date");
inline const QString FILE_NAME = QStringLiteral("fileName");
inline const QString FILE_URL = QStringLiteral("fileURL");
inline const QString SUCCESS = QStringLiteral("success");
inline const QString DATE = QStringLiteral("date");

// A progress row.
inline const QString QUEUE_ID = QStringLiteral("queueId");
inline const QString CHUNCK_OBJECT = QStringLiteral("chunckObject");
inline const QString LAST_DATE = QStringLiteral("lastDate");

// The saved-download record inside chunckObject, and each of its chunk entries.
inline const QString URI = QStringLiteral("uri");
inline const QString MAX_CHUNKS = QStringLiteral("maxChunks");
inline const QString DOWNLOAD_STATUS = QStringLiteral("downloadStatus");
inline const QString FROM_BYTE = QStringLiteral("fromByte");
inline const QString TO_BYTE = QStringLiteral("toByte");
inline const QString BYTES = QStringLiteral("bytes");
inline const QString BYTES_LENGTH = QStringLiteral("bytesLength");

} // namespace varn::keys
