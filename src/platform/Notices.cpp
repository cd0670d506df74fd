/*
 * Passes each notice to the installed sink or, while that is empty, to the log.
 */
#include "platform/Notices.h"

#include <QLoggingCategory>
#include <mutex>

namespace varn::platform {
namespace {

Q_LOGGING_CATEGORY(lcNotice, "varn.notice")

std::mutex g_lock;
Notices::Sink g_sink;

} // namespace

void Notices::say(const QString& text) {
    Sink sink;
    {
        // Only the copy happens under the lock, so a sink may itself call say() or setSink()
        // without deadlock.
        const std::lock_guard lock(g_lock);
        sink = g_sink;
    }
    if (sink)
        sink(text);
    else
        qCWarning(lcNotice).noquote() << text;
}

void Notices::setSink(Sink sink) {
    const std::lock_guard lock(g_lock);
    g_sink = std::move(sink);
}

} // namespace varn::platform
