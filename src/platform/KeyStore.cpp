/*
 * Picks the key store: "off" in any letter case, or a build without QtKeychain, gives null, so
 * callers must handle having none.
 */
#include "platform/KeyStore.h"

#ifdef VARN_HAVE_QTKEYCHAIN
#include "platform/SecretServiceKeyStore.h"
#endif

namespace varn::platform {

std::shared_ptr<KeyStore> KeyStore::system(const QString& keyring) {
    if (keyring.compare(QStringLiteral("off"), Qt::CaseInsensitive) == 0)
        return nullptr;
#ifdef VARN_HAVE_QTKEYCHAIN
    return std::make_shared<SecretServiceKeyStore>();
#else
    return nullptr;
#endif
}

} // namespace varn::platform
