#include "reports/designer/ReportTables.h"

#include "core/schema/Schema.h"

namespace pellavo::reports {

using schema::Type;

void declareReportTables(schema::Catalog& c) {
    const QString v = QStringLiteral("3.2.5");

    // One row per report; Hijo is null for a top-level report, otherwise the
    // parent's Id. Hijo is not a relation: the designer's delete removes the
    // direct children itself.
    c.table("reportes")
        .createdSince(v)
        .column("Id", Type::AutoId)
        .column("Nombre", Type::Text, 255)
        .column("Icono", Type::Text, 255)  // icon number, from 1
        .column("Hijo", Type::Long)
        .index({"Hijo"});

    // One row per option ("0", "1", "2") that has a main SQL: its ten
    // filters interleaved (name, type, replacement, load SQL) at 4n..4n+3,
    // then the drill-down SQL.
    auto& opciones = c.table("detalle_reporte")
                         .createdSince(v)
                         .column("id", Type::Long)
                         .column("Opcion", Type::Text, 255)
                         .column("Nombre", Type::Text, 255)
                         .column("SQLdb", Type::Memo);
    for (int n = 1; n <= 10; ++n) {
        const QString k = QString::number(n);
        opciones.column(QStringLiteral("Filtro") + k, Type::Text, 255)
            .column(QStringLiteral("Tipo") + k, Type::Text, 255)
            .column(QStringLiteral("reemplazo") + k, Type::Memo)
            .column(QStringLiteral("SQL") + k, Type::Memo);
    }
    opciones.column("subSqlDb", Type::Memo)
        .relation("Relation2", {"id"}, "reportes", {"Id"})
        .dropOrphans()
        .index({"id"});

    // The chart of an option: one X row at most, one Y row per plotted column.
    c.table("detalle_reporte_grafico")
        .createdSince(v)
        .column("Id", Type::Long)
        .column("Opcion", Type::Long)
        .column("Tipo_Grafico", Type::Text, 255)  // "Lineas", "Barras" or "Torta"
        .column("Eje", Type::Text, 255)           // "X" or "Y"
        .column("Campo", Type::Text, 255)
        .relation("Relation7", {"Id"}, "reportes", {"Id"})
        .dropOrphans()
        .index({"Id"});

    // The grouping of an option: one row per result column, in column
    // order, which orden keeps.
    c.table("detalle_reporte_agrupa")
        .createdSince(v)
        .column("Id", Type::Long)
        .column("Opcion", Type::Long)
        .column("campo", Type::Text, 255)
        .column("operacion", Type::Text, 255)  // "agrupa", "Suma" or "Promedia"
        .column("orden", Type::AutoId)
        .relation("Relation8", {"Id"}, "reportes", {"Id"})
        .dropOrphans()
        .index({"Id"});

    // What is computed for each marked column of an option.
    c.table("detalle_reporte_totaliza")
        .createdSince(v)
        .column("Id", Type::Long)
        .column("Opcion", Type::Long)
        .column("Id_Campo", Type::Long)
        .column("campo", Type::Text, 255)
        .column("operacion", Type::Text, 255)  // "Suma", "Promedia", a formula or empty
        .relation("Relation10", {"Id"}, "reportes", {"Id"})
        .dropOrphans()
        .index({"Id"});
}

}  // namespace pellavo::reports
