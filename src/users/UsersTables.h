// Tables owned by users and profiles: usuario, Tipo_De_Usuario, DetallePerfil.
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::users {

void declareUsersTables(schema::Catalog& catalog);

}  // namespace pellavo::users
