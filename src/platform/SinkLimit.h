#pragma once

#include <QtGlobal>

#include <mutex>

namespace varn::platform {

// The end of a region sink that the event thread may move closer while the I/O thread writes
// into it. The writer claims each batch before writing it and the end never moves before a
// claimed byte, so a byte past the end that was finally agreed on is never written.
class SinkLimit {
public:
    // How many of `length` bytes at sink position `at` may be written; claims them.
    qint64 claim(qint64 at, qint64 length) {
        const std::lock_guard lock(m_mutex);
        qint64 take = length;
        if (m_end >= 0)
            take = qBound<qint64>(0, m_end - at, length);
        m_claimed = qMax(m_claimed, at + take);
        return take;
    }
    // Moves the end to `end`, or to the first byte not yet claimed when that lies past it;
    // returns the end now in force. Never moves the end further away.
    qint64 shrinkTo(qint64 end) {
        const std::lock_guard lock(m_mutex);
        const qint64 wanted = qMax(end, m_claimed);
        if (m_end < 0 || wanted < m_end)
            m_end = wanted;
        return m_end;
    }
    // -1: no end set.
    qint64 end() const {
        const std::lock_guard lock(m_mutex);
        return m_end;
    }

private:
    mutable std::mutex m_mutex;
    qint64 m_end = -1;
    qint64 m_claimed = 0;
};

} // namespace varn::platform
