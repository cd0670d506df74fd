#pragma once

#include <QString>

namespace varn::platform {

// Where the system keeps secrets for the user (the Secret Service of the desktop), seen as named
// entries of text. Calls block until the store answers or gives up after a few seconds, so a
// hanging store never hangs a start. Secrets are never part of a reason.
class KeyStore {
public:
    enum class Outcome {
        Done,    // read: the entry was found; write: the store holds it
        Missing, // read: the store answered and holds no such entry
        Absent,  // no store answers here (no session bus, no Secret Service)
        Refused, // a store answered but refused, is locked, or did not answer in time
    };
    struct Answer {
        Outcome outcome = Outcome::Absent;
        QString secret; // read and Done only
        QString reason; // Absent and Refused: what the store said, for the user
    };

    virtual ~KeyStore() = default;
    virtual Answer read(const QString& name) = 0;
    virtual Answer write(const QString& name, const QString& secret) = 0;
};

} // namespace varn::platform
