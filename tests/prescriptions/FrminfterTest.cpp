#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QTabWidget>

#include "AnalysesDb.h"
#include "CellFit.h"
#include "RecordingConnection.h"
#include "WindowInput.h"
#include "core/ui/charts/Chart.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "prescriptions/Frminfter.h"
#include "prescriptions/GroupTotals.h"

using namespace pellavo;
using db::Engine;
using prescriptions::Frminfter;

namespace {

const QDate d1Frminfter(2024, 5, 1);

QString cellsFrminfter(const ui::ReportRecord* r) {
    QStringList out;
    for (int i = 0; i < r->itemCount(); ++i) out << r->text(i);
    return out.join(QLatin1Char('|'));
}

QStringList shown(const ui::ReportGrid& g) {
    QStringList out;
    for (const ui::ReportRecord* r : prescriptions::recordsInDisplayOrder(g)) out << cellsFrminfter(r);
    return out;
}

QStringList footer(const ui::ReportGrid& g) {
    QStringList out;
    for (int p = 0; p < g.columnCount(); ++p) out << g.column(p)->footerText();
    return out;
}

// Waits for the day totals the timer adds after a date-mode load.
void waitTotals(Frminfter& w) {
    ASSERT_TRUE(test::processEventsUntil([&] { return !w.T1->isActive(); })) << "the day totals never came";
    QApplication::processEvents();
}

class RecipeComparison : public test::AnalysesDbTest {
protected:
    // Prescription 1 on 28/04 (in force up to 01/05), prescriptions 2 and 3
    // on 02/05 (2 in force that day, 3 on 03/05 only until 4 comes on
    // 04/05 with no scenario 1 trip). A reading before any prescription,
    // recipe names differing in case, a scenario 2 trip.
    void company() {
        pres(1, QDate(2024, 4, 28));
        presTrip(1, 1, QStringLiteral("Recria"), 1);
        presFeed(1, 1, QStringLiteral("Maiz"), 1000);
        presFeed(1, 1, QStringLiteral("Silo"), 500);
        presTrip(1, 2, QStringLiteral("Recria"), 2);
        presFeed(1, 2, QStringLiteral("Maiz"), 999);
        pres(2, QDate(2024, 5, 2));
        presTrip(2, 1, QStringLiteral("Recria"), 1);
        presFeed(2, 1, QStringLiteral("Maiz"), 1200);
        presTrip(2, 2, QStringLiteral("Engorde"), 1);
        presFeed(2, 2, QStringLiteral("Maiz"), 300);
        pres(3, QDate(2024, 5, 2));
        presTrip(3, 1, QStringLiteral("Recria"), 1);
        presFeed(3, 1, QStringLiteral("Maiz"), 5000);
        pres(4, QDate(2024, 5, 4));
        presTrip(4, 1, QStringLiteral("Recria"), 2);
        presFeed(4, 1, QStringLiteral("Maiz"), 50);

        read(10, QDate(2024, 4, 27), QStringLiteral("Recria"));
        readLoad(10, QStringLiteral("Maiz"), 777);
        read(11, d1, QStringLiteral("Recria"));
        readLoad(11, QStringLiteral("Maiz"), 1234);
        readLoad(11, QStringLiteral("Silo"), 500);
        read(12, d1, QStringLiteral("recria"));
        readLoad(12, QStringLiteral("Maiz"), 10);
        read(13, QDate(2024, 5, 2), QStringLiteral("Recria"));
        readLoad(13, QStringLiteral("Maiz"), 700.25);
        read(14, QDate(2024, 5, 2), QStringLiteral("Recria"));
        readLoad(14, QStringLiteral("Maiz"), 499.75);
        read(15, QDate(2024, 5, 5), QStringLiteral("Recria"));
        readLoad(15, QStringLiteral("Maiz"), 800);
    }

    void load(Frminfter& w, const QDate& desde, const QDate& hasta, bool porDia, const QString& filtro = {}) {
        w.DTdesde->setValue(desde);
        w.DThasta->setValue(hasta);
        w.ChFec->setChecked(porDia);
        w.ChFec_Click();
        w.CmbFiltro->setEditText(filtro);
        w.Cargar();
    }
};

}  // namespace

// A fresh window: first of the month to today, the recipe list, an empty
// grid, no chart tab; the chart tab follows the mode box.
TEST_P(RecipeComparison, DefaultsAndTabRule) {
    company();
    Frminfter w;
    const QDate hoy = QDate::currentDate();
    EXPECT_EQ(w.DTdesde->value(), QDate(hoy.year(), hoy.month(), 1));
    EXPECT_EQ(w.DThasta->value(), hoy);
    EXPECT_EQ(w.Report->recordCount(), 0);
    EXPECT_FALSE(w.graficoVisible());
    QStringList lista;
    for (int i = 0; i < w.CmbFiltro->count(); ++i) lista << w.CmbFiltro->itemText(i);
    lista.sort();
    EXPECT_EQ(lista, QStringList({QStringLiteral("Engorde"), QStringLiteral("Recria")}));
    EXPECT_EQ(w.CmbFiltro->currentText(), QString());

    w.ChFec->click();
    EXPECT_TRUE(w.graficoVisible());
    EXPECT_EQ(w.Report->recordCount(), 0);  // a tick loads nothing
    w.Tabb->setCurrentIndex(Frminfter::kTabGrafico);
    w.ChFec->click();
    EXPECT_FALSE(w.graficoVisible());
    EXPECT_EQ(w.Tabb->currentIndex(), Frminfter::kTabDatos);
    EXPECT_EQ(messages(), QStringList());
}

// Date mode: the prescription in force per day (lowest id of the day, else
// the highest earlier one), scenario 1 only, recipes told apart by case,
// kilograms kept with their decimals until shown, a day before any
// prescription left out; day totals 300 ms later, again after regrouping,
// never twice.
TEST_P(RecipeComparison, DateModeRowsFooterAndDayTotals) {
    company();
    Frminfter w;
    load(w, QDate(2024, 4, 27), QDate(2024, 5, 5), true);
    EXPECT_EQ(messages(), QStringList());
    ASSERT_EQ(w.Report->groupColumnCount(), 1);
    EXPECT_EQ(w.Report->groupColumn(0)->caption(), QStringLiteral("Fecha"));
    EXPECT_FALSE(w.Report->column(0)->visible());
    const QStringList filas = {
        QStringLiteral("28/04/2024|Recria|Maiz|1.000|0|-1.000|-100,00"),
        QStringLiteral("28/04/2024|Recria|Silo|500|0|-500|-100,00"),
        QStringLiteral("29/04/2024|Recria|Maiz|1.000|0|-1.000|-100,00"),
        QStringLiteral("29/04/2024|Recria|Silo|500|0|-500|-100,00"),
        QStringLiteral("30/04/2024|Recria|Maiz|1.000|0|-1.000|-100,00"),
        QStringLiteral("30/04/2024|Recria|Silo|500|0|-500|-100,00"),
        QStringLiteral("01/05/2024|Recria|Maiz|1.000|1.234|234|23,40"),
        QStringLiteral("01/05/2024|Recria|Silo|500|500|0|0,00"),
        QStringLiteral("01/05/2024|recria|Maiz|0|10|10|0,00"),
        QStringLiteral("02/05/2024|Engorde|Maiz|300|0|-300|-100,00"),
        QStringLiteral("02/05/2024|Recria|Maiz|1.200|1.200|0|0,00"),
        QStringLiteral("03/05/2024|Recria|Maiz|5.000|0|-5.000|-100,00"),
        QStringLiteral("05/05/2024|Recria|Maiz|0|800|800|0,00"),
    };
    EXPECT_EQ(shown(*w.Report), filas);
    EXPECT_EQ(footer(*w.Report),
              QStringList({QString(), QStringLiteral("Consumo total"), QString(), QStringLiteral("12.500"),
                           QStringLiteral("3.744"), QStringLiteral("-8.756"), QStringLiteral("-70,05")}));

    waitTotals(w);
    const QStringList conTotales = shown(*w.Report);
    EXPECT_EQ(conTotales.filter(QStringLiteral("TOTAL GRUPAL")),
              QStringList({QStringLiteral("28/04/2024|TOTAL GRUPAL - 28/04/2024|Silo|1.500|0|-1.500|-100,00"),
                           QStringLiteral("29/04/2024|TOTAL GRUPAL - 29/04/2024|Silo|1.500|0|-1.500|-100,00"),
                           QStringLiteral("30/04/2024|TOTAL GRUPAL - 30/04/2024|Silo|1.500|0|-1.500|-100,00"),
                           QStringLiteral("01/05/2024|TOTAL GRUPAL - 01/05/2024|Maiz|1.500|1.744|244|16,27"),
                           QStringLiteral("02/05/2024|TOTAL GRUPAL - 02/05/2024|Maiz|1.500|1.200|-300|-20,00"),
                           QStringLiteral("03/05/2024|TOTAL GRUPAL - 03/05/2024|Maiz|5.000|0|-5.000|-100,00"),
                           QStringLiteral("05/05/2024|TOTAL GRUPAL - 05/05/2024|Maiz|0|800|800|0,00")}));
    // Bold, the feed in white; each day ends with its total.
    for (const ui::ReportRecord* r : prescriptions::recordsInDisplayOrder(*w.Report)) {
        if (!prescriptions::isTotalRow(r, 1)) continue;
        EXPECT_TRUE(r->item(3)->bold());
        EXPECT_EQ(r->item(2)->textColor(), QColor(Qt::white));
    }
    EXPECT_TRUE(conTotales[2].contains(QStringLiteral("TOTAL GRUPAL - 28/04/2024")));

    // Regrouping by day removes the totals and adds them again, once.
    w.Report_ColumnArrangementChanged(0, ui::reportreason::ColumnGrouped);
    EXPECT_EQ(shown(*w.Report).filter(QStringLiteral("TOTAL GRUPAL")).size(), 0);
    waitTotals(w);
    EXPECT_EQ(shown(*w.Report), conTotales);
    EXPECT_EQ(prescriptions::addDayTotals(*w.Report), 0);
    // Another column than the day does nothing.
    w.Report_ColumnArrangementChanged(1, ui::reportreason::ColumnGrouped);
    EXPECT_FALSE(w.T1->isActive());
    EXPECT_EQ(messages(), QStringList());
}

// Range mode sums the days with a prescription in force per recipe and
// feed, grouped by recipe, no totals; the LIKE filter keeps its engine
// comparison (both cases) and an apostrophe is only text.
TEST_P(RecipeComparison, RangeModeFilterAndReversedRange) {
    company();
    Frminfter w;
    load(w, QDate(2024, 4, 27), QDate(2024, 5, 5), false);
    EXPECT_EQ(w.Report->groupColumn(0)->caption(), QStringLiteral("Receta"));
    EXPECT_EQ(shown(*w.Report), QStringList({QStringLiteral("Engorde|Maiz|300|0|-300|-100,00"),
                                             QStringLiteral("Recria|Maiz|10.200|3.234|-6.966|-68,29"),
                                             QStringLiteral("Recria|Silo|2.000|500|-1.500|-75,00"),
                                             QStringLiteral("recria|Maiz|0|10|10|0,00")}));
    EXPECT_EQ(footer(*w.Report).mid(0, 3), QStringList({QStringLiteral("Consumo total"), QString(),
                                                        QStringLiteral("12.500")}));
    // Only the timer adds group totals: in range mode it is not started.
    EXPECT_FALSE(w.T1->isActive());
    QApplication::processEvents();
    EXPECT_EQ(shown(*w.Report).filter(QStringLiteral("TOTAL GRUPAL")).size(), 0);

    load(w, QDate(2024, 5, 1), QDate(2024, 5, 2), false, QStringLiteral("recria"));
    EXPECT_EQ(shown(*w.Report), QStringList({QStringLiteral("Recria|Maiz|2.200|2.434|234|10,64"),
                                             QStringLiteral("Recria|Silo|500|500|0|0,00"),
                                             QStringLiteral("recria|Maiz|0|10|10|0,00")}));
    load(w, QDate(2024, 5, 1), QDate(2024, 5, 2), false, QStringLiteral("O'Hara"));
    EXPECT_EQ(shown(*w.Report), QStringList());
    EXPECT_EQ(messages(), QStringList());

    load(w, QDate(2024, 5, 5), QDate(2024, 5, 1), true);
    EXPECT_EQ(w.Report->recordCount(), 0);
    EXPECT_EQ(footer(*w.Report), QStringList({QString(), QStringLiteral("Consumo total"), QString(), QStringLiteral("0"),
                                              QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0,00")}));
    EXPECT_EQ(messages(), QStringList());
}

// A trip sent to the tablet by the direct link comes back with its names
// folded ("Engorde terminacion", "Silo de maiz"), one read through the
// cloud with its accents: both meet the accented prescription in one row,
// which shows the prescribed names; a row only the readings have keeps its
// own; case still keeps rows apart. Over a range whose first day has only
// the readings, the row takes the prescribed names once they come. The
// recipe filter, picked from the prescriptions, takes the readings of
// either spelling.
TEST_P(RecipeComparison, NamesTheTabletSpelledWithoutAccentsMeetTheirPrescription) {
    const QString receta = QStringLiteral("Engorde terminación");
    pres(1, d1);
    presTrip(1, 1, receta, 1);
    presFeed(1, 1, QStringLiteral("Silo de maíz"), 1950);
    presFeed(1, 1, QStringLiteral("Maíz"), 1100);
    presFeed(1, 1, QStringLiteral("Concentrado"), 330);
    read(11, d1, QStringLiteral("Engorde terminacion"));  // by the tablet
    readLoad(11, QStringLiteral("Silo de maiz"), 1919);
    readLoad(11, QStringLiteral("Maiz"), 1090);
    readLoad(11, QStringLiteral("Núcleo"), 40);
    read(12, d1, receta);  // by the cloud
    readLoad(12, QStringLiteral("Concentrado"), 324);
    read(13, d1, QStringLiteral("engorde terminacion"));
    readLoad(13, QStringLiteral("Maiz"), 5);
    Frminfter w;
    load(w, d1, d1, true);
    EXPECT_EQ(shown(*w.Report),
              QStringList({QStringLiteral("01/05/2024|Engorde terminacion|Núcleo|0|40|40|0,00"),
                           QStringLiteral("01/05/2024|Engorde terminación|Concentrado|330|324|-6|-1,82"),
                           QStringLiteral("01/05/2024|Engorde terminación|Maíz|1.100|1.090|-10|-0,91"),
                           QStringLiteral("01/05/2024|Engorde terminación|Silo de maíz|1.950|1.919|-31|-1,59"),
                           QStringLiteral("01/05/2024|engorde terminacion|Maiz|0|5|5|0,00")}));
    waitTotals(w);

    // The readings a day before the prescription was in force for them.
    read(14, d1.addDays(-1), QStringLiteral("Engorde terminacion"));
    readLoad(14, QStringLiteral("Maiz"), 100);
    pres(2, d1.addDays(-1));
    load(w, d1.addDays(-1), d1, false);
    EXPECT_EQ(shown(*w.Report).filter(QStringLiteral("|Ma")),
              QStringList({QStringLiteral("Engorde terminación|Maíz|1.100|1.190|90|8,18"),
                           QStringLiteral("engorde terminacion|Maiz|0|5|5|0,00")}));

    load(w, d1, d1, false, receta);
    EXPECT_EQ(shown(*w.Report),
              QStringList({QStringLiteral("Engorde terminacion|Núcleo|0|40|40|0,00"),
                           QStringLiteral("Engorde terminación|Concentrado|330|324|-6|-1,82"),
                           QStringLiteral("Engorde terminación|Maíz|1.100|1.090|-10|-0,91"),
                           QStringLiteral("Engorde terminación|Silo de maíz|1.950|1.919|-31|-1,59"),
                           QStringLiteral("engorde terminacion|Maiz|0|5|5|0,00")}));
    EXPECT_EQ(messages(), QStringList());
}

// Whole kilograms: the prescribed sum comes whole, a row met again is left
// whole, and the difference and its percentage follow the whole figures;
// the footer adds the lines as they came. Over a range each day is rounded
// into the row. Prescribed 100.4 against a real 100.6 is a kilogram more.
TEST_P(RecipeComparison, FiguresInWholeKilograms) {
    pres(1, d1);
    presTrip(1, 1, QStringLiteral("Recria"), 1);
    presFeed(1, 1, QStringLiteral("Maiz"), 60.3);
    presFeed(1, 1, QStringLiteral("Maiz"), 40.1);
    read(11, d1, QStringLiteral("Recria"));
    readLoad(11, QStringLiteral("Maiz"), 100.6);
    read(12, d1.addDays(1), QStringLiteral("Recria"));
    readLoad(12, QStringLiteral("Maiz"), 50.25);
    readLoad(12, QStringLiteral("Maiz"), 50.35);

    Frminfter w;
    load(w, d1, d1, true);
    EXPECT_EQ(shown(*w.Report), QStringList({QStringLiteral("01/05/2024|Recria|Maiz|100|101|1|1,00")}));
    EXPECT_EQ(footer(*w.Report), QStringList({QString(), QStringLiteral("Consumo total"), QString(),
                                              QStringLiteral("100"), QStringLiteral("101"), QStringLiteral("1"),
                                              QStringLiteral("1,00")}));
    waitTotals(w);
    EXPECT_EQ(shown(*w.Report).filter(QStringLiteral("TOTAL GRUPAL")),
              QStringList({QStringLiteral("01/05/2024|TOTAL GRUPAL - 01/05/2024|Maiz|100|101|1|1,00")}));

    // Over two days: 100 + 100.6 is 101, 101 + 100 prescribed, then 101 +
    // 100.6 is 202. The server's sums come whole (101 a day), the local
    // database's as they are (201.2 in all).
    load(w, d1, d1.addDays(1), false);
    EXPECT_EQ(shown(*w.Report), QStringList({QStringLiteral("Recria|Maiz|200|202|2|1,00")}));
    const bool server = GetParam() == Engine::MySql;
    EXPECT_EQ(footer(*w.Report),
              QStringList({QStringLiteral("Consumo total"), QString(), QStringLiteral("200"),
                           server ? QStringLiteral("202") : QStringLiteral("201"),
                           server ? QStringLiteral("2") : QStringLiteral("1"),
                           server ? QStringLiteral("1,00") : QStringLiteral("0,50")}));
    EXPECT_EQ(messages(), QStringList());
}

// Typing in the recipe box loads at every key with the text so far.
TEST_P(RecipeComparison, EveryKeyLoads) {
    company();
    Frminfter w;
    w.DTdesde->setValue(d1);
    w.DThasta->setValue(QDate(2024, 5, 2));
    test::typeKeys(w.CmbFiltro->lineEdit(), QStringLiteral("Engord"));
    EXPECT_EQ(w.Report->recordCount(), 0);  // no wildcard: a part matches nothing
    test::typeKeys(w.CmbFiltro->lineEdit(), QStringLiteral("e"));
    EXPECT_EQ(shown(*w.Report), QStringList({QStringLiteral("Engorde|Maiz|300|0|-300|-100,00")}));
}

// A click on "Agrupar por fecha" while the recipe box has the focus: leaving
// the box loads once, in the mode of that moment, while the press is being
// delivered; the click then ticks the box whole and offers the chart tab.
TEST_P(RecipeComparison, AClickThatLeavesTheRecipeBoxLoadsOnceAndActs) {
    company();
    auto rec = std::make_shared<test::RecordingConnection>(conn());
    G().Conexion_Principal = rec;
    Frminfter w;
    w.DTdesde->setValue(d1);
    w.DThasta->setValue(QDate(2024, 5, 2));
    // Picked from the list earlier: the box shows its entry.
    w.CmbFiltro->setCurrentIndex(w.CmbFiltro->findText(QStringLiteral("Engorde")));
    ASSERT_EQ(w.CmbFiltro->currentText(), QStringLiteral("Engorde"));
    w.resize(1024, 768);
    w.show();
    ASSERT_TRUE(test::activate(&w));
    w.CmbFiltro->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(w.CmbFiltro->hasFocus());
    rec->statements.clear();

    QStyleOptionButton opt;
    opt.initFrom(w.ChFec);
    const QRect box = w.ChFec->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, w.ChFec);
    test::queueClick(w.ChFec, box.center());
    test::deliverQueuedInput();

    int cargas = 0;
    for (const test::RecordingConnection::Statement& st : rec->statements)
        cargas += st.sql.startsWith(QLatin1String("select id, fecha from prescripcion where")) ? 1 : 0;
    EXPECT_EQ(cargas, 1);
    EXPECT_TRUE(w.ChFec->isChecked());
    EXPECT_FALSE(w.ChFec->isDown());
    EXPECT_TRUE(w.graficoVisible());
    // Loaded before the tick: range mode.
    EXPECT_EQ(shown(*w.Report), QStringList({QStringLiteral("Engorde|Maiz|300|0|-300|-100,00")}));
    EXPECT_FALSE(w.FrEspere->isVisible());
    EXPECT_EQ(messages(), QStringList());
    w.close();
}

// The chart: a pair of bars per day from the total rows, 0 for a day
// between totals, nothing after the last one, tool tips by data set.
TEST_P(RecipeComparison, ChartFromDayTotals) {
    company();
    Frminfter w;
    w.resize(1024, 768);
    load(w, QDate(2024, 5, 1), QDate(2024, 5, 6), true);
    waitTotals(w);
    ASSERT_EQ(w.Chart->seriesCount(), 2);
    EXPECT_EQ(w.Chart->seriesName(0), QStringLiteral("Kilos Prescriptos'"));
    EXPECT_EQ(w.Chart->seriesName(1), QStringLiteral("Kilos Reales'"));
    EXPECT_EQ(w.Chart->xLabels().size(), 6);
    EXPECT_EQ(w.Chart->xTitle(), QStringLiteral("Fecha"));
    EXPECT_EQ(w.Chart->title(), QStringLiteral("Comparativo - Desde: 01/05/2024 Hasta: 06/05/2024"));
    const ui::ChartValues pres = w.Chart->seriesValues(0);
    const ui::ChartValues real = w.Chart->seriesValues(1);
    EXPECT_EQ(pres, ui::ChartValues({1500.0, 1500.0, 5000.0, 0.0, 0.0, std::nullopt}));
    EXPECT_EQ(real, ui::ChartValues({1744.0, 1200.0, 0.0, 0.0, 800.0, std::nullopt}));
    EXPECT_EQ(w.Chart->pointTip(0, 0), QStringLiteral("[Kilos Prescriptos'] Día 01/05/2024: 1500"));

    // Dates moved past a total: the drawing stops and the chart stays.
    w.DTdesde->setValue(QDate(2024, 5, 3));
    w.Graficar_Prescripto_Real();
    EXPECT_EQ(w.Chart->xLabels().size(), 6);
    EXPECT_EQ(messages(), QStringList());
}

// The dashboard's drill-down: a new window on one day in date mode with the
// chart tab, loaded before it shows; the totals and chart follow.
TEST_P(RecipeComparison, DashboardOpensOneDay) {
    company();
    int shows = 0;
    prescriptions::comparativoShowHook() = [&](Frminfter& w) {
        ++shows;
        EXPECT_EQ(w.DTdesde->value(), d1);
        EXPECT_EQ(w.DThasta->value(), d1);
        EXPECT_TRUE(w.ChFec->isChecked());
        EXPECT_TRUE(w.graficoVisible());
        EXPECT_EQ(w.CmbFiltro->currentText(), QString());
        EXPECT_EQ(shown(*w.Report).size(), 3);
        waitTotals(w);
        EXPECT_EQ(shown(*w.Report).filter(QStringLiteral("TOTAL GRUPAL - 01/05/2024")).size(), 1);
        EXPECT_EQ(w.Chart->xLabels(), QStringList({QStringLiteral("01/05/2024")}));
        EXPECT_EQ(w.Chart->seriesValues(0), ui::ChartValues{std::optional<double>(1500.0)});
    };
    prescriptions::abrirComparativo(nullptr, d1);
    prescriptions::comparativoShowHook() = nullptr;
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(messages(), QStringList());
}

// A load error (no connection) is reported and the grid stays unfilled.
TEST_P(RecipeComparison, LoadErrorIsReported) {
    if (GetParam() != Engine::Sqlite) GTEST_SKIP() << "the same code on both engines";
    Frminfter w;
    G().Conexion_Principal.reset();
    load(w, d1, d1, true);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].endsWith(QStringLiteral(" en Procedimiento Cargar")));
    EXPECT_FALSE(w.T1->isActive());
}

// At 1024x768 with a day's rows and totals: nothing cut or overlapping.
TEST_P(RecipeComparison, ScreenFitsAt1024x768) {
    if (GetParam() != Engine::Sqlite) GTEST_SKIP() << "the same screen on both engines";
    company();
    Frminfter w;
    w.resize(1024, 768);
    w.show();
    load(w, QDate(2024, 4, 28), QDate(2024, 5, 5), true);
    waitTotals(w);
    QApplication::processEvents();
    EXPECT_EQ(test::overlappingControls(&w), QStringList());
    EXPECT_EQ(test::cutCells(*w.Report), QStringList());
    test::saveShot(&w, QStringLiteral("Frminfter"));
    w.Tabb->setCurrentIndex(Frminfter::kTabGrafico);
    QApplication::processEvents();
    test::saveShot(&w, QStringLiteral("Frminfter-Grafico"));
    w.close();
}

INSTANTIATE_TEST_SUITE_P(Engines, RecipeComparison, ::testing::Values(Engine::Sqlite, Engine::MySql),
                         test::engineName);
