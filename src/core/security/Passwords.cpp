/*
 * Turns a password into a text that carries its own iteration count and salt, and checks a typed
 * password against a stored one. The check parses the stored value first: when it parses, the
 * password is derived again with that value's salt and count and the two hashes are compared,
 * otherwise the two texts are compared as they are. Because the count travels with each hash, the
 * default can change while older hashes still verify.
 */
#include "core/security/Passwords.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStringList>
#include <QtNetwork/QPasswordDigestor>
#include <algorithm>

namespace pellavo::login {

namespace {

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
const QString kPrefix = QStringLiteral("pbkdf2$sha256$");

QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kHashBytes);
}

bool sameBytes(const QByteArray& a, const QByteArray& b) {
    // Runs over the longer one whatever the contents.
    const qsizetype n = std::max(a.size(), b.size());
    // The length difference goes in first because the loop reads missing bytes as zero, so "ab"
    // and "ab" plus a zero byte would otherwise match.
    unsigned diff = unsigned(a.size() ^ b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? uchar(a[i]) : 0;
        const unsigned char y = i < b.size() ? uchar(b[i]) : 0;
        diff |= unsigned(x ^ y);
    }
    return diff == 0;
}

struct ParsedHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool parseHash(const QString& stored, ParsedHash* out) {
    if (!stored.startsWith(kPrefix)) return false;
    // Base64 has no dollar sign, so a well-formed value splits into exactly count, salt and hash.
    const QStringList parts = stored.mid(kPrefix.size()).split(QLatin1Char('$'));
    if (parts.size() != 3) return false;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    if (!ok || iterations < 1) return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[1].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.isEmpty()) return false;
    if (out) *out = {iterations, salt.decoded, hash.decoded};
    return true;
}

}  // namespace

QString hashPassword(const QString& password, int iterations) {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // The generator fills whole 32-bit words, so kSaltBytes must stay a multiple of 4: 16 bytes
    // are 4 words.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(salt.data()),
                                         reinterpret_cast<quint32*>(salt.data() + salt.size()));
    return kPrefix + QString::number(iterations) + QLatin1Char('$') + QString::fromLatin1(salt.toBase64()) +
           QLatin1Char('$') + QString::fromLatin1(derive(password, salt, iterations).toBase64());
}

bool isPasswordHash(const QString& stored) { return parseHash(stored, nullptr); }

bool verifyPassword(const QString& password, const QString& stored) {
    ParsedHash h;
    if (parseHash(stored, &h)) return sameBytes(derive(password, h.salt, h.iterations), h.hash);
    // Old plain text: exact match only.
    return sameBytes(password.toUtf8(), stored.toUtf8());
}

}  // namespace pellavo::login
