#include "shell/ShellTables.h"

#include "core/schema/Schema.h"

namespace pellavo::shell {

using schema::Type;

void declareShellTables(schema::Catalog& c) {
    // Ribbon tabs: id, caption, and the key other code finds a tab by ('Conlis').
    c.table("menue")
        .column("id_menu", Type::Long).primaryKey()
        .column(QStringLiteral("Descripción_Menue"), Type::Text, 255)
        .column("clave_menue", Type::Text, 255);

    // Ribbon entries: tab, entry number (unique), caption ("-" separator),
    // tooltip, icon number, sub-entry flag (0 = none), command key.
    c.table("detalle_menue")
        .column("menue", Type::Long)
        .column("clave", Type::Long).primaryKey()
        .column("nombre", Type::Text, 255)
        .column("descripcion", Type::Text, 255)
        .column("id_ico", Type::Long)
        .column("submenu", Type::Long)
        .column("comando", Type::Text, 255);

    // Sub-entries: tab, holding entry's number, caption, tooltip, icon
    // number, own id, command key.
    c.table("submenu")
        .column("menue", Type::Long)
        .column("clave", Type::Long)
        .column("nombre", Type::Text, 255)
        .column("descripcion", Type::Text, 255)
        .column("id_ico", Type::Long)
        .column("id_submenu", Type::AutoId)
        .column("comando", Type::Text, 255);
}

}  // namespace pellavo::shell
