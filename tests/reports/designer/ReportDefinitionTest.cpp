#include <gtest/gtest.h>
#include <QtCore/QRegularExpression>

#include "core/db/ReadOnly.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"
#include "reports/designer/ReportsDb.h"

using namespace pellavo;
using namespace pellavo::reports;

namespace {

class ReportDefinitionDb : public test::ReportsDbTest {
protected:
    qint64 saved(ReportDefinition d, ModoEdicion modo = ModoEdicion::Agregar, qint64 padre = 0) {
        EXPECT_EQ(guardarReporte(conn(), d, modo, padre), Guardado::Guardado);
        return d.id;
    }
};

}  // namespace

// A new report with options 0 and 2 is stored as the grids show it and
// loads back the same: empty filter rows as empty text, the rest null,
// Y and totals rows for the marked columns, one grouping row per column.
TEST_P(ReportDefinitionDb, SaveAndLoadGiveTheSameDefinition) {
    const ReportDefinition d = sample();
    const qint64 id = saved(d);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(scalar("select Hijo from reportes where Id = ?", {id}).isNull());
    EXPECT_EQ(scalar("select Icono from reportes where Id = ?", {id}).toString(), "7");

    auto rs = conn().open("select * from detalle_reporte where id = ? order by Opcion", {id}, db::LockType::ReadOnly);
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(1).toString(), "0");
    EXPECT_EQ(rs->value(3).toString(), d.opciones[0].sql);  // line breaks and comment kept
    EXPECT_EQ(rs->value(8).toString(), "");                 // the empty second row
    EXPECT_EQ(rs->value(14).toString(), "05");
    EXPECT_TRUE(rs->value(16).isNull());  // past the grid's last row
    EXPECT_EQ(rs->value(44).toString(), "select * from alimentos");
    rs->moveNext();
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(1).toString(), "2");
    rs->moveNext();
    EXPECT_TRUE(rs->eof());
    rs.reset();
    EXPECT_EQ(detail(id).filter("grafico").size(), 2);  // X and one Y
    EXPECT_EQ(count("detalle_reporte_totaliza", id), 2);
    auto a = conn().open("select campo, operacion from detalle_reporte_agrupa where id = ? order by orden", {id},
                         db::LockType::ReadOnly);
    QStringList grupos;
    for (; !a->eof(); a->moveNext()) grupos << a->value(0).toString() + "=" + a->value(1).toString();
    EXPECT_EQ(grupos, QStringList({"Alimento=agrupa", "Kilos'=Suma", "~Clave=Promedia"}));
    a.reset();

    const ReportDefinition l = load(id);
    EXPECT_EQ(l.nombre, d.nombre);
    EXPECT_EQ(l.icono, 7);
    const Opcion &o = l.opciones[0], &e = d.opciones[0];
    EXPECT_EQ(o.sql, e.sql);
    EXPECT_EQ(o.subSql, e.subSql);
    ASSERT_EQ(o.filtros.size(), 10u);
    EXPECT_EQ(o.filtros[2].reemplazo, "05");
    EXPECT_EQ(o.filtros[0].tipo, "Fecha");
    EXPECT_EQ(o.tipoGrafico, "Barras");
    EXPECT_EQ(o.ejeX, "Alimento");
    ASSERT_EQ(o.columnas.size(), 2u);
    EXPECT_TRUE(o.columnas[0].seleccion);
    EXPECT_EQ(o.columnas[0].calculo, "Suma");
    EXPECT_FALSE(o.columnas[1].seleccion);
    EXPECT_EQ(o.columnas[1].idCampo, 2);
    EXPECT_TRUE(o.agrupar);
    ASSERT_EQ(o.grupos.size(), 3u);
    EXPECT_TRUE(o.grupos[0].agrupa);
    EXPECT_EQ(o.grupos[1].operacion, "Suma");
    EXPECT_EQ(o.grupos[2].operacion, "Promedia");
    EXPECT_TRUE(l.opciones[1].sql.isEmpty());
    EXPECT_EQ(l.opciones[1].filtros.size(), 10u);
    EXPECT_EQ(l.opciones[2].nombre, "Tercera");
    EXPECT_FALSE(l.opciones[2].agrupar);

    // Saved again as loaded (ten filter rows now), the rows are the same but
    // for the filter rows the grid gained.
    QStringList before = detail(id);
    ReportDefinition again = l;
    ASSERT_EQ(guardarReporte(conn(), again, ModoEdicion::Modificar), Guardado::Guardado);
    EXPECT_EQ(again.id, id);
    QStringList after = detail(id);
    EXPECT_EQ(after.filter(QRegularExpression("^detalle_reporte_")), before.filter(QRegularExpression("^detalle_reporte_")));  // chart, grouping and totals
    EXPECT_EQ(count("detalle_reporte", id), 2);
}

// Modes: a child keeps its parent, a modified report keeps its id and
// parent with its detail replaced; an empty name and a report no longer
// stored write nothing.
TEST_P(ReportDefinitionDb, ModesKeepIdAndParentAndRefuseWhatCannotBeStored) {
    const qint64 padre = saved(sample("Padre"));
    ReportDefinition hijo = sample("Hijo");
    ASSERT_EQ(guardarReporte(conn(), hijo, ModoEdicion::Sub, padre), Guardado::Guardado);
    EXPECT_EQ(scalar("select Hijo from reportes where Id = ?", {hijo.id}).toLongLong(), padre);
    EXPECT_EQ(hijo.hijo, padre);

    hijo.nombre = "Hijo modificado";
    hijo.opciones[0] = {};
    hijo.opciones[1].sql = "select 2 as Dos";
    const qint64 antes = hijo.id;
    ASSERT_EQ(guardarReporte(conn(), hijo, ModoEdicion::Modificar), Guardado::Guardado);
    EXPECT_EQ(hijo.id, antes);
    EXPECT_EQ(scalar("select Hijo from reportes where Id = ?", {antes}).toLongLong(), padre);
    EXPECT_EQ(scalar("select Nombre from reportes where Id = ?", {antes}).toString(), "Hijo modificado");
    EXPECT_EQ(detail(antes), QStringList({"detalle_reporte: 1||select 2 as Dos|" + QString("<null>|").repeated(40) + "",
                                        "detalle_reporte: 2|Tercera|select 1 as Uno|" +
                                            QString("<null>|").repeated(40)}));

    ReportDefinition vacio = sample("");
    EXPECT_EQ(guardarReporte(conn(), vacio, ModoEdicion::Agregar), Guardado::NombreVacio);

    // An SQL text longer than a report's text may be is refused, naming it,
    // and nothing is written.
    {
        const QString largo = "select '" + QString(db::kLongestReportText, u'x') + "' as x";
        const QString tiene = QStringLiteral(" tiene %1 caracteres").arg(db::thousands(largo.size()));
        struct Case {
            std::function<void(ReportDefinition&)> put;
            QString which;
        };
        const Case cases[] = {
            {[&](ReportDefinition& d) { d.opciones[2].sql = largo; }, "La consulta de la opción 3" + tiene},
            {[&](ReportDefinition& d) { d.opciones[0].subSql = largo; }, "La consulta de detalle de la opción 1" + tiene},
            {[&](ReportDefinition& d) { d.opciones[0].filtros[2].sql = largo; },
             "La consulta de carga del filtro Alimento de la opción 1" + tiene},
        };
        const int reportes = count("reportes");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.which.toStdString());
            ReportDefinition d = sample("Largo");
            c.put(d);
            try {
                guardarReporte(conn(), d, ModoEdicion::Agregar);
                ADD_FAILURE();
            } catch (const VbError& e) {
                EXPECT_EQ(e.number(), err::ReadOnlyRefused);
                EXPECT_TRUE(e.description().startsWith(c.which)) << qPrintable(e.description());
                EXPECT_TRUE(e.description().contains("no se guarda")) << qPrintable(e.description());
            }
            EXPECT_EQ(count("reportes"), reportes);
        }
    }
    eliminarReporte(conn(), padre);
    const int reportes = count("reportes");
    EXPECT_EQ(guardarReporte(conn(), hijo, ModoEdicion::Modificar), Guardado::NoExiste);
    EXPECT_EQ(count("reportes"), reportes);
    EXPECT_EQ(count("detalle_reporte_totaliza"), 0);
    EXPECT_EQ(conn().transactionLevel(), 0);
}

// A save that fails part way leaves no open transaction and no row of it:
// more than ten filters, or a table that refuses its rows after the report
// and option rows went in; a failing modification keeps the old detail.
TEST_P(ReportDefinitionDb, FailingSaveRollsBackWhole) {
    ReportDefinition d = sample();
    d.opciones[1].sql = "select 1 as Uno";
    d.opciones[1].filtros.assign(11, Filtro{"F", "Texto", "x", ""});
    EXPECT_THROW(guardarReporte(conn(), d, ModoEdicion::Agregar), VbError);
    EXPECT_EQ(count("reportes"), 0);

    const qint64 id = saved(sample());
    const QStringList before = detail(id);
    conn().execute("alter table detalle_reporte_totaliza rename to detalle_reporte_totaliza_x");
    ReportDefinition m = sample("Otro nombre");
    m.id = id;
    EXPECT_THROW(guardarReporte(conn(), m, ModoEdicion::Modificar), VbError);
    ReportDefinition n = sample("Nuevo");
    EXPECT_THROW(guardarReporte(conn(), n, ModoEdicion::Agregar), VbError);
    conn().execute("alter table detalle_reporte_totaliza_x rename to detalle_reporte_totaliza");
    EXPECT_EQ(conn().transactionLevel(), 0);
    EXPECT_EQ(count("reportes"), 1);
    EXPECT_EQ(scalar("select Nombre from reportes").toString(), "Consumo por alimento");
    EXPECT_EQ(detail(id), before);
}

// Stored rows the designer would not write: an Opcion that is null or names
// no tab stops the load with an error; a chart or totals column the SQL no
// longer returns changes nothing; a text too long to run loads read-only;
// an option SQL that fails to list stops it.
TEST_P(ReportDefinitionDb, LoadOfOddStoredRows) {
    const qint64 id = saved(sample());
    conn().execute("insert into detalle_reporte_grafico values (?, 0, 'Lineas', 'Y', 'Ya no esta''')", {id});
    conn().execute("insert into detalle_reporte_totaliza values (?, 0, 9, 'Kilos', 'Promedia')", {id});
    conn().execute("insert into detalle_reporte_grafico values (?, 1, 'Torta', 'X', 'Fecha')", {id});
    const ReportDefinition l = load(id);
    EXPECT_EQ(l.opciones[0].columnas[0].calculo, "Suma");
    EXPECT_FALSE(l.opciones[0].columnas[1].seleccion);
    EXPECT_EQ(l.opciones[1].tipoGrafico, "Torta");  // a tab without SQL keeps its chart
    EXPECT_EQ(l.opciones[1].ejeX, "Fecha");

    struct Case {
        const char* opcion;
        int error;
    };
    for (const Case& c : {Case{nullptr, err::InvalidUseOfNull}, Case{"3", err::SubscriptOutOfRange},
                          Case{"-1", err::SubscriptOutOfRange}, Case{"x", err::TypeMismatch}}) {
        conn().execute("update detalle_reporte set Opcion = ? where id = ? and Opcion = '2'",
                       {c.opcion ? QVariant(QString(c.opcion)) : QVariant(), id});
        try {
            load(id);
            ADD_FAILURE() << c.opcion;
        } catch (const VbError& e) {
            EXPECT_EQ(e.number(), c.error) << (c.opcion ? c.opcion : "null");
        }
        conn().execute("update detalle_reporte set Opcion = '2' where id = ? and Opcion <> '0' or Opcion is null",
                       {id});
    }
    // A text stored by other means longer than a report's text may be: the
    // definition loads with the notice that names it. An option whose main
    // SQL it is keeps its chart's X column and builds no grid: its text is
    // never listed (listing it raises here).
    {
        EXPECT_TRUE(load(id).soloLectura.isEmpty());
        const QString largo = "select '" + QString(db::kLongestReportText, u'x') + "' as x";
        const QString tiene =
            " del reporte Consumo por alimento tiene " + db::thousands(largo.size()) + " caracteres, más que los 65.536";
        struct Case {
            const char* column;
            QString which, file;  // the notice's start, and what it says of the text file
        };
        const Case cases[] = {
            {"subSqlDb", "La consulta de detalle de la opción 1" + tiene, "que no lleva la consulta de detalle"},
            {"SQL1", "La consulta de carga del filtro Desde de la opción 1" + tiene, "para acortarla allí"},
            {"SQLdb", "La consulta de la opción 1" + tiene, "para acortarla allí"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.column);
            const QString set = QStringLiteral("update detalle_reporte set %1 = ? where id = ? and Opcion = '0'").arg(c.column);
            const QVariant antes =
                scalar(QStringLiteral("select %1 from detalle_reporte where id = ? and Opcion = '0'").arg(c.column), {id});
            conn().execute(set, {largo, id});
            const ReportDefinition l = load(id);
            EXPECT_TRUE(l.soloLectura.startsWith(c.which)) << qPrintable(l.soloLectura);
            EXPECT_TRUE(l.soloLectura.contains("y el reporte sólo se muestra: no se modifica ni se guarda aquí"))
                << qPrintable(l.soloLectura);
            EXPECT_TRUE(l.soloLectura.contains(c.file)) << qPrintable(l.soloLectura);
            const Opcion& o = l.opciones[0];
            EXPECT_EQ(QStringList({o.sql, o.subSql, o.filtros[0].sql}).filter(largo).size(), 1);
            EXPECT_EQ(o.ejeX, "Alimento");
            EXPECT_EQ(o.columnas.empty(), c.column == QLatin1String("SQLdb"));
            EXPECT_EQ(o.grupos.empty(), c.column == QLatin1String("SQLdb"));
            EXPECT_EQ(l.opciones[2].sql, "select 1 as Uno");
            conn().execute(set, {antes, id});
        }
    }
    conn().execute("update detalle_reporte set SQLdb = 'selec mal' where id = ?", {id});
    EXPECT_THROW(load(id), VbError);
}

// Deleting a report takes its direct children and all their detail rows,
// also where the database has no cascading relations; grandchildren stay.
TEST_P(ReportDefinitionDb, DeleteTakesChildrenAndDetail) {
    const qint64 padre = saved(sample("Padre"));
    const qint64 hijo = saved(sample("Hijo"), ModoEdicion::Sub, padre);
    const qint64 nieto = saved(sample("Nieto"), ModoEdicion::Sub, hijo);
    const qint64 otro = saved(sample("Otro"));
    // Without the relations' cascades (switched off for this session).
    const bool sqlite = GetParam() == db::Engine::Sqlite;
    conn().execute(sqlite ? "PRAGMA foreign_keys = OFF" : "SET FOREIGN_KEY_CHECKS = 0");
    eliminarReporte(conn(), padre);
    conn().execute(sqlite ? "PRAGMA foreign_keys = ON" : "SET FOREIGN_KEY_CHECKS = 1");
    for (qint64 id : {padre, hijo}) {
        EXPECT_EQ(count("reportes", id), 0);
        EXPECT_TRUE(detail(id).isEmpty());
    }
    EXPECT_EQ(count("reportes", nieto), 1);
    EXPECT_FALSE(detail(nieto).isEmpty());
    EXPECT_FALSE(detail(otro).isEmpty());
    EXPECT_EQ(conn().transactionLevel(), 0);
}

PELLAVO_BOTH_ENGINES(ReportDefinitionDb);
