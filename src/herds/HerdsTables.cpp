#include "herds/HerdsTables.h"

#include "core/schema/Schema.h"

namespace pellavo::herds {

using schema::Type;

void declareHerdsTables(schema::Catalog& c) {
    // Feeding scenarios; bunk readings and planned trips name them by id.
    c.table("escenarios")
        .column("id", Type::AutoId)
        .column("descripcion", Type::Text, 255);

    // Bunk readings: kilograms of dry matter per head of each herd in each
    // scenario, and the reading percentage that scales them. Read by position.
    c.table("lectura_comederos")
        .column("id_cor", Type::Text, 255)  // herd id, a text holding a number
        .column("escenario", Type::Integer)
        .column("kgcab", Type::Double)
        .column("porc", Type::Double)
        .index({"id_cor", "escenario"});
}

}  // namespace pellavo::herds
