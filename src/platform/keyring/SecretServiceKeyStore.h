#pragma once

#include "platform/KeyStore.h"

namespace varn::platform {

// The desktop's Secret Service (gnome-keyring, KWallet) through QtKeychain. Each job runs in a
// local event loop with a time limit; a job that outlives the limit is abandoned and deletes
// itself whenever it ends. Needs a QCoreApplication; without one, or without a session bus that
// offers a keyring, the store is Absent.
class SecretServiceKeyStore : public KeyStore {
public:
    explicit SecretServiceKeyStore(int timeoutMs = 5000);

    Answer read(const QString& name) override;
    Answer write(const QString& name, const QString& secret) override;

private:
    int m_timeoutMs;
};

} // namespace varn::platform
