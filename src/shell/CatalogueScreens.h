// Registers the small catalogue screens with the dispatch: the categories
// ("categorias"), the catalogue editor ("turnos", "escenarios",
// "actividades"), the pens ("corrales") and the bunk readings ("lec"). The
// dispatch table sets Tabla_Catalogo before each opens.
#pragma once

namespace pellavo::shell {

void registerCatalogueScreens();

}  // namespace pellavo::shell
