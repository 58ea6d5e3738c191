#include "core/schema/FoundationTables.h"

#include "core/schema/Schema.h"

namespace pellavo::schema {

void declareFoundationTables(Catalog& c) {
    // One row: the program version that last brought the database up to date.
    c.table("Version").column("version", Type::Text, 255);

    // Position 1: "Si" enables the success messages.
    c.table("configuraciones")
        .column("id", Type::AutoId)
        .column("mensajes_exito", Type::Text, 255)
        .seed({1, QStringLiteral("No")});

    // Print buffer, emptied before every backup.
    c.table("imprimir").column("id", Type::Long);

    // Event log.
    c.table("sucesos")
        .column("id", Type::AutoId)
        .column("Fecha", Type::DateTime)
        .column("Descripcion", Type::Text, 255)
        .index({"Fecha"});
}

}  // namespace pellavo::schema
