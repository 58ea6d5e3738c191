#include "feeds/FeedsTables.h"

#include "core/schema/Schema.h"

namespace pellavo::feeds {

using schema::Type;

void declareFeedsTables(schema::Catalog& c) {
    const QString v = QStringLiteral("3.2.5");

    // Feeds, concentrates, mixes, leftovers and water, read by position.
    // Positions 0-25 come with the template; the upgrade appends 26-28.
    c.table("alimentos")
        .column("id", Type::AutoId)
        .column("descripcion", Type::Text, 255)
        .column("ms", Type::Double)  // dry matter as a fraction of the as-fed weight
        .column("pb", Type::Double)
        .column("pb_deg", Type::Double)
        .column("pb_by", Type::Double)
        .column("fda", Type::Double)
        .column("fdn", Type::Double)
        .column("ee", Type::Double)
        .column("tnd", Type::Double)
        .column("ed", Type::Double)
        .column("em", Type::Double)
        .column("eni", Type::Double)
        .column("enm", Type::Double)
        .column("ca", Type::Double)
        .column("p", Type::Double)
        .column("mg", Type::Double)
        .column("cod_mixer", Type::Long)
        .column("Consumo", Type::Text, 255)
        .column("adicionado", Type::Double)
        .column("fec_mod", Type::DateTime)
        .column("Observacion", Type::Text, 255)
        .column("alimento", Type::YesNo)
        .column("concentrado", Type::YesNo)
        .column("mezcla", Type::YesNo)
        .column("sobrante", Type::YesNo)
        .column("rigurosidad", Type::Integer).since(v).fixup("update alimentos set rigurosidad = 10")
        .column("Total", Type::Long).since(v).fixup("update alimentos set Total = 0")
        .column("inactivo", Type::YesNo).since(v)
        // Water: the plain feed with id 1, never deleted or renamed.
        .seed({1, QStringLiteral("Agua"), 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
               0.0, 0, QVariant(), 0.0, QVariant(), QVariant(), -1, 0, 0, 0});

    // Units of measure of the prices; the price recording writes unit 3.
    c.table("medidas")
        .column("id", Type::Long).primaryKey()
        .column("descripcion", Type::Text, 255)
        .seed({3, QStringLiteral("Kg")});

    // Dated prices of every row of alimentos; one row per item is current.
    c.table("precio_x_alimento")
        .column("id_ali", Type::Long)
        .column("fecha", Type::DateTime)
        .column("id_med", Type::Integer)
        .column("precio", Type::Double)
        .column("vigente", Type::YesNo)
        .column("id_pre", Type::AutoId)
        .index({"id_ali", "fecha"});

    // One milk price per day; the latest is the one in force.
    c.table("Precio_Leche")
        .column("fecha", Type::Date)
        .column("precio", Type::Double)
        .index({"fecha"});

    // Composition of concentrates and mixes: component, as-fed proportion,
    // place, and the dry-matter amount (0 when defined by proportions).
    c.table("detalle_concentrado")
        .column("id_con", Type::Long)
        .column("id_ali", Type::Long)
        .column("prop", Type::Double)
        .column("orden", Type::Integer)
        .column("prop_ms", Type::Double).since(v).fixup("update detalle_concentrado set prop_ms = 0")
        .index({"id_con"})
        .index({"id_ali"});
}

}  // namespace pellavo::feeds
