/*
 * Holds the one shared state object, built on first use, and switches its dialect strings as a
 * set.
 */
#include "core/Globals.h"

#include "core/db/Connection.h"
#include "core/vb/VbError.h"

namespace pellavo {

Globals& G() {
    static Globals g;
    return g;
}

db::Connection& conexionPrincipal() {
    const auto& conn = G().Conexion_Principal;
    if (!conn) raise(err::ObjectNotSet);
    // The reference shares no ownership: replacing Conexion_Principal may destroy the object
    // behind it.
    return *conn;
}

void setConnectionKind(const QString& kind) {
    Globals& g = G();
    // Outer blanks are ignored but case counts: " Acces " matches, "acces" takes the Mysql branch.
    if (kind.trimmed() == QLatin1String("Acces")) {
        g.Tipo_Conexion = QStringLiteral("Acces");
        g.Formato_Fecha = QStringLiteral("mm dd yyyy");
        g.Delimitador_Fecha = QStringLiteral("#");
        g.Abre_Numero = QStringLiteral("VAL(");
        g.Cierra_Numero = QStringLiteral(")");
    } else {
        g.Tipo_Conexion = QStringLiteral("Mysql");
        g.Formato_Fecha = QStringLiteral("yyyy-MM-dd");
        g.Delimitador_Fecha = QStringLiteral("'");
        // Pairs with Cierra_Numero around an expression x: CAST( x AS DECIMAL ).
        g.Abre_Numero = QStringLiteral("CAST( ");
        g.Cierra_Numero = QStringLiteral(" AS DECIMAL )");
    }
}

}  // namespace pellavo
