/*
 * Writes an event as one row through the shared main connection, with the values bound as
 * parameters.
 */
#include "core/services/Sucesos.h"

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/vb/VbError.h"

namespace pellavo {

void Registrar_Suceso(const QDateTime& when, const QString& text) {
    // This copy keeps the connection alive until the insert ends.
    const std::shared_ptr<db::Connection> conn = G().Conexion_Principal;
    if (!conn) raise(err::ObjectNotSet);
    conn->execute(QStringLiteral("insert into sucesos (Fecha, Descripcion) values (?, ?);"),
                  db::Params{when, text});
}

}  // namespace pellavo
