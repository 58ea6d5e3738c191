// Prescription tables owned by trip dispatch: prescripcion and its nine
// copy tables, each cascading from prescripcion.id.
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::dispatch {

void declareDispatchTables(schema::Catalog& catalog);

}  // namespace pellavo::dispatch
