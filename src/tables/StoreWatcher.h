#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

namespace varn {

// Keeps the app's three table lists following the file while the app runs: every period, on
// the event thread, VARNDBManager::refresh(), which costs one pragma when no other process
// (varn-cli) has written since. So a queue added, run or removed by varn-cli, and a download it
// finished, show on the screens within about a period. It runs from construction to
// destruction and does nothing until the database is open. The app makes one; varn-cli, which
// reads the tables when a command starts and acts at once, needs none.
class StoreWatcher : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DEFAULT_PERIOD{1000};

    explicit StoreWatcher(std::chrono::milliseconds period = DEFAULT_PERIOD,
                          QObject* parent = nullptr);

signals:
    // After each period's refresh: whether the tables were read again.
    void checked(bool tablesRead);

private:
    void check();

    QTimer m_timer;
    // The last failure said, so that a file that stays unreadable is logged once, not each
    // second.
    QString m_lastFailure;
};

} // namespace varn
