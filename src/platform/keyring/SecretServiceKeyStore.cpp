/*
 * Reads and writes named secrets in the desktop keyring through QtKeychain and turns its
 * asynchronous jobs into blocking calls. Both operations first check the session bus, then build a
 * job under one shared service name and hand it to run(), which waits for it and returns an
 * Answer. No state is shared between calls except the time limit given at construction.
 */
#include "platform/keyring/SecretServiceKeyStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <optional>

namespace varn::platform {
namespace {

const QString kService = QStringLiteral("varn");

// QtKeychain asked on a bus without any keyring would wait for its time limit, or try one
// backend after another: where no keyring service is there or can be started, none answers.
bool keyringOnTheBus() {
    if (!QCoreApplication::instance())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QStringList names{QStringLiteral("org.freedesktop.secrets"),
                            QStringLiteral("org.kde.kwalletd5"),
                            QStringLiteral("org.kde.kwalletd6")};
    // Activatable names count too: the bus can start such a service on demand. A failed bus call
    // yields an empty list or false here, so it reads as no keyring.
    const QStringList activatable = bus.interface()->activatableServiceNames().value();
    for (const QString& name : names)
        if (bus.interface()->isServiceRegistered(name).value() || activatable.contains(name))
            return true;
    return false;
}

// Separates a working keyring without this entry (Missing) from no usable backend (Absent); every
// other error becomes Refused with the job's text. `secret` is passed on only on success.
KeyStore::Answer answerOf(QKeychain::Job* job, const QString& secret) {
    using QKeychain::Error;
    switch (job->error()) {
    case Error::NoError:
        return {KeyStore::Outcome::Done, secret, {}};
    case Error::EntryNotFound:
        return {KeyStore::Outcome::Missing, {}, {}};
    case Error::NoBackendAvailable:
    case Error::NotImplemented:
        return {KeyStore::Outcome::Absent, {}, job->errorString()};
    default:
        return {KeyStore::Outcome::Refused, {}, job->errorString()};
    }
}

KeyStore::Answer run(QKeychain::Job* job, int timeoutMs) {
    // Shared with the job, which may finish after this function gave up on it.
    auto answer = std::make_shared<std::optional<KeyStore::Answer>>();
    // Connected before the loop's quit below, so the answer is already stored when the loop ends.
    // For a write job the cast gives null and the secret stays empty.
    QObject::connect(job, &QKeychain::Job::finished, job, [answer](QKeychain::Job* done) {
        const auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(done);
        *answer = answerOf(done, reader ? reader->textData() : QString());
    });
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // The job deletes itself after finishing, so `job` must not be touched once it has started.
    job->setAutoDelete(true);
    job->start();
    // A job that finished inside start() has already emitted its signal; entering the loop then
    // would wait out the whole limit. While it runs, user input is held back but other events are
    // still delivered, so other slots may run before this returns.
    if (!answer->has_value())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (answer->has_value())
        return **answer;
    // Reached only when the timer or another quit ended the loop first. Whole seconds are shown:
    // 5000 ms reads as 5.
    return {KeyStore::Outcome::Refused,
            {},
            QStringLiteral("the keyring did not answer within %1 seconds (it may be locked and "
                           "waiting for its password)")
                .arg(timeoutMs / 1000)};
}

} // namespace

SecretServiceKeyStore::SecretServiceKeyStore(int timeoutMs) : m_timeoutMs(timeoutMs) {}

KeyStore::Answer SecretServiceKeyStore::read(const QString& name) {
    if (!keyringOnTheBus())
        return {Outcome::Absent, {}, QStringLiteral("no keyring answers on a session bus")};
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(name);
    return run(job, m_timeoutMs);
}

KeyStore::Answer SecretServiceKeyStore::write(const QString& name, const QString& secret) {
    if (!keyringOnTheBus())
        return {Outcome::Absent, {}, QStringLiteral("no keyring answers on a session bus")};
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setKey(name);
    // Never QtKeychain's "insecure fallback", which would keep the key in a plain settings file.
    job->setInsecureFallback(false);
    job->setTextData(secret);
    return run(job, m_timeoutMs);
}

} // namespace varn::platform
