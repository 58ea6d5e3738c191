// The logged-in user's own usuario row: read by his DNI, checked and
// written back by its id; the DNI rule shared with the user screens; and
// the colour-scheme file Colores.txt of the program folder.
#pragma once
#include <QtCore/QString>
#include <functional>
#include <optional>

namespace pellavo::db {
class Connection;
}

namespace pellavo::users {

struct RegistroPropio {
    qint64 id = 0;
    QString nombre;     // first name (column 1)
    QString apellido;   // surname (column 2)
    qint64 dni = 0;
    QString direccion;
    QString telefono;
    QString nick;
};

// A DNI typed in a box: 1 to 8 digits, surrounding blanks ignored; nothing
// for "", "-", "1,5", "0 or 1=1".
std::optional<qint64> dniDeTexto(const QString& texto);

// The user row of that DNI (the first by id when several share it).
std::optional<RegistroPropio> leerRegistroPropio(db::Connection& conn, qint64 dni);
// True when a user other than the one of id `propio` has that DNI.
bool dniDeOtroUsuario(db::Connection& conn, qint64 dni, qint64 propio);
// The stored clave of the user; nothing when his row is gone.
std::optional<QString> claveGuardada(db::Connection& conn, qint64 id);
// Writes names, DNI, address and telephone into the row of that id (the
// nick, the password, the profile and the flags stay); false when the row
// is gone.
bool guardarRegistroPropio(db::Connection& conn, const RegistroPropio& r);

// Checks a typed password against a stored clave (the login's rule). Set by
// the program at start; while unset every password is refused.
std::function<bool(const QString& typed, const QString& stored)>& verificadorClave();

// Colores.txt: created with "1" when missing; true when its first line
// holds a "2" (the alternative colours).
bool coloresAlternativos();

}  // namespace pellavo::users
