// The user accounts of the company (usuario): search, save, delete, the
// anonymous operator and the users list, for the user screen and its tests.
// Everything is bound; a save or a delete runs in one transaction.
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

namespace pellavo::db {
class Connection;
}

namespace pellavo::users {

inline const QString kSoloNumeros = QStringLiteral("Solo Puede Ingresar Numeros");
inline const QString kUsuarioNoExiste = QStringLiteral("El Usuario a modificar no existe");
inline const QString kDniRepetido = QStringLiteral("Ya existe otro Usuario con ese DNI");
inline const QString kNickRepetido = QStringLiteral("Ya existe otro Usuario con ese Nick");
inline const QString kNoEliminarPropio = QStringLiteral("No puede eliminar el Usuario con el que ingreso al sistema");
// Longest tablet password the mixers take.
inline constexpr int kLargoClaveTableta = 10;

// A DNI as typed: 1 to 8 digits, blanks around allowed; nullopt otherwise.
std::optional<qint64> leerDni(const QString& text);
// A whole number (an id) as typed; nullopt otherwise.
std::optional<qint64> leerEntero(const QString& text);
// The list's form of a DNI: digits, at least three (99 -> "099").
QString formatoDni(qint64 dni);

struct Usuario {
    qint64 id = -1;  // -1: not stored yet
    qint64 idTipo = 0;
    QString nombre, apellido;  // first name, surname
    qint64 dni = 0;
    QString direccion, telefono, nick;
    bool operario = false;
    bool defa = false;
};

// The first user (lowest id) with the DNI, or the user with the id.
std::optional<Usuario> buscarPorDni(db::Connection& conn, qint64 dni);
std::optional<Usuario> buscarPorId(db::Connection& conn, qint64 id);

// What the save writes of the passwords. A login password of nullopt keeps
// the stored one (a new user gets an empty clave, which never logs in);
// otherwise its hash is stored ("" stays ""). The tablet password goes only
// with an operator: nullopt keeps his, a text replaces it, and a user who is
// no operator keeps none.
struct Claves {
    std::optional<QString> login;
    std::optional<QString> tableta;
};

// Adds (u.id < 0) or updates by id the user, moves the default flag to him
// when he has it, and links a new operator to every trip, in one
// transaction. Returns "" or the message that refused it (DNI or nick of
// another user, the user gone meanwhile); u.id holds the stored id.
QString guardarUsuario(db::Connection& conn, Usuario& u, const Claves& claves);

// Deletes the user by id with his trip links and tablet password, in one
// transaction; "" or the message that refused it (the logged-in user's
// own row, the user gone).
QString eliminarUsuario(db::Connection& conn, qint64 id);

// The anonymous operator (id 0), the only row added with an explicit id.
void crearOperarioAnonimo(db::Connection& conn);

struct FilaUsuario {
    qint64 id = 0;
    qint64 dni = 0;
    QString nombreCompleto;  // surname, ", ", first name
    QString perfil;          // "" when the profile is missing
};
// Every user ordered by surname, with his profile's name, in one query.
QList<FilaUsuario> listarUsuarios(db::Connection& conn);

}  // namespace pellavo::users
