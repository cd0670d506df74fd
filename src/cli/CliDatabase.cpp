/*
 * Gives the command line its access to the app's database: opening and closing it, deriving its
 * key ahead of time, and listing or clearing the history. A VarnError caught here becomes an error
 * text or the database exit code. History rows go to stdout, while notices and errors go to
 * stderr, so piped output holds rows only.
 */
#include "cli/CliDatabase.h"

#include "cli/ExitCode.h"
#include "downloadManager/UrlDisplay.h"
#include "platform/PrintableText.h"
#include "platform/VarnError.h"
#include "session/SavedDownloads.h"
#include "tables/VARNDBManager.h"
#include "utils/db/DatabaseKey.h"
#include "utils/db/dataBaseManager.h"
#include "vo/orvaneVo.h"

#include <cstdio>

namespace varn::cli {

QString openDatabase() {
    return SavedDownloads::openStore();
}

void closeDatabase() {
    db::dataBaseManager::shutdown();
    db::DatabaseKey::reset();
}

QString prepareDatabaseKey(QObject* context, std::function<void()> ready) {
    try {
        const QByteArray password = VARNDBManager::DB_PWD().toUtf8();
        // The callback only posts ready to the event loop of context's thread, so ready runs there
        // later and not inside the callback. The bare context pointer must still be valid when the
        // derivation ends.
        db::DatabaseKey::prepare(VARNDBManager::databaseFile(), password, [context, ready] {
            QMetaObject::invokeMethod(context, ready, Qt::QueuedConnection);
        });
    } catch (const VarnError& e) {
        return e.message();
    }
    return {};
}

int runHistory(bool clear) {
    try {
        if (clear) {
            VARNDBManager::instance().dropDownloadTable();
            std::fprintf(stderr, "varn-cli: the download history was cleared\n");
            return EXIT_OK;
        }
        // Listing reads the shared in-memory list and runs no query here; an empty list prints
        // nothing and still returns EXIT_OK.
        const db::TableListModel* rows = vo::orvaneVo::instance().dbdata();
        for (int i = 0; i < rows->count(); ++i) {
            const db::Record r = rows->at(i);
            // One line per row whatever the row holds: rows of older builds keep URLs decoded,
            // line breaks, tabs and escapes included.
            const QString line =
                QStringList{r.value("id").toString(),
                            platform::printable(r.value("download_date").toString()),
                            platform::printable(r.value("downloaded_file").toString()),
                            displayUrl(r.value("download_url").toString())}
                    .join('\t');
            std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
        }
    } catch (const VarnError& e) {
        std::fprintf(stderr, "varn-cli: %s\n", e.message().toLocal8Bit().constData());
        return EXIT_DATABASE;
    }
    return EXIT_OK;
}

} // namespace varn::cli
