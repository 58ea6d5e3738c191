// Tables owned by the feeding outflows: the templates of automated daily
// outflows, which the automatic trips turn into readings day by day.
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::outflows {

// Declares Viajes_Automaticos, Cargas_Automaticos and Descargas_Automaticos
// with the columns of the reading tables, which must be declared first.
void declareOutflowsTables(schema::Catalog& catalog);

}  // namespace pellavo::outflows
