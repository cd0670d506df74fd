#pragma once

#include "platform/KeyStore.h"

#include <QProcessEnvironment>
#include <memory>

namespace varn::platform {

// The system's keyring as this build has it: the Secret Service through QtKeychain, which lives
// in a module of its own (libvarnkeyring.so) with the D-Bus libraries it needs. The module is
// loaded when the store is first asked and a session bus may be there; where none can be, the
// store answers Absent, as the module would, without loading it: a process without a bus (a
// headless varn-cli) never maps D-Bus nor starts its thread. Never unloaded.
class SystemKeyStore : public KeyStore {
public:
    // The system's store, or null where this build has none (no QtKeychain, Android) or
    // `keyring` is "off".
    static std::shared_ptr<KeyStore> make(const QString& keyring);
    // Whether libdbus could find a session bus from `environment`: an address it names, the
    // user's bus socket in XDG_RUNTIME_DIR, or an X display to start a bus for.
    static bool sessionBusMayExist(const QProcessEnvironment& environment);

    Answer read(const QString& name) override;
    Answer write(const QString& name, const QString& secret) override;

private:
    // The module's store; null, with `absent` set, where there is none to ask.
    KeyStore* store(Answer* absent);

    bool m_tried = false;
    std::unique_ptr<KeyStore> m_store;
    QString m_whyNot;
};

} // namespace varn::platform
