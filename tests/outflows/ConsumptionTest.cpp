/*
 * Checks the feed consumption report: consultarConsumo gathers trips, loads, unloads and milk into
 * lines per pen and date, textosLinea turns a line into cells, and tablaConsumo supplies the Excel
 * export. SetUp stores one small company over two days, and the figures expected for pen 7 start
 * from its trip 1: 1000 kg for 100 heads. Tests that need another trip or larger kilograms change
 * the stored rows before asking for the report. The pen without a number comes first, so index 0
 * is trip 2 and index 1 is pen 7 unless a filter removes one.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "OutflowsDb.h"
#include "core/ui/excel/ExcelExport.h"
#include "core/ui/excel/XlsxReader.h"
#include "outflows/Consumption.h"

using namespace pellavo;
using namespace pellavo::outflows;

namespace {

class Consumption : public test::OutflowsDbTest {
protected:
    const QDate d1 = QDate(2024, 6, 10), d2 = QDate(2024, 6, 11);

    void SetUp() override {
        OutflowsDbTest::SetUp();
        feed(10, "Silo", 0.35);
        feed(11, "Maíz", 0.88);
        herd("1", "Vacas A", 40, 1, 2, 7);
        herd("2", "Vacas B", 60, 1, 2, 7);
        // Trip 1 (operator 5): 600 + 400 real (540 + 360 suggested) to two
        // herds of pen 7, each herd listed once.
        trip(1, d1, 1000, 900);
        load(1, 10, "Silo", 600, 540);
        load(1, 11, "Maíz", 400, 360);
        unload(1, 1, "Vacas A", 7, 40, 400, 360, 5);
        unload(1, 2, "Vacas B", 7, 60, 600, 540, 5);
        // Trip 2 (operator 6): no pen.
        trip(2, d2, 100, 100);
        load(2, 10, "Silo", 100, 100);
        unload(2, 1, "Vacas A", QVariant(), 40, 100, 100, 6);
        // A trip of total 0 is left out.
        trip(3, d1, 0, 0);
        // Counted by mistake, this trip would lift pen 7's silo that day from 600 to 650 kg, so
        // the totals below would show it.
        load(3, 10, "Silo", 50, 50);
        unload(3, 1, "Vacas A", 7, 40, 50, 50, 5);
        // Milk of the two herds that day: 2000 litres for 100 heads.
        m_conn->execute("insert into Produccion_Lactea (Id, Fecha, Usuario, Turno, Total_Cabezas, Total_Litros, "
                        "Actualizado, Proceso) values (1, ?, 'u', 'Mañana', 100, 2000, -1, 'AGREGAR')",
                        {QDateTime(d1, QTime(0, 0))});
        m_conn->execute("insert into Detalle_Produccion_Lactea (Id, Rodeo, Cabezas, Litros) values "
                        "(1, '1', 40, 800), (1, '2', 60, 1200)");
        m_conn->execute("insert into prescripcion (id, fecha, hora, precio_leche) values (1, ?, ?, 0)",
                        {QDateTime(d1, QTime(0, 0)), QDateTime(d1, QTime(0, 0))});
        // Operator 5 gets a name here and 6 gets none, which leaves 6 to be listed as
        // kDesconocido.
        m_conn->execute("insert into prescripcion_operarios (id_prescripcion, id_viaje, id_ope, Nom_ope) "
                        "values (1, 1, 5, 'Pérez, Juan')");
    }
    // Takes real before suggested kilograms, as load and unload do, while the SQL lists suggested
    // first; the parameter list swaps them back.
    void trip(qint64 id, const QDate& d, double real, double sug) {
        m_conn->execute("insert into lectura_viajes (id, turno, id_receta, des_receta, fecha, cab_tot, kg_tot_sug, "
                        "kg_tot_real, id_prg, id_pres, Kg_Tot_Pres) values (?, 1, 1, 'R', ?, 0, ?, ?, 0, 0, 0)",
                        {id, QDateTime(d, QTime(0, 0)), sug, real});
    }
    void load(qint64 trip, qint64 feedId, const QString& name, double real, double sug) {
        m_conn->execute("insert into lectura_carga (id_viaje, id_alim, Descripcion, Porcentaje, Kg_Sug, Kg_Real) "
                        "values (?, ?, ?, 0, ?, ?)",
                        {trip, feedId, name, sug, real});
    }
    void unload(qint64 trip, qint64 herdId, const QString& name, const QVariant& pen, double heads, double real,
                double sug, qint64 op) {
        m_conn->execute("insert into lectura_descarga (id_viaje, id_rodeo, Descripcion, Cabezas, Corral, Kg_Sug, "
                        "Kg_Real, Operario) values (?, ?, ?, ?, ?, ?, ?, ?)",
                        {trip, herdId, name, heads, pen, sug, real, op});
    }
    FiltroConsumo all() {
        FiltroConsumo f;
        f.rodeos = {"Vacas A", "Vacas B"};
        f.desde = d1;
        f.hasta = d2;
        return f;
    }
    // Columns 0 to 7 are fixed (2 is heads, 4 is kilograms per head) and the feeds start at 8 in
    // the order of r.alimentos. A column past the end gives an empty text, but pen and line are
    // not range-checked, so they have to exist.
    static QString cell(const InformeConsumo& r, int pen, int line, int col) {
        return textosLinea(r.corrales[size_t(pen)].lineas[size_t(line)], int(r.alimentos.size())).value(col);
    }
};

}  // namespace

// One pen line: heads of both herds once, litres per head, per-head
// kilograms as fed and dry, the ration's dry matter and the conversion; a
// trip without pen is "No Programado"; the four cell forms.
TEST_P(Consumption, PenLinesAndCellForms) {
    const InformeConsumo r = consultarConsumo(conn(), all(), false, false);
    ASSERT_EQ(r.alimentos, (QStringList{"Silo", "Maíz"}));
    ASSERT_EQ(r.corrales.size(), 2u);
    EXPECT_EQ(r.corrales[0].texto, kNoProgramado);  // Null sorts first
    EXPECT_EQ(r.corrales[1].texto, "7");
    // Dry matter is 600 x 0.35 + 400 x 0.88 = 562 kg, hence 5.62 per head and 56.2 % of 1000 kg;
    // 20 litres over 5.62 kg give 3.559.
    EXPECT_EQ(textosLinea(r.corrales[1].lineas[0], 2),
              (QStringList{"", "10/06/2024", "100", "20,0", "10,0", "5,6", "56,2 %", "3,559 ", "6,0", "4,0"}));
    // The herd without pen: 100 kg for 40 heads, no milk that day.
    EXPECT_EQ(textosLinea(r.corrales[0].lineas[0], 2),
              (QStringList{"", "11/06/2024", "40", "0,0", "2,5", "0,9", "35,0 %", "", "2,5", ""}));

    struct Caso {
        bool ms, tot;
        const char* silo;
    };
    // Silo as a total is 600 kg as fed, or 600 x 0.35 = 210 dry; dry per head is 210 / 100 = 2.1.
    for (const Caso c : {Caso{false, true, "600,0"}, Caso{true, true, "210,0"}, Caso{true, false, "2,1"}}) {
        const InformeConsumo x = consultarConsumo(conn(), all(), c.ms, c.tot);
        EXPECT_EQ(cell(x, 1, 0, 8), c.silo) << c.ms << c.tot;
        EXPECT_EQ(cell(x, 1, 0, 4), "10,0") << "per head in every form";
    }
    FiltroConsumo sug = all();
    sug.real = false;
    EXPECT_EQ(cell(consultarConsumo(conn(), sug, false, false), 1, 0, 8), "5,4");
}

// Each filter narrows the same stored trips; an empty herd list or a reversed date range gives an
// empty report, not an unfiltered one.
TEST_P(Consumption, FiltersAndLists) {
    FiltroConsumo f = all();
    f.operario = 6;
    const InformeConsumo r = consultarConsumo(conn(), f, false, false);
    ASSERT_EQ(r.corrales.size(), 1u);
    EXPECT_EQ(r.corrales[0].texto, kNoProgramado);
    f = all();
    f.rodeos = {"Vacas B"};
    // Trip 2 fed Vacas A, so with Vacas B alone pen 7 moves to index 0 and counts 60 heads.
    EXPECT_EQ(cell(consultarConsumo(conn(), f, false, false), 0, 0, 2), "60");
    f = all();
    std::swap(f.desde, f.hasta);
    EXPECT_TRUE(consultarConsumo(conn(), f, false, false).vacio());
    f = all();
    f.rodeos.clear();
    EXPECT_TRUE(consultarConsumo(conn(), f, false, false).vacio());
    f = all();
    // The quotes belong to the name: the whole text is compared as one herd name and matches none.
    f.rodeos = {"x' or '1'='1"};
    EXPECT_TRUE(consultarConsumo(conn(), f, false, false).vacio());

    EXPECT_EQ(leerRodeosConsumo(conn()), (QStringList{"Vacas A", "Vacas B"}));
    const auto ops = leerOperariosConsumo(conn());
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].second, "Pérez, Juan");
    EXPECT_EQ(ops[1].second, kDesconocido);
}

// Readings that carry an hour count for their day: a second trip to pen 7
// that afternoon adds to the morning's feed cells, in the one date line.
TEST_P(Consumption, TripsOfOneDayAddUp) {
    // Written out because trip() stores midnight, and this trip needs an hour.
    m_conn->execute("insert into lectura_viajes (id, turno, id_receta, des_receta, fecha, cab_tot, kg_tot_sug, "
                    "kg_tot_real, id_prg, id_pres, Kg_Tot_Pres) values (4, 1, 1, 'R', ?, 0, 100, 100, 0, 0, 0)",
                    {QDateTime(d1, QTime(14, 30))});
    load(4, 10, "Silo", 100, 100);
    unload(4, 1, "Vacas A", 7, 40, 100, 100, 5);
    const InformeConsumo r = consultarConsumo(conn(), all(), false, true);
    ASSERT_EQ(r.corrales.size(), 2u);
    ASSERT_EQ(r.corrales[1].lineas.size(), 1u);
    // 600 + 100 kg of silo, while maize stays at 400. Heads stay at 100 though Vacas A is unloaded
    // twice that day.
    EXPECT_EQ(cell(r, 1, 0, 8), "700,0");
    EXPECT_EQ(cell(r, 1, 0, 9), "400,0");
    EXPECT_EQ(cell(r, 1, 0, 4), "11,0");  // 1100 kg for 100 heads
}

// The export writes numbers as numbers, thousands included.
TEST_P(Consumption, ExportKeepsNumbers) {
    m_conn->execute("update lectura_carga set Kg_Real = Kg_Real * 1000, Kg_Sug = Kg_Sug * 1000");
    m_conn->execute("update lectura_descarga set Kg_Real = Kg_Real * 1000, Kg_Sug = Kg_Sug * 1000");
    // Trip 1's real total grows with its loads and unloads, so the three still agree and silo
    // becomes 600 x 1000.
    m_conn->execute("update lectura_viajes set kg_tot_real = kg_tot_real * 1000 where id = 1");
    const InformeConsumo r = consultarConsumo(conn(), all(), false, true);
    EXPECT_EQ(cell(r, 1, 0, 8), "600.000,0");
    QString path;
    // The export passes the path of the workbook it wrote to the opener; this one keeps the path
    // for the checks and opens nothing.
    const auto previous = ui::excel::setWorkbookOpener([&](const QString& p) {
        path = p;
        return true;
    });
    auto tabla = tablaConsumo(r);
    ASSERT_TRUE(ui::Exportar_Excel(*tabla, "Hoja1", "Consumo x Corral", "", ""));
    ui::excel::setWorkbookOpener(previous);
    ASSERT_FALSE(path.isEmpty());
    {
        const ui::excel::XlsxSheet s = ui::excel::XlsxReader(path).sheet("Hoja1");
        EXPECT_EQ(s.value(1, 1).toString(), "Consumo x Corral");
        EXPECT_EQ(s.value(4, 1).toString(), "CORRAL");
        EXPECT_EQ(s.value(4, 9).toString(), "SILO");
        // Rows from 5: the "No Programado" pen, its line, pen 7, its line.
        EXPECT_EQ(s.value(7, 1).toString(), "7");
        // Sheet columns count from 1, so the silo at cell index 8 is in column 9. The number type
        // shows that "600.000,0" was not written as text.
        const ui::excel::XlsxCell silo = s.cell(8, 9);
        EXPECT_EQ(silo.type, ui::excel::XlsxCell::Type::Number);
        EXPECT_DOUBLE_EQ(silo.number, 600000.0);
        EXPECT_EQ(s.cell(8, 3).type, ui::excel::XlsxCell::Type::Number);
    }
    QFile::remove(path);
}

PELLAVO_BOTH_ENGINES(Consumption);
