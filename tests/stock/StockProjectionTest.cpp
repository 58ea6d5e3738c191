// The stock projection: daily consumption from the last prescription (with
// its scenario, recipe and concentrate breakdown) or from the last day of
// loads, the level bands and days of cover, the screen's date check, grid
// edits, export and print; the queries on both engines.
#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include "CellFit.h"
#include "Desktop.h"
#include "RealInput.h"
#include "WindowInput.h"
#include "StockDb.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/excel/ExcelExport.h"
#include "core/ui/excel/XlsxReader.h"
#include "core/ui/WindowPlacement.h"
#include "core/ui/grid/ReportGrid.h"
#include "stock/projection/FrmProyStk.h"
#include "stock/projection/StockProjection.h"

using namespace pellavo;
using namespace pellavo::test;
using namespace pellavo::stock::projection;

namespace {

// The tests reach the screen from two sides. The helpers write rows for a prescription
// (prescripcion, viajePres, kilos, composicion, alimPres) or for real trips (viajeReal, cargaDe).
// Then abrir() loads the form and filas() reads back what the grid shows. Rows must be in place
// before abrir(), because loading computes the first projection.
class StockProjection : public StockDbTest {
protected:
    void SetUp() override {
        StockDbTest::SetUp();
        // Tables holding an id_prescripcion are emptied before prescripcion, and
        // prescripcion_Viajes, which holds an id_escenario, before escenarios. Keep that order
        // when adding a table, so no row is left pointing at a deleted one.
        for (const char* t : {"prescripcion_detalle_concentrado", "prescripcion_alimentos",
                              "prescripcion_detalle_alimentos", "prescripcion_Viajes", "prescripcion", "escenarios",
                              "dietas"})
            conn().execute(QStringLiteral("delete from ") + t);
        // Expected texts such as "12,50" are written with a decimal comma, so the separator is
        // fixed here and not taken from the machine.
        G().Separador_Decimal = QStringLiteral(",");
        G().Usar_Umbrales_Stock = false;
    }
    void TearDown() override {
        // The setting is global and BandsAndDaysOfCover switches it on for some cases. Clearing it
        // here too keeps a test that stops halfway from changing the bands of the next one.
        G().Usar_Umbrales_Stock = false;
        StockDbTest::TearDown();
    }

    void escenario(qint64 id, const QString& nombre) {
        conn().execute(QStringLiteral("insert into escenarios (id, descripcion) values (?, ?)"), {id, nombre});
    }
    // Trips name their recipe by text and not by id_dieta, so nombre must be spelled exactly as in
    // viajePres or viajeReal for a tick to find its trips.
    void receta(qint64 id, const QString& nombre) {
        conn().execute(QStringLiteral("insert into dietas (id_dieta, descripcion, fecha, ms, nominal, delpro) "
                                      "values (?, ?, ?, 0, 0, 0)"),
                       {id, nombre, QDate(2024, 3, 1)});
    }
    // Date and time are two separate datetimes: the date at midnight, and the time on the carrier
    // day 1899-12-30. The screen joins them as "04/03/2024 06:30:00". Every prescription made here
    // gets the same moment, so 4 and 5 differ only in id and order of entry.
    void prescripcion(qint64 id) {
        conn().execute(QStringLiteral("insert into prescripcion (id, fecha, hora, precio_leche) values (?, ?, ?, 0)"),
                       {id, QDateTime(QDate(2024, 3, 4), QTime(0, 0)), QDateTime(QDate(1899, 12, 30), QTime(6, 30))});
    }
    // Trip numbers start again in each prescription: teorico() has a trip 1 in both 4 and 5. Lines
    // must therefore be matched on prescription and trip together. The trip's own kilos stay 0, so
    // the expected consumption can come only from the detail lines.
    void viajePres(qint64 pres, qint64 viaje, const QString& receta, qint64 escenario) {
        conn().execute(QStringLiteral("insert into prescripcion_Viajes (id_prescripcion, id_viaje, descripcion, "
                                      "id_escenario, kilos) values (?, ?, ?, ?, 0)"),
                       {pres, viaje, receta, escenario});
    }
    // idAlim may be a plain feed or a concentrate, such as 40. The percentage is stored as 0, so
    // only kg can lead to the expected figures.
    void kilos(qint64 pres, qint64 viaje, qint64 idAlim, const QString& nombre, double kg) {
        conn().execute(QStringLiteral("insert into prescripcion_detalle_alimentos (id_prescripcion, id_viaje, "
                                      "id_alimento, Alimento, porcentaje, kilos) values (?, ?, ?, ?, 0, ?)"),
                       {pres, viaje, idAlim, nombre, kg});
    }
    // prop is a percentage of the concentrate's kilos: 20 on a load of 50 kg gives 10 kg of idAli.
    // The lines of one concentrate should add up to 100 if the breakdown is to weigh as much as
    // the concentrate.
    void composicion(qint64 pres, qint64 idCon, qint64 idAli, double prop) {
        conn().execute(QStringLiteral("insert into prescripcion_detalle_concentrado (id_prescripcion, id_con, id_ali, "
                                      "prop, orden) values (?, ?, ?, ?, 1)"),
                       {pres, idCon, idAli, prop});
    }
    // A composicion line holds only ids, and the feed's name is stored here for each prescription.
    // The breakdown of 120 feeds relies on it, since its ids 100 to 219 are never created with
    // feed().
    void alimPres(qint64 pres, qint64 id, const QString& nombre) {
        conn().execute(QStringLiteral("insert into prescripcion_alimentos (id_prescripcion, id_alim, nombre) "
                                      "values (?, ?, ?)"),
                       {pres, id, nombre});
    }
    // Suggested and real kilos are the same, so these tests do not tell which of the two is read.
    // A load also lowers the feed's stock, which is why feeds without a purchase show a negative
    // balance.
    void cargaDe(qint64 viaje, qint64 idAlim, const QString& nombre, double kg) {
        conn().execute(QStringLiteral("insert into lectura_carga (id_viaje, id_alim, Descripcion, Kg_Sug, Kg_Real) "
                                      "values (?, ?, ?, ?, ?)"),
                       {viaje, idAlim, nombre, kg, kg});
    }
    // id_receta is 9 on every trip, so two recipes of the readings can be told apart only by
    // des_receta.
    void viajeReal(qint64 id, const QDate& fecha, const QString& receta) {
        conn().execute(QStringLiteral("insert into lectura_viajes (id, turno, id_receta, des_receta, fecha, cab_tot, "
                                      "kg_tot_sug, kg_tot_real, id_prg, id_pres) values (?, 1, 9, ?, ?, 0, 0, 0, 0, 0)"),
                       {id, receta, QDateTime(fecha, QTime(0, 0))});
    }

    // Prescription 5: scenario 1 "A campo" with recipe R1 (Maiz 100.4 and
    // the concentrate Nucleo 50, 20 % Maiz and 80 % Urea), scenario 2 "Corral"
    // with recipe "R'2" (Maiz 30); an older prescription 4.
    void teorico() {
        feed(2, Clase::Alimento, QStringLiteral("Maiz"));
        feed(3, Clase::Alimento, QStringLiteral("Urea"));
        feed(40, Clase::Concentrado, QStringLiteral("Nucleo"));
        escenario(1, QStringLiteral("A campo"));
        escenario(2, QStringLiteral("Corral"));
        receta(1, QStringLiteral("R1"));
        receta(2, QStringLiteral("R'2"));
        prescripcion(4);
        viajePres(4, 1, QStringLiteral("R1"), 1);
        // The 999 kg are a marker: they would swell the Maiz row at once if the older prescription
        // were read or trips were matched by number alone.
        kilos(4, 1, 2, QStringLiteral("Maiz"), 999);
        prescripcion(5);
        viajePres(5, 1, QStringLiteral("R1"), 1);
        kilos(5, 1, 2, QStringLiteral("Maiz"), 100.4);
        kilos(5, 1, 40, QStringLiteral("Nucleo"), 50);
        viajePres(5, 2, QStringLiteral("R'2"), 2);
        kilos(5, 2, 2, QStringLiteral("Maiz"), 30);
        // Of the 50 kg of Nucleo, 20 % is 10 kg of Maiz, which joins the 100.4 kg prescribed
        // directly, and 80 % is 40 kg of Urea, which has no line of its own in any trip.
        composicion(5, 40, 2, 20);
        composicion(5, 40, 3, 80);
        alimPres(5, 2, QStringLiteral("Maiz"));
        alimPres(5, 3, QStringLiteral("Urea"));
    }

    // The form is not shown, so Form_Load is called by hand. The tests do the same with the click
    // handlers after changing a control.
    std::unique_ptr<FrmProyStk> abrir() {
        auto s = std::make_unique<FrmProyStk>();
        s->Form_Load();
        return s;
    }
    // Name, consumption, stock, projected consumption, projected stock, days.
    static QStringList filas(const FrmProyStk& s) {
        QStringList out;
        for (int i = 0; i < s.Report->recordCount(); ++i) {
            const ui::ReportRecord* r = s.Report->record(i);
            QStringList c;
            // Texts are compared as displayed, with rounding and thousands dots. Column 0, the
            // feed id, and column 7, the dry matter stock, are left out.
            for (int k : {1, 2, 3, 4, 5, 6}) c << r->text(k);
            out << c.join(u'|');
        }
        return out;
    }
    static void tildar(FrmProyStk& s, const QString& receta, bool on) {
        for (int i = 0; i < s.ReportRe->recordCount(); ++i)
            if (s.ReportRe->record(i)->text(1) == receta) s.ReportRe->record(i)->item(0)->setChecked(on);
        // The handler runs once, after the tick is set, and recomputes the projection. It also
        // runs when no recipe has that name, so a misspelt name changes no tick and raises no
        // error here.
        s.ReportRe_ItemCheck();
    }
};

// The last prescription, narrowed to the first scenario by name, with the
// concentrate's feeds merged in; other scenarios, recipe ticks (a name with
// an apostrophe) and the breakdown switch.
TEST_P(StockProjection, TheoreticalConsumptionWithFiltersAndBreakdown) {
    teorico();
    voucher(Tipo::Compra, QDate(2024, 3, 1), {{2, 1240, 1}});
    auto s = abrir();
    EXPECT_EQ(s->Escenario_Elegido, 1);
    EXPECT_EQ(s->CmbEscenario->currentText(), QStringLiteral("A campo"));
    EXPECT_EQ(s->Lbl->text(), QStringLiteral("Datos tomados de la ultima prescripcion Nº 5 - 04/03/2024 06:30:00"));
    EXPECT_EQ(s->Report->column(2)->caption(), QStringLiteral("Consumo del Dia "));
    // Maiz is 100.4 + 10 = 110.4, shown as 110; 1240 - 110 leaves 1130, and 1240 / 110 is 11.27,
    // shown as 11 days. Nucleo keeps its own row beside the feeds it is made of.
    EXPECT_EQ(filas(*s), QStringList({QStringLiteral("Maiz|110|1.240|110|1.130|11 Días"),
                                      QStringLiteral("Nucleo|50|0|50|-50|Sin Stock"),
                                      QStringLiteral("Urea|40|0|40|-40|Sin Stock")}));
    // The footer adds the rows as listed, the concentrate and its feeds alike: 110 + 50 + 40 =
    // 200.
    EXPECT_EQ(s->Report->column(2)->footerText(), QStringLiteral("200 Kg"));
    EXPECT_EQ(s->Report->column(4)->footerText(), QStringLiteral("200 Kg"));
    EXPECT_EQ(s->Report->record(2)->text(7), QString());  // Stock MS empty on a breakdown row
    ASSERT_EQ(s->Desglose.size(), 2u);
    EXPECT_EQ(s->ReportCon->recordCount(), 2);
    EXPECT_DOUBLE_EQ(s->Desglose[1].kg, 40);
    // Both recipes are offered although the chosen scenario uses only R1: the checklist is not
    // narrowed by the scenario.
    EXPECT_EQ(s->ReportRe->recordCount(), 2);

    s->CmbEscenario->setCurrentIndex(1);
    s->CmbEscenario_Click(1);
    // Corral has only the 30 kg trip and no concentrate, so no breakdown rows appear. 1240 / 30 is
    // 41.33, shown as 41 days.
    EXPECT_EQ(filas(*s), QStringList({QStringLiteral("Maiz|30|1.240|30|1.210|41 Días")}));
    tildar(*s, QStringLiteral("R'2"), true);
    // R'2 is the only recipe in this scenario, so ticking it must change nothing. What is checked
    // is that the apostrophe gets through the filter.
    EXPECT_EQ(filas(*s), QStringList({QStringLiteral("Maiz|30|1.240|30|1.210|41 Días")}));
    tildar(*s, QStringLiteral("R'2"), false);
    tildar(*s, QStringLiteral("R1"), true);
    // Scenario and recipe filters apply together. R1 belongs to the other scenario, so no trip
    // passes both, and the heading falls back to the plain "Consumo".
    EXPECT_EQ(s->Report->recordCount(), 0);
    EXPECT_EQ(s->Report->column(2)->caption(), QStringLiteral("Consumo"));
    EXPECT_EQ(s->Report->column(2)->footerText(), QStringLiteral("0 Kg"));

    // Without the breakdown the concentrate keeps only its own row.
    s->CmbEscenario->setCurrentIndex(0);
    // R1 was left ticked above. It is the recipe of scenario 1, so the tick hides none of the rows
    // expected below.
    s->CmbEscenario_Click(0);
    s->ChInc->setChecked(false);
    s->ChInc_Click();
    EXPECT_EQ(filas(*s), QStringList({QStringLiteral("Maiz|100|1.240|100|1.140|12 Días"),
                                      QStringLiteral("Nucleo|50|0|50|-50|Sin Stock")}));
    EXPECT_EQ(s->ReportCon->recordCount(), 0);
    EXPECT_TRUE(m_msgs->messageTexts().isEmpty());
}

// No fixed limits: a breakdown of more than 100 lines, a scenario id past
// 16 bits.
TEST_P(StockProjection, BreakdownGrowsAndScenarioIdsPast16Bits) {
    const qint64 grande = 40000;  // past a 16-bit id
    feed(40, Clase::Concentrado, QStringLiteral("Nucleo"));
    escenario(grande, QStringLiteral("A"));
    prescripcion(5);
    viajePres(5, 1, QStringLiteral("R1"), grande);
    // Scenario 7 has no row in escenarios. Its 99999 kg must stay out of the result, which shows
    // that the filter holds for the large id as well.
    viajePres(5, 2, QStringLiteral("R1"), 7);
    kilos(5, 1, 40, QStringLiteral("Nucleo"), 1200);
    kilos(5, 2, 40, QStringLiteral("Nucleo"), 99999);
    for (int i = 0; i < 120; ++i) {
        // 120 equal parts of 100 % turn the 1200 kg of Nucleo into 10 kg for each feed.
        composicion(5, 40, 100 + i, 100.0 / 120);
        alimPres(5, 100 + i, QStringLiteral("F%1").arg(i, 3, 10, QLatin1Char('0')));
    }
    auto s = abrir();
    EXPECT_EQ(s->Escenario_Elegido, grande);
    EXPECT_EQ(s->Desglose.size(), 120u);
    EXPECT_EQ(s->ReportCon->recordCount(), 120);
    ASSERT_EQ(s->Report->recordCount(), 121);
    // Nucleo comes first although "F000" sorts before it by name, so feeds known only from the
    // breakdown are added after the prescribed rows. The grid holds 1 + 120 rows.
    EXPECT_EQ(s->Report->record(0)->text(2), QStringLiteral("1.200"));
    EXPECT_EQ(s->Report->record(120)->text(2), QStringLiteral("10"));
    EXPECT_TRUE(m_msgs->messageTexts().isEmpty());
}

// The loads of the last day with trips, above 0, by recipe; no source at all
// leaves the grid empty without a message.
TEST_P(StockProjection, RealConsumptionOfTheLastDay) {
    feed(2, Clase::Alimento, QStringLiteral("Maiz"));
    feed(3, Clase::Alimento, QStringLiteral("Soja"));
    viajeReal(1, QDate(2024, 3, 4), QStringLiteral("R1"));
    // Loads of the day before must not count as consumption, but they do lower the stock of Maiz
    // seen below.
    cargaDe(1, 2, QStringLiteral("Maiz"), 999);
    viajeReal(2, QDate(2024, 3, 5), QStringLiteral("R1"));
    cargaDe(2, 2, QStringLiteral("Maiz"), 10.4);
    cargaDe(2, 3, QStringLiteral("Soja"), 0);
    viajeReal(3, QDate(2024, 3, 5), QStringLiteral("R'2"));
    cargaDe(3, 2, QStringLiteral("Maiz"), 20);
    cargaDe(3, 3, QStringLiteral("Soja"), 7);

    auto s = abrir();
    EXPECT_EQ(s->Report->recordCount(), 0);  // no prescription
    EXPECT_EQ(s->Lbl->text(), QString());
    s->OptReal->setChecked(true);
    s->OptReal_Click();
    EXPECT_EQ(s->Lbl->text(), QStringLiteral("Datos tomados del dia 05/03/2024"));
    EXPECT_EQ(s->Report->column(2)->caption(), QStringLiteral("Consumo del Dia 05/03/2024"));
    // Maiz: 10.4 + 20 = 30.4 kg on the last day, shown as 30. Its stock is minus all loads of both
    // days, 999 + 10.4 + 20 = 1029.4. The projection subtracts the rounded 30 and gives -1059; the
    // unrounded 30.4 would have given -1060.
    EXPECT_EQ(filas(*s), QStringList({QStringLiteral("Maiz|30|-1.029|30|-1.059|Sin Stock"),
                                      QStringLiteral("Soja|7|-7|7|-14|Sin Stock")}));
    EXPECT_EQ(s->ReportRe->recordCount(), 2);  // recipes of the readings
    tildar(*s, QStringLiteral("R'2"), true);
    // The recipe tick narrows the consumption only. The stock still counts the loads of every
    // recipe, so it stays at -1.029.
    EXPECT_EQ(filas(*s), QStringList({QStringLiteral("Maiz|20|-1.029|20|-1.049|Sin Stock"),
                                      QStringLiteral("Soja|7|-7|7|-14|Sin Stock")}));
    EXPECT_EQ(s->ReportCon->recordCount(), 0);

    conn().execute(QStringLiteral("delete from lectura_viajes"));
    s->OptReal_Click();
    EXPECT_EQ(s->Report->recordCount(), 0);
    // With no trips left the rows are cleared, but the label keeps the day of the last successful
    // reading.
    EXPECT_EQ(s->Lbl->text(), QStringLiteral("Datos tomados del dia 05/03/2024"));
    EXPECT_TRUE(m_msgs->messageTexts().isEmpty());
}

// The bands, "Sin Stock" and the days of cover, fixed and by thresholds.
TEST_P(StockProjection, BandsAndDaysOfCover) {
    // proyectarRenglon works on plain numbers and settings, so one engine is enough.
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "no database";
    struct Caso {
        bool umbrales;
        double saldo, consumo;
        qint64 color;
        QString dias;
    };
    G().Dias_Sin_Stock = 2;
    G().Dias_Stock_Muy_Bajo = 5;
    G().Dias_Stock_Ok = 10;
    // Fixed bands compare the balance with one day's consumption: 0 or less is red, under 1 day
    // orange, from 1 to under 1.2 olive, and from 1.2 green. With thresholds, the limits 2, 5 and
    // 10 are held against the balance itself: 9 is olive even at 100 kg a day. Days are rounded,
    // not cut, so 50 / 100 shows as 1, and without consumption the text is "Sin Stock" whatever
    // the band.
    const Caso casos[] = {
        {false, 0, 100, kRojo, QStringLiteral("Sin Stock")},   {false, -5, 100, kRojo, QStringLiteral("Sin Stock")},
        {false, 50, 100, kNaranja, QStringLiteral("1 Días")},  {false, 100, 100, kOliva, QStringLiteral("1 Días")},
        {false, 119, 100, kOliva, QStringLiteral("1 Días")},   {false, 120, 100, kVerde, QStringLiteral("1 Días")},
        {false, 1240, 100, kVerde, QStringLiteral("12 Días")}, {false, 123400, 100, kVerde, QStringLiteral("1234 Días")},
        {false, 50, 0, kVerde, QStringLiteral("Sin Stock")},   {false, 0.4, 100, kNaranja, QStringLiteral("Sin Stock")},
        {true, 2, 1, kRojo, QStringLiteral("Sin Stock")},      {true, 5, 1, kNaranja, QStringLiteral("5 Días")},
        {true, 9, 100, kOliva, QStringLiteral("0 Días")},      {true, 10, 1, kVerde, QStringLiteral("10 Días")},
        {true, 50, 0, kVerde, QStringLiteral("Sin Stock")},
    };
    for (const Caso& c : casos) {
        G().Usar_Umbrales_Stock = c.umbrales;
        const CeldasProyeccion p = proyectarRenglon(c.saldo, c.consumo, 1);
        EXPECT_EQ(p.colorActual, c.color) << c.saldo << " / " << c.consumo;
        EXPECT_EQ(p.enElTiempo, c.dias) << c.saldo << " / " << c.consumo;
        // The colour of the days follows their text and not the band: a balance of 50 with no
        // consumption is green, but its "Sin Stock" is red.
        EXPECT_EQ(p.colorTiempo, c.dias == QStringLiteral("Sin Stock") ? kRojo : kNegro);
    }
    G().Usar_Umbrales_Stock = false;
    // Over 8 days, 30 kg a day make 240 kg, and 100 - 240 = -140 falls in the red band although
    // today's stock does not.
    const CeldasProyeccion p = proyectarRenglon(100, 30, 8);
    EXPECT_EQ(p.consumoProyectado, QStringLiteral("240"));
    EXPECT_EQ(p.stockProyectado, QStringLiteral("-140"));
    EXPECT_EQ(p.colorProyectado, kRojo);
    EXPECT_EQ(p.stockActual, QStringLiteral("100"));
}

// The projection date: today and later recompute; before today is refused
// and nothing changes, also when a source is clicked.
TEST_P(StockProjection, DateCheck) {
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "the same screen on both engines";
    teorico();
    auto s = abrir();
    // Today counts as a full day, so the projection starts at 1 and a date 7 days ahead gives 8.
    EXPECT_DOUBLE_EQ(s->Dias_Proyeccion, 1);
    s->DT->setValue(QDate::currentDate().addDays(7));
    EXPECT_DOUBLE_EQ(s->Dias_Proyeccion, 8);
    // The daily figure is rounded before it is multiplied: 110 x 8 = 880, where 110.4 x 8 would
    // show 883.
    EXPECT_EQ(s->Report->record(0)->text(4), QStringLiteral("880"));
    s->DT->setValue(QDate::currentDate().addDays(-1));
    EXPECT_EQ(m_msgs->messageTexts(),
              QStringList({QStringLiteral("No puede elegir una fecha de proyección menor a la actual ")}));
    EXPECT_EQ(m_msgs->calls().at(0).title, QStringLiteral("Seleccion de proyección"));
    // The picker keeps the refused date while the days and the rows stay as they were, so the date
    // shown and the projection differ until a valid date is chosen.
    EXPECT_EQ(s->DT->value(), QDate::currentDate().addDays(-1));
    EXPECT_DOUBLE_EQ(s->Dias_Proyeccion, 8);
    EXPECT_EQ(s->Report->record(0)->text(4), QStringLiteral("880"));
    EXPECT_FALSE(s->DT->validate());
    s->OptReal->setChecked(true);
    s->OptReal_Click();
    // There are no trip readings here, so a rebuild from the real source would have left 0 rows.
    // Three rows show that the date check stopped it first.
    EXPECT_EQ(s->Report->recordCount(), 3);  // not rebuilt
    // One message each from setValue, validate and the click on the source: every path repeats the
    // check.
    EXPECT_EQ(m_msgs->messageTexts().size(), 3);
}

// Grid edits: a new row takes a feed (stock and dry matter at once), a typed
// "12.5" is 12,5 kg a day, a feed already listed empties the row, a
// consumption that is no number is refused; the row buttons.
TEST_P(StockProjection, GridEdits) {
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "the same screen on both engines";
    teorico();
    feed(6, Clase::Alimento, QStringLiteral("Heno d'alfalfa"));
    voucher(Tipo::Compra, QDate(2024, 3, 1), {{6, 250, 1}});
    auto s = abrir();
    ASSERT_EQ(s->Report->recordCount(), 3);
    // The button in column 9 adds a blank row below the one clicked, so the new row is number 1.
    // The button in column 8, used at the end, removes its row.
    s->Report_ItemButtonClick(0, 9);
    ASSERT_EQ(s->Report->recordCount(), 4);
    EXPECT_EQ(s->Report->record(1)->text(1), QString());
    EXPECT_EQ(s->Report->column(2)->footerText(), QStringLiteral("200 Kg"));  // unchanged
    s->Proyectar();  // a blank row waits
    EXPECT_TRUE(m_msgs->messageTexts().isEmpty());

    ASSERT_TRUE(s->Report->applyEdit(1, 1, QStringLiteral("Heno d'alfalfa")));
    const ui::ReportRecord* r = s->Report->record(1);
    EXPECT_EQ(r->item(0)->value().toLongLong(), 6);
    EXPECT_EQ(r->text(3), QStringLiteral("250"));
    EXPECT_DOUBLE_EQ(r->item(7)->value().toDouble(), 0.9);
    // Choosing the feed fills in stock and dry matter, but the projection stays blank until a
    // consumption is typed.
    EXPECT_EQ(r->text(5), QString());
    // The dot is accepted as a decimal mark although the configured separator is the comma.
    ASSERT_TRUE(s->Report->applyEdit(1, 2, QStringLiteral("12.5")));
    EXPECT_EQ(r->text(2), QStringLiteral("12,50"));
    EXPECT_EQ(r->text(4), QStringLiteral("13"));
    // The projected stock is taken from the rounded 13: 250 - 13 = 237. The days use the 12.5 as
    // typed: 250 / 12.5 = 20, where 13 would give 19.
    EXPECT_EQ(r->text(5), QStringLiteral("237"));
    EXPECT_EQ(r->text(6), QStringLiteral("20 Días"));

    EXPECT_FALSE(s->Report->applyEdit(1, 2, QStringLiteral("doce")));
    EXPECT_EQ(r->text(2), QStringLiteral("12,50"));
    ASSERT_EQ(m_msgs->messageTexts().size(), 1);
    EXPECT_TRUE(m_msgs->messageTexts().at(0).contains(QStringLiteral("no es un numero")));

    // Row 0 already holds Maiz, so the name counts as listed even when typed into its own row.
    // Name and consumption are both cleared.
    EXPECT_FALSE(s->Report->applyEdit(0, 1, QStringLiteral("Maiz")));
    EXPECT_EQ(m_msgs->messageTexts().last(), QStringLiteral("Ya existe este alimento en la grilla"));
    EXPECT_EQ(s->Report->record(0)->text(1), QString());
    EXPECT_EQ(s->Report->record(0)->text(2), QString());

    // Removing the emptied row moves Heno up to row 0. Row numbers used before this point no
    // longer hold, and r is not read again.
    s->Report_ItemButtonClick(0, 8);
    EXPECT_EQ(s->Report->recordCount(), 3);
    EXPECT_EQ(s->Report->record(0)->text(1), QStringLiteral("Heno d'alfalfa"));
}

// Export to "Hoja1" under the title with the field names in row 4; print to
// PDF with the projection date in the header.
TEST_P(StockProjection, ExportsAndPrints) {
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "the same screen on both engines";
    teorico();
    ProgramDir dir;
    QString abierto;
    // The opener is shared by the whole program and the lambda refers to the local abierto, so the
    // former opener is put back below before abierto goes out of scope.
    const auto previo = ui::excel::setWorkbookOpener([&](const QString& path) {
        abierto = path;
        return true;
    });
    auto s = abrir();
    s->CmdExportar_Click();
    ASSERT_FALSE(abierto.isEmpty());
    {
        // The reader lives in its own block so that it has let go of the workbook before the file
        // is removed.
        ui::excel::XlsxReader x(abierto);
        EXPECT_EQ(x.sheetNames(), QStringList({QStringLiteral("Hoja1")}));
        const ui::excel::XlsxSheet h = x.sheet(QStringLiteral("Hoja1"));
        EXPECT_EQ(h.value(1, 1).toString(), QStringLiteral("Proyeccion de Stock"));
        EXPECT_EQ(h.value(4, 1).toString(), QStringLiteral("ALIMENTO"));
        EXPECT_EQ(h.value(4, 5).toString(), QStringLiteral("STOCK_PARA"));
        EXPECT_EQ(h.value(5, 1).toString(), QStringLiteral("Maiz"));
        // Records start in sheet row 5, so row 6 is Nucleo. The days are in sheet column 5 but in
        // grid column 6: the two numberings must not be mixed.
        EXPECT_EQ(h.value(6, 5).toString(), QStringLiteral("Sin Stock"));
    }
    QFile::remove(abierto);
    ui::excel::setWorkbookOpener(previo);

    const QString pdf = dir.file(QStringLiteral("proy.pdf"));
    // The hook takes the place of the preview window and must be set before the print click. The
    // grid it receives is written straight to a PDF.
    s->vistaPrevia = [&](ui::ReportGrid& g) { EXPECT_TRUE(g.printToPdf(pdf)); };
    s->CmdImprimir_Click();
    EXPECT_EQ(s->Report->printHeader(), QStringLiteral("Consumo Proyectado al dia ") +
                                            QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_GT(QFileInfo(pdf).size(), 0);
}

// On both desktops, in both looks, with recipe names of the length farms
// use: the recipe checklist and the projection list keep their columns
// inside them (a long name cut in the middle, the grid's tooltip showing it
// whole; headings on two lines where one does not hold them), and the
// breakdown shows its cells whole.
TEST_P(StockProjection, WholeOnEveryDesktop) {
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "the same screen on both engines";
    teorico();
    receta(3, QStringLiteral("Dieta de terminación con grano húmedo de maíz"));
    receta(4, QStringLiteral("Dieta de terminación con silaje de maíz picado"));
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect& room, const QString& where) {
        // Over a main window on the whole desktop, as the program opens it.
        QWidget owner;
        // The window must be shown first: windowHandle() and the real frame margins exist only
        // once there is a native window. Taking off the margins makes the outer frame fill the
        // room exactly.
        owner.show();
        owner.setGeometry(room.marginsRemoved(owner.windowHandle()->frameMargins()));
        // Declared after owner, so the form is destroyed first. In the opposite order the parent
        // would delete its child and the unique_ptr would delete it again.
        auto s = std::make_unique<FrmProyStk>(&owner);
        ui::fitWindowToContent(s.get());
        s->show();
        test::settleLayouts();
        EXPECT_TRUE(room.contains(s->frameGeometry()));
        s->PushButton1->click();
        test::settleLayouts();
        test::saveShot(s.get(), QStringLiteral("FrmProyStk-") + where);
        EXPECT_EQ(test::columnsNotInside(*s->ReportRe), QStringList());
        // Only where two lines do not hold them (the list narrower than the
        // least it asks), the headings of the columns only read are cut.
        const bool enough = s->Report->width() >= s->Report->minimumSizeHint().width();
        // A fault is tolerated only if it is a cut heading, its column cannot be edited and the
        // list is narrower than its minimum size hint. Any other fault, or an editable column's
        // heading, fails on every desktop.
        for (const QString& fault : test::columnsNotInside(*s->Report)) {
            bool readOnly = false;
            for (int c = 0; c < s->Report->columnCount(); ++c)
                readOnly = readOnly || (fault == QStringLiteral("heading cut: ") + s->Report->column(c)->caption() &&
                                        !s->Report->column(c)->editable());
            EXPECT_TRUE(!enough && readOnly) << fault.toStdString();
        }
        EXPECT_EQ(test::cutCells(*s->ReportCon), QStringList());
        s->PushButton2->click();
        test::saveShot(s.get(), QStringLiteral("FrmProyStk-lista-") + where);
        // Overlaps are checked after the click on PushButton2, not while the breakdown opened by
        // PushButton1 is in front.
        EXPECT_EQ(test::overlappingControls(s.get()), QStringList());
        s->close();
    });
}

// Return in a box of the screen (the scenario, the date) presses no button:
// the breakdown opens only by its own button.
TEST_P(StockProjection, ReturnPressesNoButton) {
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "the same screen on both engines";
    teorico();
    FrmProyStk s;
    s.show();
    // Key presses go to the active window. Without activation Return would reach nothing and the
    // checks below would pass for the wrong reason.
    ASSERT_TRUE(test::activate(&s));
    for (QWidget* box : std::initializer_list<QWidget*>{s.CmbEscenario, s.DT}) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->setFocus();
        QCoreApplication::processEvents();
        test::systemKey(Qt::Key_Return);
        EXPECT_FALSE(s.FrDesglose->isVisible());
        EXPECT_TRUE(s.isVisible());
    }
    // In a Qt dialog the default button answers Return from any field, so none may be default, not
    // even those away from the two boxes tried above.
    for (QPushButton* b : s.findChildren<QPushButton*>()) EXPECT_FALSE(b->isDefault()) << b->text().toStdString();
    // The button itself must still work, which also shows that the panel was hidden above because
    // Return did not open it, not because it cannot appear.
    s.PushButton1->click();
    EXPECT_TRUE(s.FrDesglose->isVisible());
}

// Each test runs once per engine. Those that need no second run skip themselves through
// GetParam(), so they are listed as skipped there and not missing.
PELLAVO_BOTH_ENGINES(StockProjection);

}  // namespace
