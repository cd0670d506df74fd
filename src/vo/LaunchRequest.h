#pragma once

#include "utils/db/vo/Record.h"

#include <QString>
#include <optional>

namespace varn::vo {

// A launch request that another application handed over and that is still pending. It has one
// of two shapes: a URL for the download form (`invoked` true, `invokedStr` the URL), made while
// no download view exists yet in the run; or a link to this run's temporary queue
// (`invokedQue`), made once a download view exists. A value type: replace it to change it.
class LaunchRequest {
public:
    static LaunchRequest forDownloadForm(const QString& url);
    static LaunchRequest forQueue(const db::Record& temporaryQueue);

    // True for the download-form shape only.
    bool invoked() const { return m_invoked; }
    // The URL of the download-form shape; empty for a queue link.
    QString invokedStr() const { return m_invokedStr; }
    // The queue of the link shape; absent for the download-form shape.
    std::optional<db::Record> invokedQue() const { return m_invokedQue; }

private:
    LaunchRequest() = default;

    bool m_invoked = false;
    QString m_invokedStr;
    std::optional<db::Record> m_invokedQue;
};

} // namespace varn::vo
