#include "audit/AuditTables.h"

#include "core/schema/Schema.h"

namespace pellavo::audit {

using schema::Type;

void declareAuditTables(schema::Catalog& c) {
    const QString v = QStringLiteral("3.2.5");

    // One row per correction of a reading line, only ever appended.
    // Tabla names the line's table ("lectura_carga", "lectura_descarga"),
    // Id_Tabla its id_mod; fecha is the day, hora the time as text.
    // A line's history is looked up by both.
    c.table("historial_modificaciones")
        .createdSince(v)
        .column("Id", Type::AutoId)
        .column("Tabla", Type::Text, 255)
        .column("Id_Tabla", Type::Long)
        .column("fecha", Type::DateTime)
        .column("usuario", Type::Text, 255)
        .column("descripcion", Type::Text, 255)
        .column("val_ant", Type::Text, 255)
        .column("val_act", Type::Text, 255)
        .column("hora", Type::Text, 255)
        .index({"Tabla", "Id_Tabla"});
}

}  // namespace pellavo::audit
