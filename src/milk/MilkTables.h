// Tables owned by milk production: the milkings (Produccion_Lactea) and
// their lines per herd (Detalle_Produccion_Lactea).
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::milk {

void declareMilkTables(schema::Catalog& catalog);

}  // namespace pellavo::milk
