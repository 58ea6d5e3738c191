#include "exchange/ExchangeTables.h"

#include "core/db/Connection.h"
#include "core/schema/Schema.h"
#include "core/schema/Upgrade.h"

namespace pellavo::exchange {

using schema::Type;

namespace {

constexpr char kTripTrigger[] = "lectura_viajes_borra_lecturas";

// Readings of a trip go with its last reading: when a delete leaves no
// lectura_viajes row with that id (old databases repeat ids), the trip's
// loads, unloads and concentrate breakdowns are deleted in the same
// statement. Other subsystems delete trip readings alone (duplicates, space
// release) and rely on it.
void createTripTrigger(schema::UpgradeContext& ctx) {
    db::Connection& c = ctx.conn;
    if (c.engine() == db::Engine::MySql) {
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE "
                                    "TRIGGER_SCHEMA = DATABASE() AND TRIGGER_NAME = ?"),
                     {QString::fromLatin1(kTripTrigger)})
                .toLongLong() > 0)
            return;
        c.execute(QStringLiteral("CREATE TRIGGER `%1` AFTER DELETE ON `lectura_viajes` FOR EACH ROW BEGIN "
                                 "IF NOT EXISTS (SELECT 1 FROM `lectura_viajes` WHERE `id` = OLD.`id`) THEN "
                                 "DELETE FROM `lectura_carga_detalle_conc` WHERE `Id_Viaje` = OLD.`id`; "
                                 "DELETE FROM `lectura_carga` WHERE `id_viaje` = OLD.`id`; "
                                 "DELETE FROM `lectura_descarga` WHERE `id_viaje` = OLD.`id`; "
                                 "END IF; END")
                      .arg(QLatin1String(kTripTrigger)));
        return;
    }
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = ?"),
                 {QString::fromLatin1(kTripTrigger)})
            .toLongLong() > 0)
        return;
    c.execute(QStringLiteral("CREATE TRIGGER \"%1\" AFTER DELETE ON \"lectura_viajes\" "
                             "WHEN NOT EXISTS (SELECT 1 FROM \"lectura_viajes\" WHERE \"id\" = OLD.\"id\") BEGIN "
                             "DELETE FROM \"lectura_carga_detalle_conc\" WHERE \"Id_Viaje\" = OLD.\"id\"; "
                             "DELETE FROM \"lectura_carga\" WHERE \"id_viaje\" = OLD.\"id\"; "
                             "DELETE FROM \"lectura_descarga\" WHERE \"id_viaje\" = OLD.\"id\"; "
                             "END")
                  .arg(QLatin1String(kTripTrigger)));
}

// The prescribed kilos come with three columns, one per reading table; the
// readings are completed once, when the last of them is in place (tables
// are brought up to date one after another). Without the prescription
// copies there is nothing to copy from yet.
void completeWhenPrescribedKilosExist(schema::UpgradeContext& ctx) {
    db::Connection& conn = ctx.conn;
    const auto has = [&](const char* table, const char* column) {
        return conn.columnNames(QString::fromLatin1(table)).contains(QString::fromLatin1(column), Qt::CaseInsensitive);
    };
    if (!has("lectura_viajes", "Kg_Tot_Pres") || !has("lectura_carga", "Kg_Prescriptos") ||
        !has("lectura_descarga", "Kg_Prescriptos"))
        return;
    for (const char* t : {"prescripcion_viajes", "prescripcion_detalle_alimentos", "prescripcion_descarga"})
        if (!conn.tableExists(QString::fromLatin1(t))) return;
    schema::hooks::Completar_Kg_Prescriptos(conn);
}

// The lines still missing their prescribed kilos, found at once however
// long the history. On SQLite the index holds only those lines, so that
// filling them in does not rewrite an index of every line; MySQL has no
// such index and keeps one on the kilos.
schema::Action missingKilosIndex(const char* table) {
    return [table](schema::UpgradeContext& ctx) {
        db::Connection& conn = ctx.conn;
        const QString t = QString::fromLatin1(table);
        const QString name = t + QStringLiteral("_kg_faltante");
        if (conn.engine() == db::Engine::Sqlite) {
            conn.execute("CREATE INDEX IF NOT EXISTS " + name + " ON " + t +
                         " (id_viaje) WHERE Kg_Prescriptos = 0 OR Kg_Prescriptos IS NULL");
            return;
        }
        const bool exists = conn.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE "
                                                       "TABLE_SCHEMA = DATABASE() AND LOWER(TABLE_NAME) = LOWER(?) "
                                                       "AND LOWER(INDEX_NAME) = LOWER(?)"),
                                        {t, name})
                                .toLongLong() > 0;
        if (!exists) conn.execute("CREATE INDEX " + name + " ON " + t + " (Kg_Prescriptos)");
    };
}

}  // namespace

void declareExchangeTables(schema::Catalog& c) {
    const QString v = QStringLiteral("3.2.5");

    // Executed trips, read and written by position. Downloaded trips keep the
    // tablet's (positive) id; the program's own readings count down from -1.
    // Turno 99 records the making of a mix (id_receta = the mix). The id is
    // indexed but not unique: old databases repeat ids.
    c.table("lectura_viajes")
        .column("id", Type::Long)
        .column("turno", Type::Integer)
        .column("id_receta", Type::Long)
        .column("des_receta", Type::Text, 255)
        .column("fecha", Type::DateTime)
        .column("cab_tot", Type::Double)
        .column("kg_tot_sug", Type::Double)
        .column("kg_tot_real", Type::Double)
        .column("id_prg", Type::Long)
        .column("id_pres", Type::Long)
        .column("Kg_Tot_Pres", Type::Currency).since(v)
        .fixup(completeWhenPrescribedKilosExist)
        .index({"id"})
        // A reading's prescription and planned trip found from its id alone.
        .index({"id", "id_pres", "id_prg", "turno"}, QStringLiteral("lectura_viajes_prescripcion"))
        .index({"fecha"})
        .index({"turno", "id_receta"})
        .index({"Kg_Tot_Pres"})  // the readings still missing their prescribed total
        // Covering the analyses' sums over a range of days: each reading's
        // prescription, planned trip and recipe without reading the row.
        .index({"fecha", "id", "id_pres", "id_prg", "des_receta"}, QStringLiteral("lectura_viajes_dia"))
        .step(QStringLiteral("Borrado de las lecturas de un viaje con el viaje"), createTripTrigger);

    // One feed loaded on a trip.
    c.table("lectura_carga")
        .column("id_viaje", Type::Long)
        .column("id_alim", Type::Long)
        .column("Descripcion", Type::Text, 255)
        .column("Porcentaje", Type::Double)
        .column("Kg_Sug", Type::Double)
        .column("Kg_Real", Type::Double)
        .column("Hora", Type::DateTime)
        .column("Operario", Type::Long)
        .column("id_tablet", Type::Text, 255)
        .column("nom_tablet", Type::Text, 255)
        .column("Kg_Prescriptos", Type::Currency).since(v)
        .fixup(completeWhenPrescribedKilosExist)
        .column("id_mod", Type::AutoId).since(v)
        .column("estado", Type::Text, 255).since(v)
        // Covering the stock sums: per feed, and per trip joined to its reading.
        .index({"id_viaje", "id_alim", "Kg_Real"})
        .index({"id_alim", "id_viaje", "Kg_Real"})
        // Covering the real kilograms per feed name of the trips of a range.
        .index({"id_viaje", "Descripcion", "Kg_Real"}, QStringLiteral("lectura_carga_alimento"))
        .step(QStringLiteral("Índice de cargas sin kilos prescriptos"), missingKilosIndex("lectura_carga"));

    // One herd unloaded on a trip.
    c.table("lectura_descarga")
        .column("id_viaje", Type::Long)
        .column("id_rodeo", Type::Long)
        .column("Descripcion", Type::Text, 255)
        .column("Cabezas", Type::Double)
        .column("Categoria", Type::Long)
        .column("Actividad", Type::Long)
        .column("Corral", Type::Long)
        .column("Kg_Sug", Type::Double)
        .column("Kg_Real", Type::Double)
        .column("Hora", Type::DateTime)
        .column("Operario", Type::Long)
        .column("id_tablet", Type::Text, 255)
        .column("nom_tablet", Type::Text, 255)
        .column("gps", Type::Memo).since(v)
        .column("Kg_Prescriptos", Type::Currency).since(v)
        .fixup(completeWhenPrescribedKilosExist)
        .column("id_mod", Type::AutoId).since(v)
        .column("estado", Type::Text, 255).since(v)
        .index({"id_viaje"})
        // Covering the real kilograms unloaded per trip of a range.
        .index({"id_viaje", "Kg_Real"}, QStringLiteral("lectura_descarga_kilos"))
        .step(QStringLiteral("Índice de descargas sin kilos prescriptos"), missingKilosIndex("lectura_descarga"))
        // Covering the unloads of one herd (by its name) and the list of names.
        .index({"Descripcion", "id_viaje", "Hora"}, QStringLiteral("lectura_descarga_rodeo"));

    // The feeds of one loaded concentrate, as the prescription broke it down:
    // Id_conc the concentrate (the load's id_alim), id_alim one of its feeds,
    // porc its share in percent, kg_sug and kg_real its share of the load's
    // kilograms. Relation12 ties it to its load and follows it.
    c.table("lectura_carga_detalle_conc")
        .createdSince(v)
        .column("Id_Mod", Type::Long)
        .column("Id_Viaje", Type::Long)
        .column("Id_conc", Type::Long)
        .column("id_alim", Type::Long)
        .column("Nom_Alim", Type::Text, 255)
        .column("porc", Type::Currency)
        .column("kg_sug", Type::Long)
        .column("kg_real", Type::Long)
        .relation("Relation12", {"Id_Mod"}, "lectura_carga", {"id_mod"})
        .index({"Id_Mod"})
        .index({"Id_Viaje"});
}

}  // namespace pellavo::exchange
