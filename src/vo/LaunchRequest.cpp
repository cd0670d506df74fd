/*
 * Builds the two shapes of a launch request, each factory setting only its own members and leaving
 * the rest at their defaults.
 */
#include "vo/LaunchRequest.h"

namespace varn::vo {

LaunchRequest LaunchRequest::forDownloadForm(const QString& url) {
    LaunchRequest request;
    request.m_invoked = true;
    request.m_invokedStr = url;
    return request;
}

LaunchRequest LaunchRequest::forQueue(const db::Record& temporaryQueue) {
    LaunchRequest request;
    request.m_invokedQue = temporaryQueue;
    return request;
}

} // namespace varn::vo
