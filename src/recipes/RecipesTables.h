// Tables owned by recipes: dietas, detalle_dieta, the recipe history
// H_dietas, Detalle_H_dieta, and the mixer register Mixers.
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::recipes {

void declareRecipesTables(schema::Catalog& catalog);

}  // namespace pellavo::recipes
