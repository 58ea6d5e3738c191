#include "trips/planning/TripSave.h"

#include "core/db/Connection.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"

namespace pellavo::planning {

namespace {

QVariant numeroONuloTripSave(const QString& texto) {
    if (texto.trimmed().isEmpty()) return QVariant();
    return CDbl(texto);
}

QVariant hora(const QString& texto) {
    if (texto.trimmed().isEmpty()) return QVariant();
    return CDate(texto);
}

db::Params columnas(const ViajeARegistrar& v) {
    return {v.receta, v.fecha.isValid() ? QVariant(QDateTime(v.fecha, QTime())) : QVariant(), hora(v.hora), v.turno,
            v.idReceta, v.idEscenario, esLibre(v.kilos) ? -1 : 0};
}

void hijos(db::Connection& conn, qint64 id, const ViajeARegistrar& v, bool nuevo) {
    for (const SobranteRegistrado& s : v.sobrantes)
        conn.execute(QStringLiteral("insert into viajes_sobrantes (id_viaje, id_sobrante, porc) values (?, ?, ?)"),
                     {id, CDbl(s.id), numeroONuloTripSave(s.porcentaje)});
    for (const DescargaRegistrada& d : v.descargas) {
        if (nuevo)
            conn.execute(QStringLiteral("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) "
                                        "values (?, ?, ?, ?, -1)"),
                         {id, d.idRodeo, numeroONuloTripSave(d.porcentaje), numeroONuloTripSave(d.orden)});
        else
            conn.execute(QStringLiteral("insert into viajes_descarga (id_via, id_corral, porc, orden) "
                                        "values (?, ?, ?, ?)"),
                         {id, d.idRodeo, numeroONuloTripSave(d.porcentaje), numeroONuloTripSave(d.orden)});
    }
    for (const OperarioRegistrado& o : v.operarios)
        conn.execute(QStringLiteral("insert into viajes_operarios (id_viaje, ID_OPE) values (?, ?)"), {id, CDbl(o.id)});
}

}  // namespace

ViajeConocido comoViajeConocido(const ViajeARegistrar& v) {
    ViajeConocido c{v.escenario, {}};
    for (const DescargaRegistrada& d : v.descargas) c.descargas.push_back({d.idRodeo, d.nombre, CDbl(d.porcentaje)});
    return c;
}

std::vector<qint64> grabarViajesNuevos(db::Connection& conn, const std::vector<ViajeARegistrar>& viajes) {
    std::vector<qint64> ids;
    // Another desk's lock runs the save again whole.
    db::runTransaction(conn, [&] {
        ids.clear();
        qint64 orden = 0;
        for (const ViajeARegistrar& v : viajes) {
            db::Params p = columnas(v);
            p.insert(p.begin() + 5, orden++);
            conn.execute(QStringLiteral("insert into viajes (descripcion, fecha, hora, turno, receta, orden, "
                                        "escenario, libre) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                         p);
            const qint64 id = conn.lastInsertId();
            if (id <= 0) raise(err::BofOrEof);
            hijos(conn, id, v, true);
            ids.push_back(id);
        }
    });
    return ids;
}

bool faltaPorcentajeSobrante(const ViajeARegistrar& v) {
    for (const SobranteRegistrado& s : v.sobrantes)
        if (s.porcentaje.isEmpty()) return true;
    return false;
}

void grabarViajeModificado(db::Connection& conn, qint64 id, const ViajeARegistrar& v) {
    db::runTransaction(conn, [&] {
        conn.execute(QStringLiteral("delete from viajes_operarios where id_viaje = ?"), {id});
        conn.execute(QStringLiteral("delete from viajes_sobrantes where id_viaje = ?"), {id});
        conn.execute(QStringLiteral("delete from viajes_descarga where id_via = ?"), {id});
        db::Params p = columnas(v);
        p.push_back(id);
        const qint64 n = conn.execute(QStringLiteral("update viajes set descripcion = ?, fecha = ?, hora = ?, "
                                                     "turno = ?, receta = ?, escenario = ?, libre = ? where id = ?"),
                                      p);
        if (n == 0 && conn.scalar(QStringLiteral("select count(*) from viajes where id = ?"), {id}).toLongLong() == 0)
            raise(err::BofOrEof);
        hijos(conn, id, v, false);
    });
}

void eliminarViajes(db::Connection& conn, const std::vector<qint64>& ids) {
    db::runTransaction(conn, [&] {
        for (const qint64 id : ids) {
            conn.execute(QStringLiteral("delete from viajes_operarios where id_viaje = ?"), {id});
            conn.execute(QStringLiteral("delete from viajes_sobrantes where id_viaje = ?"), {id});
            conn.execute(QStringLiteral("delete from viajes_descarga where id_via = ?"), {id});
            conn.execute(QStringLiteral("delete from viajes where id = ?"), {id});
        }
    });
}

void guardarOrden(db::Connection& conn, const std::vector<std::pair<qint64, qint64>>& idYOrden) {
    db::runTransaction(conn, [&] {
        for (const auto& [id, orden] : idYOrden)
            conn.execute(QStringLiteral("update viajes set orden = ? where id = ?"), {orden, id});
    });
}

}  // namespace pellavo::planning
