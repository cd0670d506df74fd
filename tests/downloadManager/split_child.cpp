// A download run in a process of its own, to be killed: prints "split" once a part has given up
// the end of its range to a new one, and waits to be killed. Arguments: URL, part count.
#include "downloadManager/MultiPartDownload.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    varn::MultiPartDownload d(QString::fromLocal8Bit(argv[1]),
                              static_cast<quint32>(QByteArray(argv[2]).toUInt()));
    bool told = false;
    QObject::connect(&d, &varn::MultiPartDownload::chunkProgress, &app, [&] {
        if (told || d.splitCount() == 0)
            return;
        told = true;
        std::fputs("split\n", stdout);
        std::fflush(stdout);
    });
    QObject::connect(&d, &varn::MultiPartDownload::complete, &app, [] {
        std::fputs("complete\n", stdout);
        std::fflush(stdout);
    });
    d.resume();
    return app.exec();
}
