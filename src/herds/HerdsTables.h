// Tables owned by herds, pens and catalogues: herds and their categories,
// activities, feeding scenarios, shifts, pens and the bunk readings.
#pragma once

namespace pellavo::db {
class Connection;
}

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::herds {

void declareHerdsTables(schema::Catalog& catalog);

// Numbers every herd's unload priority 1, 2, 3 … in the numeric order of
// the herd ids and hands each herd and number to Reordena_Rodeos (the
// upgrade hook), in one transaction. The upgrade runs it when it adds
// rodeos.Prioridad. Herds sharing an id get a number each.
void numberHerdPriorities(db::Connection& conn);

}  // namespace pellavo::herds
