/*
 * Keeps the shared values and announces each assignment. The three list setters share assign(),
 * which swaps the list held in a slot and its destruction watch, while the list getters ask the
 * slot for its current list on each call. Setters store first and call notifyChange() last, so a
 * listener that reads the property back already sees the new value.
 */
#include "vo/orvaneVo.h"

#include "platform/Paths.h"
#include "platform/VarnError.h"

namespace varn::vo {

orvaneVo::orvaneVo() : m_storageDirectory(platform::Paths::documentsDir()) {
    m_dbdata.empty = new db::TableListModel(this);
    m_dbprogressdata.empty = new db::TableListModel(this);
    m_dbdownloadqueuedata.empty = new db::TableListModel(this);
}

db::TableListModel* orvaneVo::dbdata() const {
    return m_dbdata.current();
}

void orvaneVo::setDbdata(db::TableListModel* list) {
    assign(m_dbdata, list, "dbdata", &orvaneVo::dbdataChanged);
}

db::TableListModel* orvaneVo::dbprogressdata() const {
    return m_dbprogressdata.current();
}

void orvaneVo::setDbprogressdata(db::TableListModel* list) {
    assign(m_dbprogressdata, list, "dbprogressdata", &orvaneVo::dbprogressdataChanged);
}

db::TableListModel* orvaneVo::dbdownloadqueuedata() const {
    return m_dbdownloadqueuedata.current();
}

void orvaneVo::setDbdownloadqueuedata(db::TableListModel* list) {
    assign(m_dbdownloadqueuedata, list, "dbdownloadqueuedata",
           &orvaneVo::dbdownloadqueuedataChanged);
}

void orvaneVo::setExecutingQueueElement(const std::optional<db::Record>& queue) {
    m_executingQueueElement = queue;
    notifyChange("executingQueueElement", &orvaneVo::executingQueueElementChanged);
}

void orvaneVo::setInvokedObject(const std::optional<LaunchRequest>& request) {
    m_invokedObject = request;
    notifyChange("invokedObject", &orvaneVo::invokedObjectChanged);
}

void orvaneVo::setCurrentDispalyIndex(int index) {
    // trackPage holds four names, so 0 to 3 pass while -1 and 4 throw. Checking before the write
    // keeps the old index on failure and keeps at() in currentPage() within range.
    if (index < 0 || index >= trackPage.size())
        throw VarnError(QStringLiteral("No page has index %1").arg(index));
    m_currentDispalyIndex = index;
    notifyChange("currentDispalyIndex", &orvaneVo::currentDispalyIndexChanged);
}

void orvaneVo::assign(ListSlot& slot, db::TableListModel* list, const char* property,
                      void (orvaneVo::*changed)()) {
    if (list == nullptr)
        throw VarnError(QStringLiteral("%1 cannot be absent").arg(QLatin1String(property)));
    // Without this, the destruction of a replaced list would announce a change to a property that
    // no longer shows it.
    disconnect(slot.watch);
    slot.assigned = list == slot.empty ? nullptr : list;
    // QObject clears its QPointers before it emits destroyed(), so a reader called from this
    // notification already gets the empty list.
    if (slot.assigned) {
        // A destroyed list would leave readers with a dangling list: fall back to the empty one.
        slot.watch = connect(list, &QObject::destroyed, this,
                             [this, property, changed] { notifyChange(property, changed); });
    }
    notifyChange(property, changed);
}

void orvaneVo::notifyChange(const char* property, void (orvaneVo::*changed)()) {
    emit(this->*changed)();
    dispatch(PROPERTY_CHANGE, QString::fromLatin1(property));
}

} // namespace varn::vo
