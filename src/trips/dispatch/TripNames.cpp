/*
 * Turns recipe and scenario ids into names through one shared look-up, so a missing row gives the
 * same marker for both.
 */
#include "trips/dispatch/TripNames.h"

#include "core/db/Connection.h"

namespace pellavo::dispatch {

namespace {

QString nombre(db::Connection& conn, const QString& sql, qint64 id) {
    auto rs = conn.open(sql, {id}, db::LockType::ReadOnly);
    if (rs->eof()) return kEliminada;
    const QVariant v = rs->value(0);
    // A row with a null name gives an empty string, which keeps it apart from a deleted one.
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

}  // namespace

QString Buscar_Dieta(db::Connection& conn, qint64 idDieta) {
    return nombre(conn, QStringLiteral("select descripcion from dietas where id_dieta = ?"), idDieta);
}

QString Buscar_Escena(db::Connection& conn, qint64 idEscenario) {
    return nombre(conn, QStringLiteral("select descripcion from escenarios where id = ?"), idEscenario);
}

}  // namespace pellavo::dispatch
