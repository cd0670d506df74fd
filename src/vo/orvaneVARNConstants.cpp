/*
 * Passes the parent to QObject; the captions need no set-up here.
 */
#include "vo/orvaneVARNConstants.h"

namespace varn::vo {

orvaneVARNConstants::orvaneVARNConstants(QObject* parent) : QObject(parent) {}

} // namespace varn::vo
