// The report window's chart page: the chart drawn at the end of an
// ungrouped run and after every group-total pass, from the stored chart
// settings or the user's choice, and a point's double click opening the
// trip audit for its day.
#include <gtest/gtest.h>

#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include "CellFit.h"
#include "Desktop.h"
#include "ViewerDb.h"
#include "audit/FrmAuditoria.h"
#include "core/ui/charts/Chart.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "exchange/QtPrinting.h"
#include "reports/viewer/FrmReportes.h"

using namespace pellavo;
using reports::FrmReportes;

namespace {

QStringList slotsOf(const ui::ChartValues& values, int upTo) {
    QStringList out;
    for (int i = 0; i < std::min<int>(upTo, int(values.size())); ++i)
        out << (values[i] ? QString::number(*values[i]) : QStringLiteral("-"));
    return out;
}

class FrmReportesChartTest : public test::ViewerDbTest {
protected:
    void TearDown() override {
        audit::auditoriaShowHook() = nullptr;
        ViewerDbTest::TearDown();
    }
    std::unique_ptr<FrmReportes> abrir(const QString& nombre) {
        auto f = std::make_unique<FrmReportes>();
        f->abrir(nombre);
        f->DTdesde()->setValue(QDate(2024, 1, 1));
        f->DThasta()->setValue(QDate(2024, 1, 7));
        return f;
    }
    static void esperarPasada(FrmReportes& f) {
        ASSERT_TRUE(test::processEventsUntil([&] { return !f.T1()->isActive(); }));
    }
    static void elegir(FrmReportes& f, const QStringList& columnas) {
        for (int i = 0; i < f.ListY()->count(); ++i)
            f.ListY()->item(i)->setSelected(columnas.contains(f.ListY()->item(i)->text()));
    }
    // "Cargas por receta": the loads of January with recipe, day and kilos.
    void cargasPorReceta() {
        test::OpcionFixture o;
        o.nombre = QStringLiteral("Unica");
        const QString rango = QStringLiteral("fecha between ") + fecha(QDate(2024, 1, 1)) + QStringLiteral(" and ") +
                              fecha(QDate(2024, 1, 31));
        o.sql = QString(QStringLiteral("select receta as Receta, fecha as Fecha, kilos as [Kilos'], sugerido as "
                                       "[Sugerido^] from rv_cargas where ") +
                        rango + QStringLiteral(" order by id"));
        o.filtros = {{"Fecha", "Fecha", rango, ""}};
        reporte(QStringLiteral("Cargas por receta"), {o});
    }
};

// Ungrouped, first column "Fecha": the stored settings (bars of Kilos and
// Prom) drawn at the end of the run, one x position per day of the range.
TEST_P(FrmReportesChartTest, UngroupedRunDrawsTheStoredChart) {
    consumoDiario();
    auto f = abrir(QStringLiteral("Consumo diario"));
    EXPECT_EQ(f->CmbTipo()->currentText(), QStringLiteral("Barras"));
    f->CmdVer()->click();
    ui::Chart& c = *f->Chart();
    ASSERT_EQ(c.seriesCount(), 2);
    EXPECT_EQ(c.seriesName(0), QStringLiteral("Kilos"));
    EXPECT_EQ(c.seriesName(1), QStringLiteral("Prom"));
    EXPECT_EQ(c.seriesKind(0), ui::ChartKind::Bar);
    EXPECT_EQ(c.title(), QStringLiteral("Consumo diario"));
    EXPECT_EQ(c.xLabels().size(), 7);
    // Seven days: each labelled on the axis.
    auto* dias = qobject_cast<QBarCategoryAxis*>(c.view()->chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(dias, nullptr);
    EXPECT_EQ(dias->count(), 7);
    EXPECT_EQ(slotsOf(c.seriesValues(0), 5), (QStringList{"150", "30", "87", "3", "-"}));
    EXPECT_EQ(slotsOf(c.seriesValues(1), 2), (QStringList{"75", "30"}));
    EXPECT_EQ(f->Titulo_Eje_X(), QString());
    // "Lineas" from the button.
    f->CmbTipo()->setCurrentText(QStringLiteral("Lineas"));
    f->CmdGraficar()->click();
    EXPECT_EQ(c.seriesKind(0), ui::ChartKind::Line);
    // A range ending before it starts: no chart, the last one stays.
    f->DThasta()->setValue(QDate(2023, 12, 31));
    f->CmbTipo()->setCurrentText(QStringLiteral("Torta"));
    f->CmdGraficar()->click();
    EXPECT_EQ(c.seriesKind(0), ui::ChartKind::Line);
    EXPECT_EQ(m_msgs->messageTexts(), QStringList());
}

// Grouped by "Receta" the chart follows the pass, one x position per group
// from its total; grouped by "Fecha" one per day, and a point's double
// click opens the audit for its day.
TEST_P(FrmReportesChartTest, GroupedRunsAndThePointsAudit) {
    cargasPorReceta();
    auto f = abrir(QStringLiteral("Cargas por receta"));
    f->CmbTipo()->setCurrentText(QStringLiteral("Torta"));
    elegir(*f, {"Kilos", "Sugerido"});
    f->CmbColum()->setCurrentText(QStringLiteral("Receta"));
    f->CmdVer()->click();
    esperarPasada(*f);
    ui::Chart& c = *f->Chart();
    ASSERT_EQ(c.seriesCount(), 2);
    EXPECT_EQ(c.seriesKind(1), ui::ChartKind::Pie);  // the pie shows the last column
    QMap<QString, QString> porReceta;
    for (int i = 0; i < c.xLabels().size(); ++i)
        porReceta[c.xLabels()[i]] = slotsOf(c.seriesValues(0), i + 1).value(i);
    EXPECT_EQ(porReceta, (QMap<QString, QString>{{"R1", "230"}, {"R2", "30"}, {"O'Neil", "7"}, {"columna0", "3"}}));

    QList<QDate> dias;
    audit::auditoriaShowHook() = [&](audit::FrmAuditoria& a) { dias << a.DTdesde->value() << a.DThasta->value(); };
    f->CmbTipo()->setCurrentText(QStringLiteral("Lineas"));
    f->CmbColum()->setCurrentText(QStringLiteral("Fecha"));
    f->CmdVer()->click();
    esperarPasada(*f);
    EXPECT_EQ(f->Titulo_Eje_X(), QStringLiteral("Fecha"));
    EXPECT_EQ(c.xTitle(), QStringLiteral("Fecha"));
    ASSERT_EQ(c.xLabels().size(), 7);
    EXPECT_EQ(slotsOf(c.seriesValues(0), 7), (QStringList{"150", "30", "87", "3", "-", "-", "-"}));
    c.activatePoint(0, 2);
    EXPECT_EQ(dias, (QList<QDate>{QDate(2024, 1, 3), QDate(2024, 1, 3)}));
    EXPECT_EQ(m_msgs->messageTexts(), QStringList());
}

// The chart page at 1024x768: the drawn chart and its list fit.
TEST_P(FrmReportesChartTest, ChartPageFitsAt1024x768) {
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "the same screen on both engines";
    cargasPorReceta();
    auto f = abrir(QStringLiteral("Cargas por receta"));
    f->resize(1024, 768);
    f->show();
    f->CmbTipo()->setCurrentText(QStringLiteral("Barras"));
    elegir(*f, {"Kilos", "Sugerido"});
    f->CmbColum()->setCurrentText(QStringLiteral("Fecha"));
    f->CmdVer()->click();
    esperarPasada(*f);
    f->Tabb()->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_EQ(f->Chart()->seriesCount(), 2);
    EXPECT_EQ(test::overlappingControls(f.get()), QStringList());
    test::saveShot(f.get(), QStringLiteral("FrmReportes-grafico"));
    f->close();
}

// A result of thousands of rows whose first column changes on every row (a
// herd per unload): the chart drawn at the end of the fill, its page not
// shown, has every run as an x position, and its axis measures no more
// labels than its width shows one per line of type, on its page too.
TEST_P(FrmReportesChartTest, AThousandsOfRunsChartLabelsWhatItsWidthShows) {
    {
        db::Transaction tx(*m_conn);
        for (int i = 0; i < 3000; ++i)
            m_conn->execute(QStringLiteral("insert into rv_cargas values (?, ?, ?, 'Maiz', ?, 10)"),
                            {100 + i, QDate(2024, 1, 1).addDays(i % 28),
                             QStringLiteral("Novillos lote %1 de engorde").arg(i % 300), 10 + i % 5});
        tx.commit();
    }
    test::OpcionFixture o;
    o.nombre = QStringLiteral("Unica");
    o.sql = QStringLiteral("select receta as Rodeo, fecha as Fecha, kilos as [Kilos'] from rv_cargas where receta "
                           "like 'Novillos%' order by id");
    const qint64 id = reporte(QStringLiteral("Descargas por rodeo"), {o});
    grafico(id, 0, QStringLiteral("Lineas"), QStringLiteral("Y"), QStringLiteral("Kilos'"));
    // On both desktops in both looks (the labels' type changes their room).
    test::forEachDesktop([&](const test::DesktopLook&, int ancho, const QRect&, const QString& donde) {
        auto f = abrir(QStringLiteral("Descargas por rodeo"));
        f->resize(ancho, 700);
        f->show();
        f->CmdVer()->click();
        QApplication::processEvents();
        ASSERT_EQ(f->Tabb()->currentIndex(), 0);
        const ui::Chart& c = *f->Chart();
        ASSERT_EQ(c.seriesCount(), 1);
        EXPECT_EQ(c.xLabels().size(), 3000);
        EXPECT_EQ(c.seriesValues(0).size(), 3000);
        const auto ejeX = [&] {
            const QList<QAbstractAxis*> axes = c.view()->chart()->axes(Qt::Horizontal);
            return axes.size() == 1 ? qobject_cast<QCategoryAxis*>(axes.first()) : nullptr;
        };
        const auto caben = [&](const QCategoryAxis* x) { return c.width() / QFontMetrics(x->labelsFont()).height(); };
        const QCategoryAxis* x = ejeX();
        ASSERT_NE(x, nullptr);
        EXPECT_LE(x->count(), caben(x));
        f->Tabb()->setCurrentIndex(1);
        QApplication::processEvents();
        x = ejeX();
        ASSERT_NE(x, nullptr);
        EXPECT_GE(x->count(), 3);
        EXPECT_LE(x->count(), caben(x));
        test::saveShot(f.get(), QStringLiteral("FrmReportes-grafico-3000-corridas-") + donde);
        EXPECT_EQ(m_msgs->messageTexts(), QStringList());
        f->close();
    });
}

INSTANTIATE_TEST_SUITE_P(Engines, FrmReportesChartTest, ::testing::Values(db::Engine::Sqlite, db::Engine::MySql),
                         test::engineName);

}  // namespace
