#include "milk/MilkTables.h"

#include "core/schema/Schema.h"

namespace pellavo::milk {

using schema::Type;

void declareMilkTables(schema::Catalog& c) {
    const QString v = QStringLiteral("3.2.5");

    // One row per milking, read by position. Actualizado, Proceso and
    // Id_Remoto are the pending cloud operation of the row.
    c.table("Produccion_Lactea")
        .createdSince(v)
        .column("Id", Type::AutoId)
        .column("Fecha", Type::DateTime)  // the day, no time of day
        .column("Usuario", Type::Text, 255)
        .column("Turno", Type::Text, 255)  // free text
        .column("Total_Cabezas", Type::Long)
        .column("Total_Litros", Type::Long)
        .column("Actualizado", Type::YesNo)  // No while a cloud operation is pending
        .column("Proceso", Type::Text, 255)  // "AGREGAR", "MODIFICAR", "ELIMINAR" or "DESCARGADO"
        .column("Id_Remoto", Type::Long)     // the cloud copy's id
        .index({"Fecha"});

    // One line per herd (rodeos.id) of a milking; they go with it.
    c.table("Detalle_Produccion_Lactea")
        .createdSince(v)
        .column("Id", Type::Long)
        .column("Rodeo", Type::Text, 255)
        .column("Cabezas", Type::Long)
        .column("Litros", Type::Long)
        .relation("Relation4", {"Id"}, "Produccion_Lactea", {"Id"})
        .index({"Id"});
}

}  // namespace pellavo::milk
