#include <gtest/gtest.h>

#include "core/ui/grid/ReportGrid.h"
#include "reports/designer/ReportsDb.h"
#include "reports/viewer/ColumnTotals.h"
#include "reports/viewer/GroupTotals.h"

using namespace pellavo;
using namespace pellavo::reports;

namespace {

class ColumnTotalsDb : public test::ReportsDbTest {
protected:
    // A report whose option 1 lists three marked columns (totals rows at
    // Id_Campo 1, 2 and 3) after a plain one; the names carry a double quote
    // and an apostrophe, which only bound values survive.
    qint64 report() {
        ReportDefinition d;
        d.nombre = QStringLiteral("Consumo");
        d.opciones[1].nombre = QStringLiteral("Por día");
        d.opciones[1].sql = QStringLiteral("select 1");
        listarColumnas(d.opciones[1], {"Dia", "Kg \"neto\"'", "Prom^", "Ecu'"});
        d.opciones[1].columnas[0].calculo = QStringLiteral("Suma");
        d.opciones[1].columnas[1].calculo = QStringLiteral("Promedia");
        d.opciones[1].columnas[2].calculo = QStringLiteral("(1)/(2)");
        EXPECT_EQ(guardarReporte(conn(), d, ModoEdicion::Agregar), Guardado::Guardado);
        return d.id;
    }
    QStringList stored(qint64 id) {
        QStringList out;
        auto rs = conn().open("select Id_Campo, operacion from detalle_reporte_totaliza where id = ? and opcion = 1 "
                              "order by Id_Campo",
                              {id}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) out << rs->value(0).toString() + "=" + rs->value(1).toString();
        return out;
    }
};

}  // namespace

// The stored operations of an option, read once and looked up by the
// column's name: "Suma" and "Promedia" give sum and average columns, other
// text an equation column whatever the markers say.
TEST_P(ColumnTotalsDb, StoredOperationsGiveTheColumnModes) {
    const qint64 id = report();
    const OperacionesGuardadas ops(conn(), id, 1);
    EXPECT_EQ(ops.de("Kg \"neto\"'"), "Suma");
    EXPECT_EQ(ops.de("prom^"), "Promedia");
    EXPECT_EQ(ops.de("Ecu'"), "(1)/(2)");
    EXPECT_EQ(ops.de("Dia"), "");
    EXPECT_EQ(OperacionesGuardadas(conn(), id, 0).de("Ecu'"), "");

    struct Case {
        const char* nombre;
        const char* operacion;
        int icono;
        const char* ecuacion;
    };
    for (const Case& c : {Case{"Kg'", "", icono::Suma, ""}, Case{"Prom^", "", icono::Promedio, ""},
                          Case{"Ambos'^", "", icono::Suma, ""}, Case{"~Oculta", "", -1, ""},
                          Case{"Kg'", "Promedia", icono::Promedio, ""}, Case{"Dia", "Suma", icono::Suma, ""},
                          Case{"Prom^", "(1)*2", icono::Ecuacion, "(1)*2"}, Case{"Kg'", "suma", icono::Ecuacion, "suma"}}) {
        const ModoColumna m = modoDeColumna(c.nombre, c.operacion);
        EXPECT_EQ(m.icono, c.icono) << c.nombre << " " << c.operacion;
        EXPECT_EQ(m.ecuacion, c.ecuacion) << c.nombre << " " << c.operacion;
    }
}

// "Validar" stores every column's text in the row of its position, creates
// no row for a column without one, and refuses a text longer than operacion
// holds before writing anything.
TEST_P(ColumnTotalsDb, EquationsStoredByPositionAndLongOnesRefused) {
    const qint64 id = report();
    ASSERT_EQ(stored(id), QStringList({"1=Suma", "2=Promedia", "3=(1)/(2)"}));
    guardarEcuaciones(conn(), id, 1, {"(9)", "(2)*2", "", "((1) + (2)) / 2"});
    EXPECT_EQ(stored(id), QStringList({"1=(2)*2", "2=", "3=((1) + (2)) / 2"}));
    EXPECT_EQ(count("detalle_reporte_totaliza", id), 3);

    const QString largo(kLargoOperacion + 1, QLatin1Char('1'));
    try {
        guardarEcuaciones(conn(), id, 1, {"", "(1)", largo, ""});
        ADD_FAILURE() << "stored";
    } catch (const VbError& e) {
        EXPECT_EQ(e.description(), textoEcuacionLarga(2));
    }
    EXPECT_EQ(stored(id), QStringList({"1=(2)*2", "2=", "3=((1) + (2)) / 2"}));
    guardarEcuaciones(conn(), id, 1, {"", "", QString(kLargoOperacion, QLatin1Char('2')), ""});
    EXPECT_EQ(stored(id)[1], "2=" + QString(kLargoOperacion, QLatin1Char('2')));
}

PELLAVO_BOTH_ENGINES(ColumnTotalsDb);

// The frame lists every column, hidden ones too, with its equation; the
// menu's modes never touch the first column.
TEST(ColumnTotals, FrameRowsAndModes) {
    ui::ReportGrid grid;
    grid.addColumn(0, "Dia");
    grid.addColumn(1, "Kg Real")->setTag(QStringLiteral("(2)*2"));
    grid.addColumn(2, "~Clave")->setVisible(false);
    const auto rows = filasEcuacion(grid);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].columna, "(1) Kg Real");
    EXPECT_EQ(rows[1].calculo, "(2)*2");
    EXPECT_EQ(rows[2].columna, "(2) ~Clave");

    EXPECT_FALSE(fijarModoColumna(grid, 0, icono::Suma));
    EXPECT_EQ(grid.column(0)->icon(), -1);
    EXPECT_TRUE(fijarModoColumna(grid, 2, icono::Promedio));
    EXPECT_EQ(grid.column(2)->icon(), icono::Promedio);
    EXPECT_FALSE(fijarModoColumna(grid, 3, icono::Suma));

    aplicarEcuaciones(grid, 0, {"", "", "(1)"});
    EXPECT_EQ(grid.column(0)->icon(), icono::Ecuacion);  // "Validar" does not spare the first column
    EXPECT_EQ(grid.column(1)->tag().toString(), "");
    EXPECT_EQ(grid.column(2)->tag().toString(), "(1)");
    EXPECT_EQ(grid.column(2)->icon(), icono::Promedio);
}
