/*
 * Builds a queue in memory and writes it to the store in one step. Clicks arrive by control name;
 * each accepted URL becomes a row of the entry model, which is the only place the unsaved entries
 * live. Saving turns those rows into one record and empties the editor only after the store has
 * accepted it, so a failed save loses nothing the user typed.
 */
#include "component/downloader/webdownload/addQueue.h"

#include "component/downloader/webdownload/downloader.h"
#include "platform/NotifyingProperty.h"
#include "tables/VARNDBManager.h"
#include "utils/db/vo/ValueKind.h"
#include "utils/mobileUtils/intents/LaunchArguments.h"
#include "vo/DateText.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVARNConstants.h"

#include <QLoggingCategory>
#include <exception>

namespace varn {
namespace {

Q_LOGGING_CATEGORY(lcAddQueue, "addQueue")

using Texts = vo::orvaneVARNConstants;
using vo::QueueEntry;
using vo::QueueRecord;

} // namespace

// The model is a QObject child of this controller, which therefore deletes it; QML only borrows
// the pointer.
addQueue::addQueue(QObject* parent) : QObject(parent), m_entries(new QueueEntryModel(this)) {}

void addQueue::buttonClickHandlers(const QString& id) {
    try {
        if (id == QLatin1String("addInQueue"))
            addURLInQue();
        else if (id == QLatin1String("saveQueue"))
            saveQueueData();
        else if (id == QLatin1String("back"))
            downloader::appState(Texts::DOWNLOADER_UI_VIEW_STATE);
    } catch (const std::exception& e) {
        // Nothing may cross the event loop; the editor keeps what it shows.
        qCWarning(lcAddQueue) << id << "failed:" << e.what();
    }
}

void addQueue::addURLInQue() {
    if (m_urlText.isEmpty())
        return;
    // Only the copy is trimmed, so a refused text stays in the field exactly as typed. A field of
    // blanks alone gets past the test above and reaches the check as an empty text.
    const QString url = m_urlText.trimmed();
    if (const QString reason = ui::LaunchArguments::check(url); !reason.isEmpty()) {
        setUrlError(Texts::ADD_QUEUE_URL_REFUSED_MSG + reason);
        return;
    }
    // The count before the append serves as the new entry's id: the first entry gets 0, the second
    // 1, the same numbers getUrlObject uses as keys.
    m_entries->append(QueueEntry::make(m_entries->count(), url));
    setUrlText(QString());
    // Cleared explicitly as well, so an accepted URL leaves no earlier refusal on show, whether or
    // not clearing the text did it.
    setUrlError(QString());
    if (!m_saveEnabled) {
        m_saveEnabled = true;
        emit saveEnabledChanged();
    }
}

void addQueue::saveQueueData() {
    if (m_queueName.isEmpty() || m_entries->count() == 0)
        return;
    // The count and the map are both taken from the model, so they agree: two entries give a count
    // of 2 and the keys "0" and "1". The record must be complete before the model is cleared
    // below.
    const db::Record queue{{QueueRecord::QUEUE_NAME, m_queueName},
                           {QueueRecord::QUEUE_COUNT, db::integerVariant(m_entries->count())},
                           {QueueRecord::QUEUE_URL, getUrlObject().toVariant()},
                           {QueueRecord::QUEUE_SUCCESS, false},
                           {QueueRecord::QUEUE_DATE, vo::DateText::now()}};
    try {
        VARNDBManager::instance().addQueue(queue);
    } catch (const std::exception& e) {
        // The save ends here: the fields stay, and the user sees no message.
        qCWarning(lcAddQueue) << "the queue could not be stored:" << e.what();
        // Returning here skips the clearing, so the same queue can be saved again.
        return;
    }
    setUrlText(QString());
    m_entries->clear();
    setQueueName(QString());
}

db::Record addQueue::getUrlObject() const {
    db::Record map;
    const QList<db::Record>& entries = m_entries->entries();
    // Keys are decimal positions in the order of adding, without gaps, since entries are only
    // appended or cleared together.
    for (qsizetype position = 0; position < entries.size(); ++position)
        map.set(QString::number(position), entries.at(position).toVariant());
    return map;
}

void addQueue::setQueueName(const QString& name) {
    platform::assignProperty(this, m_queueName, name, &addQueue::queueNameChanged);
}

void addQueue::setUrlText(const QString& text) {
    if (platform::assignProperty(this, m_urlText, text, &addQueue::urlTextChanged))
        setUrlError(QString()); // the user is mending it
}

void addQueue::setUrlError(const QString& error) {
    platform::assignProperty(this, m_urlError, error, &addQueue::urlErrorChanged);
}

} // namespace varn
