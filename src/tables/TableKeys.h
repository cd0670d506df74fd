#pragma once

#include "downloadManager/SavedRecordKeys.h"

#include <QString>

// The names of the columns and record members of the history and progress tables, each written
// once; the saved download inside chunckObject has its own in downloadManager/SavedRecordKeys.h
// and queue records theirs in vo/QueueRecord.h.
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

} // namespace varn::keys
