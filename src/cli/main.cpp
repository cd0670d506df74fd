#include "cli/CliOptions.h"
#include "cli/GetCommand.h"
#include "cli/StallProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <cstdio>

using namespace varn::cli;

namespace {

int usageError(const QString& message) {
    std::fprintf(stderr, "varn-cli: %s\n%s", message.toLocal8Bit().constData(),
                 usageText().toLocal8Bit().constData());
    return EXIT_USAGE;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varn"));
    // The engine's debug lines are for developers: shown only when asked for with
    // QT_LOGGING_RULES (for example "MultiPartDownload.debug=true").
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const ParsedCommand parsed = parseArguments(app.arguments().mid(1));
    if (!parsed.error.isEmpty())
        return usageError(parsed.error);
    if (!parsed.dir.isEmpty()) {
        if (!QDir().mkpath(parsed.dir))
            return usageError(QStringLiteral("cannot create the folder %1").arg(parsed.dir));
        qputenv("VARN_DOCUMENTS_DIR", QDir(parsed.dir).absolutePath().toLocal8Bit());
    }
    const bool reportStalls = qEnvironmentVariableIntValue("VARN_STALL_REPORT") == 1;
    StallProbe probe;
    int exitCode = EXIT_FAILED;
    {
        GetCommand get(parsed.get);
        QObject::connect(&get, &GetCommand::finished, &app, [&](int code) {
            exitCode = code;
            app.quit();
        });
        get.start();
        app.exec();
    }
    if (reportStalls)
        std::fprintf(stderr, "varn-cli: longest event-thread gap: %lld ms\n",
                     static_cast<long long>(probe.longestGapMs()));
    return exitCode;
}
