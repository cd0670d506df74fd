#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace varn::test {

// A file's bytes, or "<missing>" so a comparison failure shows why.
inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace varn::test
