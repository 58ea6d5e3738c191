#include "trips/dispatch/DispatchTables.h"

#include "core/db/Connection.h"
#include "core/schema/Schema.h"
#include "core/schema/Upgrade.h"

namespace pellavo::dispatch {

using schema::Type;

namespace {

// Every copy of a prescription goes with it. Old databases may hold copies
// of prescriptions purged long ago: they go when the relation comes, so
// adding it never fails.
void belongsToPrescription(schema::Table& t, const QString& column) {
    t.relation(t.name + QStringLiteral("_prescripcion"), {column}, QStringLiteral("prescripcion"), {"id"})
        .dropOrphans();
}

// Readings stored before the herd snapshot existed get the unload lines
// of the herds their prescription unloads and they lack.
void completeReadingUnloads(schema::UpgradeContext& ctx) {
    db::Connection& conn = ctx.conn;
    QList<std::array<QVariant, 3>> readings;
    {
        auto rs = conn.open(QStringLiteral("SELECT id, id_prg, id_pres FROM lectura_viajes WHERE id NOT IN "
                                           "(SELECT id_viaje FROM lectura_descarga WHERE id_viaje IS NOT NULL)"),
                            {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) readings.append({rs->value(0), rs->value(1), rs->value(2)});
    }
    if (readings.isEmpty()) return;
    db::runTransaction(conn, [&] {
        for (const auto& r : readings)
            schema::hooks::Cargar_Descarga_Viaje(conn, r[0].toInt(), r[1].toInt(), r[2].toInt());
    });
}

}  // namespace

void declareDispatchTables(schema::Catalog& c) {
    const QString v = QStringLiteral("3.2.5");

    // One snapshot per send of the feeding programme, read by position.
    c.table("prescripcion")
        .column("id", Type::AutoId)
        .column("fecha", Type::DateTime)
        .column("hora", Type::DateTime)
        .column("precio_leche", Type::Double)
        .index({"fecha"});

    // The copies of what was sent: one row per trip of the list, and under
    // it its feed, leftover, unload and operator lines. Each row starts with
    // the prescription's id; readers address the columns by position.
    auto& viajes = c.table("prescripcion_viajes")
                       .column("id_prescripcion", Type::Long)
                       .column("id_viaje", Type::Long)  // viajes.id; readings keep it as id_prg
                       .column("descripcion", Type::Text, 255)
                       .column("fecha", Type::DateTime)
                       .column("hora", Type::DateTime)
                       .column("turno", Type::Text, 255)
                       .column("receta", Type::Text, 255)
                       .column("escenario", Type::Text, 255)  // the scenario's name
                       .column("id_escenario", Type::Long)
                       .column("kilos", Type::Double)
                       .column("ms_receta", Type::Double).since(v)
                       .fixup("update prescripcion_viajes set ms_receta = 100")
                       .index({"id_prescripcion", "id_viaje"})
                       .index({"fecha"});  // the space release's cut
    belongsToPrescription(viajes, "id_prescripcion");

    auto& alimentos = c.table("prescripcion_detalle_alimentos")
                          .column("id_prescripcion", Type::Long)
                          .column("id_viaje", Type::Long)
                          .column("id_alimento", Type::Long)
                          .column("Alimento", Type::Text, 255)
                          .column("porcentaje", Type::Double)
                          .column("kilos", Type::Double)
                          // Covers the look-up of a reading line's prescribed kilos.
                          .index({"id_prescripcion", "id_viaje", "id_alimento", "kilos"});
    belongsToPrescription(alimentos, "id_prescripcion");

    auto& sobrantes = c.table("prescripcion_sobrantes")
                          .column("id_prescripcion", Type::Long)
                          .column("id_viaje", Type::Long)
                          .column("id_sobrante", Type::Long)
                          .column("sobrante", Type::Text, 255)
                          .column("porc", Type::Double)
                          .index({"id_prescripcion", "id_viaje"});
    belongsToPrescription(sobrantes, "id_prescripcion");

    // The herd id is text, as in rodeos.
    auto& descarga = c.table("prescripcion_descarga")
                         .column("id_prescripcion", Type::Long)
                         .column("id_viaje", Type::Long)
                         .column("id_corral", Type::Text, 255)
                         .column("nom_corral", Type::Text, 255)
                         .column("porc", Type::Double)
                         .column("kilos", Type::Double)
                         .index({"id_prescripcion", "id_viaje", "id_corral", "kilos"});
    belongsToPrescription(descarga, "id_prescripcion");

    auto& operarios = c.table("prescripcion_operarios")
                          .column("id_prescripcion", Type::Long)
                          .column("id_viaje", Type::Long)
                          .column("id_ope", Type::Long)
                          .column("Nom_ope", Type::Text, 255)
                          .index({"id_prescripcion", "id_viaje"});
    belongsToPrescription(operarios, "id_prescripcion");

    // The master data of the moment: concentrate compositions, every feed
    // with its kind, price and dry matter, every herd and every bunk reading.
    auto& concentrado = c.table("prescripcion_detalle_concentrado")
                            .createdSince(v)
                            .column("id_prescripcion", Type::Long)
                            .column("id_con", Type::Long)
                            .column("id_ali", Type::Long)
                            .column("prop", Type::Currency)
                            .column("orden", Type::Integer)
                            .index({"id_prescripcion", "id_con"});
    belongsToPrescription(concentrado, "id_prescripcion");

    auto& feeds = c.table("prescripcion_alimentos")
                      .column("id_prescripcion", Type::Long)
                      .column("id_alim", Type::Long)
                      .column("nombre", Type::Text, 255)
                      .column("Tipo", Type::Text, 255)
                      .column("precio", Type::Double)
                      .column("MS", Type::Double)
                      .index({"id_prescripcion"});
    belongsToPrescription(feeds, "id_prescripcion");

    // The first ten columns of rodeos (no priority, no export id).
    auto& rodeos = c.table("Prescripcion_Rodeos")
                       .createdSince(v)
                       .column("Id_Prescripcion", Type::Long)
                       .column("Id", Type::Text, 255)
                       .column("Id_Cat", Type::Integer)
                       .column("Descripcion", Type::Text, 255)
                       .column("produce", Type::YesNo)
                       .column("consumo", Type::Text, 255)
                       .column("entrega", Type::YesNo)
                       .column("cabezas", Type::Long)
                       .column("produccion", Type::Long)
                       .column("actividad", Type::Integer)
                       .column("corral", Type::Integer)
                       .index({"Id_Prescripcion", "Id"})
                       .whenCreated(completeReadingUnloads);
    belongsToPrescription(rodeos, "Id_Prescripcion");

    // Lectura = Kgcab x Porc / 100, the final kilograms per head.
    auto& comederos = c.table("Prescripcion_lectura_Comederos")
                          .createdSince(v)
                          .column("Id_Prescripcion", Type::Long)
                          .column("Id_Rod", Type::Text, 255)
                          .column("Id_Esc", Type::Integer)
                          .column("Kgcab", Type::Double)
                          .column("Porc", Type::Double)
                          .column("Lectura", Type::Double)
                          .index({"Id_Prescripcion"});
    belongsToPrescription(comederos, "Id_Prescripcion");
}

}  // namespace pellavo::dispatch
