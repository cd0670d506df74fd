/*
 * Draws transfer progress on stderr, as one line rewritten in place on a terminal or as separate
 * lines elsewhere. update() limits the rate and passes the formatted text to draw(), which keeps
 * in m_drawn whether an unfinished line is on the screen; note() and finish() read that flag to
 * erase or close the line before other output follows.
 */
#include "cli/ProgressPrinter.h"

#include "cli/TerminalText.h"
#include "session/TransferText.h"

#include <cstdio>

namespace varn::cli {
namespace {

constexpr int kBarWidth = 24;

} // namespace

ProgressPrinter::ProgressPrinter(bool terminal) : m_terminal(terminal) {
    m_clock.start();
}

QString ProgressPrinter::line(qint64 loaded, qint64 total, double rate, qint64 secondsLeft) {
    const QString speedText = formatBytes(rate) + "/s";
    if (total <= 0)
        return QStringLiteral("%1  %2").arg(formatBytes(loaded), speedText);
    // Integer division rounds down: 512 of 2048 bytes gives 25 percent and 6 of the 24 cells.
    const int percent = static_cast<int>(loaded * 100 / total);
    const int filled = static_cast<int>(loaded * kBarWidth / total);
    const QString bar = QString(filled, QChar('#')) + QString(kBarWidth - filled, QChar(' '));
    const QString eta = secondsLeft >= 0 ? formatDuration(secondsLeft) : QStringLiteral("--:--");
    return QStringLiteral("[%1] %2 %  %3  left %4  (%5 of %6)")
        .arg(bar)
        .arg(percent, 3)
        .arg(speedText, eta, formatBytes(loaded), formatBytes(total));
}

void ProgressPrinter::update(qint64 loaded, qint64 total, double rate, qint64 secondsLeft) {
    const qint64 now = m_clock.elapsed();
    const qint64 interval = m_terminal ? 100 : 1000;
    // The update where loaded equals total skips the rate limit, so the last state is shown.
    if (now - m_lastDrawMs < interval && loaded != total)
        return;
    m_lastDrawMs = now;
    draw(line(loaded, total, rate, secondsLeft));
}

void ProgressPrinter::draw(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    if (m_terminal)
        std::fprintf(stderr, "\r\033[2K%s", bytes.constData());
    else
        std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
    m_drawn = m_terminal;
}

void ProgressPrinter::note(const QString& text) {
    if (m_drawn)
        std::fprintf(stderr, "\r\033[2K");
    std::fprintf(stderr, "%s\n", forTerminal(text).toLocal8Bit().constData());
    std::fflush(stderr);
    m_drawn = false;
    // Far enough in the past that the next update() redraws at once below the note.
    m_lastDrawMs = -1000000;
}

void ProgressPrinter::finish() {
    if (m_drawn)
        std::fprintf(stderr, "\n");
    m_drawn = false;
}

} // namespace varn::cli
