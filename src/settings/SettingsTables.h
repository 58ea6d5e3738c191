// Tables owned by settings and maintenance: mi_empresa, proximo_bk, Liberaciones.
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::settings {

void declareSettingsTables(schema::Catalog& catalog);

}  // namespace pellavo::settings
