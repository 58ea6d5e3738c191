// Prescription tables owned by trip dispatch: prescripcion and
// prescripcion_alimentos.
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::dispatch {

void declareDispatchTables(schema::Catalog& catalog);

}  // namespace pellavo::dispatch
