#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace varn::update {

// The shape both update files share: one root element whose child elements carry texts.
struct UpdateXml {
    QString rootName;
    // The text of each direct child of the root, by element name (the first one of a name
    // counts), without the blanks around it.
    QMap<QString, QString> fields;

    // Throws VarnError naming `what` and the line when the bytes are not well-formed XML or
    // hold no root element.
    static UpdateXml parse(const QByteArray& bytes, const QString& what);
};

} // namespace varn::update
