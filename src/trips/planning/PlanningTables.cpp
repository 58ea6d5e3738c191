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

    // The herds a trip unloads at, with the share each receives.
    c.table("viajes_descarga")
        .column("id_via", Type::Long)
        .column("id_corral", Type::Text, 255)  // herd id, quoted in every statement
        .column("porc", Type::Double)
        .column("orden", Type::Long)
        .column("agrupa", Type::YesNo).since(v)
        .index({"id_via"})
        .index({"id_corral"});
}

}  // namespace pellavo::planning
