#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include "CellFit.h"
#include "MissingTripsDb.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/excel/XlsxReader.h"
#include "core/ui/charts/Chart.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "prescriptions/FrmViaFalt.h"
#include "prescriptions/MissingTrips.h"
#include "printing/AnalysisOutput.h"
#include "printing/PrintSurface.h"

using namespace pellavo;
using db::Engine;
using prescriptions::FrmViaFalt;

namespace {

QString cells(const ui::ReportRecord* r, int upTo = 8) {
    QStringList out;
    for (int i = 0; i < std::min(upTo, r->itemCount()); ++i) out << r->text(i);
    return out.join(u'|');
}

QStringList items(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

// The dynamic report window as a stand-in: what it was asked to show.
class CapturedReport {
public:
    CapturedReport()
        : m_previous(prescriptions::setAbridorReporteDinamico([this](const QString& caption, QWidget*) {
              captions << caption;
              statements << G().SQL_Reporte;
          })) {}
    ~CapturedReport() { prescriptions::setAbridorReporteDinamico(m_previous); }
    QStringList captions, statements;

private:
    prescriptions::AbridorReporteDinamico m_previous;
};

class ViaFalt : public test::MissingTripsDbTest {
protected:
    void SetUp() override {
        MissingTripsDbTest::SetUp();
        G().Fecha_Datos_Reales = QDate(2024, 5, 2);
    }
    // The window opened (filters filled, nothing loaded) on 29 April .. 1 May.
    void abrir(FrmViaFalt& w) {
        w.Form_Load();
        w.DTdesde->setValue(QDate(2024, 4, 29));
        w.DThasta->setValue(QDate(2024, 5, 1));
    }
    void catalogos() {
        catalogo(QStringLiteral("escenarios"), 1, QStringLiteral("Base"));
        catalogo(QStringLiteral("escenarios"), 2, QStringLiteral("Verano"));
        catalogo(QStringLiteral("turnos"), 1, QStringLiteral("Mañana"));
        catalogo(QStringLiteral("turnos"), 2, QStringLiteral("Tarde"));
        planificado(QStringLiteral("Vacas"));
        planificado(QStringLiteral("Vacas"));
        planificado(QStringLiteral("Receta D'Angelo"));
    }
};

// Opening: the week up to Fecha_Datos_Reales, the filter boxes, no load.
TEST_P(ViaFalt, OpeningFillsTheFiltersAndLoadsNothing) {
    FrmViaFalt vacia;
    vacia.Form_Load();
    EXPECT_EQ(items(vacia.CmbEscenario), QStringList{QStringLiteral("No Existen Escenarios")});
    EXPECT_EQ(items(vacia.CmbDieta), QStringList{QString()});

    catalogos();
    FrmViaFalt w;
    w.Form_Load();
    EXPECT_EQ(w.DTdesde->value(), QDate(2024, 4, 25));
    EXPECT_EQ(w.DThasta->value(), QDate(2024, 5, 2));
    EXPECT_EQ(items(w.CmbEscenario), (QStringList{"Todos", "Base", "Verano"}));
    EXPECT_EQ(w.CmbEscenario->currentText(), QStringLiteral("Todos"));
    EXPECT_EQ(w.Id_Escenario_Filtro, 0);
    EXPECT_EQ(items(w.CmbTurno), (QStringList{"Mañana", "Tarde"}));
    EXPECT_EQ(w.CmbTurno->currentText(), QString());
    EXPECT_EQ(items(w.CmbDieta), (QStringList{"", "Receta D'Angelo", "Vacas"}));
    EXPECT_EQ(w.CmbDieta->currentText(), QString());
    EXPECT_EQ(w.Report->recordCount(), 0);
    EXPECT_FALSE(w.cmdcan->isVisible());
    EXPECT_EQ(messages(), QStringList());
}

// A load: a day row per day with its trips; the unloaded copy of a trip
// listed twice is hidden, the day rows carry the totals (prescribed over
// scenario 1 only) and the footers the grand totals; the chart draws the
// three lines from the day rows.
TEST_P(ViaFalt, LoadDaysTripsTotalsAndChart) {
    catalogos();
    empresa();
    FrmViaFalt w;
    abrir(w);
    w.CmdVer->click();
    EXPECT_EQ(messages(), QStringList());
    ASSERT_EQ(w.Report->recordCount(), 3);
    EXPECT_EQ(cells(w.Report->record(0)), QStringLiteral("29/04/2024|||||0|0|0"));
    EXPECT_EQ(w.Report->record(0)->childCount(), 0);
    const ui::ReportRecord* d0 = w.Report->record(1);
    EXPECT_EQ(cells(d0), QStringLiteral("30/04/2024|||||900|881|870"));
    EXPECT_TRUE(d0->item(0)->bold());
    EXPECT_EQ(d0->item(7)->backColor(), QColor(224, 224, 224));
    const ui::ReportRecord* d1 = w.Report->record(2);
    EXPECT_EQ(cells(d1), QStringLiteral("01/05/2024|||||2.150|1.590|1.060"));
    ASSERT_EQ(d1->childCount(), 5);
    const QStringList viajes = {"9|7|Vacas|Mañana|Base|900|100||1", "10|1|Vacas|Mañana|Base|1.000|||1",
                                "10|2|Receta D'Angelo|Tarde|Verano|500|480|470|2", "10|3|VACAS|Tarde|Base|250|||1",
                                "11|1|Vacas|Mañana|Base|1.000|1.010|590|1"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(cells(d1->child(i), 9), viajes[i]) << i;
    EXPECT_FALSE(d1->child(1)->visible());
    for (int i : {0, 2, 3, 4}) EXPECT_TRUE(d1->child(i)->visible()) << i;
    EXPECT_EQ(w.Report->column(5)->footerText(), QStringLiteral("3.051"));
    EXPECT_EQ(w.Report->column(6)->footerText(), QStringLiteral("2.471"));
    EXPECT_EQ(w.Report->column(7)->footerText(), QStringLiteral("1.930"));
    // Collapsed unless "Expandir Resultados" is ticked; ticking expands.
    EXPECT_EQ(w.Report->rowCount(), 3);
    w.ChExp->click();
    EXPECT_EQ(w.Report->rowCount(), 3 + 1 + 4);
    w.ChExp->click();
    EXPECT_EQ(w.Report->rowCount(), 3);

    EXPECT_EQ(w.Chart->title(), QStringLiteral("Comparativo por: Todos"));
    EXPECT_EQ(w.Chart->xLabels(), (QStringList{"29/04/2024", "30/04/2024", "01/05/2024"}));
    ASSERT_EQ(w.Chart->seriesCount(), 3);
    EXPECT_EQ(w.Chart->seriesName(1), QStringLiteral("Kg Reales (Carga)"));
    EXPECT_DOUBLE_EQ(*w.Chart->seriesValues(0)[2], 2150.4);
    EXPECT_DOUBLE_EQ(*w.Chart->seriesValues(1)[1], 880.5);
    EXPECT_DOUBLE_EQ(*w.Chart->seriesValues(2)[0], 0);
    EXPECT_TRUE(w.Chart->pointTip(1, 2).startsWith(QStringLiteral("[Kg Reales (Carga)] Día 01/05/2024: 1")));
    EXPECT_FALSE(w.FrEspere->isVisible());

    // A reversed range: no day rows, the chart stays as it was.
    w.DTdesde->setValue(QDate(2024, 5, 3));
    w.CmdVer->click();
    EXPECT_EQ(w.Report->recordCount(), 0);
    EXPECT_EQ(w.Chart->xLabels().size(), 3);
    EXPECT_EQ(w.Report->column(5)->footerText(), QStringLiteral("0"));
}

// The duplicate listings of a trip under one day: which copy stays.
TEST_P(ViaFalt, DuplicateTripsUnderADay) {
    struct Case {
        QStringList cargas;  // cell 6 of each copy of trip "1"
        QList<bool> visibles;
        QString totalCarga;
    };
    const Case cases[] = {
        {{"", "5"}, {false, true}, "5"},
        {{"5", ""}, {true, false}, "5"},
        {{"", ""}, {true, false}, "0"},
        {{"5", "7"}, {true, true}, "12"},
        {{"", "5", "7"}, {false, true, true}, "12"},
    };
    FrmViaFalt w;
    for (const Case& c : cases) {
        w.Report->clearRecords();
        ui::ReportRecord* dia = w.Report->addRecord({QDate(2024, 5, 1), "", "", "", "", 0.0, 0.0, 0.0});
        for (const QString& carga : c.cargas) {
            ui::ReportRecord* v = dia->addChild({10, 1, "R", "T", "E", 100.0, QString(), QString(), 2});
            if (!carga.isEmpty()) {
                v->item(6)->setValue(carga.toDouble());
                v->item(6)->setCaption(carga);
            }
        }
        w.Totalizar_Grilla();
        QList<bool> visibles;
        for (int j = 0; j < dia->childCount(); ++j) visibles << dia->child(j)->visible();
        EXPECT_EQ(visibles, c.visibles) << c.cargas.join(u',').toStdString();
        EXPECT_EQ(dia->text(6), c.totalCarga);
        EXPECT_EQ(dia->text(5), QStringLiteral("0"));  // no trip of scenario 1
    }
}

// "Cancelar" during a day: that day completes, the load stops with an
// empty grid; during the load the filters and "Cargar" are off, so no load
// starts inside it, and the next load (from a filter) runs whole.
TEST_P(ViaFalt, CancelStopsTheLoadAndNoLoadNests) {
    catalogos();
    empresa();
    FrmViaFalt w;
    w.show();
    abrir(w);
    int dias = 0;
    w.despuesDeDia = [&](int dia) {
        ++dias;
        EXPECT_TRUE(w.cargando());
        EXPECT_FALSE(w.CmdVer->isEnabled());
        EXPECT_FALSE(w.CmbTurno->isEnabled());
        EXPECT_TRUE(w.cmdcan->isVisible());
        w.Cargar();  // a nested call is refused
        if (dia == 1) w.cmdcan->click();
    };
    w.CmdVer->click();
    EXPECT_EQ(dias, 2);
    EXPECT_EQ(w.Report->recordCount(), 0);
    EXPECT_FALSE(w.cmdcan->isVisible());
    EXPECT_FALSE(w.FrEspere->isVisible());
    EXPECT_TRUE(w.CmdVer->isEnabled());
    EXPECT_FALSE(w.cargando());

    dias = 0;
    w.despuesDeDia = [&](int) { ++dias; };
    w.CmbTurno->lineEdit()->setText(QStringLiteral("Tarde"));
    emit w.CmbTurno->lineEdit()->textEdited(QStringLiteral("Tarde"));
    EXPECT_EQ(dias, 3);
    ASSERT_EQ(w.Report->recordCount(), 3);
    EXPECT_EQ(w.Report->record(2)->childCount(), 2);  // 10/2 and 10/3
    w.close();
}

// A double click on a trip adds its prescribed detail once: the four
// blocks, each headed even when empty; a day row with trips does nothing,
// a heading row gives the handler's message.
TEST_P(ViaFalt, TripDetailOnceAndWrongRows) {
    catalogos();
    empresa();
    feed(10, 2, 4, QStringLiteral("Maiz"), 60.5, 302.5);
    leftover(10, 2, 40, QStringLiteral("Rechazo"), 5);
    unload(10, 2, QStringLiteral("07"), QStringLiteral("Toros"), 100, 500);
    FrmViaFalt w;
    abrir(w);
    w.CmdVer->click();
    w.ChExp->setChecked(true);
    w.ChExp_Click();
    // Rows: 29/04, 30/04, 9/7, 01/05, 9/7, 10/2, 10/3, 11/1.
    ASSERT_EQ(w.Report->rowCount(), 8);
    EXPECT_EQ(w.Report->row(5).record()->text(1), QStringLiteral("2"));
    w.Report_RowDblClick(5);
    const ui::ReportRecord* v = w.Report->record(2)->child(2);
    QStringList detalle;
    for (int i = 0; i < v->childCount(); ++i) detalle << cells(v->child(i), 4);
    EXPECT_EQ(detalle, (QStringList{"Id_Alimento|Alimentos|Porcentaje|Kilos", "4|Maiz|60,50|303",
                                    "id_sobrante|Sobrante|Porcentaje", "40|Rechazo|5",
                                    "Id_Corral|Corral|Porcentaje|Kilos", "07|Toros|100,00|500", "Id_op|Operarios"}));
    EXPECT_TRUE(v->child(0)->item(0)->bold());
    EXPECT_EQ(v->child(0)->item(0)->backColor(), QColor(255, 192, 192));
    EXPECT_EQ(v->child(6)->item(1)->backColor(), QColor(192, 255, 192));
    w.Report_RowDblClick(w.Report->rowOfRecord(v).index());
    EXPECT_EQ(v->childCount(), 7);
    w.Report_RowDblClick(3);  // 01/05 with its trips
    EXPECT_EQ(w.Report->record(2)->childCount(), 4 + 1);
    EXPECT_EQ(messages(), QStringList());
    const int cabecera = w.Report->rowOfRecord(v->child(0)).index();
    ASSERT_GE(cabecera, 0);
    w.Report_RowDblClick(cabecera);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("Error 13 (")));
    EXPECT_TRUE(messages()[0].endsWith(QStringLiteral(") en procedimiento Report_RowDblClick de Formulario FrmViaFalt")));
    EXPECT_EQ(v->child(0)->childCount(), 0);
}

// A double click on a chart point hands the day's statement and caption to
// the dynamic report; with a scenario picked it carries the scenario.
// Without that window the program says it is not available.
TEST_P(ViaFalt, ChartDrillDown) {
    catalogos();
    empresa();
    FrmViaFalt w;
    abrir(w);
    w.CmdVer->click();
    {
        CapturedReport report;
        w.Chart->activatePoint(0, 2);
        ASSERT_EQ(report.captions.size(), 1);
        EXPECT_EQ(report.captions[0], QStringLiteral("01/05/2024: Descarga Real Vs Descarga Sugerida"));
        EXPECT_EQ(report.statements[0], prescriptions::sqlDescargaRealVsSugerida(QDate(2024, 5, 1), 0));
        EXPECT_FALSE(report.statements[0].contains(QStringLiteral("prescripcion_viajes")));

        w.CmbEscenario->setCurrentIndex(2);
        w.CmbEscenario_Click();
        EXPECT_EQ(w.Id_Escenario_Filtro, 2);
        EXPECT_EQ(w.Chart->title(), QStringLiteral("Comparativo por: Verano"));
        w.Chart->activatePoint(1, 1);
        ASSERT_EQ(report.captions.size(), 2);
        EXPECT_EQ(report.captions[1], QStringLiteral("30/04/2024: Descarga Real Vs Descarga Sugerida"));
        EXPECT_TRUE(report.statements[1].contains(QStringLiteral(" and p.id_escenario = 2")));
        conn().open(report.statements[1]);  // it runs
    }
    EXPECT_EQ(messages(), QStringList());
    w.Chart->activatePoint(0, 0);
    EXPECT_EQ(messages(), QStringList{ui::kScreenNotAvailable});
}

// A reading without a prescription ends the load with the message and an
// empty grid.
TEST_P(ViaFalt, LoadErrorIsReported) {
    empresa();
    lectura(30, QDate(2024, 5, 1), QVariant(), 1);
    FrmViaFalt w;
    abrir(w);
    w.CmdVer->click();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("Error 94 (")));
    EXPECT_TRUE(messages()[0].endsWith(QStringLiteral(") en procedimiento Cargar de Formulario FrmPrescripciones")));
    EXPECT_EQ(w.Report->recordCount(), 0);
    EXPECT_FALSE(w.FrEspere->isVisible());
    EXPECT_TRUE(w.CmdVer->isEnabled());
}

// "EXPORTAR" writes the grid as shown (even with the chart in front);
// "Imprimir" previews the grid under "Prescripciones" or prints the chart
// on one page; cancelled dialogs give the window's messages.
TEST_P(ViaFalt, ExportAndPrint) {
    if (GetParam() != Engine::Sqlite) GTEST_SKIP() << "the same output on both engines";
    catalogos();
    empresa();
    FrmViaFalt w;
    abrir(w);
    w.CmdVer->click();
    w.Tabb->setCurrentIndex(1);
    QTemporaryDir dir;
    const QString libro = dir.filePath(QStringLiteral("faltantes.xlsx"));
    m_msgs->pushPath(libro);
    w.CmdExportar->click();
    EXPECT_EQ(messages(), QStringList{QStringLiteral(" Datos exportados en ") + libro});
    const auto hoja = ui::excel::XlsxReader(libro).sheet(0);
    EXPECT_EQ(hoja.value(1, 1).toString(), QStringLiteral("FECHA / PRESCRIPCION"));
    EXPECT_EQ(hoja.value(1, 7).toString(), QStringLiteral("KG REALES (CARGA)"));
    ASSERT_EQ(hoja.rowCount(), 1 + 3);  // the day rows, folded
    EXPECT_DOUBLE_EQ(hoja.value(4, 6).toDouble(), 2150);

    m_msgs->pushPath(QString());
    w.CmdExportar->click();
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages()[1].endsWith(QStringLiteral(") en procedimiento CmdExportar_Click de Formulario FrmAuditoria")));

    // The chart, with "Grafico" in front: one landscape page.
    {
        printing::setPrinterChooser([](QWidget*) { return true; });
        auto surface = std::make_unique<printing::ImageSurface>(QSize(827, 1169), 100);
        printing::ImageSurface* pages = surface.get();
        printing::ScopedPrinter scoped(std::move(surface));
        w.CmdImprimir->click();
        EXPECT_EQ(pages->pages().size(), 1u);
        EXPECT_GT(pages->pages().front().width(), pages->pages().front().height());
        printing::setPrinterChooser([](QWidget*) { return false; });
        w.CmdImprimir->click();
        EXPECT_EQ(pages->pages().size(), 1u);
        printing::setPrinterChooser({});
    }
    ASSERT_EQ(messages().size(), 3);
    EXPECT_EQ(messages()[2], QStringLiteral("Error 32755 (Se eligió Cancelar.) in procedure CmdImprimir_Click of "
                                            "Formulario FrmRecetas"));

    // The grid, with "Datos" in front, to PDF through the preview.
    w.Tabb->setCurrentIndex(0);
    const QString pdf = dir.filePath(QStringLiteral("faltantes.pdf"));
    QString cabecera;
    printing::setGridPreview([&](ui::ReportGrid& g, QWidget*) {
        cabecera = g.printHeader();
        EXPECT_TRUE(g.printToPdf(pdf));
    });
    w.CmdImprimir->click();
    printing::setGridPreview({});
    EXPECT_EQ(cabecera, QStringLiteral("Prescripciones"));
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    EXPECT_EQ(messages().size(), 3);
}

// At 1024x768 nothing is cut or overlapping, loaded and expanded, and with
// the filter panel shut.
TEST_P(ViaFalt, ScreenFitsAt1024x768) {
    if (GetParam() != Engine::Sqlite) GTEST_SKIP() << "the same screen on both engines";
    catalogos();
    empresa();
    FrmViaFalt w;
    w.resize(1024, 768);
    w.show();
    w.DTdesde->setValue(QDate(2024, 4, 29));
    w.DThasta->setValue(QDate(2024, 5, 1));
    w.ChExp->setChecked(true);
    w.CmdVer->click();
    QApplication::processEvents();
    EXPECT_EQ(test::overlappingControls(&w), QStringList());
    EXPECT_EQ(test::cutCells(*w.Report), QStringList());
    test::saveShot(&w, QStringLiteral("FrmViaFalt"));
    w.Tabb->setCurrentIndex(1);
    QApplication::processEvents();
    test::saveShot(&w, QStringLiteral("FrmViaFalt-grafico"));
    w.Tabb->setCurrentIndex(0);
    w.cmdcer->click();
    QApplication::processEvents();
    EXPECT_FALSE(w.FrFiltro->isVisible());
    EXPECT_EQ(test::overlappingControls(&w), QStringList());
    w.cmdcer->click();
    EXPECT_TRUE(w.FrFiltro->isVisible());
    w.close();
}

INSTANTIATE_TEST_SUITE_P(Engines, ViaFalt, ::testing::Values(Engine::Sqlite, Engine::MySql), test::engineName);

}  // namespace
