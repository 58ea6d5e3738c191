#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QPushButton>

#include "PrescriptionsDb.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/excel/ExcelExport.h"
#include "core/ui/excel/XlsxReader.h"
#include "core/ui/grid/ReportGrid.h"
#include "prescriptions/FrmPrescripciones.h"
#include "prescriptions/PrescriptionSheet.h"
#include "printing/AnalysisOutput.h"

using namespace pellavo;
using db::Engine;
using prescriptions::FrmPrescripciones;
using ui::excel::XlsxCell;
using ui::excel::XlsxReader;

namespace {

// Workbooks handed to the spreadsheet program, kept for reading back.
class CapturedOpener {
public:
    CapturedOpener()
        : m_previous(ui::excel::setWorkbookOpener([this](const QString& path) {
              opened << path;
              return true;
          })) {}
    ~CapturedOpener() {
        ui::excel::setWorkbookOpener(m_previous);
        for (const QString& f : opened) QFile::remove(f);
    }
    QStringList opened;

private:
    ui::excel::WorkbookOpener m_previous;
};

class PrescriptionSheet : public test::PrescriptionsDbTest {
protected:
    void catalogo(int pres, int id, const QString& nombre) {
        m_conn->execute(QStringLiteral("insert into prescripcion_alimentos (id_prescripcion, id_alim, nombre, Tipo, "
                                       "precio, MS) values (?, ?, ?, 'A', 1, 90)"),
                        {pres, id, nombre});
    }

    // 22 (today) without trips; 21 (yesterday) with names holding "%", ","
    // and ".", a feed named "Fecha", feeds differing only in case and a pen
    // named like a feed; 20 (two days ago) adds a feed and a pen; 23 is
    // never ticked.
    void empresa() {
        const QDate hoy = QDate::currentDate();
        prescription(22, hoy, QTime(8, 0));
        catalogo(22, 9, QStringLiteral("Cebada"));
        prescription(21, hoy.addDays(-1), QTime(8, 0));
        for (const auto& [id, n] : std::initializer_list<std::pair<int, const char*>>{
                 {1, "Maiz"}, {2, "maiz"}, {3, "Fecha"}, {4, "Soja 10%, 2.5"}, {5, "Sin uso"}})
            catalogo(21, id, QString::fromUtf8(n));
        trip(21, 1, QStringLiteral("Receta 50%, v1.2"), 238, QStringLiteral("Mañana"), QStringLiteral("Base"));
        feed(21, 1, 1, QStringLiteral("Maiz"), 50, 100.5);
        feed(21, 1, 2, QStringLiteral("maiz"), 10, 20);
        feed(21, 1, 3, QStringLiteral("Fecha"), 5, 7.25);
        feed(21, 1, 4, QStringLiteral("Soja 10%, 2.5"), 20, 30);
        unload(21, 1, QStringLiteral("01"), QStringLiteral("Maiz"), 50, 80);
        unload(21, 1, QStringLiteral("02"), QStringLiteral("Corral 1"), 50, 78);
        trip(21, 2, QStringLiteral("Toros"), 50, QStringLiteral("Tarde"), QStringLiteral("Verano"));
        feed(21, 2, 1, QStringLiteral("Maiz"), 100, 50);
        unload(21, 2, QStringLiteral("02"), QStringLiteral("Corral 1"), 100, 50);
        prescription(20, hoy.addDays(-2), QTime(8, 0));
        catalogo(20, 1, QStringLiteral("Maiz"));
        catalogo(20, 6, QStringLiteral("Avena"));
        trip(20, 1, QStringLiteral("Vacas"), 10);
        feed(20, 1, 6, QStringLiteral("Avena"), 100, 10);
        unload(20, 1, QStringLiteral("03"), QStringLiteral("Corral 2"), 100, 10);
        prescription(23, hoy.addDays(-3), QTime(8, 0));
        catalogo(23, 7, QStringLiteral("Nunca"));
        trip(23, 1, QStringLiteral("Nunca"), 10);
    }

    // The window on the last week, with the given prescriptions ticked.
    void tildar(FrmPrescripciones& w, const QList<qint64>& ids) {
        w.DTdesde->setValue(QDate::currentDate().addDays(-7));
        w.DThasta->setValue(QDate::currentDate());
        w.Cargar();
        for (int i = 0; i < w.Report->recordCount(); ++i) {
            ui::ReportRecord* r = w.Report->record(i);
            r->item(4)->setChecked(ids.contains(r->item(0)->value().toLongLong()));
        }
    }
};

QVariant v(const ui::excel::XlsxSheet& s, int row, int col) { return s.value(row, col); }

// The ticked prescriptions read back from the workbook: title, headers in
// row 4 (feed and pen columns apart, "Fecha" and the pen named like a feed
// with their kind, case kept apart), one row per trip from row 5 with texts
// verbatim and kilograms as numbers; rows built before a column came have
// it empty, and a prescription without trips only adds columns.
TEST_P(PrescriptionSheet, TickedPrescriptionsReadBack) {
    empresa();
    CapturedOpener opener;
    FrmPrescripciones w;
    tildar(w, {20, 21, 22});
    w.CmdExportar->click();
    EXPECT_EQ(messages(), QStringList());
    ASSERT_EQ(opener.opened.size(), 1);
    const XlsxReader reader(opener.opened[0]);
    EXPECT_EQ(reader.sheetNames(), QStringList{QStringLiteral("Hoja1")});
    const auto s = reader.sheet(QStringLiteral("Hoja1"));
    EXPECT_EQ(v(s, 1, 1).toString(), QStringLiteral("Historial de Prescripciones"));
    EXPECT_TRUE(s.cell(2, 1).isEmpty());
    EXPECT_TRUE(s.cell(3, 1).isEmpty());
    const QStringList cabecera = {"FECHA", "RECETA", "TURNO", "ESCENARIO", "CEBADA", "MAIZ", "MAIZ",
                                  "FECHA (ALIMENTO)", "SOJA 10%, 2.5", "SIN USO", "MAIZ (CORRAL)", "CORRAL 1",
                                  "AVENA", "CORRAL 2"};
    QStringList leida;
    for (int c = 1; c <= s.columnCount(); ++c) leida << v(s, 4, c).toString();
    EXPECT_EQ(leida, cabecera);
    ASSERT_EQ(s.rowCount(), 7);

    const QString ayer = QDate::currentDate().addDays(-1).toString(QStringLiteral("dd/MM/yyyy"));
    // Row 5: 21's first trip.
    EXPECT_EQ(v(s, 5, 1).toString(), ayer);
    EXPECT_EQ(v(s, 5, 2).toString(), QStringLiteral("Receta 50%, v1.2"));
    EXPECT_EQ(v(s, 5, 3).toString(), QStringLiteral("Mañana"));
    EXPECT_EQ(v(s, 5, 4).toString(), QStringLiteral("Base"));
    EXPECT_TRUE(s.cell(5, 5).isEmpty());
    const QList<QPair<int, double>> kilos = {{6, 100.5}, {7, 20}, {8, 7.25}, {9, 30}, {11, 80}, {12, 78}};
    for (const auto& [c, k] : kilos) {
        EXPECT_EQ(s.cell(5, c).type, XlsxCell::Type::Number) << c;
        EXPECT_DOUBLE_EQ(v(s, 5, c).toDouble(), k) << c;
    }
    for (int c : {10, 13, 14}) EXPECT_TRUE(s.cell(5, c).isEmpty()) << c;
    // Row 6: 21's second trip; row 7: 20's trip, in the columns it added.
    EXPECT_EQ(v(s, 6, 2).toString(), QStringLiteral("Toros"));
    EXPECT_DOUBLE_EQ(v(s, 6, 6).toDouble(), 50);
    EXPECT_DOUBLE_EQ(v(s, 6, 12).toDouble(), 50);
    EXPECT_TRUE(s.cell(6, 11).isEmpty());
    EXPECT_EQ(v(s, 7, 2).toString(), QStringLiteral("Vacas"));
    EXPECT_DOUBLE_EQ(v(s, 7, 13).toDouble(), 10);
    EXPECT_DOUBLE_EQ(v(s, 7, 14).toDouble(), 10);
    for (int c = 5; c <= 12; ++c) EXPECT_TRUE(s.cell(7, c).isEmpty()) << c;
}

// Nothing ticked: the title and the four fixed headers only.
TEST_P(PrescriptionSheet, NothingTicked) {
    empresa();
    CapturedOpener opener;
    FrmPrescripciones w;
    tildar(w, {});
    w.CmdExportar->click();
    ASSERT_EQ(opener.opened.size(), 1);
    const auto s = XlsxReader(opener.opened[0]).sheet(QStringLiteral("Hoja1"));
    EXPECT_EQ(v(s, 1, 1).toString(), QStringLiteral("Historial de Prescripciones"));
    EXPECT_EQ(s.rowCount(), 4);
    EXPECT_EQ(s.columnCount(), 4);
    EXPECT_EQ(v(s, 4, 4).toString(), QStringLiteral("ESCENARIO"));
}

// A failing read is reported under the export's own name and the sheet
// built so far still goes out.
TEST_P(PrescriptionSheet, ReadErrorIsReportedAndTheSheetStillGoes) {
    empresa();
    CapturedOpener opener;
    FrmPrescripciones w;
    tildar(w, {21});
    QTemporaryDir vacia;
    G().Conexion_Principal = db::openSqlite(vacia.filePath(QStringLiteral("vacia.mdb")), db::OpenMode::Create);
    w.CmdExportar->click();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].endsWith(QStringLiteral(") en procedimiento Exportar_Planilla de Formulario FrmPrescripcion")))
        << messages()[0].toStdString();
    EXPECT_EQ(opener.opened.size(), 1);
}

// "Imprimir" previews the grid under "Prescripciones" with the footers.
TEST_P(PrescriptionSheet, WindowPrintsItsGrid) {
    if (GetParam() != Engine::Sqlite) GTEST_SKIP() << "the same printout on both engines";
    empresa();
    FrmPrescripciones w;
    tildar(w, {});
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("prescripciones.pdf"));
    QString cabecera, pie;
    printing::setGridPreview([&](ui::ReportGrid& g, QWidget*) {
        cabecera = g.printHeader();
        pie = g.printFooterLeft();
        EXPECT_TRUE(g.printToPdf(pdf));
    });
    w.CmdImprimir->click();
    printing::setGridPreview({});
    EXPECT_EQ(cabecera, QStringLiteral("Prescripciones"));
    EXPECT_TRUE(pie.startsWith(kProgramTitle + QStringLiteral(" - "))) << pie.toStdString();
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    EXPECT_EQ(messages(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Engines, PrescriptionSheet, ::testing::Values(Engine::Sqlite, Engine::MySql),
                         test::engineName);

}  // namespace
