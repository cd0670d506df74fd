#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

namespace varn::vo {

// One typed notification: listeners subscribe by its type text ("dbpopulated",
// "propertyChange", ...); the data is whatever that type documents.
struct Notification {
    QString type;
    QVariant data;
};

} // namespace varn::vo

Q_DECLARE_METATYPE(varn::vo::Notification)
