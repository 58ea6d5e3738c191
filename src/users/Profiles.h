// Profiles (Tipo_De_Usuario) and the ribbon entries each one switches off
// (DetallePerfil): reading them, the next id, the whole-number check of an
// id typed in a box, and the save of a profile with its restrictions.
#pragma once
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

namespace pellavo::db {
class Connection;
}

namespace pellavo::users {

// A restriction as stored: (entry number, 0) for a plain entry, (holding
// entry's number, sub-entry id) for a sub-entry.
struct Restriccion {
    qint64 entrada = 0;
    qint64 sub = 0;
    bool operator==(const Restriccion&) const = default;
};

// A restriction as the profile screen lists it.
struct RestriccionMostrada {
    Restriccion r;
    int icono = 0;      // the holding entry's icon number
    QString pestana;    // the tab's caption
    QString detalle;    // the entry's caption, the sub-entry's, or the sub-entry id when it is gone
};

struct Perfil {
    qint64 id = 0;
    QString nombre;
};

// An id typed in a box: a whole number of digits only (surrounding blanks
// ignored) that fits 64 bits; nothing for "", "-", "1,5", "0 or 1=1".
std::optional<qint64> idPerfil(const QString& texto);

// The largest profile id + 1; 0 when there is no profile.
qint64 proximoIdPerfil(db::Connection& conn);
// The profile's name; nothing when there is no such profile.
std::optional<QString> nombrePerfil(db::Connection& conn, qint64 id);
// The profile's restrictions whose entry still stands in detalle_menue.
QList<RestriccionMostrada> restriccionesPerfil(db::Connection& conn, qint64 id);
// Every profile, by name.
QList<Perfil> listaPerfiles(db::Connection& conn);
// The captions of every tab's listed entries: the entries that hold no
// sub-entries, and the sub-entries (what a profile can restrict).
QStringList leyendasMenu(db::Connection& conn);

enum class ResultadoPerfil {
    Guardado,
    IdExistente,  // a new profile under an id already stored
    NoExiste,     // a profile to modify that is not stored (any more)
};

// Stores a new profile (nuevo) or renames a stored one, and replaces its
// restrictions by the list given, in one transaction: on any failure nothing
// is written. Duplicates in the list are stored once.
ResultadoPerfil guardarPerfil(db::Connection& conn, qint64 id, const QString& nombre,
                              const QList<Restriccion>& restricciones, bool nuevo);

}  // namespace pellavo::users
