#include "herds/LecturaComederos.h"

#include "core/db/Connection.h"
#include "herds/Corrales.h"

namespace pellavo::herds {

std::vector<Escenario> Leer_Escenarios(db::Connection& conn) {
    std::vector<Escenario> out;
    auto rs = conn.open(QStringLiteral("select id, descripcion from escenarios order by descripcion, id"), {},
                        db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) out.push_back({rs->value(0).toLongLong(), rs->value(1).toString()});
    return out;
}

std::vector<LecturaComedero> Leer_Lecturas(db::Connection& conn, qint64 escenario) {
    // Herd ids are text: listed in numeric order through the engine's cast.
    const bool sqlite = conn.engine() == db::Engine::Sqlite;
    const QString orden = sqlite ? QStringLiteral("VAL(l.id_cor)") : QStringLiteral("CAST( l.id_cor AS DECIMAL )");
    // One herd row per id, should the table hold an id twice.
    auto rs = conn.open(QStringLiteral("select l.escenario, l.id_cor, r.id, r.descripcion, l.kgcab, l.porc, "
                                       "a.descripcion "
                                       "from lectura_comederos l "
                                       "left join (select id, min(descripcion) as descripcion, "
                                       "min(actividad) as actividad from rodeos group by id) r on r.id = l.id_cor "
                                       "left join actividad a on a.id = r.actividad "
                                       "where l.escenario = ? order by ") +
                            orden + QStringLiteral(", l.id_cor"),
                        {escenario}, db::LockType::ReadOnly);
    std::vector<LecturaComedero> out;
    for (; !rs->eof(); rs->moveNext()) {
        LecturaComedero l;
        l.escenario = rs->value(0).toLongLong();
        l.idRodeo = rs->value(1).toString();
        const bool existe = !rs->value(2).isNull();
        l.rodeo = existe ? rs->value(3).toString() : kRodeoInexistente;
        l.kgcab = rs->value(4);
        l.porc = rs->value(5);
        const QVariant act = rs->value(6);
        l.actividad = existe && !act.isNull() ? act.toString() : kSinActividad;
        out.push_back(std::move(l));
    }
    return out;
}

void Grabar_Lectura(db::Connection& conn, const QString& idRodeo, qint64 escenario, double kgcab, double porc) {
    conn.execute(QStringLiteral("update lectura_comederos set kgcab = ?, porc = ? where id_cor = ? and escenario = ?"),
                 {kgcab, porc, idRodeo, escenario});
}

void Actualizar_Kgms(db::Connection& conn, const std::vector<BaseNueva>& bases) {
    db::runTransaction(conn, [&] {
        for (const BaseNueva& b : bases)
            conn.execute(QStringLiteral("update lectura_comederos set kgcab = ?, porc = 100 "
                                        "where id_cor = ? and escenario = ?"),
                         {b.kgcab, b.idRodeo, b.escenario});
    });
}

}  // namespace pellavo::herds
