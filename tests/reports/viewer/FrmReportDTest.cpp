// The dynamic report window: opened from "reportd" and from a chart point of
// the missing-trips analysis, its columns with their marks, the "TOTAL
// GENERAL" footer, the group totals by "Rodeo" and by "Actividad", print,
// the read-only run, and the screen at 1024x768.
#include <gtest/gtest.h>

#include "exchange/QtPrinting.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include "CellFit.h"
#include "core/ui/Modal.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/ui/charts/Chart.h"
#include "core/ui/controls/DatePicker.h"
#include "prescriptions/FrmViaFalt.h"
#include "prescriptions/MissingTrips.h"
#include "prescriptions/MissingTripsDb.h"
#include "printing/AnalysisOutput.h"
#include "reports/designer/ReadOnlySql.h"
#include "reports/viewer/FrmReportD.h"
#include "reports/viewer/GroupTotals.h"
#include "shell/Dispatch.h"
#include "shell/ReportDynamicScreen.h"

using namespace pellavo;
using reports::FrmReportD;

namespace {

QStringList captions(const ui::ReportGrid& g) {
    QStringList out;
    for (int p = 0; p < g.columnCount(); ++p) out << g.column(p)->caption();
    return out;
}
QStringList footers(const ui::ReportGrid& g) {
    QStringList out;
    for (int p = 0; p < g.columnCount(); ++p) out << g.column(p)->footerText();
    return out;
}
QString cells(const ui::ReportRecord* r) {
    QStringList out;
    for (int i = 0; i < r->itemCount(); ++i) out << r->text(i);
    return out.join(u'|');
}
// The total records, in record order.
std::vector<ui::ReportRecord*> totals(const ui::ReportGrid& g) {
    std::vector<ui::ReportRecord*> out;
    for (int i = 0; i < g.recordCount(); ++i)
        if (reports::esTotalGrupal(g.record(i))) out.push_back(g.record(i));
    return out;
}

const QDate kDia(2024, 5, 1);

class ReportD : public test::MissingTripsDbTest {
protected:
    void SetUp() override {
        MissingTripsDbTest::SetUp();
        catalogo(QStringLiteral("actividad"), 1, QStringLiteral("Cria"));
        catalogo(QStringLiteral("actividad"), 2, QStringLiteral("Tambo"));
        catalogo(QStringLiteral("categorias_hacienda"), 1, QStringLiteral("Vaca"));
        // Two readings of 1 May: one load each, the unloads of three herds.
        lectura(2, kDia, 11, 1);
        carga(2, 1000, 1000);
        descarga(2, QStringLiteral("Vaquillonas"), 600, 500, 10, 1);
        descarga(2, QStringLiteral("Toros"), 400, 500, 5, 2);
        lectura(3, kDia, 11, 1);
        carga(3, 1000, 1000);
        descarga(3, QStringLiteral("Vaquillonas"), 300, 250, 20, 1);
        descarga(3, QStringLiteral("Novillos"), 700, 750, 12, 1);
        // A day whose totals are not both non-zero does not count.
        lectura(4, kDia, 11, 1, 0, 500);
        carga(4, 500, 0);
        descarga(4, QStringLiteral("Toros"), 500, 0, 5, 2);
        G().SQL_Reporte = prescriptions::sqlDescargaRealVsSugerida(kDia, 0);
        G().Nombre_Empresa = QStringLiteral("La Estancia");
    }
    void TearDown() override {
        G().SQL_Reporte.clear();
        MissingTripsDbTest::TearDown();
    }
    QStringList messages() const { return m_msgs->messageTexts(); }
    static QString caption() { return QStringLiteral("01/05/2024: Descarga Real Vs Descarga Sugerida"); }
    void group(FrmReportD& w, int column) {
        w.Report->clearGroupColumns();
        w.Report->addGroupColumn(w.Report->columnByItemIndex(column));
        w.Report_Notificacion(column, ui::reportreason::ColumnGrouped);
        EXPECT_TRUE(w.T1->isActive());
        EXPECT_EQ(w.T1->interval(), 300);
        w.T1_Timer();
    }
};

// A chart point of the missing-trips analysis: the day's query handed
// over, the day's caption, the query run, the columns with their marks;
// closing unloads the window and the next opening runs the query again.
TEST_P(ReportD, OpensFromTheAnalysisChart) {
    shell::registerReportDynamicScreen();
    int shown = 0;
    auto inspect = [&] {
        auto* w = qobject_cast<FrmReportD*>(ui::topModal());
        ASSERT_NE(w, nullptr);
        ++shown;
        EXPECT_EQ(w->windowTitle(), caption());
        EXPECT_EQ(captions(*w->Report),
                  (QStringList{"Actividad", "Rodeo", "Cabezas", "Prescripto'", "Real'", "Diferencia'"}));
        EXPECT_EQ(w->Report->recordCount(), 3);
        w->cmdsalir->click();
    };
    // The analysis screen's point of 1 May.
    prescriptions::FrmViaFalt analisis;
    analisis.Form_Load();
    analisis.DTdesde->setValue(kDia);
    analisis.DThasta->setValue(kDia);
    analisis.CmdVer->click();
    G().SQL_Reporte.clear();
    QTimer::singleShot(0, inspect);
    analisis.Chart->activatePoint(0, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(G().SQL_Reporte, prescriptions::sqlDescargaRealVsSugerida(kDia, 0));
    conn().execute(QStringLiteral("delete from lectura_descarga where Descripcion = 'Toros'"));
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<FrmReportD*>(ui::topModal());
        ASSERT_NE(w, nullptr);
        ++shown;
        EXPECT_EQ(w->Report->recordCount(), 2);  // run again
        w->cmdsalir->click();
    });
    prescriptions::abrirReporteDinamico(caption(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(messages(), QStringList());
}

// The columns keep their marks; the marked ones are right-aligned and
// totalled under "TOTAL GENERAL".
TEST_P(ReportD, ColumnsAndFooters) {
    FrmReportD w;
    w.setWindowTitle(caption());
    w.Form_Load();
    ASSERT_EQ(messages(), QStringList());
    ASSERT_EQ(w.Report->recordCount(), 3);
    EXPECT_EQ(cells(w.Report->record(0)), QStringLiteral("Cria|Novillos|12|750|700|-50"));
    EXPECT_EQ(cells(w.Report->record(1)), QStringLiteral("Cria|Vaquillonas|15|750|900|150"));
    EXPECT_EQ(cells(w.Report->record(2)), QStringLiteral("Tambo|Toros|5|500|400|-100"));
    EXPECT_EQ(footers(*w.Report), (QStringList{"TOTAL GENERAL", "", "", "2.000,00", "2.000,00", "0,00"}));
    for (int p = 0; p < 6; ++p) {
        const bool marked = p >= 3;
        EXPECT_EQ(bool(w.Report->column(p)->alignment() & Qt::AlignRight), marked) << p;
        if (marked) {
            EXPECT_TRUE(w.Report->column(p)->footerAlignment() & Qt::AlignRight) << p;
        }
    }
    EXPECT_FALSE(w.FrEspere->isVisible());
}

// Grouped by "Rodeo" (not the first column): "TOTAL GRUPAL" first, the
// herd in white so the row stays in its group, the heads as the leading
// number of the last row, the sums. Then by "Actividad" (the first
// column): the activity first, "TOTAL GRUPAL" under "Rodeo"; the rows of
// the earlier grouping go and a second pass adds nothing.
TEST_P(ReportD, GroupTotalsByRodeoAndActividad) {
    FrmReportD w;
    w.setWindowTitle(caption());
    w.Form_Load();
    group(w, 1);
    EXPECT_EQ(w.Columna_Grupo, 1);
    auto t = totals(*w.Report);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(cells(t[0]), QStringLiteral("TOTAL GRUPAL|Novillos|12|750,00|700,00|-50,00"));
    EXPECT_EQ(cells(t[1]), QStringLiteral("TOTAL GRUPAL|Toros|5|500,00|400,00|-100,00"));
    EXPECT_EQ(cells(t[2]), QStringLiteral("TOTAL GRUPAL|Vaquillonas|15|750,00|900,00|150,00"));
    EXPECT_EQ(t[2]->item(2)->value().typeId(), QMetaType::Double);  // the leading number
    for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(t[2]->item(k)->bold()) << k;
        const bool black = k == 0 || k >= 3;
        EXPECT_EQ(t[2]->item(k)->textColor(), black ? QColor(Qt::black) : QColor(Qt::white)) << k;
    }
    // Each total row stands in its own group, after the group's records.
    const ui::ReportRow vaquillonas = w.Report->rowOfRecord(t[2]);
    ASSERT_FALSE(vaquillonas.isNull());
    EXPECT_EQ(vaquillonas.parentRow().groupValue().toString(), QStringLiteral("Vaquillonas"));
    EXPECT_EQ(vaquillonas.parentRow().childCount(), 2);

    group(w, 0);
    EXPECT_EQ(w.Columna_Grupo, 0);
    t = totals(*w.Report);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(cells(t[0]), QStringLiteral("Cria|TOTAL GRUPAL|15|1.500,00|1.600,00|100,00"));
    EXPECT_EQ(cells(t[1]), QStringLiteral("Tambo|TOTAL GRUPAL|5|500,00|400,00|-100,00"));
    EXPECT_EQ(t[0]->item(0)->textColor(), QColor(Qt::white));
    EXPECT_EQ(t[0]->item(1)->textColor(), QColor(Qt::black));
    EXPECT_EQ(w.Report->recordCount(), 5);
    w.T1_Timer();  // a repeated pass
    EXPECT_EQ(w.Report->recordCount(), 5);
    // The footer is the fill's.
    EXPECT_EQ(footers(*w.Report)[4], QStringLiteral("2.000,00"));
    // Ungrouped before the tick: the pass stops at once.
    w.Report->clearGroupColumns();
    w.Report_Notificacion(0, ui::reportreason::ColumnGrouped);
    w.Report->clearGroupColumns();
    w.T1_Timer();
    EXPECT_TRUE(totals(*w.Report).empty());
    EXPECT_EQ(messages(), QStringList());
}

// Print: the preview of the grid under the window's caption, with the
// company footer, written to PDF here.
TEST_P(ReportD, PrintsTheGrid) {
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "the same output on both engines";
    FrmReportD w;
    w.setWindowTitle(caption());
    w.Form_Load();
    group(w, 1);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("reported.pdf"));
    QString header, right;
    printing::setGridPreview([&](ui::ReportGrid& g, QWidget*) {
        header = g.printHeader();
        right = g.printFooterRight();
        EXPECT_TRUE(g.printToPdf(pdf));
    });
    w.CmdImprimir->click();
    printing::setGridPreview({});
    EXPECT_EQ(header, caption());
    EXPECT_TRUE(right.startsWith(QStringLiteral("La Estancia - ")));
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
    EXPECT_EQ(messages(), QStringList());
}

// "reportd" before any analysis handed a query over: the empty text fails
// with the fill's box; the grid stays empty under "Reporte Dinamico". A
// statement that would write is refused and writes nothing.
TEST_P(ReportD, EmptyOrWritingSqlIsRefused) {
    shell::registerReportDynamicScreen();
    const shell::ScreenRegistration* r = shell::registeredScreen(QStringLiteral("reportd"));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->shared);
    G().SQL_Reporte.clear();
    std::unique_ptr<QWidget> screen(r->factory(nullptr));  // its first use loads it
    auto* w = qobject_cast<FrmReportD*>(screen.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Reporte Dinamico"));
    ASSERT_EQ(m_msgs->calls().size(), 1);
    const auto box = m_msgs->calls()[0];
    EXPECT_EQ(box.title, QStringLiteral("Error en ConsumoxRodeo "));
    EXPECT_EQ(box.icon, ui::Icon::Critical);
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Error ")));
    EXPECT_TRUE(box.text.endsWith(QStringLiteral(" en procedimiento ConsumoxRodeo de Formulario FrmReportD")));
    EXPECT_EQ(w->Report->columnCount(), 0);
    EXPECT_EQ(w->Report->recordCount(), 0);
    EXPECT_FALSE(w->FrEspere->isVisible());

    const qint64 descargas = scalar(QStringLiteral("select count(*) from lectura_descarga")).toLongLong();
    w->ConsumoxRodeo(QStringLiteral("delete from lectura_descarga"));
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages()[1].contains(reports::refusedText()));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from lectura_descarga")).toLongLong(), descargas);
}

// Marks alone decide: 10, an empty cell and 2,5 sum to 12,50 and average
// 6,25; "'" with "^" sums; "~" shows; an empty result totals 0,00.
TEST_P(ReportD, MarksAndFooterCases) {
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "literal rows in SQLite's words";
    FrmReportD w;
    w.ConsumoxRodeo(QStringLiteral(
        "select 'a' as [Nombre~], 10 as [Suma'], 10 as [Prom^], 10 as [Ambos'^] "
        "union all select 'b', null, null, null union all select 'c', 2.5, 2.5, 2.5"));
    EXPECT_EQ(captions(*w.Report), (QStringList{"Nombre~", "Suma'", "Prom^", "Ambos'^"}));
    EXPECT_TRUE(w.Report->column(0)->visible());
    EXPECT_EQ(footers(*w.Report), (QStringList{"TOTAL GENERAL", "12,50", "6,25", "12,50"}));
    w.ConsumoxRodeo(QStringLiteral("select 'a' as Nombre, 1 as [Suma'], 1 as [Prom^] where 1 = 0"));
    EXPECT_EQ(w.Report->recordCount(), 0);
    EXPECT_EQ(footers(*w.Report), (QStringList{"TOTAL GENERAL", "0,00", "0,00"}));
    EXPECT_EQ(messages(), QStringList());

    // A plain value with "/" that is no date ends the group-total pass with
    // its box; "12 Corral" gives its leading number.
    w.ConsumoxRodeo(QStringLiteral("select 'a' as A, 'x' as G, '12 Corral' as Corral, '3/x' as Nota, 1 as [K']"));
    group(w, 1);
    ASSERT_EQ(m_msgs->calls().size(), 1);
    EXPECT_EQ(m_msgs->calls()[0].title, QStringLiteral("Error en T1_Timer "));
    EXPECT_TRUE(messages()[0].endsWith(QStringLiteral(" en procedimiento T1_Timer de Formulario FrmAuditoria")));
    auto t = totals(*w.Report);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]->item(2)->value(), QVariant(12.0));
    EXPECT_FALSE(w.FrEspere->isVisible());
}

// At 1024x768, filled and grouped, nothing is cut or overlapping.
TEST_P(ReportD, ScreenFitsAt1024x768) {
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "the same screen on both engines";
    FrmReportD w;
    w.setWindowTitle(caption());
    w.resize(1024, 768);
    w.show();
    QApplication::processEvents();
    ASSERT_EQ(w.Report->recordCount(), 3);  // the first showing loads it
    group(w, 1);
    QApplication::processEvents();
    EXPECT_EQ(test::overlappingControls(&w), QStringList());
    EXPECT_EQ(test::cutCells(*w.Report), QStringList());
    test::saveShot(&w, QStringLiteral("FrmReportD"));
    w.close();
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportD, ::testing::Values(db::Engine::Sqlite, db::Engine::MySql),
                         test::engineName);

}  // namespace
