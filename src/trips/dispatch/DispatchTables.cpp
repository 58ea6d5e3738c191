#include "trips/dispatch/DispatchTables.h"

#include "core/schema/Schema.h"

namespace pellavo::dispatch {

using schema::Type;

void declareDispatchTables(schema::Catalog& c) {
    // One snapshot per send of the feeding programme, read by position.
    c.table("prescripcion")
        .column("id", Type::AutoId)
        .column("fecha", Type::DateTime)
        .column("hora", Type::DateTime)
        .column("precio_leche", Type::Double)
        .index({"fecha"});

    // Every feed of the snapshot with its kind, price and dry matter.
    c.table("prescripcion_alimentos")
        .column("id_prescripcion", Type::Long)
        .column("id_alim", Type::Long)
        .column("nombre", Type::Text, 255)
        .column("Tipo", Type::Text, 255)
        .column("precio", Type::Double)
        .column("MS", Type::Double)
        .index({"id_prescripcion"});
}

}  // namespace pellavo::dispatch
