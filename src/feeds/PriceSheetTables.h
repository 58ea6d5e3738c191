// Mixer price sheets (planilla_Mixer) and their lines (detalle_planilla),
// re-priced from the feed price history.
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::feeds {

void declarePriceSheetTables(schema::Catalog& catalog);

}  // namespace pellavo::feeds
