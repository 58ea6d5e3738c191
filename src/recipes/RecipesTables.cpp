#include "recipes/RecipesTables.h"

#include "core/schema/Schema.h"

namespace pellavo::recipes {

using schema::Type;

void declareRecipesTables(schema::Catalog& c) {
    const QString v = QStringLiteral("3.2.5");

    // Recipe headers, read by position.
    c.table("dietas")
        .column("id_dieta", Type::AutoId)
        .column("descripcion", Type::Text, 255)
        .column("fecha", Type::DateTime)  // day of the last save
        .column("ms", Type::YesNo)        // "Calcula KGTC"
        .column("nominal", Type::Double)  // nominal dry matter, %; 0 = none
        .column("delpro", Type::Long).since(v).fixup("update dietas set delpro = 0");

    // Recipe lines: kg of dry matter and as fed per head, shares in %.
    // The fixed flag is cleared only when the column is first added.
    c.table("detalle_dieta")
        .column("id_dieta", Type::Long)
        .column("id_alim", Type::Long)
        .column("cantidad", Type::Double)
        .column("porc", Type::Double)
        .column("orden", Type::Integer)
        .column("CTC", Type::Double)
        .column("ptc", Type::Double)
        .column("no_modif", Type::Long).since(v).fixup("update detalle_dieta set no_modif = 0")
        .index({"id_dieta"})
        .index({"id_alim"});

    // Replaced versions of recipes, listed by date.
    c.table("H_dietas")
        .createdSince(v)
        .column("Id", Type::AutoId)
        .column("Id_Dieta", Type::Long)
        .column("Descripcion", Type::Text, 255)
        .column("Fecha", Type::DateTime)
        .column("Ms", Type::YesNo)
        .column("Nominal", Type::Long)
        .index({"Fecha"});

    c.table("Detalle_H_dieta")
        .createdSince(v)
        .column("ID", Type::Long)
        .column("Id_Dieta", Type::Long)
        .column("DesAli", Type::Text, 255)
        .column("Id_Alim", Type::Long)
        .column("Cantidad", Type::Double)
        .column("Porc", Type::Double)
        .column("orden", Type::Integer)
        .column("CTC", Type::Double)
        .column("PTC", Type::Double)
        .relation("Relation9", {"ID"}, "H_dietas", {"Id"})
        .index({"ID"});

    // The company's mixer wagons. The three numbers are kept as the text
    // typed: the calibration with a decimal point, weight and tare whole.
    c.table("Mixers")
        .createdSince(v)
        .column("Id", Type::AutoId)
        .column("dir_caja", Type::Text, 255)  // Bluetooth address of the weighing box
        .column("nombre", Type::Text, 255)
        .column("calibracion", Type::Text, 255)
        .column("peso_con", Type::Text, 255)  // known weight
        .column("tara", Type::Text, 255);
}

}  // namespace pellavo::recipes
