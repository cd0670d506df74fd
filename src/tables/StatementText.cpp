#include "tables/StatementText.h"

#include "platform/VarnError.h"

#include <QFile>

namespace varn {

QString StatementText::named(const QString& name) {
    return load(QStringLiteral(":/tables/sql/%1.sql").arg(name));
}

QString StatementText::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VarnError(QStringLiteral("The statement text %1 cannot be read: %2")
                            .arg(path, file.errorString()));
    // The UTF-8 decoder drops a byte-order mark at the start.
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace varn
