// Bunk readings (lectura_comederos): for each herd and scenario the
// kilograms of dry matter per head (kgcab) and the reading percentage
// (porc) that scales them; the final kilograms, kgcab × porc / 100, are
// never stored. A herd and a scenario name one reading.
#pragma once
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::herds {

struct Escenario {
    qint64 id = 0;
    QString descripcion;
};

// Every scenario, ordered by description.
std::vector<Escenario> Leer_Escenarios(db::Connection& conn);

// What a reading of a herd that does not exist shows.
inline const QString kRodeoInexistente = QStringLiteral("Inexistente");

struct LecturaComedero {
    qint64 escenario = 0;
    QString idRodeo;    // rodeos.id, a text holding a number
    QString rodeo;      // the herd's name; "Inexistente" when there is no such herd
    QVariant kgcab;     // a number or Null
    QVariant porc;      // a number or Null
    QString actividad;  // the herd's activity; "Sin Actividad" when it has none
};

// The readings of one scenario in the numeric order of the herd ids, with
// each herd's name and activity, in one query.
std::vector<LecturaComedero> Leer_Lecturas(db::Connection& conn, qint64 escenario);

// Writes one reading's base and percentage at once (outside any
// transaction of its own).
void Grabar_Lectura(db::Connection& conn, const QString& idRodeo, qint64 escenario, double kgcab, double porc);

// The fold of "Actualizar KGMS": each reading takes its final kilograms as
// its base and a percentage of 100, all in one transaction. Raises on a
// failure, with nothing written.
struct BaseNueva {
    QString idRodeo;
    qint64 escenario = 0;
    double kgcab = 0;
};
void Actualizar_Kgms(db::Connection& conn, const std::vector<BaseNueva>& bases);

}  // namespace pellavo::herds
