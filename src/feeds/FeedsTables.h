// Tables owned by feeds, concentrates and prices: alimentos,
// precio_x_alimento, Precio_Leche, detalle_concentrado, medidas.
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::feeds {

void declareFeedsTables(schema::Catalog& catalog);

}  // namespace pellavo::feeds
