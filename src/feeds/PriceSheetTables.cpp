#include "feeds/PriceSheetTables.h"

#include "core/schema/Schema.h"

namespace pellavo::feeds {

using schema::Type;

void declarePriceSheetTables(schema::Catalog& c) {
    // fecha only here, precio and id_alim only in the lines: the re-pricing
    // names them without a table prefix.
    c.table("planilla_Mixer")
        .column("id_planilla", Type::AutoId)
        .column("fecha", Type::Date)
        .index({"fecha"});

    c.table("detalle_planilla")
        .column("id_planilla", Type::Long)
        .column("id_alim", Type::Long)
        .column("precio", Type::Double)
        .index({"id_planilla"})
        .index({"id_alim"});
}

}  // namespace pellavo::feeds
