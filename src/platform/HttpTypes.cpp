#include "platform/HttpTypes.h"

namespace varn::platform {

std::optional<QByteArray> HttpResponse::header(const QByteArray& name) const {
    std::optional<QByteArray> found;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            found = value;
    }
    return found;
}

} // namespace varn::platform
