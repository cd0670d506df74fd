#include "utils/db/DatabaseKey.h"

#include <QFile>
#include <QRandomGenerator>

#include <future>
#include <mutex>
#include <openssl/evp.h>
#include <optional>

namespace varn::db {
namespace {

// SQLCipher 3's defaults: PBKDF2-HMAC-SHA1, 64000 iterations, a 32-byte key, a 16-byte salt
// that makes the first bytes of the file.
constexpr int kIterations = 64000;
constexpr int kKeyBytes = 32;
constexpr int kSaltBytes = 16;

struct Prepared {
    QString file;
    QByteArray password;
    QByteArray salt;
    bool newFile = false;
    std::shared_future<QByteArray> key;
};

std::mutex g_lock;
std::optional<Prepared> g_prepared;

// The salt of an existing file, or nothing when the file is missing or too short to hold one.
std::optional<QByteArray> saltOf(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray salt = f.read(kSaltBytes);
    return salt.size() == kSaltBytes ? std::optional(salt) : std::nullopt;
}

QByteArray derive(const QByteArray& password, const QByteArray& salt) {
    QByteArray key(kKeyBytes, '\0');
    PKCS5_PBKDF2_HMAC_SHA1(password.constData(), static_cast<int>(password.size()),
                           reinterpret_cast<const unsigned char*>(salt.constData()), kSaltBytes,
                           kIterations, kKeyBytes, reinterpret_cast<unsigned char*>(key.data()));
    return key;
}

QByteArray randomSalt() {
    QByteArray salt(kSaltBytes, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltBytes / 4);
    return salt;
}

} // namespace

void DatabaseKey::prepare(const QString& file, const QByteArray& password,
                          std::function<void()> ready) {
    Prepared p;
    p.file = file;
    p.password = password;
    const std::optional<QByteArray> existing = saltOf(file);
    p.newFile = !existing;
    p.salt = existing.value_or(randomSalt());
    p.key = std::async(std::launch::async, [password, salt = p.salt, ready] {
                QByteArray key = derive(password, salt);
                if (ready)
                    ready();
                return key;
            }).share();
    const std::lock_guard lock(g_lock);
    g_prepared = std::move(p);
}

QByteArray DatabaseKey::keyFor(const QString& file, const QByteArray& password) {
    std::optional<Prepared> p;
    {
        const std::lock_guard lock(g_lock);
        p = g_prepared;
    }
    if (!p || p->file != file || p->password != password || password.isEmpty())
        return password;
    // Another process may have made the file since: only its own salt opens it.
    const std::optional<QByteArray> salt = saltOf(file);
    if (salt ? *salt != p->salt : !p->newFile)
        return password;
    const QByteArray raw = p->key.get().toHex().toUpper() +
                           (p->newFile && !salt ? p->salt.toHex().toUpper() : QByteArray());
    return "x'" + raw + "'";
}

void DatabaseKey::reset() {
    const std::lock_guard lock(g_lock);
    g_prepared.reset();
}

} // namespace varn::db
