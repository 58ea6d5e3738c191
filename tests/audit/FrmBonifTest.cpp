#include <gtest/gtest.h>

#include <array>
#include <map>

#include <QtCore/QDir>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include "CellFit.h"
#include "audit/Bonus.h"
#include "audit/FrmBonif.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/excel/ExcelExport.h"
#include "core/ui/excel/XlsxReader.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/VbError.h"
#include "feeds/FeedsDb.h"
#include "audit/FrmAuditoria.h"
#include "shell/BonusScreen.h"
#include "shell/Dispatch.h"

using namespace pellavo;
using audit::FrmBonif;
using db::Engine;

namespace {

QString cells(const ui::ReportRecord* r) {
    QStringList out;
    for (int i = 0; i < r->itemCount(); ++i) out << r->text(i);
    return out.join(QLatin1Char('|'));
}

// Every record of the grid, children indented by "  ".
QStringList rows(const ui::ReportGrid& g) {
    QStringList out;
    for (int i = 0; i < g.recordCount(); ++i) {
        out << cells(g.record(i));
        for (int c = 0; c < g.record(i)->childCount(); ++c) out << QStringLiteral("  ") + cells(g.record(i)->child(c));
    }
    return out;
}

// The company of the bonus: operators Perez (id 1) and Alvarez (id 2), a
// user who is no operator (3); feeds of strictness 5, 10, 0 and null; trips
// of May 2024 and one of April.
class Bonus : public ::testing::TestWithParam<Engine> {
public:
    static void TearDownTestSuite() { databases().clear(); }

protected:
    void SetUp() override {
        auto& slot = databases()[GetParam()];
        if (!slot) slot = test::CompanyDb::create(GetParam());
        m_conn = slot->conn;
        for (const char* t : {"lectura_carga", "lectura_descarga", "lectura_viajes", "usuario", "alimentos"})
            m_conn->execute(QStringLiteral("delete from ") + t);
        G().Conexion_Principal = m_conn;
        G().Separador_Decimal = QStringLiteral(",");
        G().Puntaje_Bien = 9.0;
        G().Puntaje_Mal = 4.9;
        FrmBonif::abrirAuditoria() = nullptr;
    }
    void TearDown() override {
        G().Conexion_Principal.reset();
        FrmBonif::abrirAuditoria() = nullptr;
    }
    db::Connection& conn() { return *m_conn; }

    void user(int id, const QString& nombre, const QString& apellido, bool operario) {
        conn().execute(QStringLiteral("insert into usuario (id, nombre, apellido, operario, defa) values (?, ?, ?, ?, 0)"),
                       {id, nombre, apellido, operario ? -1 : 0});
    }
    void feed(int id, const QVariant& rigurosidad) {
        conn().execute(QStringLiteral("insert into alimentos (id, descripcion, ms, adicionado, alimento, concentrado, "
                                      "mezcla, sobrante, rigurosidad, Total, inactivo) "
                                      "values (?, ?, 50, 0, -1, 0, 0, 0, ?, 0, 0)"),
                       {id, QString(QStringLiteral("Alimento ") + QString::number(id)), rigurosidad});
    }
    // Trips are stored by day only, as the download stores them.
    void tripOn(int id, const QDate& day) {
        conn().execute(QStringLiteral("insert into lectura_viajes (id, turno, id_receta, des_receta, fecha, cab_tot, "
                                      "kg_tot_sug, kg_tot_real, id_prg, id_pres) values (?, 1, 1, 'Receta', ?, 0, 0, 0, 1, 1)"),
                       {id, day});
    }
    void load(int trip, int feed, double sug, double real, int op) {
        conn().execute(QStringLiteral("insert into lectura_carga (id_viaje, id_alim, Descripcion, Porcentaje, Kg_Sug, "
                                      "Kg_Real, Operario) values (?, ?, 'A', 10, ?, ?, ?)"),
                       {trip, feed, sug, real, op});
    }
    void unload(int trip, double sug, double real, int op) {
        conn().execute(QStringLiteral("insert into lectura_descarga (id_viaje, id_rodeo, Descripcion, Cabezas, Kg_Sug, "
                                      "Kg_Real, Operario) values (?, 7, 'R', 10, ?, ?, ?)"),
                       {trip, sug, real, op});
    }

    void company() {
        user(1, QStringLiteral("Juan"), QStringLiteral("Perez"), true);
        user(2, QStringLiteral("Ana"), QStringLiteral("Alvarez"), true);
        user(3, QStringLiteral("Luis"), QStringLiteral("Oficina"), false);
        feed(5, 5);
        feed(10, 10);
        feed(20, 0);
        feed(30, QVariant());
        tripOn(1, QDate(2024, 5, 2));
        tripOn(2, QDate(2024, 5, 31));
        tripOn(3, QDate(2024, 4, 30));
        // Loads of Perez: plain 9.0 strict 8.0 (Regular), 9.0 (Bien); none
        // of strictness 0, null or a feed that is gone; April's is outside.
        load(1, 5, 100, 90, 1);
        load(2, 10, 100, 110, 1);
        load(1, 20, 100, 100, 1);
        load(1, 30, 100, 100, 1);
        load(1, 99, 100, 100, 1);
        load(3, 10, 100, 100, 1);
        // Alvarez: a trip with a load of no real kilograms.
        load(2, 10, 100, 0, 2);
        // Unloads of Perez: 4.9 Mal, 5.0 Regular, 8.9 Regular, 9.0 Bien,
        // -5.0 Mal, 10.0 Bien (100.4 and 99.6 round alike); kilograms that
        // round to 0 are left out.
        for (double real : {151.0, 150.0, 111.0, 110.0, 250.0}) unload(1, 100, real, 1);
        unload(2, 100.4, 99.6, 1);
        unload(2, 0.4, 100, 1);
        unload(2, 100, 0.3, 1);
        unload(2, 100, 0, 1);
        unload(3, 100, 100, 1);
    }
    FrmBonif& open() {
        m_screen = std::make_unique<FrmBonif>();
        m_screen->show();
        m_screen->DTdesde->setValue(QDate(2024, 5, 1));
        m_screen->DThasta->setValue(QDate(2024, 5, 31));
        return *m_screen;
    }

    test::ProgramDir m_dir;
    ui::ScopedScriptedMessages m_msgs;
    std::shared_ptr<db::Connection> m_conn;
    std::unique_ptr<FrmBonif> m_screen;

private:
    static std::map<Engine, std::unique_ptr<test::CompanyDb>>& databases() {
        static std::map<Engine, std::unique_ptr<test::CompanyDb>> d;
        return d;
    }
};

}  // namespace

// The counts per operator and grade: the edge scores, the limits compared
// as numbers (8.5 makes 8.9 "Bien"), loads judged by their feed's
// strictness and left out without one, kilograms that round to 0 left out.
TEST_P(Bonus, GradesAndCountsPerOperator) {
    company();
    audit::BonusQuery q;
    q.desde = QDate(2024, 5, 1);
    q.hasta = QDate(2024, 5, 31);
    q.bien = 9.0;
    q.mal = 4.9;
    audit::BonusResult r = audit::calcularBonificacion(conn(), q);
    ASSERT_EQ(r.cargas.size(), 2);
    EXPECT_EQ(r.cargas[0].nombre, QStringLiteral("Alvarez, Ana"));
    EXPECT_EQ(r.cargas[0].viajes, 1);
    EXPECT_EQ(r.cargas[0].lineas.total(), 0);
    const audit::OperatorBonus& perez = r.cargas[1];
    EXPECT_EQ(perez.viajes, 2);
    EXPECT_EQ((std::array{perez.lineas.bien, perez.lineas.regular, perez.lineas.mal}), (std::array{1, 1, 0}));
    const audit::OperatorBonus& perezD = r.descargas[1];
    EXPECT_EQ(perezD.viajes, 2);
    EXPECT_EQ((std::array{perezD.lineas.bien, perezD.lineas.regular, perezD.lineas.mal}), (std::array{2, 2, 2}));

    q.bien = 8.5;
    q.mal = 4.5;
    r = audit::calcularBonificacion(conn(), q);
    const audit::OperatorBonus& d = r.descargas[1];
    EXPECT_EQ((std::array{d.lineas.bien, d.lineas.regular, d.lineas.mal}), (std::array{3, 2, 1}));

    q.operario = 2;
    r = audit::calcularBonificacion(conn(), q);
    ASSERT_EQ(r.cargas.size(), 1);
    EXPECT_EQ(r.cargas[0].nombre, QStringLiteral("Alvarez, Ana"));
}

// The grid: loads then unloads, one shaded operator row with its grade rows
// (shares, amounts, bonuses rounded to cents and summed); an operator
// without graded lines has no grade rows. One operator picked in the list
// gives only its blocks; a double click opens the audit for the range.
TEST_P(Bonus, ScreenRowsAndAmounts) {
    company();
    FrmBonif& w = open();
    ASSERT_EQ(w.CmbOperario->count(), 3);
    EXPECT_EQ(w.CmbOperario->currentText(), QStringLiteral("Todos..."));
    w.TxtBienC->setText(QStringLiteral("10"));
    w.TxtRegC->setText(QStringLiteral("5"));
    w.TxtMalC->setText(QString());
    w.TxtBienD->setText(QStringLiteral("1.500,00"));
    w.TxtRegD->setText(QStringLiteral("2,5"));
    w.TxtMalD->setText(QStringLiteral("0,00"));
    w.CmdVer->click();
    EXPECT_EQ(w.TxtMalC->text(), QStringLiteral("0,00"));
    EXPECT_EQ(rows(*w.Report),
              (QStringList{"Alvarez, Ana   1 Viajes|0|Cargas|0,00%||0,00",
                           "Perez, Juan   2 Viajes|2|Cargas|100,00%||15,00",
                           "  Bien|1|Cargas|50,00%|10|10,00",
                           "  Regular|1|Cargas|50,00%|5|5,00",
                           "  Mal|0|Cargas|0,00%|0,00|0,00",
                           "Alvarez, Ana   0 Viajes|0|Descargas|0,00%||0,00",
                           "Perez, Juan   2 Viajes|6|Descargas|100,00%||3.005,00",
                           "  Bien|2|Descargas|33,33%|1.500,00|3.000,00",
                           "  Regular|2|Descargas|33,33%|2,5|5,00",
                           "  Mal|2|Descargas|33,33%|0,00|0,00"}));
    EXPECT_EQ(w.Report->record(1)->item(5)->backColor(), QColor(224, 224, 224));
    EXPECT_FALSE(w.FrEspere->isVisible());
    EXPECT_EQ(m_msgs->messageTexts(), QStringList());
    // Folded unless "Expandir Resultados" is ticked.
    EXPECT_EQ(w.Report->rowCount(), 4);
    w.ChExp->click();
    EXPECT_EQ(w.Report->rowCount(), 10);

    w.CmbOperario->setCurrentIndex(2);
    w.CmbOperario_Click(2);
    EXPECT_EQ(w.Id_Operario, 1);
    ASSERT_EQ(w.Report->recordCount(), 2);
    EXPECT_EQ(w.Report->record(0)->text(0), QStringLiteral("Perez, Juan   2 Viajes"));

    QList<std::pair<QDate, QDate>> abiertas;
    FrmBonif::abrirAuditoria() = [&](QWidget*, const QDate& d, const QDate& h) { abiertas.append({d, h}); };
    w.Report->rowDoubleClick(1, 0);
    EXPECT_EQ(abiertas, (QList<std::pair<QDate, QDate>>{{QDate(2024, 5, 1), QDate(2024, 5, 31)}}));
    FrmBonif::abrirAuditoria() = [](QWidget*, const QDate&, const QDate&) { pellavo::raise(400); };
    w.Report->rowDoubleClick(0, 0);
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{"La Pantalla MAYOR ya esta abierta"});
    w.close();
}

// A box that holds no number stops the load with a message before anything
// is counted; a "." typed in a box is the decimal mark, and leaving the box
// formats it.
TEST_P(Bonus, AmountBoxes) {
    if (GetParam() != Engine::Sqlite) GTEST_SKIP() << "the same screen on both engines";
    company();
    FrmBonif& w = open();
    w.TxtRegD->setText(QStringLiteral("1-2"));
    w.CmdVer->click();
    EXPECT_EQ(w.Report->recordCount(), 0);
    ASSERT_EQ(m_msgs->messageTexts().size(), 1);
    EXPECT_TRUE(m_msgs->messageTexts().first().contains(QStringLiteral("\"1-2\"")));
    EXPECT_FALSE(w.FrEspere->isVisible());

    w.TxtBienC->clear();
    for (const QString& k : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("."), QStringLiteral("5")}) {
        QKeyEvent press(QEvent::KeyPress, k == QLatin1String(".") ? Qt::Key_Period : Qt::Key(k.at(0).unicode()),
                        Qt::NoModifier, k);
        QApplication::sendEvent(w.TxtBienC, &press);
    }
    EXPECT_EQ(w.TxtBienC->text(), QStringLiteral("12,5"));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(w.TxtBienC, &out);
    EXPECT_EQ(w.TxtBienC->text(), QStringLiteral("12,50"));
    w.close();
}

// The amounts file: created empty on first use and written with six CRLF
// lines on closing; lines in any order, a seventh never read, a bare label
// empties its box (0,00 at the next load), a value that is no number is
// not taken (with a message), an empty file leaves the boxes at 0,00.
TEST_P(Bonus, AmountsFile) {
    if (GetParam() != Engine::Sqlite) GTEST_SKIP() << "the same file on both engines";
    const QString file = QStringLiteral("Bonificacion Operarios.ini");
    auto boxes = [](FrmBonif& w) {
        QStringList out;
        for (QLineEdit* b : w.cajasEnOrden()) out << b->text();
        return out;
    };
    {
        FrmBonif& w = open();
        EXPECT_TRUE(QFile::exists(m_dir.file(file)));
        EXPECT_EQ(m_dir.read(file), QByteArray());
        EXPECT_EQ(boxes(w), QStringList(6, QStringLiteral("0,00")));
        w.TxtBienC->setText(QStringLiteral("1.500,00"));
        w.TxtMalD->clear();
        w.cmdsalir->click();
        EXPECT_EQ(m_dir.read(file), QByteArray("BienC:1.500,00\r\nBienD:0,00\r\nRegC:0,00\r\nRegD:0,00\r\n"
                                               "MalC:0,00\r\nMalD:0,00\r\n"));
    }
    struct Case {
        const char* content;
        QStringList expected;  // BienC, BienD, RegC, RegD, MalC, MalD
        int messages;
    };
    const std::vector<Case> cases = {
        {"MalD:3,00\r\nBienC:12,50\r\nRegD:1.500,00\r\nBienD:1\r\nRegC:2\r\nMalC:0,5\r\nBienC:99\r\n",
         {"12,50", "1", "2", "1.500,00", "0,5", "3,00"}, 0},
        {"BienC:1\r\nBienC:2\r\n", {"2", "0,00", "0,00", "0,00", "0,00", "0,00"}, 0},
        {"BienC:\r\nBienD:7\r\n", {"", "7", "0,00", "0,00", "0,00", "0,00"}, 0},
        {"", QStringList(6, QStringLiteral("0,00")), 0},
        {"BienC:abc\r\nsin etiqueta\r\nBienD:7", {"0,00", "7", "0,00", "0,00", "0,00", "0,00"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        m_msgs->clear();
        m_dir.write(file, c.content);
        FrmBonif& w = open();
        EXPECT_EQ(boxes(w), c.expected);
        EXPECT_EQ(m_msgs->messageTexts().size(), c.messages);
        w.CmdVer->click();
        EXPECT_EQ(m_msgs->messageTexts().size(), c.messages);  // the load runs with what was read
        EXPECT_FALSE(boxes(w).contains(QString()));
        w.close();
    }
    // A file that cannot be read: a message, the boxes as they were.
    m_msgs->clear();
    QFile::remove(m_dir.file(file));
    QDir().mkpath(m_dir.file(file));
    FrmBonif& w = open();
    EXPECT_EQ(boxes(w), QStringList(6, QStringLiteral("0,00")));
    EXPECT_EQ(m_msgs->messageTexts().size(), 1);
    w.close();
    QDir(m_dir.file(file)).removeRecursively();
}

// The export writes the grid as shown: folded grade rows stay out.
TEST_P(Bonus, ExportReadBack) {
    if (GetParam() != Engine::Sqlite) GTEST_SKIP() << "the same export on both engines";
    company();
    FrmBonif& w = open();
    w.CmdVer->click();
    const QString path = m_dir.file(QStringLiteral("Bonificacion.xlsx"));
    m_msgs->pushPath(path);
    w.CmdExportar->click();
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(m_msgs->messageTexts().last(), QStringLiteral(" Datos exportados en ") + path);
    const ui::excel::XlsxSheet sheet = ui::excel::XlsxReader(path).sheet(0);
    EXPECT_EQ(sheet.value(1, 1).toString(), QStringLiteral("CARGA/DESCARGA"));
    EXPECT_EQ(sheet.value(1, 6).toString(), QStringLiteral("IMPORTE"));
    EXPECT_EQ(sheet.rowCount(), 5);  // the header and the four operator rows
    EXPECT_EQ(sheet.value(3, 1).toString(), QStringLiteral("Perez, Juan   2 Viajes"));
    EXPECT_DOUBLE_EQ(sheet.value(3, 2).toDouble(), 2);
    w.close();
}

// The screen at 1024x768: nothing cut, nothing overlapping.
TEST_P(Bonus, ScreenFitsAt1024x768) {
    if (GetParam() != Engine::Sqlite) GTEST_SKIP() << "the same screen on both engines";
    company();
    FrmBonif& w = open();
    w.resize(1024, 768);
    w.ChExp->setChecked(true);
    w.CmdVer->click();
    QApplication::processEvents();
    EXPECT_EQ(test::overlappingControls(&w), QStringList());
    EXPECT_EQ(test::cutCells(*w.Report), QStringList());
    test::saveShot(&w, QStringLiteral("FrmBonif"));
    w.close();
}

// The ribbon key "bonop" makes a new bonus screen each time.
TEST(BonusScreen, RibbonKeyMakesTheScreen) {
    shell::registerBonusScreen();
    const shell::ScreenRegistration* reg = shell::registeredScreen(QStringLiteral("bonop"));
    ASSERT_NE(reg, nullptr);
    std::unique_ptr<QWidget> w(reg->factory(nullptr));
    EXPECT_NE(qobject_cast<FrmBonif*>(w.get()), nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Bonificacion Operarios"));
    EXPECT_FALSE(reg->shared);
    // Its double click reaches the audit's drill-down.
    const auto* destino = FrmBonif::abrirAuditoria().target<void (*)(QWidget*, const QDate&, const QDate&)>();
    ASSERT_NE(destino, nullptr);
    EXPECT_EQ(*destino, &audit::abrirAuditoria);
    FrmBonif::abrirAuditoria() = {};
    shell::unregisterScreen(QStringLiteral("bonop"));
}

INSTANTIATE_TEST_SUITE_P(Engines, Bonus, ::testing::Values(Engine::Sqlite, Engine::MySql), test::engineName);
