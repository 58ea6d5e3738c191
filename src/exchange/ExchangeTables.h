// Trip-reading tables owned by the exchange: lectura_viajes, lectura_carga,
// lectura_descarga.
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::exchange {

void declareExchangeTables(schema::Catalog& catalog);

}  // namespace pellavo::exchange
