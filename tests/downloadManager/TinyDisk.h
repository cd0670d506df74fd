#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A small tmpfs mounted for the life of the object, to run out of disk on purpose. Needs root;
// callers skip their test when isMounted() is false.
class TinyDisk {
public:
    explicit TinyDisk(qint64 bytes) {
        if (!m_dir.isValid())
            return;
        m_mounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", QString("size=%1").arg(bytes),
                                                "tmpfs", m_dir.path()}) == 0;
    }
    ~TinyDisk() {
        if (m_mounted)
            QProcess::execute("umount", {"-l", m_dir.path()});
    }
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;

    bool isMounted() const { return m_mounted; }
    // Room freed: the file system grows to `bytes`, its files kept.
    bool grow(qint64 bytes) {
        return m_mounted && QProcess::execute("mount", {"-o", QString("remount,size=%1").arg(bytes),
                                                        m_dir.path()}) == 0;
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
