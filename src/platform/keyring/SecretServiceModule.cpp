// The entry of the keyring module (libvarnkeyring.so), which SystemKeyStore loads.
#include "platform/keyring/SecretServiceKeyStore.h"

extern "C" __attribute__((visibility("default"))) varn::platform::KeyStore*
varnSecretServiceKeyStore(int timeoutMs) {
    return new varn::platform::SecretServiceKeyStore(timeoutMs);
}
