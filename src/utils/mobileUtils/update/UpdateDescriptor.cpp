/*
 * Turns the local descriptor file into its absolute path and the address of the remote document.
 * read() settles the path with resolve(), lets UpdateXml split at most 1 MiB of the file into
 * fields, and checks the root element's name before it takes the address.
 */
#include "utils/mobileUtils/update/UpdateDescriptor.h"

#include "platform/Paths.h"
#include "platform/VarnError.h"
#include "utils/mobileUtils/update/UpdateXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace varn::update {

QString UpdateDescriptor::resolve(const QString& relativeOrAbsolute) {
    if (QFileInfo(relativeOrAbsolute).isAbsolute())
        return QDir::cleanPath(relativeOrAbsolute);
    return QDir::cleanPath(QDir(platform::Paths::installDir()).filePath(relativeOrAbsolute));
}

UpdateDescriptor UpdateDescriptor::read(const QString& path) {
    UpdateDescriptor descriptor;
    descriptor.path = resolve(path);
    const QString what = QStringLiteral("the update descriptor %1").arg(descriptor.path);
    QFile file(descriptor.path);
    if (!file.exists())
        throw VarnError(what + QStringLiteral(" is missing"));
    if (!file.open(QIODevice::ReadOnly))
        throw VarnError(what + QStringLiteral(" cannot be read: ") + file.errorString());
    // A descriptor is a few lines; anything much longer is not one.
    const UpdateXml xml = UpdateXml::parse(file.read(1 << 20), what);
    if (xml.rootName != ROOT)
        throw VarnError(
            QStringLiteral("%1 has the root element <%2>, not <%3>").arg(what, xml.rootName, ROOT));
    // value() gives an empty string when the element is missing, so a descriptor without an
    // address is read without an error and the caller has to expect an empty url.
    descriptor.url = xml.fields.value(URL);
    return descriptor;
}

} // namespace varn::update
