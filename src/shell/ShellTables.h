// Tables owned by the main window: the ribbon's menue, detalle_menue, submenu.
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::shell {

void declareShellTables(schema::Catalog& catalog);

}  // namespace pellavo::shell
