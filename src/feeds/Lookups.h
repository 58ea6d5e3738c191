// The name, dry-matter and price look-ups of the feed, concentrate and
// recipe screens: one pattern, each screen with its own queries and rounding.
// They raise on a failure; the screens report it.
#pragma once
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace pellavo::db {
class Connection;
}

namespace pellavo::feeds::lookup {

// Text given for an id that is not in alimentos.
inline const QString kNoExiste = QStringLiteral("No Existe");

namespace Concentrados {
// Buscar_Ali: the name ("No Existe" when missing) and the dry matter as
// stored (0 when missing).
struct Alimento {
    QString descripcion;
    QVariant ms;
};
Alimento Buscar_Ali(db::Connection& conn, qint64 id);
// Buscar_Precio: the current price as stored, 0 when there is none.
double Buscar_Precio(db::Connection& conn, qint64 id);
// Buscar_Precio_C: composed price plus the added percent, through
// "###,###,##0.000"; without composition the item's own price as stored.
double Buscar_Precio_C(db::Connection& conn, qint64 id);
}  // namespace Concentrados

namespace Alimentos {
// Buscar_Precio_Vigente: the current price as text in the locale's form, "0" when none.
QString Buscar_Precio_Vigente(db::Connection& conn, qint64 id);
// Buscar_Precio: the current price through "#,##0.000", 0 when none.
double Buscar_Precio(db::Connection& conn, qint64 id);
// Buscar_Precio_C: the composed price as text "#,##0.000"; without
// composition the item's own price text.
QString Buscar_Precio_C(db::Connection& conn, qint64 id);
}  // namespace Alimentos

namespace Recetas {
// Buscar_Ali: the name, "No Existe" when missing.
QString Buscar_Ali(db::Connection& conn, qint64 id);
// Buscar_Precio_A: the current price through "#,##0.00", 0 when none.
double Buscar_Precio_A(db::Connection& conn, qint64 id);
// Buscar_Precio_C: composed price through "#,##0.00"; without composition
// the item's own price.
double Buscar_Precio_C(db::Connection& conn, qint64 id);
// Buscar_MS_A: the dry matter through "#,##0.00", 0 when missing.
double Buscar_MS_A(db::Connection& conn, qint64 id);
}  // namespace Recetas

}  // namespace pellavo::feeds::lookup
