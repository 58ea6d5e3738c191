#include <gtest/gtest.h>

#include "core/schema/Upgrade.h"
#include "core/vb/VbError.h"
#include "reports/designer/ReportsDb.h"

using namespace pellavo;
using namespace pellavo::schema;

namespace {

class ReportTables : public test::ReportsDbTest {
protected:
    void expectPositions() {
        db::Connection& c = conn();
        EXPECT_EQ(c.columnNames("reportes"), QStringList({"Id", "Nombre", "Icono", "Hijo"}));
        const QStringList det = c.columnNames("detalle_reporte");
        ASSERT_EQ(det.size(), 45);
        EXPECT_EQ(det.mid(0, 4), QStringList({"id", "Opcion", "Nombre", "SQLdb"}));
        for (int n = 1; n <= 10; ++n) {
            const QString k = QString::number(n);
            EXPECT_EQ(det.mid(4 * n, 4), QStringList({"Filtro" + k, "Tipo" + k, "reemplazo" + k, "SQL" + k})) << n;
        }
        EXPECT_EQ(det[44], "subSqlDb");
        EXPECT_EQ(c.columnNames("detalle_reporte_grafico"),
                  QStringList({"Id", "Opcion", "Tipo_Grafico", "Eje", "Campo"}));
        EXPECT_EQ(c.columnNames("detalle_reporte_agrupa"), QStringList({"Id", "Opcion", "campo", "operacion", "orden"}));
        EXPECT_EQ(c.columnNames("detalle_reporte_totaliza"),
                  QStringList({"Id", "Opcion", "Id_Campo", "campo", "operacion"}));
    }
    // A report with a row in each detail table; its id.
    qint64 report(const QString& nombre) {
        conn().execute("insert into REPORTEs (Nombre, Icono) values (?, '3')", {nombre});
        const qint64 id = conn().lastInsertId();
        conn().execute("insert into detalle_Reporte (id, Opcion, SQLdb, Filtro1, reemplazo1) "
                       "values (?, '0', 'select 1', '05', '05')",
                       {id});
        conn().execute("insert into DETALLE_REPORTE_grafico values (?, 0, 'Barras', 'X', 'A')", {id});
        conn().execute("insert into detalle_reporte_agrupa (Id, Opcion, campo, operacion) values (?, 0, 'A', 'agrupa')",
                       {id});
        conn().execute("insert into detalle_reporte_agrupa (Id, Opcion, campo, operacion) values (?, 0, 'B', 'Suma')",
                       {id});
        conn().execute("insert into detalle_reporte_totaliza values (?, 0, 1, 'B''', 'Suma')", {id});
        return id;
    }
};

}  // namespace

// The five tables at their positions, on a new database and after the
// upgrade of a database that predates them; texts keep leading zeros,
// orden numbers the grouping rows, a detail row needs its report and goes
// with it.
TEST_P(ReportTables, PositionsUpgradeAndCascades) {
    expectPositions();
    for (const char* t : {"detalle_reporte", "detalle_reporte_grafico", "detalle_reporte_agrupa",
                          "detalle_reporte_totaliza", "reportes"})
        conn().execute(QStringLiteral("drop table ") + t);
    Comprobar_Tablas(conn(), companyCatalog(), true);
    expectPositions();

    const qint64 a = report("Stock"), b = report("Stock");
    EXPECT_NE(a, b);
    EXPECT_EQ(scalar("select Filtro1 from detalle_reporte where id = ?", {a}).toString(), "05");
    EXPECT_EQ(scalar("select reemplazo1 from detalle_reporte where id = ?", {a}).toString(), "05");
    EXPECT_TRUE(scalar("select Filtro2 from detalle_reporte where id = ?", {a}).isNull());
    EXPECT_LT(scalar("select orden from detalle_reporte_agrupa where id = ? and campo = 'A'", {a}).toLongLong(),
              scalar("select orden from detalle_reporte_agrupa where id = ? and campo = 'B'", {a}).toLongLong());
    EXPECT_THROW(conn().execute("insert into detalle_reporte_grafico values (?, 0, 'Barras', 'Y', 'A')", {b + 100}),
                 VbError);

    conn().execute("delete from reportes where id = ?", {a});
    for (const char* t :
         {"detalle_reporte", "detalle_reporte_grafico", "detalle_reporte_agrupa", "detalle_reporte_totaliza"}) {
        EXPECT_EQ(count(t, a), 0) << t;
        EXPECT_GT(count(t, b), 0) << t;
    }
}

PELLAVO_BOTH_ENGINES(ReportTables);
