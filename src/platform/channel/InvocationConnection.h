#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QLocalSocket;

namespace varn::platform {

// The running app's end of one hand-over: a request with an answer, in four steps.
//
//   sender -> app   the request: a 4-byte big-endian length, then a JSON array of texts
//   app -> sender   "READY\n" once the app can act on it (offer())
//   sender -> app   "GO\n" if the sender still waits: from here on it waits for the answer
//   app -> sender   "OK\n" once the app has taken it (stored the URL), else "NO " + why + "\n"
//
// The sender decides: it sends GO only while it waits, and the app acts only on GO from a
// sender still connected, so a sender that gave up (and says it failed) has had nothing stored.
// A request that is not a list of texts, or larger than its limit, is dropped without an
// answer; each step the app waits for is bounded in time.
class InvocationConnection : public QObject {
    Q_OBJECT
public:
    static constexpr QByteArrayView READY = "READY\n";
    static constexpr QByteArrayView GO = "GO\n";
    static constexpr QByteArrayView ACCEPTED = "OK\n";
    static constexpr QByteArrayView REFUSED = "NO ";
    static constexpr int HEADER_BYTES = 4;
    // The longest reason an answer carries, in bytes.
    static constexpr int MAX_REASON_BYTES = 1024;

    // Takes `socket` over. `maxBytes`: the largest request body; `stepMs`: how long each step
    // of the sender may take.
    InvocationConnection(QLocalSocket* socket, qint64 maxBytes, int stepMs, QObject* parent);

    bool isFramed() const { return m_phase == Phase::Framed; }
    // Tells the sender that the app can act on its request now; once framed.
    void offer();
    // The app's answer: empty when it took the request. Once committed; later calls, and calls
    // once the sender is gone, do nothing.
    void answer(const QString& refusal);

    // The request and its answer as they go over the wire (for the sending side).
    static QByteArray frame(const QStringList& arguments);
    static QByteArray answerLine(const QString& refusal);

signals:
    // A complete request arrived; offer() when the app can act on it.
    void framed();
    // The sender waits for the answer to these arguments: act, then answer().
    void committed(const QStringList& arguments);
    // Nothing more happens on this connection; it deletes itself later.
    void finished();

private:
    enum class Phase { Reading, Framed, Offered, Committed, Done };

    void onReadyRead();
    void readRequest();
    void readGo();
    bool senderStillWaits() const;
    void enter(Phase phase, int timeoutMs);
    void drop();

    QLocalSocket* m_socket;
    qint64 m_maxBytes;
    int m_stepMs;
    Phase m_phase = Phase::Reading;
    QByteArray m_buffer;
    QStringList m_arguments;
    QTimer m_timer;
};

} // namespace varn::platform
