#include "exchange/ExchangeTables.h"

#include "core/db/Connection.h"
#include "core/schema/Schema.h"
#include "core/schema/Upgrade.h"

namespace pellavo::exchange {

using schema::Type;

namespace {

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

}  // namespace

void declareExchangeTables(schema::Catalog& c) {
    const QString v = QStringLiteral("3.2.5");

    // Executed trips, read and written by position. Downloaded trips keep the
    // tablet's (positive) id; the program's own readings count down from -1.
    // Turno 99 records the making of a mix (id_receta = the mix).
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
        .index({"fecha"})
        .index({"turno", "id_receta"})
        .index({"Kg_Tot_Pres"});  // the readings still missing their prescribed total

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
        .index({"Kg_Prescriptos"});  // the lines still missing their prescribed kilos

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
        .index({"Kg_Prescriptos"});
}

}  // namespace pellavo::exchange
