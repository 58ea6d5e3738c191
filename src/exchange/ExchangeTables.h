// Trip-reading tables owned by the exchange: lectura_viajes, lectura_carga,
// lectura_descarga and lectura_carga_detalle_conc, read and written by
// position everywhere (the upgrade appends the later columns in order).
// Deleting the last lectura_viajes row of an id deletes its loads, unloads
// and breakdowns (a trigger on both engines); a load's breakdown follows it
// through Relation12 (cascade on update and delete).
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::exchange {

void declareExchangeTables(schema::Catalog& catalog);

}  // namespace pellavo::exchange
