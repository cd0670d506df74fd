#include "cli/QueueCommand.h"

#include "cli/ExitCode.h"
#include "cli/QueueRun.h"
#include "platform/SignalWatcher.h"
#include "platform/VarnError.h"
#include "session/QueueDownload.h"
#include "tables/VARNDBManager.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVo.h"

#include <QCoreApplication>
#include <cstdio>
#include <optional>

namespace varn::cli {
namespace {

using vo::QueueRecord;

int failure(int code, const QString& message) {
    std::fprintf(stderr, "varn-cli: %s\n", message.toLocal8Bit().constData());
    return code;
}

std::optional<db::Record> findQueue(qint64 id) {
    const db::TableListModel* rows = vo::orvaneVo::instance().dbdownloadqueuedata();
    for (int i = 0; i < rows->count(); ++i) {
        const db::Record queue = rows->at(i);
        if (db::Record::sameValue(queue.value(QueueRecord::ID), id))
            return queue;
    }
    return std::nullopt;
}

int unknownQueue(qint64 id) {
    return failure(EXIT_USAGE,
                   QStringLiteral("there is no queue with id %1 (queue list shows them)").arg(id));
}

// A queue a line, its fields split by tabs: a tab, a line break or a terminal escape typed into a
// name must not break the line apart or reach the terminal, so each becomes a space.
QString printableName(QString name) {
    for (QChar& c : name) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return name;
}

QString listLine(const db::Record& queue) {
    QStringList fields{queue.value(QueueRecord::ID).toString(),
                       printableName(queue.value(QueueRecord::QUEUE_NAME).toString()),
                       QStringLiteral("%1/%2")
                           .arg(QueueRecord::successCount(queue))
                           .arg(QueueRecord::count(queue))};
    if (queue.value(QueueRecord::QUEUE_SUCCESS).toBool())
        fields << QStringLiteral("finished");
    return fields.join('\t');
}

// The run's end must not leave the processor's sessions to the end of the process, after the
// event loop and the I/O thread they use are gone.
void releaseProcessor() {
    QueueDownload::release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int QueueCommand::run(QCoreApplication& app, const ParsedCommand& cmd) {
    try {
        if (cmd.action == QStringLiteral("add"))
            return add(cmd);
        if (cmd.action == QStringLiteral("list"))
            return list();
        if (cmd.action == QStringLiteral("run"))
            return process(app, cmd.queueId);
        return remove(cmd.queueId);
    } catch (const VarnError& e) {
        return failure(EXIT_DATABASE, e.message());
    }
}

int QueueCommand::add(const ParsedCommand& cmd) {
    VARNDBManager::instance().addQueue(QueueRecord::make(cmd.name, cmd.urls));
    const db::TableListModel* rows = vo::orvaneVo::instance().dbdownloadqueuedata();
    const db::Record stored = rows->at(rows->count() - 1);
    std::fprintf(stdout, "%s\n",
                 stored.value(QueueRecord::ID).toString().toLocal8Bit().constData());
    return EXIT_OK;
}

int QueueCommand::list() {
    const db::TableListModel* rows = vo::orvaneVo::instance().dbdownloadqueuedata();
    for (int i = 0; i < rows->count(); ++i)
        std::fprintf(stdout, "%s\n", listLine(rows->at(i)).toLocal8Bit().constData());
    return EXIT_OK;
}

int QueueCommand::remove(qint64 id) {
    const std::optional<db::Record> queue = findQueue(id);
    if (!queue)
        return unknownQueue(id);
    VARNDBManager::instance().deleteQueue(*queue);
    std::fprintf(stderr, "varn-cli: queue %lld was removed\n", static_cast<long long>(id));
    return EXIT_OK;
}

// As a download: the event loop runs only while the run goes on (it may end as it starts, when
// every entry is done already), and an interrupt saves the running entry for the queue.
int QueueCommand::process(QCoreApplication& app, qint64 id) {
    const std::optional<db::Record> queue = findQueue(id);
    if (!queue)
        return unknownQueue(id);
    std::optional<int> exitCode;
    {
        platform::SignalWatcher watcher;
        QueueRun run;
        QObject::connect(&watcher, &platform::SignalWatcher::interrupted, &run,
                         &QueueRun::interrupt);
        QObject::connect(&run, &QueueRun::finished, &app, [&](int code) {
            exitCode = code;
            app.quit();
        });
        try {
            run.start(*queue);
        } catch (const VarnError& e) {
            releaseProcessor();
            return failure(EXIT_DAMAGED_RECORD, e.message());
        }
        watcher.deliverPending();
        if (!exitCode)
            app.exec();
    }
    releaseProcessor();
    return exitCode.value_or(EXIT_FAILED);
}

} // namespace varn::cli
