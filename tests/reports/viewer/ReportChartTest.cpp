// The report chart: the labels and values of the four x modes read from the
// grid, the three kinds drawn, the drawings that stop, and the trip audit
// opened from a chart point or a grid row.
#include <gtest/gtest.h>

#include "exchange/QtPrinting.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include "../../feeds/FeedsDb.h"
#include "audit/FrmAuditoria.h"
#include "core/Globals.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/charts/Chart.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/VbError.h"
#include "reports/viewer/GroupTotals.h"
#include "reports/viewer/ReportChart.h"

using namespace pellavo;
using reports::ChartRequest;
using reports::ChartXMode;

namespace {

QDate may(int day) { return QDate(2024, 5, day); }

// Slots as text: "-" for an empty one.
QStringList slotsOf(const ui::ChartValues& values) {
    QStringList out;
    for (const auto& v : values) out << (v ? QString::number(*v) : QStringLiteral("-"));
    return out;
}

class ReportChartTest : public ::testing::Test {
public:
    // The audits opened read an empty company.
    static void SetUpTestSuite() { company() = test::CompanyDb::create(db::Engine::Sqlite); }
    static void TearDownTestSuite() { company().reset(); }

protected:
    void SetUp() override {
        G().Conexion_Principal = company()->conn;
        G().Separador_Decimal = QStringLiteral(",");
        G().Fecha_Datos_Reales = may(20);
        audit::auditoriaShowHook() = [this](audit::FrmAuditoria& a) {
            if (m_raise) pellavo::raise(m_raise);
            audits << qMakePair(a.DTdesde->value(), a.DThasta->value());
        };
    }
    void TearDown() override {
        audit::auditoriaShowHook() = nullptr;
        G().Conexion_Principal.reset();
    }
    static std::unique_ptr<test::CompanyDb>& company() {
        static std::unique_ptr<test::CompanyDb> c;
        return c;
    }

    // Columns by caption; icon 10 sum, 11 average.
    void columns(const QStringList& captions, const QList<int>& icons = {}) {
        for (int i = 0; i < captions.size(); ++i) {
            ui::ReportColumn* c = grid.addColumn(i, captions[i]);
            if (i < icons.size()) c->setIcon(icons[i]);
        }
    }
    // A group total row as the group totals append it.
    void total(const QVariantList& cells) {
        ui::ReportRecord* r = grid.addRecord(cells);
        reports::marcarTotalGrupal(r);
    }
    void groupBy(int column) {
        grid.addGroupColumn(grid.columnByItemIndex(column));
        grid.populate();
    }
    ChartRequest request(const QString& agrupado, int columna, const QList<int>& series, const QString& tipo = "Lineas") {
        ChartRequest r;
        r.titulo = QStringLiteral("Consumo diario");
        r.tipo = tipo;
        r.agrupadoPor = agrupado;
        r.columnaGrupo = columna;
        r.desde = may(1);
        r.hasta = may(7);
        r.columnas = series;
        return r;
    }

    ui::ReportGrid grid;
    QList<QPair<QDate, QDate>> audits;
    int m_raise = 0;
    ui::ScopedScriptedMessages m_msgs;
};

// Grouped by a date column (not the first): the totals land at their days,
// the days between get 0, the days after the last total stay empty; a
// grouping value that is no date goes to the current day.
TEST_F(ReportChartTest, GroupedDays) {
    columns({"Receta", "Fecha", "Kilos", "Promedio"}, {0, 0, 10, 11});
    grid.addRecord({"A", may(1), 10, 1});
    grid.addRecord({"A", may(2), 20, 2});
    grid.addRecord({"A", may(5), 50, 5});
    total({"TOTAL GRUPAL", may(1), "1.000,50", "1,00"});
    total({"TOTAL GRUPAL", may(2), "20,00", "2,00"});
    total({"TOTAL GRUPAL", may(5), "50,00", "5,00"});
    groupBy(1);
    const auto d = reports::chartData(grid, request("Fecha", 1, {2, 3}));
    EXPECT_EQ(d.mode, ChartXMode::GroupedDays);
    EXPECT_EQ(d.labels, (QStringList{"01/05/2024", "02/05/2024", "03/05/2024", "04/05/2024", "05/05/2024",
                                     "06/05/2024", "07/05/2024"}));
    EXPECT_EQ(d.names, (QStringList{"Kilos", "Promedio"}));
    EXPECT_EQ(slotsOf(d.values[0]), (QStringList{"1000.5", "20", "0", "0", "50", "-", "-"}));
    EXPECT_EQ(slotsOf(d.values[1]), (QStringList{"1", "2", "0", "0", "5", "-", "-"}));

    // A total whose grouping value is no date counts as the current day.
    grid.clearRecords();
    grid.addRecord({"A", "sin fecha", 10, 1});
    total({"TOTAL GRUPAL", may(2), "7,00", ""});
    total({"TOTAL GRUPAL", "sin fecha", "9,00", ""});
    grid.populate();
    EXPECT_EQ(slotsOf(reports::chartData(grid, request("Fecha", 1, {2})).values[0]),
              (QStringList{"0", "7", "9", "-", "-", "-", "-"}));
}

// Ungrouped with a first column "Fecha": runs of equal days summed (or
// averaged for an average column) and placed at their days.
TEST_F(ReportChartTest, UngroupedDays) {
    columns({"Fecha", "Kilos", "Promedio", "Texto"}, {0, 10, 11, 10});
    grid.addRecord({may(1), 10, 10, "x"});
    grid.addRecord({may(1), 20, 20, "5"});
    grid.addRecord({may(3), 5, QVariant(), "y"});
    grid.populate();
    const auto d = reports::chartData(grid, request("Sin Agrupar", 100, {1, 2, 3}));
    EXPECT_EQ(d.mode, ChartXMode::UngroupedDays);
    EXPECT_EQ(d.labels.size(), 7);
    EXPECT_EQ(slotsOf(d.values[0]), (QStringList{"30", "0", "5", "-", "-", "-", "-"}));
    EXPECT_EQ(slotsOf(d.values[1]), (QStringList{"15", "0", "0", "-", "-", "-", "-"}));
    // A text that is no number is not summed.
    EXPECT_EQ(slotsOf(d.values[2]), (QStringList{"5", "0", "0", "-", "-", "-", "-"}));
}

// Ungrouped, first column no date: the runs A, A, B, A give three labels,
// each with its own sum; a cell that is no number still counts for an
// average; rows with an empty first cell join the run that follows.
TEST_F(ReportChartTest, UngroupedRuns) {
    columns({"Receta", "Kilos", "Promedio"}, {0, 10, 11});
    grid.addRecord({"", 1, 4});
    grid.addRecord({"A", 1, 2});
    grid.addRecord({"A", 2, "n/d"});
    grid.addRecord({"B", 5, 5});
    grid.addRecord({"A", 3, 3});
    grid.populate();
    const auto d = reports::chartData(grid, request("Sin Agrupar", 100, {1, 2}));
    EXPECT_EQ(d.mode, ChartXMode::UngroupedRuns);
    EXPECT_EQ(d.labels, (QStringList{"A", "B", "A"}));
    EXPECT_EQ(slotsOf(d.values[0]), (QStringList{"4", "5", "3"}));
    EXPECT_EQ(slotsOf(d.values[1]), (QStringList{"2", "5", "3"}));  // (4 + 2) / 3
}

// Grouped by a column of texts: one label per group, each group's total;
// grouped by the first column the totals carry their caption in the second
// cell and are found all the same.
TEST_F(ReportChartTest, GroupedGroups) {
    columns({"Actividad", "Rodeo", "Real'"}, {0, 0, 10});
    grid.addRecord({"Cria", "R1", 10});
    grid.addRecord({"Cria", "R2", 20});
    grid.addRecord({"Tambo", "R3", 5});
    total({"TOTAL GRUPAL", "R1", "10,00"});
    total({"TOTAL GRUPAL", "R3", "5,00"});
    groupBy(1);
    auto d = reports::chartData(grid, request("Rodeo", 1, {2}));
    EXPECT_EQ(d.mode, ChartXMode::GroupedGroups);
    EXPECT_EQ(d.labels, (QStringList{"R1", "R2", "R3"}));
    EXPECT_EQ(slotsOf(d.values[0]), (QStringList{"10", "0", "5"}));

    grid.clearRecords();
    grid.clearGroupColumns();
    grid.addRecord({"Cria", "R1", 10});
    grid.addRecord({"Tambo", "R3", 5});
    total({"Cria", "TOTAL GRUPAL", "10,00"});
    total({"Tambo", "12,00", "5,00"});  // the second cell need not hold the caption
    groupBy(0);
    d = reports::chartData(grid, request("Actividad", 0, {2}));
    EXPECT_EQ(d.labels, (QStringList{"Cria", "Tambo"}));
    EXPECT_EQ(slotsOf(d.values[0]), (QStringList{"10", "5"}));
}

// The drawings that stop: no labels, or a total outside the slots left.
TEST_F(ReportChartTest, StoppedDrawingsKeepTheChart) {
    columns({"Fecha", "Kilos"}, {0, 10});
    grid.addRecord({may(2), 10});
    grid.populate();
    ui::Chart chart;
    reports::ReportChart rc;
    ASSERT_TRUE(rc.draw(grid, chart, request("Sin Agrupar", 100, {1})));
    ASSERT_EQ(chart.seriesCount(), 1);

    struct Case {
        const char* what;
        std::function<void(ChartRequest&)> change;
    };
    const Case cases[] = {
        {"range ending before it starts", [](ChartRequest& r) { r.hasta = QDate(2024, 4, 30); }},
        {"day after the range", [](ChartRequest& r) { r.hasta = may(1); }},
        {"grouped without group rows, no days", [](ChartRequest& r) { r.agrupadoPor = QString(); }},
    };
    for (const Case& c : cases) {
        ChartRequest r = request("Sin Agrupar", 100, {1}, "Barras");
        c.change(r);
        EXPECT_THROW(reports::chartData(grid, r), VbError) << c.what;
        EXPECT_FALSE(rc.draw(grid, chart, r)) << c.what;
        EXPECT_EQ(chart.seriesKind(0), ui::ChartKind::Line) << c.what;  // the line drawing stays
    }
    // A total after the range walks past the last slot.
    grid.clearRecords();
    grid.addRecord({may(9), 1});
    total({may(9), "TOTAL GRUPAL"});
    groupBy(0);
    EXPECT_FALSE(rc.draw(grid, chart, request("Fecha", 0, {1})));
    EXPECT_TRUE(m_msgs->messageTexts().isEmpty());
}

// "Lineas", "Barras" and "Torta" over the same grid, in each x mode: the
// series, their kind and names, the titles; the pie shows the last column.
TEST_F(ReportChartTest, ThreeKindsInTheFourModes) {
    columns({"Fecha", "Receta", "Kilos", "Promedio"}, {0, 0, 10, 11});
    grid.addRecord({may(1), "A", 10, 1});
    grid.addRecord({may(2), "B", 20, 2});
    grid.populate();
    struct Mode {
        QString agrupado;
        int columna;
        int groupBy;  // -1 none
        ChartXMode mode;
        int labels;
    };
    const Mode modes[] = {
        {"Sin Agrupar", 100, -1, ChartXMode::UngroupedDays, 7},
        {"Fecha", 0, 0, ChartXMode::GroupedDays, 7},
        {"Receta", 1, 1, ChartXMode::GroupedGroups, 2},
    };
    ui::Chart chart;
    for (const Mode& m : modes) {
        grid.clearGroupColumns();
        reports::quitarTotalesGrupales(grid);
        if (m.groupBy >= 0) {
            if (m.groupBy == 0) {
                total({may(1), "TOTAL GRUPAL", "10,00", "1,00"});
                total({may(2), "TOTAL GRUPAL", "20,00", "2,00"});
            } else {
                total({"TOTAL GRUPAL", "A", "10,00", "1,00"});
                total({"TOTAL GRUPAL", "B", "20,00", "2,00"});
            }
            groupBy(m.groupBy);
        } else {
            grid.populate();
        }
        for (const QString tipo : {"Lineas", "Barras", "Torta"}) {
            reports::ReportChart rc;
            const ChartRequest r = request(m.agrupado, m.columna, {2, 3}, tipo);
            EXPECT_EQ(reports::chartData(grid, r).mode, m.mode);
            ASSERT_TRUE(rc.draw(grid, chart, r)) << tipo.toStdString();
            EXPECT_EQ(chart.title(), QStringLiteral("Consumo diario"));
            EXPECT_EQ(chart.xLabels().size(), m.labels);
            ASSERT_EQ(chart.seriesCount(), 2);
            EXPECT_EQ(chart.seriesName(1), QStringLiteral("Promedio"));
            const ui::ChartKind kind = tipo == "Lineas"   ? ui::ChartKind::Line
                                       : tipo == "Barras" ? ui::ChartKind::Bar
                                                          : ui::ChartKind::Pie;
            EXPECT_EQ(chart.seriesKind(1), kind);
            if (kind == ui::ChartKind::Pie) {
                EXPECT_EQ(chart.yTitle(), QString());
                EXPECT_EQ(rc.Titulo_Eje_X, QString());  // pies leave it
            } else {
                EXPECT_EQ(chart.yTitle(), QStringLiteral("Comparativo según lo seleccionado"));
                const QString grouped = m.groupBy >= 0 ? grid.columnByItemIndex(m.groupBy)->caption() : QString();
                EXPECT_EQ(chart.xTitle(), grouped);
                EXPECT_EQ(rc.Titulo_Eje_X, grouped);
            }
        }
    }
    // The runs mode: ungrouped, first column no date.
    grid.clearGroupColumns();
    reports::quitarTotalesGrupales(grid);
    grid.columnByItemIndex(0)->setCaption(QStringLiteral("Dia"));
    grid.populate();
    reports::ReportChart rc;
    ASSERT_TRUE(rc.draw(grid, chart, request("Sin Agrupar", 100, {2}, "Torta")));
    EXPECT_EQ(chart.xLabels(), (QStringList{"01/05/2024", "02/05/2024"}));
    EXPECT_EQ(slotsOf(chart.seriesValues(0)), (QStringList{"10", "20"}));

    // Another kind draws nothing and leaves the chart; no column chosen
    // draws a chart without series.
    EXPECT_TRUE(rc.draw(grid, chart, request("Sin Agrupar", 100, {2}, "lineas")));
    EXPECT_EQ(chart.seriesKind(0), ui::ChartKind::Pie);
    EXPECT_TRUE(rc.draw(grid, chart, request("Sin Agrupar", 100, {}, "Barras")));
    EXPECT_EQ(chart.seriesCount(), 0);

    // Printed to PDF.
    ASSERT_TRUE(rc.draw(grid, chart, request("Sin Agrupar", 100, {2, 3}, "Barras")));
    QTemporaryDir dir;
    EXPECT_TRUE(chart.printToPdf(dir.filePath(QStringLiteral("grafico.pdf"))));
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("grafico.pdf"))).size(), 1000);
}

// A point's double click: the audit for the point's day when the x axis
// last showed a column named exactly "fecha", else for the audit's own week.
TEST_F(ReportChartTest, PointDoubleClickOpensTheAudit) {
    reports::ReportChart rc;
    rc.pointDoubleClicked(QStringLiteral("03/05/2024"), nullptr);
    rc.Titulo_Eje_X = QStringLiteral("FECHA");
    rc.pointDoubleClicked(QStringLiteral("03/05/2024"), nullptr);
    rc.Titulo_Eje_X = QStringLiteral("Fecha de carga");
    rc.pointDoubleClicked(QStringLiteral("04/05/2024"), nullptr);
    ASSERT_EQ(audits.size(), 3);
    EXPECT_EQ(audits[0], qMakePair(may(13), may(20)));
    EXPECT_EQ(audits[1], qMakePair(may(3), may(3)));
    EXPECT_EQ(audits[2], qMakePair(may(13), may(20)));

    // Through the chart's own double click, after a drawing grouped by "Fecha".
    columns({"Receta", "Fecha", "Kilos"}, {0, 0, 10});
    grid.addRecord({"A", may(2), 10});
    total({"TOTAL GRUPAL", may(2), "10,00"});
    groupBy(1);
    ui::Chart chart;
    QObject::connect(&chart, &ui::Chart::pointDoubleClicked,
                     [&](const QString& x) { rc.pointDoubleClicked(x, nullptr); });
    ASSERT_TRUE(rc.draw(grid, chart, request("Fecha", 1, {2})));
    EXPECT_EQ(rc.Titulo_Eje_X, QStringLiteral("Fecha"));
    chart.activatePoint(0, 1);
    ASSERT_EQ(audits.size(), 4);
    EXPECT_EQ(audits[3], qMakePair(may(2), may(2)));

    m_raise = err::FormAlreadyDisplayed;
    rc.pointDoubleClicked(QStringLiteral("03/05/2024"), nullptr);
    m_raise = 0;
    rc.pointDoubleClicked(QStringLiteral("Cria"), nullptr);  // a pie sector
    const auto calls = m_msgs->calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].text, QStringLiteral("La Pantalla ANTERIOR ya esta abierto"));
    EXPECT_EQ(calls[0].icon, ui::Icon::Exclamation);
    EXPECT_TRUE(calls[1].text.startsWith(QStringLiteral("Error 13 (")));
    EXPECT_TRUE(calls[1].text.endsWith(QStringLiteral(") in procedure Chart_DblClickHotSpot of Formulario FrmComparativo")));
    EXPECT_EQ(calls[1].title, QStringLiteral("Error"));
    EXPECT_EQ(audits.size(), 4);
}

// A row's double click: the day of its "fecha" column, today without one;
// a group row has no cells.
TEST_F(ReportChartTest, RowDoubleClickOpensTheAudit) {
    columns({"Receta", "fecha", "Kilos"});
    grid.addRecord({"A", "05/03/2025", 10});
    grid.populate();
    reports::rowDoubleClicked(grid, 0, nullptr);
    grid.columnByItemIndex(1)->setCaption(QStringLiteral("Dia"));
    reports::rowDoubleClicked(grid, 0, nullptr);
    ASSERT_EQ(audits.size(), 2);
    EXPECT_EQ(audits[0], qMakePair(QDate(2025, 3, 5), QDate(2025, 3, 5)));
    EXPECT_EQ(audits[1], qMakePair(QDate::currentDate(), QDate::currentDate()));

    grid.columnByItemIndex(1)->setCaption(QStringLiteral("Fecha"));
    groupBy(0);
    reports::rowDoubleClicked(grid, 0, nullptr);
    m_raise = err::FormAlreadyDisplayed;
    reports::rowDoubleClicked(grid, 1, nullptr);
    const auto calls = m_msgs->calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[0].text.endsWith(QStringLiteral(") in procedure Report_RowDblClick of Formulario FrmReportes")));
    EXPECT_EQ(calls[1].text, QStringLiteral("La Pantalla MAYOR ya esta abierta"));
    EXPECT_EQ(audits.size(), 2);
}

}  // namespace
