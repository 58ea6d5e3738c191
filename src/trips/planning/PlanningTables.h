// Tables owned by trip planning: the planned trips with their unloads,
// leftovers and operators, and the herds that produce each leftover.
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::planning {

void declarePlanningTables(schema::Catalog& catalog);

}  // namespace pellavo::planning
