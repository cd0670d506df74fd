#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varn::test {

// Another process that holds an exclusive flock on a file until it is killed, as another
// varn-cli or app would hold a lock. Header-only; the child makes only system calls.
class ForeignLock {
public:
    // Returns once the child holds the lock of `path` (its folder made first); false when it
    // could not be started or could not lock.
    bool hold(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray name = QFile::encodeName(path);
        int ready[2];
        if (::pipe(ready) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the test
            ::close(ready[0]);
            const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            [[maybe_unused]] const ssize_t written = ::write(ready[1], &ok, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char answer = 'n';
        const bool told = m_pid > 0 && ::read(ready[0], &answer, 1) == 1;
        ::close(ready[0]);
        return told && answer == 'y';
    }
    // kill -9, as a crash would end it; the kernel drops its lock.
    void kill() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    ~ForeignLock() { kill(); }

private:
    pid_t m_pid = -1;
};

} // namespace varn::test
