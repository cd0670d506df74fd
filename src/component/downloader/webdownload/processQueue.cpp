#include "processQueue.h"

namespace varn {

processQueue::processQueue(QObject* parent) : QObject(parent) {}
processQueue::~processQueue() = default;

void processQueue::initData() {}
void processQueue::init() {}
void processQueue::updateEnabled(bool) {}
void processQueue::updateStatus(int) {}

} // namespace varn
