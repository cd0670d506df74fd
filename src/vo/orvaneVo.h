#pragma once

#include "platform/SingleInstance.h"
#include "utils/db/vo/Record.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/LaunchRequest.h"
#include "vo/NotificationHub.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

namespace varn::vo {

// The shared application state: where the screens, the queue processor and the database
// manager meet. It holds values, no logic: the component that owns a value writes it, the
// others read it. One object per process (SingleInstance); everything lasts for one run except
// what the database keeps.
//
// The three table lists are never absent: until the database manager assigns the database
// layer's own lists they are empty lists of this object. The lists are observed, not owned:
// when an assigned list is destroyed, the property falls back to the empty list and notifies.
// Every assignment notifies, even of the value already held (the database manager assigns the
// same list again after each change), both through the value's change signal and as a
// PROPERTY_CHANGE notification whose data is the value's name.
class orvaneVo : public NotificationHub, public SingleInstance<orvaneVo> {
    Q_OBJECT
    Q_PROPERTY(varn::db::TableListModel* dbdata READ dbdata NOTIFY dbdataChanged)
    Q_PROPERTY(
        varn::db::TableListModel* dbprogressdata READ dbprogressdata NOTIFY dbprogressdataChanged)
    Q_PROPERTY(varn::db::TableListModel* dbdownloadqueuedata READ dbdownloadqueuedata NOTIFY
                   dbdownloadqueuedataChanged)
    Q_PROPERTY(int currentDispalyIndex READ currentDispalyIndex NOTIFY currentDispalyIndexChanged)
    Q_PROPERTY(QStringList trackPage READ readTrackPage CONSTANT)
    Q_PROPERTY(QString storageDirectory READ storageDirectory CONSTANT)
    Q_PROPERTY(QString updateXml READ readUpdateXml CONSTANT)

public:
    // Page names for error reports, indexed by currentDispalyIndex.
    static inline const QStringList trackPage{
        QStringLiteral("VARN/Home"), QStringLiteral("VARN/Download"),
        QStringLiteral("VARN/QueuePorgress"), QStringLiteral("VARN/SetInBackground")};
    // The update descriptor, relative to the installation folder.
    static inline const QString updateXml = QStringLiteral("update/update-native.xml");
    // Type of the notification sent for every property assignment; its data names the property.
    static inline const QString PROPERTY_CHANGE = QStringLiteral("propertyChange");

    // Reach the object through instance(); a second construction throws "Singelton error".
    orvaneVo();

    // History records, progress records, queue records. Assigning nullptr throws VarnError.
    db::TableListModel* dbdata() const;
    void setDbdata(db::TableListModel* list);
    db::TableListModel* dbprogressdata() const;
    void setDbprogressdata(db::TableListModel* list);
    db::TableListModel* dbdownloadqueuedata() const;
    void setDbdownloadqueuedata(db::TableListModel* list);

    // The queue record being processed; absent until the first queue of the run is processed.
    std::optional<db::Record> executingQueueElement() const { return m_executingQueueElement; }
    void setExecutingQueueElement(const std::optional<db::Record>& queue);

    // The pending launch request, or absent.
    std::optional<LaunchRequest> invokedObject() const { return m_invokedObject; }
    void setInvokedObject(const std::optional<LaunchRequest>& request);

    // An index into trackPage (anything else throws VarnError); 0 at start.
    int currentDispalyIndex() const { return m_currentDispalyIndex; }
    void setCurrentDispalyIndex(int index);
    // The page name that error details carry: trackPage at currentDispalyIndex.
    QString currentPage() const { return trackPage.at(m_currentDispalyIndex); }

    // The documents folder, fixed when the object is made.
    QString storageDirectory() const { return m_storageDirectory; }

signals:
    void dbdataChanged();
    void dbprogressdataChanged();
    void dbdownloadqueuedataChanged();
    void executingQueueElementChanged();
    void invokedObjectChanged();
    void currentDispalyIndexChanged();

private:
    // One observed table list and the empty list that stands in while none is assigned.
    struct ListSlot {
        db::TableListModel* empty = nullptr;
        QPointer<db::TableListModel> assigned;
        QMetaObject::Connection watch;
        db::TableListModel* current() const { return assigned ? assigned.data() : empty; }
    };

    void assign(ListSlot& slot, db::TableListModel* list, const char* property,
                void (orvaneVo::*changed)());
    void notifyChange(const char* property, void (orvaneVo::*changed)());
    QStringList readTrackPage() const { return trackPage; }
    QString readUpdateXml() const { return updateXml; }

    ListSlot m_dbdata;
    ListSlot m_dbprogressdata;
    ListSlot m_dbdownloadqueuedata;
    std::optional<db::Record> m_executingQueueElement;
    std::optional<LaunchRequest> m_invokedObject;
    int m_currentDispalyIndex = 0;
    QString m_storageDirectory;
};

} // namespace varn::vo
