#pragma once

#include "tables/VARNDBManager.h"
#include "utils/db/dataBaseManager.h"
#include "vo/orvaneVo.h"

#include <QDir>
#include <QTemporaryDir>
#include <utility>

namespace varn::test {

// Folders of the test's own (home, configuration, documents, chunks) and the app's real
// database opened in them; all of it goes with the object. Header-only: only tests that link the
// tables use it. The password comes from VARN_DB_PASSWORD, which the test sets once.
class TestStore {
public:
    TestStore() {
        for (const auto& [name, sub] : {std::pair{"VARN_HOME_DIR", "home"},
                                        {"VARN_CONFIG_DIR", "config"},
                                        {"VARN_DOCUMENTS_DIR", "docs"},
                                        {"VARN_CHUNK_DIR", "chunks"}}) {
            QDir().mkpath(m_dir.filePath(sub));
            qputenv(name, m_dir.filePath(sub).toLocal8Bit());
        }
        VARNDBManager::instance().initDB();
    }
    ~TestStore() {
        db::dataBaseManager::shutdown();
        vo::orvaneVo::release();
        VARNDBManager::release();
    }
    TestStore(const TestStore&) = delete;
    TestStore& operator=(const TestStore&) = delete;

    // A path under one of the folders: "docs/file.bin".
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
};

} // namespace varn::test
