#include "herds/HerdsTables.h"

#include "core/db/Connection.h"
#include "core/schema/Schema.h"
#include "core/schema/Upgrade.h"
#include "trips/planning/UnloadOrder.h"

namespace pellavo::herds {

using db::Engine;
using schema::Type;

void declareHerdsTables(schema::Catalog& c) {
    const QString v = QStringLiteral("3.2.5");

    // Animal categories; herds name theirs by id_cat. Read by position.
    c.table("categorias_hacienda")
        .column("id_cat", Type::AutoId)
        .column("categoria", Type::Text, 255)
        .column("engorde_diario", Type::Double);  // daily gain, "Engorde/dia"

    // The three small catalogues share one layout. Pens and herds name an
    // activity by id, readings and trips a scenario by id; trips keep a
    // shift by its description (viajes.turno).
    c.table("actividad")
        .column("id", Type::AutoId)
        .column("descripcion", Type::Text, 255);

    c.table("escenarios")
        .column("id", Type::AutoId)
        .column("descripcion", Type::Text, 255);

    c.table("turnos")
        .column("id", Type::AutoId)
        .column("descripcion", Type::Text, 255);

    // Pens, each with its activity (actividad.id).
    c.table("corral")
        .column("id_corral", Type::AutoId)
        .column("descripcion", Type::Text, 255)
        .column("id_actividad", Type::Integer);

    // Herds, read and written by position. The id is a text holding a
    // number, listed in numeric order and quoted in every statement; the
    // tables that name a herd store the same text.
    c.table("rodeos")
        .column("id", Type::Text, 255)
        .column("id_cat", Type::Integer)  // categorias_hacienda.id_cat
        .column("descripcion", Type::Text, 255)
        .column("produce", Type::YesNo)          // "Produce Leche"
        .column("consumo", Type::Text, 255)      // import code, "ID al Importar:"
        .column("entrega", Type::YesNo)          // "Entrega Leche"
        .column("cabezas", Type::Long)
        .column("produccion", Type::Long)
        .column("actividad", Type::Integer)      // actividad.id
        .column("corral", Type::Integer)         // corral.id_corral
        .column("Prioridad", Type::Long)         // unload order of the herd within a trip
        .since(v)
        .fixup([](schema::UpgradeContext& ctx) { numberHerdPriorities(ctx.conn); })
        .column("id_exp", Type::Text, 255)       // export code, "ID al Exportar:"
        .since(v)
        .index({"id"});

    // Bunk readings: kilograms of dry matter per head of each herd in each
    // scenario, and the reading percentage that scales them. Read by position.
    c.table("lectura_comederos")
        .column("id_cor", Type::Text, 255)  // herd id, a text holding a number
        .column("escenario", Type::Integer)
        .column("kgcab", Type::Double)
        .column("porc", Type::Double)
        .index({"id_cor", "escenario"});
}

void numberHerdPriorities(db::Connection& conn) {
    // Engine SQL whatever the connection's Access rewrite.
    const bool access = conn.accessSql();
    conn.setAccessSql(false);
    try {
        const bool sqlite = conn.engine() == Engine::Sqlite;
        // SQLite reaches each row by rowid; MySQL numbers the still
        // unnumbered rows of an id one at a time.
        QList<QPair<QVariant, QVariant>> herds;  // (rowid or nothing, id)
        {
            auto rs = conn.open(sqlite ? QStringLiteral("SELECT rowid, id FROM rodeos ORDER BY VAL(id), id, rowid")
                                       : QStringLiteral("SELECT NULL, id FROM rodeos ORDER BY CAST(id AS DECIMAL), id"),
                                {}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext()) herds.append({rs->value(0), rs->value(1)});
        }
        // Reordena_Rodeos works on this connection, inside this transaction.
        planning::ConexionDeReorden reorden(conn);
        db::runTransaction(conn, [&] {
            if (!sqlite) conn.execute(QStringLiteral("UPDATE rodeos SET Prioridad = NULL"));
            qint32 n = 0;
            for (const auto& [rowid, id] : herds) {
                ++n;
                if (sqlite)
                    conn.execute(QStringLiteral("UPDATE rodeos SET Prioridad = ? WHERE rowid = ?"), {n, rowid});
                else
                    conn.execute(QStringLiteral("UPDATE rodeos SET Prioridad = ? WHERE id <=> ? AND Prioridad IS "
                                                "NULL LIMIT 1"),
                                 {n, id});
                schema::hooks::Reordena_Rodeos(id.toString(), n);
            }
        });
    } catch (...) {
        conn.setAccessSql(access);
        throw;
    }
    conn.setAccessSql(access);
}

}  // namespace pellavo::herds
