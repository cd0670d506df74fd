// A second process on the same database file, as varn-cli is beside the app: opens the file
// through the layer and inserts COUNT history rows named TAG-0, TAG-1, ...
// Usage: db_writer_helper FOLDER FILE PASSWORD TAG COUNT
#include "TestTables.h"
#include "platform/VarnError.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: db_writer_helper FOLDER FILE PASSWORD TAG COUNT\n");
        return 2;
    }
    try {
        testtables::configure(args.at(1), args.at(2), args.at(3));
        auto& db = varn::db::dataBaseManager::instance();
        db.openDatabase();
        for (int i = 0; i < args.at(5).toInt(); ++i)
            db.insertInfo(testtables::historyRecord(args.at(4) + "-" + QString::number(i)),
                          testtables::kHistory);
        varn::db::dataBaseManager::shutdown();
    } catch (const varn::VarnError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
