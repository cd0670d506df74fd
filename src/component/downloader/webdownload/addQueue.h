#pragma once

#include "component/downloader/webdownload/QueueEntryModel.h"
#include "utils/db/vo/Record.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varn {

// The queue editor's controller (the download view's sub-screen "addQueue"): the user names a
// queue, adds URLs to it one by one and saves it as a new queue record. It holds what the
// screen shows (the typed name and URL, the entries added so far, whether Save is enabled); the
// QML draws it and hands every click to buttonClickHandlers by the control's objectName.
//
// It lives as long as the download view, so leaving the editor and coming back shows the typed
// name, the typed URL and the unsaved entries again.
class addQueue : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AddQueue)
    Q_PROPERTY(QString queueName READ queueName WRITE setQueueName NOTIFY queueNameChanged)
    Q_PROPERTY(QString urlText READ urlText WRITE setUrlText NOTIFY urlTextChanged)
    Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY saveEnabledChanged)
    Q_PROPERTY(QString urlError READ urlError NOTIFY urlErrorChanged)
    Q_PROPERTY(varn::QueueEntryModel* queueDataProvider READ QueueDataProvider CONSTANT)

public:
    explicit addQueue(QObject* parent = nullptr);

    // "addInQueue", "saveQueue", "back"; anything else is ignored. Nothing it calls may throw
    // past it.
    Q_INVOKABLE void buttonClickHandlers(const QString& id);

    // Adds the typed URL, without the blanks around it, as the next entry; an empty field adds
    // nothing. A text that is not an http or https URL with a host (checked as the command line
    // is) is not added: it stays in the field and urlError says why.
    void addURLInQue();
    // Stores the queue as a new record through VARNDBManager::addQueue, then empties the fields
    // and the entries. Without a name or without entries it does nothing. A failure of the
    // store ends the save there: nothing is cleared and nothing is shown.
    void saveQueueData();
    // A new queue_url map of the entries added so far: position key -> the entry itself.
    db::Record getUrlObject() const;

    const QString& queueName() const { return m_queueName; }
    void setQueueName(const QString& name);
    const QString& urlText() const { return m_urlText; }
    void setUrlText(const QString& text);
    bool saveEnabled() const { return m_saveEnabled; }
    // Why the typed URL was not added; empty once it is edited or a URL is added.
    const QString& urlError() const { return m_urlError; }
    QueueEntryModel* QueueDataProvider() const { return m_entries; }

signals:
    void queueNameChanged();
    void urlTextChanged();
    void saveEnabledChanged();
    void urlErrorChanged();

private:
    void setUrlError(const QString& error);

    QueueEntryModel* m_entries;
    QString m_queueName;
    QString m_urlText;
    bool m_saveEnabled = false;
    QString m_urlError;
};

} // namespace varn
