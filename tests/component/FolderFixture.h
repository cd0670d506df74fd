#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// Makes the folders (names ending in "/") and files (empty) of entries under root.
inline void makeEntries(const QString& root, const QStringList& entries) {
    for (const QString& entry : entries) {
        const QString path = root + QLatin1Char('/') + entry;
        if (entry.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(path);
        } else {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
        }
    }
}
