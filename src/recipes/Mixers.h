// The mixer register's reads and writes on table Mixers. Every text goes in
// bound, as typed. They raise on a failure; the screen reports it.
#pragma once
#include <QtCore/QString>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::recipes {

struct Mixer {
    qint64 id = 0;
    QString nombre;
    QString dirCaja;      // Bluetooth address of the weighing box
    QString calibracion;  // decimal point
    QString pesoCon;      // known weight
    QString tara;
};

// The table columns an in-place edit can change.
enum class CampoMixer { Nombre, DirCaja, Calibracion, PesoCon, Tara };

// Every stored mixer, in the table's order (the order they were added).
std::vector<Mixer> Leer_Mixers(db::Connection& conn);

// Adds one mixer in its own transaction; returns the id the table gave it.
qint64 Agregar_Mixer(db::Connection& conn, const Mixer& mixer);

// Writes one column of one stored mixer at once, outside any transaction.
// An id that no stored mixer has changes nothing.
void Modificar_Mixer(db::Connection& conn, qint64 id, CampoMixer campo, const QString& texto);

// Deletes one stored mixer at once.
void Eliminar_Mixer(db::Connection& conn, qint64 id);

// Every stored mixer replaced by these, in this order, in one transaction:
// any failure (a value over 255 characters among them) rolls it back whole
// and raises. The table gives each row a new id.
void Reemplazar_Mixers(db::Connection& conn, const std::vector<Mixer>& mixers);

// A number of the register always carries a decimal point: every ","
// becomes ".".
QString Numero_Con_Punto(const QString& texto);

}  // namespace pellavo::recipes
