// The herd register as the herd screen lists and shows it: every herd with
// the names of its category, activity and pen, the catalogue lists of the
// three combos, one herd's detail, the next free priority and the delete.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <optional>
#include <vector>

#include "herds/Corrales.h"  // kSinActividad

namespace pellavo::db {
class Connection;
}

namespace pellavo::herds {

// The database's numeric reading of a text column (herd ids are texts that
// hold numbers): VAL(x) on the local file, a decimal cast on MySQL.
QString comoNumero(const db::Connection& conn, const QString& expresion);

// Names shown for a missing category or pen (the pens editor names a
// missing activity).
inline const QString kSinCategoria = QStringLiteral("No Categorizado");
inline const QString kSinCorral = QStringLiteral("Sin Corral asignado");

// Yes/no as stored: set when -1 or 1.
bool marcado(const QVariant& v);

// One herd of the list, in the grid's items.
struct RodeoListado {
    QString id;
    QString descripcion;
    QString categoria;  // its name, or kSinCategoria
    QString actividad;  // kSinActividad
    QString corral;     // kSinCorral
    QVariant cabezas;
    QVariant prioridad;
    QString consumo;
    bool produce = false;
    bool entrega = false;
    QVariant idCat;
};

// Cargar_Datos: every herd in the numeric order of its id, with its names,
// in one query.
std::vector<RodeoListado> Cargar_Datos(db::Connection& conn);

// An entry of a combo: the name shown and its id.
struct Opcion {
    QString texto;
    qint64 id = 0;
};
std::vector<Opcion> categorias(db::Connection& conn);                // by name
std::vector<Opcion> actividades(db::Connection& conn);               // by name
std::vector<Opcion> corrales(db::Connection& conn, qint64 idActividad);  // the activity's pens, by name

// One herd as the detail shows it.
struct DetalleRodeo {
    QString id;
    qint64 idCat = 0, idActividad = 0, idCorral = 0;
    QString categoria, actividad, corral;  // names, or the "missing" texts
    QString descripcion;
    QString cabezas;
    QVariant prioridad;
    bool produce = false;
    bool entrega = false;
    QString consumo;
    QString exportacion;
};
// The first herd stored with that id; nothing when there is none.
std::optional<DetalleRodeo> leerRodeo(db::Connection& conn, const QString& id);

// The priority a new herd is offered: the highest stored one plus 1, or 1.
qint32 proximaPrioridad(db::Connection& conn);

// Deletes the herds with their bunk readings and leftover links, in one
// transaction. Their trip unloads and every other row that names them stay.
void eliminarRodeos(db::Connection& conn, const QStringList& ids);

}  // namespace pellavo::herds
