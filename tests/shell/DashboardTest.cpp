// The main window's dashboard on both engines: the operators' scores, the
// daily comparison chart, the prescribed against real chart, the chart
// chosen by the setting and a point's double click.
#include <gtest/gtest.h>

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QTabWidget>

#include "CellFit.h"
#include "TestSupport.h"
#include "audit/FrmAuditoria.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "feeds/FeedsDb.h"
#include "prescriptions/Frminfter.h"
#include "shell/MdiPrincipal.h"
#include "shell/Panels.h"
#include "shell/ShellHooks.h"
#include "shell/dashboard/Dashboard.h"

using namespace pellavo;
namespace dash = pellavo::shell::dashboard;

namespace {

const QDate kNewest(2024, 5, 10);  // the window is 04/05 .. 10/05

class Dashboard : public ::testing::TestWithParam<db::Engine> {
public:
    static void TearDownTestSuite() { databases().clear(); }

protected:
    void SetUp() override {
        auto& slot = databases()[GetParam()];
        if (!slot) slot = test::CompanyDb::create(GetParam());
        m_conn = slot->conn;
        for (const char* t : {"lectura_carga", "lectura_descarga", "lectura_viajes", "prescripcion_viajes",
                              "prescripcion_detalle_alimentos", "prescripcion", "usuario", "alimentos"})
            m_conn->execute(QStringLiteral("delete from ") + t);
        G() = Globals();
        G().Conexion_Principal = m_conn;
        G().Separador_Decimal = QStringLiteral(",");
        shell::shellHooks() = shell::ShellHooks{};
        dash::installDashboard();
        m_window = std::make_unique<shell::MdiPrincipal>();
    }
    void TearDown() override {
        m_window.reset();
        shell::shellHooks() = shell::ShellHooks{};
        audit::auditoriaShowHook() = nullptr;
        prescriptions::comparativoShowHook() = nullptr;
        G() = Globals();
    }

    db::Connection& conn() { return *m_conn; }
    shell::MdiPrincipal& w() { return *m_window; }

    void user(qint64 id, const QString& first, const QString& last, bool operario) {
        conn().execute(QStringLiteral("insert into usuario (Id_Tipo_Usuario, nombre, apellido, nick, operario, defa, id) "
                                      "values (1, ?, ?, ?, ?, 0, ?)"),
                       {first, last, first.toLower(), operario ? -1 : 0, id});
    }
    void feed(qint64 id, const QVariant& strictness) {
        conn().execute(QStringLiteral("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, "
                                      "sobrante, rigurosidad, Total, inactivo) values (?, ?, 0.5, -1, 0, 0, 0, ?, 0, 0)"),
                       {id, QStringLiteral("Alimento %1").arg(id), strictness});
    }
    int m_nextTrip = 100;
    int trip(const QDateTime& when, double prescribed = 0, const QString& recipe = QStringLiteral("Recria")) {
        const int id = ++m_nextTrip;
        conn().execute(QStringLiteral("insert into lectura_viajes (id, turno, id_receta, des_receta, fecha, cab_tot, "
                                      "kg_tot_sug, kg_tot_real, id_prg, id_pres, Kg_Tot_Pres) "
                                      "values (?, 1, 1, ?, ?, 0, 0, 0, 1, 1, ?)"),
                       {id, recipe, when, prescribed});
        return id;
    }
    void load(int trip, qint64 feed, double sug, double real, qint64 op = 0,
              const QString& name = QStringLiteral("Maiz")) {
        conn().execute(QStringLiteral("insert into lectura_carga (id_viaje, id_alim, Descripcion, Porcentaje, Kg_Sug, "
                                      "Kg_Real, Operario, Kg_Prescriptos) values (?, ?, ?, 0, ?, ?, ?, 0)"),
                       {trip, feed, name, sug, real, op});
    }
    void unload(int trip, double real) {
        conn().execute(QStringLiteral("insert into lectura_descarga (id_viaje, id_rodeo, Descripcion, Cabezas, Kg_Sug, "
                                      "Kg_Real, Operario, Kg_Prescriptos) values (?, 1, 'R', 1, 0, ?, 0, 0)"),
                       {trip, real});
    }
    void pres(int id, const QDate& day) {
        conn().execute(QStringLiteral("insert into prescripcion (id, fecha, hora, precio_leche) values (?, ?, ?, 0)"),
                       {id, QDateTime(day, QTime(0, 0)), QDateTime(QDate(1899, 12, 30), QTime(8, 0))});
    }
    void presLine(int pres, int trip, int scenario, const QString& recipe, const QString& feed, double kilos) {
        conn().execute(QStringLiteral("insert into prescripcion_viajes (id_prescripcion, id_viaje, descripcion, fecha, "
                                      "turno, receta, escenario, id_escenario, kilos, ms_receta) "
                                      "values (?, ?, ?, ?, 'Mañana', '1', 'E', ?, 0, 100)"),
                       {pres, trip, recipe, QDateTime(QDate(2024, 5, 1), QTime(0, 0)), scenario});
        conn().execute(QStringLiteral("insert into prescripcion_detalle_alimentos (id_prescripcion, id_viaje, "
                                      "id_alimento, Alimento, porcentaje, kilos) values (?, ?, 1, ?, 0, ?)"),
                       {pres, trip, feed, kilos});
    }
    static QDateTime at(int day, int hour, int minute = 0) { return QDateTime(QDate(2024, 5, day), QTime(hour, minute)); }

    QStringList rows() const {
        QStringList out;
        for (int i = 0; i < m_window->ReportOP->recordCount(); ++i) {
            const ui::ReportRecord* r = m_window->ReportOP->record(i);
            out << r->text(0) + QLatin1Char('|') + r->text(1);
        }
        return out;
    }
    double yTop() const {
        const auto axes = m_window->Chart->view()->chart()->axes(Qt::Vertical);
        auto* y = axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.first());
        return y ? y->max() : -1;
    }

    ui::ScopedScriptedMessages messages;
    std::shared_ptr<db::Connection> m_conn;
    std::unique_ptr<shell::MdiPrincipal> m_window;

private:
    static std::map<db::Engine, std::unique_ptr<test::CompanyDb>>& databases() {
        static std::map<db::Engine, std::unique_ptr<test::CompanyDb>> d;
        return d;
    }
};

using V = ui::ChartValues;
const std::optional<double> kEmpty;

}  // namespace

// One operator per case. Kilos round to whole kilos and the plain score to
// one decimal before the strict score is taken; lines of strictness 0 or
// empty, real 0 or suggested 0 or less are left out; the window runs from
// the first day to the end of the newest reading day.
TEST_P(Dashboard, OperatorScores) {
    feed(2, 10);
    feed(3, 1);
    feed(4, 3);
    feed(5, 0);
    feed(6, QVariant());
    user(1, QStringLiteral("Ana"), QStringLiteral("Gomez"), true);   // 20 % miss at strictness 1
    user(2, QStringLiteral("Beto"), QStringLiteral("Diaz"), true);   // window edges
    user(3, QStringLiteral("Ciro"), QStringLiteral("Paz"), true);    // lines left out
    user(4, QStringLiteral("Dora"), QStringLiteral("Sosa"), true);   // whole kilos first
    user(5, QStringLiteral("Eva"), QStringLiteral("Ruiz"), true);    // strict from the rounded plain score
    user(6, QStringLiteral("Fito"), QStringLiteral("Mena"), true);   // no lines
    user(7, QStringLiteral("Gus"), QStringLiteral("Luna"), false);   // not an operator

    const int last = trip(at(10, 23, 30));
    load(last, 3, 1000, 800, 1);
    load(last, 2, 1000, 1000, 2);
    load(trip(at(4, 0, 0)), 2, 1000, 950, 2);
    load(trip(at(3, 23, 59)), 2, 1000, 10, 2);  // the day before the window
    const int c = trip(at(7, 12));
    load(c, 2, 500, 500, 3);
    load(c, 5, 1000, 100, 3);
    load(c, 6, 1000, 100, 3);
    load(c, 2, 1000, 0, 3);
    load(c, 2, 0, 100, 3);
    load(c, 2, -5, 100, 3);
    load(c, 2, 10.4, 9.6, 4);    // 10 and 10: 10 (9.2 from the stored kilos)
    load(c, 4, 1000, 955, 5);    // 9.55 -> 9.6 -> 8.7 (8.5 unrounded)
    load(c, 2, 1000, 100, 7);

    w().Cargar_Barra_Estado();
    EXPECT_EQ(G().Fecha_Datos_Reales, QDate(2024, 5, 11));
    dash::Buscar_Puntaje_OP(w());
    EXPECT_EQ(w().FrAlaPunt->caption(), QStringLiteral("Puntaje desde 04/05/2024 hasta 10/05/2024"));
    ASSERT_EQ(w().ReportOP->columnCount(), 2);
    EXPECT_EQ(w().ReportOP->column(0)->caption(), QStringLiteral("Operario"));
    EXPECT_EQ(w().ReportOP->column(1)->caption(), QStringLiteral("Puntaje"));
    const QStringList expected{QStringLiteral("Ana, Gomez|-10,0"), QStringLiteral("Beto, Diaz|9,8"),
                               QStringLiteral("Ciro, Paz|10,0"),   QStringLiteral("Dora, Sosa|10,0"),
                               QStringLiteral("Eva, Ruiz|8,7"),    QStringLiteral("Fito, Mena|0,0")};
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(w().ReportOP->record(0)->item(0)->icon(), 5);

    // A second run rebuilds the same grid.
    dash::Buscar_Puntaje_OP(w());
    EXPECT_EQ(w().ReportOP->columnCount(), 2);
    EXPECT_EQ(rows(), expected);
    EXPECT_TRUE(messages->calls().isEmpty()) << messages->messageTexts().join(" | ").toStdString();
}

// Without readings the window is the seven days before today and every
// operator shows 0; without operators the grid has its columns and no row.
// A failure is reported with its number and the grid keeps its rows.
TEST_P(Dashboard, ScoresWithoutReadingsOperatorsOrConnection) {
    user(1, QStringLiteral("Ana"), QStringLiteral("Gomez"), true);
    w().Cargar_Barra_Estado();
    dash::Buscar_Puntaje_OP(w());
    const QDate hoy = QDate::currentDate();
    EXPECT_EQ(w().FrAlaPunt->caption(), QStringLiteral("Puntaje desde ") + hoy.addDays(-7).toString("dd/MM/yyyy") +
                                            QStringLiteral(" hasta ") + hoy.addDays(-1).toString("dd/MM/yyyy"));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("Ana, Gomez|0,0")});

    G().Conexion_Principal.reset();
    dash::Buscar_Puntaje_OP(w());
    ASSERT_EQ(messages->calls().size(), 1);
    EXPECT_EQ(messages->calls()[0].text,
              QStringLiteral("Error 91 (La variable de objeto o de bloque With no está establecida) in procedure "
                             "Buscar_Puntaje_OP of Formulario MdiPrincipaL"));
    EXPECT_EQ(messages->calls()[0].title, QStringLiteral("Error 91"));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("Ana, Gomez|0,0")});

    G().Conexion_Principal = m_conn;
    conn().execute(QStringLiteral("delete from usuario"));
    dash::Buscar_Puntaje_OP(w());
    EXPECT_EQ(w().ReportOP->columnCount(), 2);
    EXPECT_EQ(w().ReportOP->recordCount(), 0);
}

// Trips at any time of their day add up per day; a day without trips
// before one with trips is 0 in every line; the value axis runs from 0 to
// one fifth above the largest value of the three lines.
TEST_P(Dashboard, DailyComparisonChart) {
    feed(2, 10);
    const int a = trip(at(5, 6), 1000);
    load(a, 2, 0, 800);
    load(a, 2, 0, 400);
    unload(a, 1100);
    const int b = trip(at(5, 14, 30), 500);
    load(b, 2, 0, 500);
    const int c = trip(at(7, 9), 11000);
    load(c, 2, 0, 12000);
    unload(c, 11900);
    trip(at(10, 23, 50), 300);               // no loads or unloads
    load(trip(at(3, 8), 99999), 2, 0, 99999);  // before the window
    w().Cargar_Barra_Estado();
    w().resize(1024, 768);

    for (int pass = 0; pass < 2; ++pass) {
        dash::Grafico_Comparativo(w());
        const ui::Chart& ch = *w().Chart;
        EXPECT_EQ(ch.title(), QStringLiteral("Sucesos desde 04/05/2024 hasta 10/05/2024"));
        EXPECT_EQ(ch.yTitle(), QStringLiteral("Comparativo"));
        EXPECT_EQ(ch.xTitle(), QString());
        EXPECT_EQ(ch.xLabels(), QStringList({"04/05/2024", "05/05/2024", "06/05/2024", "07/05/2024", "08/05/2024",
                                             "09/05/2024", "10/05/2024"}));
        ASSERT_EQ(ch.seriesCount(), 3);
        EXPECT_EQ(ch.seriesName(0), QStringLiteral("Prescripto"));
        EXPECT_EQ(ch.seriesName(1), QStringLiteral("Carga"));
        EXPECT_EQ(ch.seriesName(2), QStringLiteral("Descarga"));
        EXPECT_EQ(ch.seriesColor(0), QColor(0x00, 0x00, 0xFF));
        EXPECT_EQ(ch.seriesColor(1), QColor(0xFF, 0x00, 0x00));
        EXPECT_EQ(ch.seriesColor(2), QColor(0x00, 0xFF, 0x00));
        EXPECT_EQ(ch.seriesValues(0), V({0.0, 1500.0, 0.0, 11000.0, 0.0, 0.0, 300.0}));
        EXPECT_EQ(ch.seriesValues(1), V({0.0, 1700.0, 0.0, 12000.0, 0.0, 0.0, 0.0}));
        EXPECT_EQ(ch.seriesValues(2), V({0.0, 1100.0, 0.0, 11900.0, 0.0, 0.0, 0.0}));
        EXPECT_DOUBLE_EQ(yTop(), 14400.0);
        EXPECT_TRUE(w().Bar->isHidden());
    }

    // A failure keeps the picture.
    G().Conexion_Principal.reset();
    dash::Grafico_Comparativo(w());
    EXPECT_EQ(w().Chart->seriesValues(1), V({0.0, 1700.0, 0.0, 12000.0, 0.0, 0.0, 0.0}));
    // So does an unreadable trip date (a local file can hold one), on both charts.
    if (GetParam() == db::Engine::Sqlite) {
        G().Conexion_Principal = m_conn;
        conn().execute(QStringLiteral("insert into lectura_viajes (id, fecha, Kg_Tot_Pres) values (999, '2024-05-0x', 1)"));
        load(999, 2, 0, 5);
        dash::Grafico_Comparativo(w());
        EXPECT_EQ(w().Chart->seriesValues(1), V({0.0, 1700.0, 0.0, 12000.0, 0.0, 0.0, 0.0}));
        dash::Grafico_Prescripto_Real(w());
        EXPECT_EQ(w().Chart->title().left(7), QStringLiteral("Sucesos"));
    }
    EXPECT_TRUE(messages->calls().isEmpty());
}

// The day's prescription (the lowest id stored that day), else the latest
// earlier one by id, else none: such a day counts for nothing, its loads
// neither. Only scenario 1 trips are prescribed; recipe and feed sums are
// whole kilos.
TEST_P(Dashboard, PrescribedAgainstRealChart) {
    pres(1, QDate(2024, 5, 5));
    presLine(1, 1, 1, QStringLiteral("Recria"), QStringLiteral("Maiz"), 1000);
    presLine(1, 2, 1, QStringLiteral("Recria"), QStringLiteral("Silo"), 500.4);
    presLine(1, 3, 2, QStringLiteral("Recria"), QStringLiteral("Maiz"), 999);
    pres(3, QDate(2024, 5, 6));
    presLine(3, 1, 1, QStringLiteral("Engorde"), QStringLiteral("Maiz"), 9000);
    pres(2, QDate(2024, 5, 6));
    presLine(2, 1, 1, QStringLiteral("Recria"), QStringLiteral("Maiz"), 2000);
    pres(4, QDate(2024, 5, 12));  // after the window
    presLine(4, 1, 1, QStringLiteral("Recria"), QStringLiteral("Maiz"), 7);

    feed(2, 10);
    load(trip(at(4, 7)), 2, 0, 777);  // no prescription yet
    const int t5 = trip(at(5, 7));
    load(t5, 2, 0, 700.4);
    load(t5, 2, 0, 300.4);
    load(trip(at(5, 19), 0, QStringLiteral("Engorde")), 2, 0, 10, 0, QStringLiteral("Silo"));
    load(trip(at(10, 22)), 2, 0, 50);
    w().Cargar_Barra_Estado();
    w().resize(1024, 768);

    dash::Grafico_Prescripto_Real(w());
    const ui::Chart& ch = *w().Chart;
    EXPECT_EQ(ch.title(), QStringLiteral("Prescripto Vs Real - desde 04/05/2024 hasta 10/05/2024"));
    EXPECT_EQ(ch.yTitle(), QStringLiteral("Kilos"));
    EXPECT_EQ(ch.xTitle(), QStringLiteral("Fechas"));
    EXPECT_EQ(ch.xLabels().size(), 7);
    ASSERT_EQ(ch.seriesCount(), 2);
    EXPECT_EQ(ch.seriesName(0), QStringLiteral("Prescripto"));
    EXPECT_EQ(ch.seriesName(1), QStringLiteral("Real"));
    EXPECT_EQ(ch.seriesColor(0), QColor(0x00, 0x00, 0xFF));
    EXPECT_EQ(ch.seriesColor(1), QColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(ch.seriesValues(0), V({0.0, 1500.0, 2000.0, 9000.0, 9000.0, 9000.0, 9000.0}));
    EXPECT_EQ(ch.seriesValues(1), V({0.0, 1011.0, 0.0, 0.0, 0.0, 0.0, 50.0}));

    // Without any prescription no day has a total: every slot stays empty.
    conn().execute(QStringLiteral("delete from prescripcion_detalle_alimentos"));
    conn().execute(QStringLiteral("delete from prescripcion_viajes"));
    conn().execute(QStringLiteral("delete from prescripcion"));
    dash::Grafico_Prescripto_Real(w());
    EXPECT_EQ(ch.seriesValues(0), V(7, kEmpty));
    EXPECT_EQ(ch.seriesValues(1), V(7, kEmpty));
    EXPECT_TRUE(messages->calls().isEmpty());
}

// No line count or row limit: 32,768 scored loads of one operator on one
// day, each of its own feed name (far more recipe and feed pairs than a
// thousand), are all counted.
TEST_P(Dashboard, NoCountOrRowLimits) {
    feed(2, 10);
    user(1, QStringLiteral("Ana"), QStringLiteral("Gomez"), true);
    pres(1, QDate(2024, 5, 1));
    presLine(1, 1, 1, QStringLiteral("Recria"), QStringLiteral("Maiz"), 1000);
    load(trip(at(10, 8)), 2, 1000, 950, 1);
    for (int i = 0; i < 15; ++i)
        conn().execute(QStringLiteral("insert into lectura_carga (id_viaje, id_alim, Descripcion, Porcentaje, Kg_Sug, "
                                      "Kg_Real, Operario, Kg_Prescriptos) select id_viaje, id_alim, Descripcion, "
                                      "Porcentaje, Kg_Sug, Kg_Real, Operario, Kg_Prescriptos from lectura_carga"));
    conn().execute(QStringLiteral("update lectura_carga set Descripcion = id_mod"));
    w().Cargar_Barra_Estado();
    dash::Buscar_Puntaje_OP(w());
    EXPECT_EQ(rows(), QStringList{QStringLiteral("Ana, Gomez|9,5")});
    dash::Grafico_Prescripto_Real(w());
    EXPECT_EQ(w().Chart->seriesValues(1).value(6), std::optional<double>(32768.0 * 950));
    EXPECT_TRUE(messages->calls().isEmpty()) << messages->messageTexts().join(" | ").toStdString();
}

// Grafico_Sucesos picks the chart; a point's double click opens the audit
// ("PCD" or empty) or the recipe comparison on its chart tab ("PC") for the
// point's day, and the chart is drawn again afterwards.
TEST_P(Dashboard, ChartChoiceAndDoubleClick) {
    feed(2, 10);
    pres(1, QDate(2024, 5, 1));
    presLine(1, 1, 1, QStringLiteral("Recria"), QStringLiteral("Maiz"), 1000);
    load(trip(at(7, 9), 100), 2, 0, 400);
    load(trip(at(10, 9), 100), 2, 0, 500);
    w().Cargar_Barra_Estado();
    G().Mostrar_Grafico = true;
    w().resize(1024, 768);

    for (const char* kind : {"PCD", "", "PC"}) {
        G().Grafico_Sucesos = QString::fromLatin1(kind);
        w().Grafico_Panel();
        EXPECT_EQ(w().Chart->title().section(QLatin1Char(' '), 0, 0),
                  QString::fromLatin1(QByteArray(kind) == "PC" ? "Prescripto" : "Sucesos"))
            << kind;
    }

    QList<QDate> audited;
    audit::auditoriaShowHook() = [&](audit::FrmAuditoria& s) {
        audited << s.DTdesde->value() << s.DThasta->value();
        EXPECT_EQ(s.Quien_Pide, QStringLiteral("boton"));
        load(trip(at(7, 15)), 2, 0, 50);  // redrawn afterwards
    };
    G().Grafico_Sucesos.clear();
    w().Grafico_Panel();
    w().Chart->activatePoint(2, 3);  // any line: the point's day
    EXPECT_EQ(audited, QList<QDate>({QDate(2024, 5, 7), QDate(2024, 5, 7)}));
    EXPECT_EQ(w().Chart->title().left(7), QStringLiteral("Sucesos"));
    EXPECT_EQ(w().Chart->seriesValues(1).value(3), std::optional<double>(450.0));

    QList<QDate> compared;
    prescriptions::comparativoShowHook() = [&](prescriptions::Frminfter& f) {
        compared << f.DTdesde->value() << f.DThasta->value();
        EXPECT_EQ(f.Tabb->currentIndex(), prescriptions::Frminfter::kTabGrafico);
        load(trip(at(10, 15)), 2, 0, 25);
    };
    G().Grafico_Sucesos = QStringLiteral("PC");
    w().Grafico_Panel();
    w().Chart->activatePoint(0, 6);
    EXPECT_EQ(compared, QList<QDate>({QDate(2024, 5, 10), QDate(2024, 5, 10)}));
    EXPECT_EQ(w().Chart->title().left(10), QStringLiteral("Prescripto"));
    EXPECT_EQ(w().Chart->seriesValues(1).value(6), std::optional<double>(525.0));
    EXPECT_TRUE(messages->calls().isEmpty()) << messages->messageTexts().join(" | ").toStdString();
}

// The panels at 1024x768: scores and chart side by side, nothing cut or
// overlapping.
TEST_P(Dashboard, PanelsOnScreen) {
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "one picture is enough";
    feed(2, 10);
    user(1, QStringLiteral("Ana Maria"), QStringLiteral("Gomez"), true);
    user(2, QStringLiteral("Beto"), QStringLiteral("Diaz"), true);
    for (int d = 4; d <= 10; ++d) {
        const int t = trip(at(d, 8), 9000 + d * 100);
        load(t, 2, 1000, 900 + d * 10, d % 2 ? 1 : 2);
        unload(t, 8800 + d * 50);
    }
    G().Mostrar_Puntaje_Operarios = true;
    G().Mostrar_Grafico = true;
    w().resize(1024, 768);
    w().show();
    w().FrAlaPunt->show();
    w().FrAlaGra->show();
    QApplication::processEvents();
    w().Ubicar_Paneles();
    w().Cargar_Barra_Estado();
    dash::Buscar_Puntaje_OP(w());
    dash::Grafico_Comparativo(w());
    QApplication::processEvents();
    EXPECT_FALSE(w().FrAlaPunt->geometry().intersects(w().FrAlaGra->geometry()));
    EXPECT_EQ(test::overlappingControls(w().FrAlaPunt), QStringList());
    EXPECT_EQ(test::cutCells(*w().ReportOP), QStringList());
    test::saveShot(&w(), QStringLiteral("MdiPrincipal-Panels"));
    w().close();
}

INSTANTIATE_TEST_SUITE_P(Engines, Dashboard, ::testing::Values(db::Engine::Sqlite, db::Engine::MySql),
                         test::engineName);
