#include "platform/SystemKeyStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace varn::platform {
namespace {

// What the Secret Service store answers where no bus offers a keyring: the same words, whether
// or not the module was loaded to find it out.
const QString kNoBus = QStringLiteral("no keyring answers on a session bus");

#ifdef VARN_KEYRING_MODULE
using Factory = KeyStore* (*)(int timeoutMs);
constexpr int kTimeoutMs = 5000;

// Beside an installed program (bin/ and lib/varn/ under one prefix); a program run from its build
// folder takes the module built there.
QString modulePath() {
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString installed = programDir + QStringLiteral("/../lib/varn/libvarnkeyring.so");
    const QString buildRoot = QDir(QStringLiteral(VARN_BUILD_ROOT)).canonicalPath();
    if (QFileInfo::exists(installed) || buildRoot.isEmpty() ||
        !programDir.startsWith(buildRoot + u'/'))
        return installed;
    return QStringLiteral(VARN_KEYRING_MODULE);
}
#endif

} // namespace

std::shared_ptr<KeyStore> SystemKeyStore::make(const QString& keyring) {
    if (keyring.compare(QStringLiteral("off"), Qt::CaseInsensitive) == 0)
        return nullptr;
#ifdef VARN_KEYRING_MODULE
    return std::make_shared<SystemKeyStore>();
#else
    return nullptr;
#endif
}

bool SystemKeyStore::sessionBusMayExist(const QProcessEnvironment& environment) {
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DBUS_STARTER_ADDRESS", "DISPLAY"}) {
        if (!environment.value(QString::fromLatin1(name)).isEmpty())
            return true;
    }
    const QString runtimeDir = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus"));
}

// Asked again each time until a bus may be there; loaded (or found missing) once.
KeyStore* SystemKeyStore::store(Answer* absent) {
#ifdef VARN_KEYRING_MODULE
    const bool busMayExist = QCoreApplication::instance() &&
                             sessionBusMayExist(QProcessEnvironment::systemEnvironment());
    if (!m_tried && busMayExist) {
        m_tried = true;
        const QByteArray path = QFile::encodeName(modulePath());
        void* module = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        const auto factory =
            module ? reinterpret_cast<Factory>(::dlsym(module, "varnSecretServiceKeyStore"))
                   : nullptr;
        if (factory)
            m_store.reset(factory(kTimeoutMs));
        else
            m_whyNot = QStringLiteral("the keyring module cannot be loaded (%1)")
                           .arg(QString::fromLocal8Bit(::dlerror()));
    }
    if (!m_store)
        *absent = {Outcome::Absent, {}, m_tried ? m_whyNot : kNoBus};
#else
    *absent = {Outcome::Absent, {}, kNoBus};
#endif
    return m_store.get();
}

KeyStore::Answer SystemKeyStore::read(const QString& name) {
    Answer absent;
    KeyStore* keyring = store(&absent);
    return keyring ? keyring->read(name) : absent;
}

KeyStore::Answer SystemKeyStore::write(const QString& name, const QString& secret) {
    Answer absent;
    KeyStore* keyring = store(&absent);
    return keyring ? keyring->write(name, secret) : absent;
}

} // namespace varn::platform
