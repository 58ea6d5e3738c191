// Planned trips and their unloads, owned by trip planning; the recipe save
// reads them to find the pens fed each recipe.
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::planning {

void declarePlanningTables(schema::Catalog& catalog);

}  // namespace pellavo::planning
