// Tables owned by the feeding outflows: the templates of automated daily
// outflows, which the automatic trips turn into readings day by day.
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::outflows {

// Declares Viajes_Automaticos, Cargas_Automaticos and Descargas_Automaticos
// with the columns of lectura_viajes, lectura_carga and lectura_descarga in
// the same positions and of the same types (Viajes_Automaticos adds
// Actualizado); the upgrade creates them in older databases.
void declareOutflowsTables(schema::Catalog& catalog);

}  // namespace pellavo::outflows
