// Tables owned by the foundation: Version, configuraciones, imprimir, sucesos.
#pragma once

namespace pellavo::schema {
class Catalog;

void declareFoundationTables(Catalog& catalog);

}  // namespace pellavo::schema
