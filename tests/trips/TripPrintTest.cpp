#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

#include "core/ui/WaitFrame.h"
#include "core/ui/grid/ReportGrid.h"
#include "feeds/ScreenFixture.h"
#include "shell/TripScreens.h"
#include "trips/dispatch/program/TripPrint.h"
#include "trips/planning/FrmViajes.h"

using namespace pellavo;
using planning::FrmViajes;
using planning::FilaDetalle;
using planning::TipoFila;
using planning::ViajeListado;

namespace {

// ---- the sheets from the list's figures, without the window

FilaDetalle alimento(const QString& nombre, std::optional<double> kg) {
    FilaDetalle f{TipoFila::Alimento, planning::Seccion::Alimentos, {"", "1", nombre, "", "", "", "", "", ""}};
    f.kilos = kg;
    return f;
}
FilaDetalle rodeo(const QString& id, const QString& nombre, std::optional<double> kg, std::optional<double> cabezas) {
    FilaDetalle f{TipoFila::Rodeo, planning::Seccion::Rodeos,
                  {"", id, nombre, "", "", "", "", "1", cabezas ? QString::number(*cabezas) : QString()}};
    f.kilos = kg;
    f.cabezas = cabezas;
    return f;
}
ViajeListado viajeTripPrint(qint64 id, std::optional<double> kg, std::vector<FilaDetalle> hijos) {
    ViajeListado v;
    v.id = id;
    v.celdas = {QString::number(id), "", "06:00", "", "", "Receta", "", "", ""};
    v.hora = QDateTime(QDate(1899, 12, 30), QTime(6, 0));
    v.kilos = kg;
    // Section headers and a leftover named like a feed: only food lines count.
    v.hijos.push_back({TipoFila::Encabezado, planning::Seccion::Alimentos, {"", "", "ALIMENTOS"}});
    for (FilaDetalle& f : hijos)
        if (f.tipo == TipoFila::Alimento) v.hijos.push_back(f);
    FilaDetalle s{TipoFila::Sobrante, planning::Seccion::Sobrantes, {"", "40", "Maiz", "", "", "", "", "", ""}};
    s.kilos = 99;
    v.hijos.push_back(s);
    v.hijos.push_back({TipoFila::Encabezado, planning::Seccion::Rodeos, {"", "", "RODEOS"}});
    for (FilaDetalle& f : hijos)
        if (f.tipo == TipoFila::Rodeo) v.hijos.push_back(f);
    return v;
}

std::vector<const ViajeListado*> punteros(const std::vector<ViajeListado>& v) {
    std::vector<const ViajeListado*> out;
    for (const ViajeListado& x : v) out.push_back(&x);
    return out;
}

}  // namespace

// Pens with the same name stay apart by herd id; a pen unloaded on two
// trips is one row adding its shares; per-head figures go to two decimals
// and their total adds them as shown; a pen without heads shows no per-head
// figures and the pens after it are still converted; a trip whose
// kilograms round to 0 (or are unknown) gives its pens no shares.
TEST(TripSheets, PensByHerdIdPerHeadFiguresAndEmptyShares) {
    G().Separador_Decimal = QStringLiteral(",");
    const std::vector<ViajeListado> viajes = {
        viajeTripPrint(1, 1200, {alimento("Maiz", 600), alimento("Soja", 300), rodeo("5", "Lote", 1200, 120)}),
        viajeTripPrint(2, 1000, {alimento("Maiz", 400), alimento("Soja", 200), rodeo("5", "Lote", 1000, 120),
                        rodeo("6", "Lote", 0, 0)}),
        viajeTripPrint(3, 0.4, {alimento("Maiz", 1), rodeo("7", "Cero", 0.4, 10)}),
        viajeTripPrint(4, std::nullopt, {alimento("Maiz", std::nullopt), rodeo("8", "Sin calculo", std::nullopt, 10)}),
        viajeTripPrint(5, 900, {alimento("Maiz", 900), rodeo("9", "Final", 900, 90)}),
    };
    const program::PlanillaViajes p = program::Imprimir_Planilla(punteros(viajes));
    ASSERT_EQ(p.alimentos, (QStringList{"Maiz", "Soja"}));
    EXPECT_EQ(p.viajes[0].rodeos[0].partes[0], 600);
    EXPECT_EQ(p.viajes[2].rodeos[0].partes[0], std::nullopt);  // 0.4 kg rounds to 0
    EXPECT_EQ(p.viajes[3].rodeos[0].partes[0], std::nullopt);
    EXPECT_EQ(p.viajes[3].alimentos[0], std::nullopt);
    EXPECT_DOUBLE_EQ(p.totales[0], 600 + 400 + 1 + 900);  // the trip rows only; the leftover not at all
    EXPECT_DOUBLE_EQ(p.totales[1], 500);

    const program::PlanillaRodeos r = program::Imprimir_Planilla_Rodeos(p);
    ASSERT_EQ(r.rodeos.size(), 5u);
    QStringList filas;
    for (const program::RodeoTotales& q : r.rodeos) {
        QStringList c{q.idRodeo, q.nombre, q.cabezas};
        for (const auto& x : q.porCabeza) c << program::textoPorCabeza(x);
        c << program::textoPorCabeza(q.total);
        filas << c.join("|");
    }
    // (600 + 400) / 120 = 8,33 and (300 + 200) / 120 = 4,17: total 12,50.
    EXPECT_EQ(filas, (QStringList{"5|Lote|120|8,33|4,17|12,50", "6|Lote|0|||", "7|Cero|10|0,00|0,00|0,00",
                                  "8|Sin calculo|10|0,00|0,00|0,00", "9|Final|90|10,00|0,00|10,00"}));
}

namespace {

// A company whose listed trips give round figures: every feed at 50 % dry
// matter, herds read at 100 % in scenario 1, each trip unloading 50 % of
// its herds' reading.
class TripPrintTest : public test::FeedScreenTest {
protected:
    void SetUp() override {
        FeedScreenTest::SetUp();
        shell::registerTripScreens();
        G().Separador_Decimal = QStringLiteral(",");
        for (auto [id, name] : std::vector<std::pair<int, QString>>{{10, "Maiz"}, {11, "Soja"}, {12, "Heno"}, {13, "Sal"}})
            conn().execute("insert into alimentos (id, descripcion, ms, adicionado, alimento, concentrado, mezcla, "
                           "sobrante, rigurosidad, Total, inactivo) values (?, ?, 0.5, 0, -1, 0, 0, 0, 10, 0, 0)",
                           {id, name});
        recipe(1, "Engorde", {{10, 25}, {11, 75}});
        recipe(2, "Recria", {{10, 5}, {11, 7}, {12, 988}});
        recipe(3, "Vacas", {{13, 10}, {10, 990}});
        conn().execute("insert into escenarios (descripcion) values ('Base')");
        conn().execute("insert into turnos (descripcion) values ('Mañana')");
        conn().execute("insert into turnos (descripcion) values ('Tarde')");
        herd("1", "Norte", 100, 3.33);
        herd("2", "Sur", 100, 6.67);
        herd("3", "Lote", 100, 5);
        herd("4", "Lote", 100, 5);  // the same name as herd 3
    }
    void recipe(int id, const QString& name, const std::vector<std::pair<int, double>>& lineas) {
        conn().execute("insert into dietas (id_dieta, descripcion, fecha, ms, nominal, delpro) values (?, ?, ?, 0, 0, 0)",
                       {id, name, QDate(2024, 3, 1)});
        int orden = 0;
        for (auto [ali, ctc] : lineas)
            conn().execute("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, no_modif) "
                           "values (?, ?, 1, 0, ?, ?, 0, 0)",
                           {id, ali, ++orden, ctc});
    }
    void herd(const QString& id, const QString& name, int heads, double kgcab) {
        conn().execute("insert into rodeos (id, descripcion, cabezas, Prioridad) values (?, ?, ?, 1)", {id, name, heads});
        conn().execute("insert into lectura_comederos values (?, 1, ?, 100)", {id, kgcab});
    }
    void trip(const QString& turno, const QTime& hora, int receta, const QStringList& herds) {
        conn().execute("insert into viajes (descripcion, fecha, hora, turno, receta, orden, escenario, libre) "
                       "values ('R', ?, ?, ?, ?, 0, 1, 0)",
                       {QDateTime(QDate::currentDate(), QTime()), QDateTime(QDate(1899, 12, 30), hora), turno, receta});
        const qint64 id = conn().scalar("select max(id) from viajes").toLongLong();
        int orden = 0;
        for (const QString& h : herds)
            conn().execute("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) values (?, ?, 50, ?, -1)",
                           {id, h, ++orden});
    }
    // A sheet's rows as text: a trip row, then its pen rows indented.
    static QStringList rows(const ui::ReportGrid& g) {
        QStringList out;
        const auto linea = [&](const ui::ReportRecord* r) {
            QStringList c;
            for (int p = 0; p < g.columnCount(); ++p) c << r->text(g.column(p)->itemIndex());
            return c.join("|");
        };
        for (int i = 0; i < g.recordCount(); ++i) {
            out << linea(g.record(i));
            for (int k = 0; k < g.record(i)->childCount(); ++k) out << "  " + linea(g.record(i)->child(k));
        }
        return out;
    }
    static QStringList captions(const ui::ReportGrid& g) {
        QStringList out;
        for (int p = 0; p < g.columnCount(); ++p) out << g.column(p)->caption();
        return out;
    }
    static QStringList footers(const ui::ReportGrid& g) {
        QStringList out;
        for (int p = 3; p < g.columnCount(); ++p) out << g.column(p)->footerText();
        return out;
    }
};

}  // namespace

// The Part's figures from a listed programme: a pen of 333 kg of a 1,000 kg
// trip takes 83 of 250 kg; pens of 500 kg take 2 of 5 kg and 4 of 7 kg; a
// feed first met on the third trip stands last, empty on the trips before;
// the footers add the trip rows; both sheets go to PDF; the list ends
// collapsed even with "Expandir Resultados" ticked.
TEST_F(TripPrintTest, ImprimirBuildsBothSheetsFromTheList) {
    trip("Mañana", QTime(6, 0), 1, {"1", "2"});
    trip("Mañana", QTime(7, 0), 2, {"3", "4"});
    trip("Tarde", QTime(8, 30), 3, {"1"});
    G().Nombre_Empresa = QStringLiteral("La Estancia");
    G().Direccion_Empresa = QStringLiteral("Ruta 5");
    G().Telefono_Empresa = QStringLiteral("123");
    G().Mail_Empresa = QStringLiteral("a@b.c");
    const QString pdfViajes = m_dir.file("viajes.pdf"), pdfRodeos = m_dir.file("rodeos.pdf");
    openModal<FrmViajes>(QStringLiteral("pres"), [&](FrmViajes& s) {
        s.T1_Timer();
        s.ChExp->setChecked(true);
        s.ChExp_Click();
        ASSERT_EQ(s.Report->recordCount(), 3);
        QStringList titulos;
        s.vistaPrevia = [&](ui::ReportGrid& g) {
            titulos << g.printHeader();
            EXPECT_TRUE(s.FrEspere->isVisible());
            EXPECT_EQ(s.FrEspere->caption(), "GENERANDO INFORME... ESPERE");
            EXPECT_TRUE(g.printHeaderFont().bold());
            EXPECT_EQ(g.printHeaderFont().pointSize(), 12);
            EXPECT_TRUE(g.printFooterLeft().startsWith("Velnor - "));
            EXPECT_EQ(g.printFooterRight(), "La Estancia - Ruta 5 - 123 - a@b.c");
            EXPECT_TRUE(g.printToPdf(titulos.size() == 1 ? pdfViajes : pdfRodeos));
        };
        s.CmdImprimir->click();
        EXPECT_EQ(titulos, (QStringList{"viajes", "Totales por Rodeo / Cabezas"}));
        EXPECT_FALSE(s.FrEspere->isVisible());
        EXPECT_TRUE(messages->messageTexts().isEmpty()) << messages->messageTexts().join("\n").toStdString();

        const ui::ReportGrid& via = program::grillaViajes(s);
        EXPECT_EQ(captions(via), (QStringList{"Hora / Cab.", "Receta / Rodeo", "Carga / Descarga", "Maiz", "Soja",
                                              "Heno", "Sal"}));
        EXPECT_EQ(rows(via), (QStringList{"06:00|Engorde|1000|250|750||",
                                          "  100|Norte|333|83|250||",
                                          "  100|Sur|667|167|500||",
                                          "07:00|Recria|1000|5|7|988|",
                                          "  100|Lote|500|2|4|494|",
                                          "  100|Lote|500|2|4|494|",
                                          "08:30|Vacas|333|330|||3",
                                          "  100|Norte|333|330|||3"}));
        EXPECT_EQ(footers(via), (QStringList{"585", "757", "988", "3"}));
        EXPECT_EQ(via.record(0)->child(0)->item(4)->textColor(), QColor(192, 192, 192));

        const ui::ReportGrid& rod = program::grillaRodeos(s);
        EXPECT_EQ(captions(rod), (QStringList{"Rodeos", "Cabezas", "Maiz", "Soja", "Heno", "Sal", "Totales"}));
        // Herds 3 and 4 share a name and stay two rows.
        EXPECT_EQ(rows(rod), (QStringList{"Norte|100|4,13|2,50|0,00|0,03|6,66", "Sur|100|1,67|5,00|0,00|0,00|6,67",
                                          "Lote|100|0,02|0,04|4,94|0,00|5,00", "Lote|100|0,02|0,04|4,94|0,00|5,00"}));

        for (int i = 0; i < s.Report->recordCount(); ++i) EXPECT_FALSE(s.Report->record(i)->expanded()) << i;
        EXPECT_TRUE(s.ChExp->isChecked());
        EXPECT_TRUE(s.Tarea_En_Curso.isEmpty());
    });
    EXPECT_GT(QFileInfo(pdfViajes).size(), 0);
    EXPECT_GT(QFileInfo(pdfRodeos).size(), 0);
    // Kept for a look when pictures are asked for.
    if (const QString dir = qEnvironmentVariable("PELLAVO_SHOTS_DIR"); !dir.isEmpty()) {
        QFile::copy(pdfViajes, QDir(dir).filePath(QStringLiteral("planilla-viajes.pdf")));
        QFile::copy(pdfRodeos, QDir(dir).filePath(QStringLiteral("planilla-rodeos.pdf")));
    }
}

// A grouped list: its group and summary rows give no rows, trips under a
// collapsed group are left out; an empty list gives the fixed columns only.
// While a print runs, a second one is refused.
TEST_F(TripPrintTest, GroupedAndEmptyListsAndASecondPrintRefused) {
    trip("Mañana", QTime(6, 0), 1, {"1", "2"});
    trip("Tarde", QTime(7, 0), 2, {"3"});
    trip("Tarde", QTime(8, 0), 3, {"4"});
    openModal<FrmViajes>(QStringLiteral("pres"), [&](FrmViajes& s) {
        s.T1_Timer();
        s.Report->addGroupColumn(s.Report->columnByItemIndex(FrmViajes::ColTurno));
        s.Report->populate();
        s.Report_Notificacion(FrmViajes::ColTurno, ui::reportreason::ColumnGrouped);
        s.T2_Timer();
        int segundas = 0;
        s.vistaPrevia = [&](ui::ReportGrid&) {
            if (segundas++ > 0) return;
            messages->clear();
            s.CmdImprimir_Click();  // while the first runs
            EXPECT_EQ(messages->messageTexts(), QStringList{"Espere a que termine la impresión en curso."});
        };
        s.CmdImprimir_Click();
        EXPECT_EQ(segundas, 2);  // the second print showed nothing
        EXPECT_EQ(rows(program::grillaViajes(s)).filter(QRegularExpression("^\\d")).size(), 3);

        // The "Tarde" group folded: its two trips are not printed.
        for (int i = 0; i < s.Report->rowCount(); ++i)
            if (s.Report->row(i).isGroupRow() && s.Report->row(i).groupCaption().contains("Tarde"))
                s.Report->row(i).setExpanded(false);
        s.vistaPrevia = [](ui::ReportGrid&) {};
        s.CmdImprimir_Click();
        const ui::ReportGrid& via = program::grillaViajes(s);
        EXPECT_EQ(rows(via), (QStringList{"06:00|Engorde|1000|250|750", "  100|Norte|333|83|250",
                                          "  100|Sur|667|167|500"}));
        EXPECT_EQ(rows(program::grillaRodeos(s)).size(), 2);

        // Nothing listed.
        s.Report->clearGroupColumns();
        conn().execute("delete from viajes");
        s.CmdVer_Click();
        ASSERT_EQ(s.Report->recordCount(), 0);
        s.CmdImprimir_Click();
        EXPECT_EQ(captions(program::grillaViajes(s)), (QStringList{"Hora / Cab.", "Receta / Rodeo", "Carga / Descarga"}));
        EXPECT_EQ(program::grillaViajes(s).recordCount(), 0);
        EXPECT_EQ(captions(program::grillaRodeos(s)), (QStringList{"Rodeos", "Cabezas", "Totales"}));
        EXPECT_EQ(program::grillaRodeos(s).recordCount(), 0);
    });
}

// A sheet of a hundred feed columns is laid out once, not once per column
// (each relayout reset the rows and went over every column: quadratic);
// the columns come out as before.
TEST(TripSheets, WideSheetLaysOutItsColumnsOnce) {
    program::PlanillaViajes p;
    for (int k = 0; k < 100; ++k) {
        p.alimentos << QStringLiteral("Alimento %1").arg(k);
        p.totales.push_back(k);
    }
    for (int t = 0; t < 3; ++t) {
        program::ViajePlanilla v;
        v.hora = QStringLiteral("06:00");
        v.receta = QStringLiteral("Receta");
        v.kilos = 1000;
        v.alimentos.assign(100, 10.0);
        v.rodeos.push_back({QStringLiteral("5"), QStringLiteral("Lote"), QStringLiteral("120"), 120, 1000,
                            std::vector<std::optional<double>>(100, 10.0)});
        p.viajes.push_back(v);
    }
    ui::ReportGrid g;
    g.resize(800, 400);
    program::mostrarPlanilla(g, p);  // a previous sheet to replace
    int resets = 0;
    QObject::connect(g.view()->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    program::mostrarPlanilla(g, p);
    EXPECT_LE(resets, 6);  // a few for the whole sheet, not one per column
    ASSERT_EQ(g.columnCount(), 103);
    EXPECT_EQ(g.view()->header()->count(), 103);
    EXPECT_EQ(g.recordCount(), 3);
    EXPECT_TRUE(g.column(0)->isTreeColumn());
    EXPECT_EQ(g.view()->treePosition(), 0);
    EXPECT_EQ(g.column(102)->footerText(), QStringLiteral("99"));
    for (int i = 0; i < 103; ++i) EXPECT_GT(g.view()->header()->sectionSize(i), 0) << i;
    EXPECT_EQ(g.rowCount(), 6);  // trips expanded over their pens
}

// The pens sheet on paper: long feed names under the sheet's narrow
// right-aligned columns are set smaller or cut, never run into their
// neighbours (words of the caption row read back from the PDF do not
// overlap).
TEST(TripSheets, PrintedPensSheetKeepsEachFeedCaptionInsideItsCell) {
    program::PlanillaRodeos r;
    for (const char* n : {"Silo de maíz picado grueso", "Concentrado proteico 40%", "Heno de alfalfa en rollos",
                          "Expeller de soja", "Burlanda húmeda de maíz", "Grano de maíz partido", "Núcleo mineral",
                          "Cáscara de soja", "Silo de sorgo granífero", "Urea", "Sal", "Pellet de trigo"})
        r.alimentos << QString::fromUtf8(n);
    program::RodeoTotales q;
    q.idRodeo = QStringLiteral("5");
    q.nombre = QStringLiteral("Lote");
    q.cabezas = QStringLiteral("120");
    q.porCabeza.assign(size_t(r.alimentos.size()), 1.25);
    q.total = 15;
    r.rodeos.push_back(q);
    ui::ReportGrid g;  // never shown, as the sheet's panel
    program::mostrarPlanillaRodeos(g, r);
    for (int i = 2; i < g.columnCount() - 1; ++i) {
        EXPECT_EQ(g.column(i)->width(), 50);
        EXPECT_TRUE(g.column(i)->alignment() & Qt::AlignRight);
    }
    g.setPrintHeader(QStringLiteral("Totales por Rodeo / Cabezas"));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("rodeos.pdf"));
    ASSERT_TRUE(g.printToPdf(pdf));
    if (const QString shots = qEnvironmentVariable("PELLAVO_SHOTS_DIR"); !shots.isEmpty())
        QFile::copy(pdf, QDir(shots).filePath(QStringLiteral("planilla-rodeos-largos.pdf")));

    // Words with their boxes: <word xMin="…" yMin="…" xMax="…" yMax="…">text</word>.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    struct Word {
        double x0, y0, x1;
        QString text;
    };
    std::vector<Word> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(5)});
    }
    // The caption row: the line of "Rodeos".
    const auto rodeos = std::find_if(words.begin(), words.end(), [](const Word& w) { return w.text == "Rodeos"; });
    ASSERT_NE(rodeos, words.end()) << html.left(2000).toStdString();
    std::vector<Word> row;
    for (const Word& w : words)
        if (std::abs(w.y0 - rodeos->y0) < 3) row.push_back(w);
    std::sort(row.begin(), row.end(), [](const Word& a, const Word& b) { return a.x0 < b.x0; });
    ASSERT_GE(row.size(), 15u);
    EXPECT_TRUE(row.back().text.startsWith(QStringLiteral("Total"))) << row.back().text.toStdString();
    for (size_t i = 1; i < row.size(); ++i)
        EXPECT_LE(row[i - 1].x1, row[i].x0 + 0.5) << row[i - 1].text.toStdString() << " / " << row[i].text.toStdString();
}
