#pragma once

#include "cli/CliOptions.h"

class QCoreApplication;

namespace varn::cli {

// varn-cli queue add|list|run|remove, once the database is open: stored queues are orvaneVo's
// dbdownloadqueuedata, written only through VARNDBManager. Returns the exit code.
class QueueCommand {
public:
    static int run(QCoreApplication& app, const ParsedCommand& cmd);

private:
    static int add(const ParsedCommand& cmd);
    static int list();
    static int process(QCoreApplication& app, qint64 id);
    static int remove(qint64 id);
};

} // namespace varn::cli
