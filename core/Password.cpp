#include "Password.h"

#include "Cp1251.h"

#include <sodium.h>

#include <stdexcept>

namespace {
// OWASP's minimum for argon2id: 19 MiB and two passes, about 50 ms here; a login waits for
// at most a few of them.
constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = 19 * 1024 * 1024;
const char kPrefix[] = "$argon2id$";

void InitSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

// Wipes the password's bytes when they go out of scope.
struct SecretBytes
{
    QByteArray bytes;
    ~SecretBytes()
    {
        if (!bytes.isEmpty())
            sodium_memzero(bytes.data(), size_t(bytes.size()));
    }
};
} // namespace

namespace Password {

QString Hash(const QString& password)
{
    InitSodium();
    const SecretBytes secret{password.toUtf8()};
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, secret.bytes.constData(),
                              static_cast<unsigned long long>(secret.bytes.size()), kOpsLimit,
                              kMemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool IsHash(const QString& stored)
{
    return stored.startsWith(QLatin1StringView(kPrefix));
}

bool Verify(const QString& stored, const QString& password)
{
    if (!IsHash(stored))
        return false;
    InitSodium();
    const QByteArray hash = stored.toLatin1();
    const SecretBytes secret{password.toUtf8()};
    return crypto_pwhash_str_verify(hash.constData(), secret.bytes.constData(),
                                    static_cast<unsigned long long>(secret.bytes.size())) == 0;
}

QByteArray LegacyBytes(const QString& password)
{
    return Cp1251::Encode(password);
}

void Wipe(QString& text)
{
    // A copy shared with another string (or a literal) is left to its other holders.
    if (text.isDetached())
        sodium_memzero(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

} // namespace Password
