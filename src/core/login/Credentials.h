// User passwords and the credential check of the login.
//
// Passwords are stored in usuario.clave as
// "pbkdf2$sha256$<iterations>$<salt base64>$<hash base64>" (PBKDF2-HMAC-SHA256,
// 16-byte random salt). A clave not in that form is an old plain-text
// password: only an exact match is accepted, and it is then replaced by its
// hash (when the column can hold it; otherwise it stays as it was).
#pragma once
#include <QtCore/QString>
#include <functional>

#include "core/security/Passwords.h"

namespace pellavo::db {
class Connection;
}

namespace pellavo::login {

// The current-user globals of one usuario row.
struct LoggedUser {
    int profile = 0;       // column 0
    QString displayName;   // column 1 + ", " + column 2
    double dni = 0;        // column 3
    qint64 id = 0;         // column 10
};

// The user whose nick equals the typed one exactly (bound parameter) and
// whose password matches; rehashes a plain clave that matched. False for a
// wrong nick or password.
bool checkCredentials(db::Connection& conn, const QString& nick, const QString& password, LoggedUser* user);
// Sets Perfil_Usuario, Nombre_Usuario, Dni_Usuario and Id_Usuario.
void setCurrentUser(const LoggedUser& user);
// What the logged-in user logged in as, as the company on `conn` holds it:
// the nick, the password as stored and the profile of its row; empty when
// the company has no such row.
QStringList loggedUserRecord(db::Connection& conn);

// First user of an empty usuario: profile 1 ("Administrador", created when
// missing), operario 0, defa -1, hashed password, in one transaction.
void createFirstUser(db::Connection& conn, const QString& nick, const QString& name, const QString& surname,
                     const QString& password);

// Delay after failed attempts: from the third failure in a row each one
// holds the next attempt off for a growing time (1 s, 2 s, ... up to 10 s).
// The clock is injectable so tests never wait.
class LoginThrottle {
public:
    using Clock = std::function<qint64()>;  // milliseconds
    LoginThrottle();
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Milliseconds until the next attempt is allowed (0 = now).
    qint64 remaining() const;
    void failed();
    void succeeded();
    int failures() const { return m_failures; }
    // Hold-off that the n-th failure in a row starts.
    static qint64 delayAfter(int failures);

private:
    Clock m_clock;
    int m_failures = 0;
    qint64 m_allowedAt = 0;
};

}  // namespace pellavo::login
