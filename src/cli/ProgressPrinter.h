#pragma once

#include <QElapsedTimer>
#include <QString>

namespace varn::cli {

// Shows a download's progress on stderr: a bar redrawn in place on a terminal, plain lines at
// most once a second otherwise. Speed is averaged over the last few seconds.
class ProgressPrinter {
public:
    explicit ProgressPrinter(bool terminal);

    void update(qint64 loaded, qint64 total, double bytesPerSecond, qint64 secondsLeft);
    // A message that must not be drawn over; its URLs' credentials are masked and nothing in it
    // acts on the terminal.
    void note(const QString& line);
    void finish();

private:
    static QString line(qint64 loaded, qint64 total, double rate, qint64 secondsLeft);
    void draw(const QString& text);

    bool m_terminal;
    QElapsedTimer m_clock;
    qint64 m_lastDrawMs = -1000000;
    bool m_drawn = false;
};

} // namespace varn::cli
