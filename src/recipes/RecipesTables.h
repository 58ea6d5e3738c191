// Tables owned by recipes: dietas, detalle_dieta and the recipe history
// H_dietas, Detalle_H_dieta.
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::recipes {

void declareRecipesTables(schema::Catalog& catalog);

}  // namespace pellavo::recipes
