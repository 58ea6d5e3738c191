#include "trips/planning/PlanningTables.h"

#include "core/schema/Schema.h"

namespace pellavo::planning {

using schema::Type;

void declarePlanningTables(schema::Catalog& c) {
    const QString v = QStringLiteral("3.2.5");

    // One row per planned trip, read by position.
    c.table("viajes")
        .column("id", Type::AutoId)
        .column("descripcion", Type::Text, 255)  // the recipe's name when the trip was saved
        .column("fecha", Type::DateTime)
        .column("hora", Type::DateTime)          // start, "HH:mm"
        .column("turno", Type::Text, 255)        // the shift's name
        .column("receta", Type::Long)            // dietas.id_dieta
        .column("orden", Type::Long)
        .column("escenario", Type::Long)         // escenarios.id
        .column("libre", Type::YesNo).since(v)   // a trip kept without unloads
        .index({"receta"})
        .index({"escenario"});

    // The three child tables go with their trip. Older databases may hold
    // child rows of trips deleted long ago: they go when the relation comes.

    // The herds a trip unloads at, with the share each receives.
    c.table("viajes_descarga")
        .column("id_via", Type::Long)
        .column("id_corral", Type::Text, 255)  // herd id, quoted in every statement
        .column("porc", Type::Double)
        .column("orden", Type::Long)           // unload order: the herd's priority
        .column("agrupa", Type::YesNo).since(v)
        .relation("viajes_descarga_viajes", {"id_via"}, "viajes", {"id"})
        .dropOrphans()
        .index({"id_via"})
        .index({"id_corral"});

    // Leftover feeds loaded on a trip (alimentos.id of a leftover) and the
    // share of each, as entered.
    c.table("viajes_sobrantes")
        .column("id_viaje", Type::Long)
        .column("id_sobrante", Type::Long)
        .column("porc", Type::Double)
        .relation("viajes_sobrantes_viajes", {"id_viaje"}, "viajes", {"id"})
        .dropOrphans()
        .index({"id_viaje"});

    // The mixer operators of a trip (usuario.id); written by position.
    c.table("viajes_operarios")
        .column("id_viaje", Type::Long)
        .column("ID_OPE", Type::Long)
        .relation("viajes_operarios_viajes", {"id_viaje"}, "viajes", {"id"})
        .dropOrphans()
        .index({"id_viaje"});

    // The herds that produce each leftover feed (alimentos.id, rodeos.id).
    // No key: the leftovers editor keeps the pairs unique.
    c.table("sobrantes_x_rodeos")
        .column("id_sobrante", Type::Long)
        .column("id_rodeo", Type::Text, 255)
        .index({"id_sobrante"})
        .index({"id_rodeo"});
}

}  // namespace pellavo::planning
