// Tables owned by herds and catalogues that other subsystems read before the
// herd screens exist: the feeding scenarios and the bunk readings.
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::herds {

void declareHerdsTables(schema::Catalog& catalog);

}  // namespace pellavo::herds
