// The stored form of user passwords:
// "pbkdf2$sha256$<iterations>$<salt base64>$<hash base64>" (PBKDF2-HMAC-SHA256,
// 16-byte random salt). The login's credential check and the screens that set
// or check a password share it.
#pragma once
#include <QtCore/QString>

namespace pellavo::login {

inline constexpr int kPasswordIterations = 100000;

// The stored form of a password (new salt every call).
QString hashPassword(const QString& password, int iterations = kPasswordIterations);
bool isPasswordHash(const QString& stored);
// Constant-time check of a password against a stored clave (hash or plain:
// a plain one matches exactly only).
bool verifyPassword(const QString& password, const QString& stored);

}  // namespace pellavo::login
