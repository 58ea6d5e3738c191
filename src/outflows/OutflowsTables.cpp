#include "outflows/OutflowsTables.h"

#include "core/schema/Schema.h"

namespace pellavo::outflows {

using schema::Type;

void declareOutflowsTables(schema::Catalog& c) {
    const QString v = QStringLiteral("3.2.5");

    // A daily outflow: a trip head with the columns of lectura_viajes in
    // their positions, its first an autonumber key, and at position 11 the
    // last day already turned into a reading.
    c.table("Viajes_Automaticos")
        .createdSince(v)
        .column("Id", Type::AutoId)
        .column("turno", Type::Integer)
        .column("id_receta", Type::Long)
        .column("des_receta", Type::Text, 255)
        .column("fecha", Type::DateTime)
        .column("cab_tot", Type::Double)
        .column("kg_tot_sug", Type::Double)
        .column("kg_tot_real", Type::Double)
        .column("id_prg", Type::Long)
        .column("id_pres", Type::Long)
        .column("Kg_Tot_Pres", Type::Currency)
        .column("Actualizado", Type::DateTime)
        .index({"fecha", "Actualizado"});

    // Its loads, with the columns of lectura_carga (Porcentaje holds the
    // feed's share of the load in percent), gone with it.
    c.table("Cargas_Automaticos")
        .createdSince(v)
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
        .column("Kg_Prescriptos", Type::Currency)
        .column("id_mod", Type::AutoId)
        .column("estado", Type::Text, 255)
        .relation("Relation15", {"id_viaje"}, "Viajes_Automaticos", {"Id"})
        .index({"id_viaje"});

    // Its unloads, with the columns of lectura_descarga (Kg_Sug holds the
    // kilograms per head), gone with it.
    c.table("Descargas_Automaticos")
        .createdSince(v)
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
        .column("gps", Type::Memo)
        .column("Kg_Prescriptos", Type::Currency)
        .column("id_mod", Type::AutoId)
        .column("estado", Type::Text, 255)
        .relation("Relation16", {"id_viaje"}, "Viajes_Automaticos", {"Id"})
        .index({"id_viaje"});
}

}  // namespace pellavo::outflows
