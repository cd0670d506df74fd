/*
 * Reads a small XML text into the name of its root and a flat map of its children's texts. parse()
 * finds the root, readChildren() collects the fields, and the rest of the input is read to its
 * end, so that an error after the root is noticed too.
 */
#include "utils/mobileUtils/update/UpdateXml.h"

#include "platform/VarnError.h"

#include <QXmlStreamReader>

namespace varn::update {
namespace {

void readChildren(QXmlStreamReader& xml, UpdateXml& out) {
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        // Markup inside a child adds its text instead of raising an error: <url>a<b>c</b></url>
        // gives "ac". The call also moves the reader past the child's end tag, so the loop goes on
        // with the next sibling.
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        if (!out.fields.contains(name))
            out.fields.insert(name, text);
    }
}

} // namespace

UpdateXml UpdateXml::parse(const QByteArray& bytes, const QString& what) {
    QXmlStreamReader xml(bytes);
    UpdateXml out;
    if (xml.readNextStartElement()) {
        out.rootName = xml.name().toString();
        readChildren(xml, out);
        // Whatever follows the root must still be well-formed (comments, blanks).
        while (!xml.atEnd() && !xml.hasError())
            xml.readNext();
    }
    // Tested before the empty name, so that malformed bytes are reported with the reader's line
    // and reason and not with the general message below.
    if (xml.hasError())
        throw VarnError(QStringLiteral("%1 is not well-formed XML (line %2: %3)")
                            .arg(what)
                            .arg(xml.lineNumber())
                            .arg(xml.errorString()));
    if (out.rootName.isEmpty())
        throw VarnError(QStringLiteral("%1 holds no XML element").arg(what));
    return out;
}

} // namespace varn::update
