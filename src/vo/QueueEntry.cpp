#include "vo/QueueEntry.h"

#include "utils/db/vo/ValueKind.h"
#include "vo/DateText.h"

namespace varn::vo {

db::Record QueueEntry::make(qint64 position, const QString& url, const QDateTime& added) {
    return db::Record{{ID, db::integerVariant(position + 1)},
                      {URL, url},
                      {SUCCESS, false},
                      {DATE, DateText::format(added)}};
}

QString QueueEntry::url(const db::Record& entry) {
    return entry.value(URL).toString();
}

bool QueueEntry::success(const db::Record& entry) {
    return entry.value(SUCCESS).toBool();
}

void QueueEntry::setSuccess(const db::Record& entry, bool done) {
    // The handle is const, the shared entry is not: every holder sees the change.
    db::Record shared = entry;
    shared.set(SUCCESS, done);
}

} // namespace varn::vo
