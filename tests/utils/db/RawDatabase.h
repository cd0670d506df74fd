#pragma once

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <QVariant>

// Direct access to a database file, beside the layer: to make foreign files, to hold a lock as
// another process would, and to look at what the layer wrote.
class RawDatabase {
public:
    RawDatabase(const QString& path, const QByteArray& key) {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (!key.isEmpty()) {
            sqlite3_key(m_db, key.constData(), int(key.size()));
            exec("PRAGMA cipher_page_size = 1024");
        }
    }
    ~RawDatabase() { sqlite3_close_v2(m_db); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    bool exec(const char* sql) {
        return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // The first column of the first row, or an invalid value.
    QVariant scalar(const QString& sql) {
        sqlite3_stmt* st = nullptr;
        QVariant result;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            switch (sqlite3_column_type(st, 0)) {
            case SQLITE_INTEGER:
                result = qlonglong(sqlite3_column_int64(st, 0));
                break;
            case SQLITE_NULL:
                break;
            default:
                result =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            }
        }
        sqlite3_finalize(st);
        return result;
    }

private:
    sqlite3* m_db = nullptr;
};
