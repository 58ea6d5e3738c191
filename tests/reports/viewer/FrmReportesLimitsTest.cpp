// A report always ends: hostile report SQL on both engines is cut at the row
// bound, stopped at the time limit or by "Cancelar", each with its message;
// the company's data and the main connection are as before, and nothing is
// left running (no statement in the server's process list, no read lock on
// the file). A cut result says so on the grid, its footer, the group total
// rows and the chart.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <chrono>
#include <thread>

#include "CellFit.h"
#include "ViewerDb.h"
#include "core/db/ReadOnly.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/charts/Chart.h"
#include "core/ui/grid/ReportGrid.h"
#include "reports/viewer/FrmReportes.h"

using namespace pellavo;
using reports::FrmReportes;

namespace {

enum class Fin { Cortado, Tiempo, Cancelado, Rechazado, Error };

struct Caso {
    const char* nombre;
    const char* sqlite;  // nullptr: not a case on this engine
    Fin finSqlite;
    const char* mysql;
    Fin finMySql;
    int segundos = 1;
    bool limiteServidor = true;
    int cancelarMs = -1;  // "Cancelar" pressed this long into the run
};

// Each statement names its column "hostil": the process list finds it.
const Caso kCasos[] = {
    {"recursion sin fin que da filas",
     "with recursive r(n) as (select 1 union all select n + 1 from r) select n as hostil from r", Fin::Cortado,
     "with recursive r(n) as (select 1 union all select n + 1 from r) select n as hostil from r", Fin::Cortado},
    {"un diluvio de filas",
     "select a.id as hostil from rv_cargas a, rv_cargas b, rv_cargas c, rv_cargas d, rv_cargas e, rv_cargas f, "
     "rv_cargas g, rv_cargas h",
     Fin::Cortado, "select seq as hostil from seq_1_to_100000000000", Fin::Cortado},
    {"sin filas por mucho tiempo",
     "with recursive r(n) as (select 1 union all select n + 1 from r) select count(*) as hostil from r", Fin::Tiempo,
     "select sum(a.seq * b.seq) as hostil from seq_1_to_100000 a, seq_1_to_100000 b", Fin::Tiempo},
    {"una fila cada tanto",
     "with recursive r(n) as (select 1 union all select n + 1 from r) select n as hostil from r where n % 50000000 = 0",
     Fin::Tiempo, "select sleep(0.4) as hostil from seq_1_to_100", Fin::Tiempo},
    {"servidor sin limite propio", nullptr, Fin::Tiempo, "select sleep(30) as hostil", Fin::Tiempo, 1, false},
    {"se quita el limite del servidor", "set statement max_statement_time = 0 for select 1 as hostil", Fin::Error,
     "set statement max_statement_time = 0 for select sleep(30) as hostil", Fin::Rechazado},
    {"Cancelar",
     "with recursive r(n) as (select 1 union all select n + 1 from r) select count(*) as hostil from r",
     Fin::Cancelado, "select sleep(30) as hostil", Fin::Cancelado, 20, true, 300},
    {"escribe", "delete from rv_cargas", Fin::Rechazado, "delete from rv_cargas", Fin::Rechazado},
};

class FrmReportesLimitsTest : public test::ViewerDbTest {
protected:
    void SetUp() override {
        ViewerDbTest::SetUp();
        m_bounds = db::readBounds();
        db::readBounds().rows = 50;
        db::readBounds().seconds = 1;
    }
    void TearDown() override {
        db::readBounds() = m_bounds;
        ViewerDbTest::TearDown();
    }

    void unaOpcion(const QString& nombre, const QString& sql) {
        test::OpcionFixture o;
        o.nombre = QStringLiteral("Unica");
        o.sql = sql;
        reporte(nombre, {o});
    }
    std::unique_ptr<FrmReportes> abrir(const QString& nombre) {
        auto f = std::make_unique<FrmReportes>();
        f->resize(1024, 768);
        f->show();  // the wait frame breathes only when it is seen
        f->abrir(nombre);
        return f;
    }

    // Opened as a bar chart of every value column.
    std::unique_ptr<FrmReportes> abrirEnBarras(const QString& nombre) {
        auto f = abrir(nombre);
        f->CmbTipo()->setCurrentText(QStringLiteral("Barras"));
        for (int i = 0; i < f->ListY()->count(); ++i) f->ListY()->item(i)->setSelected(true);
        return f;
    }

    // Statements of other sessions still running on the server.
    qint64 sigueEnElServidor() {
        const QString sql = QStringLiteral("select count(*) from information_schema.processlist where info like "
                                           "'%hostil%' and id <> connection_id()");
        qint64 n = 0;
        QElapsedTimer t;
        t.start();
        do {
            n = m_conn->scalar(sql).toLongLong();
            if (n == 0) break;
            QThread::msleep(50);
        } while (t.elapsed() < 2000);
        return n;
    }

    // The main connection writes at once (no read lock is left on the
    // file) and the data are as they were.
    void conexionPrincipalIntacta() {
        EXPECT_EQ(count(QStringLiteral("rv_cargas")), 7);
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(m_conn->execute(QStringLiteral("update rv_cargas set kilos = kilos where id = 1")), 1);
        EXPECT_LT(t.elapsed(), 1000);
        EXPECT_EQ(m_conn->transactionLevel(), 0);
        if (GetParam() == db::Engine::MySql) {
            EXPECT_EQ(sigueEnElServidor(), 0);
        }
    }

    db::ReadBounds m_bounds;
};

TEST_P(FrmReportesLimitsTest, HostileReportsAreCutOrStoppedWithTheirMessage) {
    const bool sqlite = GetParam() == db::Engine::Sqlite;
    int n = 0;
    for (const Caso& c : kCasos) {
        const char* sql = sqlite ? c.sqlite : c.mysql;
        if (!sql) continue;
        const Fin fin = sqlite ? c.finSqlite : c.finMySql;
        SCOPED_TRACE(c.nombre);
        db::readBounds().seconds = c.segundos;
        // Without its own limit the server plays an older one, which knows neither variable.
        db::readBounds().serverVariables = c.limiteServidor
                                               ? m_bounds.serverVariables
                                               : std::vector<db::ReadBounds::ServerVariable>{{"limite_que_no_existe", 1}};
        const QString nombre = QStringLiteral("Hostil %1").arg(++n);
        unaOpcion(nombre, QString::fromUtf8(sql));
        auto f = abrir(nombre);
        m_msgs->clear();

        std::thread presiona;
        if (c.cancelarMs >= 0)
            presiona = std::thread([ventana = f.get(), boton = f->FrEspere()->cancelButton(), ms = c.cancelarMs,
                                    foto = QString(QStringLiteral("FrmReportes_esperando_") +
                                                   QString::fromStdString(test::engineName({GetParam(), 0})))] {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms / 2));
                QMetaObject::invokeMethod(ventana, [ventana, foto] { test::saveShot(ventana, foto); },
                                          Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(ms / 2));
                QMetaObject::invokeMethod(boton, "click", Qt::QueuedConnection);
            });
        QElapsedTimer reloj;
        reloj.start();
        f->CmdVer_Click();
        const qint64 tardo = reloj.elapsed();
        if (presiona.joinable()) presiona.join();
        QApplication::processEvents();  // a click that came too late goes now

        const QStringList mensajes = m_msgs->messageTexts();
        ui::ReportGrid* g = f->Report();
        switch (fin) {
        case Fin::Cortado:
            EXPECT_EQ(mensajes, QStringList{db::readCutText(50)});
            EXPECT_EQ(g->recordCount(), 50);
            EXPECT_TRUE(f->Resultado_Cortado);
            EXPECT_FALSE(f->LblCortado()->isHidden());
            EXPECT_EQ(f->LblCortado()->text(), db::readCutText(50));
            EXPECT_EQ(g->column(0)->footerText(), QStringLiteral("TOTAL PARCIAL"));
            break;
        case Fin::Tiempo:
            EXPECT_EQ(mensajes.size(), 1);
            EXPECT_TRUE(mensajes.value(0).startsWith(db::readTimedOutText(c.segundos)))
                << qPrintable(mensajes.value(0));
            EXPECT_EQ(g->recordCount(), 0);
            EXPECT_GE(tardo, c.segundos * 1000 - 100);
            EXPECT_LT(tardo, c.segundos * 1000 + 6000);
            break;
        case Fin::Cancelado:
            EXPECT_EQ(mensajes, QStringList{db::readCancelledText()});
            EXPECT_EQ(g->recordCount(), 0);
            EXPECT_LT(tardo, 5000);
            break;
        case Fin::Rechazado:
            EXPECT_EQ(mensajes.size(), 1);
            EXPECT_TRUE(mensajes.value(0).contains(db::readOnlyRefusedText())) << qPrintable(mensajes.value(0));
            break;
        case Fin::Error:
            EXPECT_EQ(mensajes.size(), 1);
            break;
        }
        if (fin != Fin::Cortado) {
            EXPECT_FALSE(f->Resultado_Cortado);
            EXPECT_TRUE(f->LblCortado()->isHidden());
        }
        EXPECT_TRUE(f->FrEspere()->isHidden());
        EXPECT_FALSE(f->FrEspere()->isCancellable());
        conexionPrincipalIntacta();
    }
}

// Cut at the bound, the grid's notice, its footer, the group total rows and
// the chart's title say so; a run that is not cut shows none of it.
TEST_P(FrmReportesLimitsTest, ACutResultSaysSoOnGridTotalsGroupTotalsAndChart) {
    unaOpcion(QStringLiteral("Por receta"),
              QStringLiteral("select id as Id, receta as Receta, kilos as [Kilos'] from rv_cargas order by id"));
    auto f = abrirEnBarras(QStringLiteral("Por receta"));
    f->CmbColum()->setCurrentText(QStringLiteral("Receta"));
    const auto correr = [&] {
        m_msgs->clear();
        f->CmdVer_Click();
        if (f->T1()->isActive()) f->T1_Timer();
    };
    const auto totalesGrupales = [&] {
        QStringList out;
        for (int r = 0; r < f->Report()->recordCount(); ++r) {
            const ui::ReportRecord* rec = f->Report()->record(r);
            if (rec->text(0).startsWith(QStringLiteral("TOTAL"))) out << rec->text(0) + u' ' + rec->text(2);
        }
        out.sort();
        return out;
    };

    db::readBounds().rows = 5;
    correr();
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{db::readCutText(5)});
    EXPECT_FALSE(f->LblCortado()->isHidden());
    EXPECT_EQ(f->Report()->column(0)->footerText(), QStringLiteral("TOTAL PARCIAL"));
    EXPECT_EQ(f->Report()->column(2)->footerText(), QStringLiteral("267,00"));  // 100 + 50 + 30 + 80 + 7
    EXPECT_EQ(totalesGrupales(), (QStringList{"TOTAL GRUPAL PARCIAL 230,00", "TOTAL GRUPAL PARCIAL 30,00",
                                              "TOTAL GRUPAL PARCIAL 7,00"}));
    EXPECT_EQ(f->Chart()->title(), QStringLiteral("Por receta (resultado cortado: sólo las primeras 5 filas)"));
    ASSERT_GT(f->Chart()->seriesCount(), 0);
    // The notice sits above the grid, which stays whole below it.
    EXPECT_LE(f->LblCortado()->geometry().bottom(), f->Report()->geometry().top());
    test::saveShot(f.get(), QStringLiteral("FrmReportes_cortado"));
    f->resize(1366, 768);
    QApplication::processEvents();
    EXPECT_LE(f->LblCortado()->geometry().bottom(), f->Report()->geometry().top());
    test::saveShot(f.get(), QStringLiteral("FrmReportes_cortado_1366"));
    f->Tabb()->setCurrentIndex(1);
    QApplication::processEvents();
    test::saveShot(f.get(), QStringLiteral("FrmReportes_cortado_grafico"));
    f->Tabb()->setCurrentIndex(0);

    db::readBounds().rows = 1000;
    correr();
    EXPECT_EQ(m_msgs->messageTexts(), QStringList());
    EXPECT_TRUE(f->LblCortado()->isHidden());
    EXPECT_EQ(f->Report()->column(0)->footerText(), QStringLiteral("TOTAL GENERAL"));
    EXPECT_EQ(totalesGrupales(), (QStringList{"TOTAL GRUPAL 1.229,00", "TOTAL GRUPAL 3,00", "TOTAL GRUPAL 30,00",
                                              "TOTAL GRUPAL 7,00"}));
    EXPECT_EQ(f->Chart()->title(), QStringLiteral("Por receta"));
}

// The drill-down rows count against the same bound as the records: four
// records of three drill-down rows each under a bound of five stop after the
// second record, and the result says it is cut.
TEST_P(FrmReportesLimitsTest, DrillDownRowsCountAgainstTheRowBound) {
    test::OpcionFixture o;
    o.nombre = QStringLiteral("Unica");
    o.sql = QStringLiteral("select id as Id, kilos as [Kilos'] from rv_cargas where id <= 4 order by id");
    o.subSql = QStringLiteral("select alimento as Alimento from rv_cargas where id <= 3 and id <> columna0 + 10");
    reporte(QStringLiteral("Con detalle"), {o});
    auto f = abrirEnBarras(QStringLiteral("Con detalle"));
    db::readBounds().rows = 5;
    m_msgs->clear();
    f->CmdVer_Click();

    ui::ReportGrid* g = f->Report();
    ASSERT_EQ(g->recordCount(), 2);
    EXPECT_EQ(g->record(0)->childCount(), 3);
    EXPECT_EQ(g->record(1)->childCount(), 0);
    EXPECT_TRUE(f->Resultado_Cortado);
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{db::readCutText(5)});
    EXPECT_FALSE(f->LblCortado()->isHidden());
    EXPECT_EQ(g->column(0)->footerText(), QStringLiteral("TOTAL PARCIAL"));
    EXPECT_EQ(g->column(1)->footerText(), QStringLiteral("150,00"));
    EXPECT_EQ(f->Chart()->title(), QStringLiteral("Con detalle (resultado cortado: sólo las primeras 5 filas)"));

    // Under a bound they fit, the same report is whole.
    db::readBounds().rows = 16;
    m_msgs->clear();
    f->CmdVer_Click();
    ASSERT_EQ(g->recordCount(), 4);
    EXPECT_EQ(g->record(3)->childCount(), 3);
    EXPECT_FALSE(f->Resultado_Cortado);
    EXPECT_EQ(m_msgs->messageTexts(), QStringList());
    EXPECT_EQ(g->column(0)->footerText(), QStringLiteral("TOTAL GENERAL"));
    EXPECT_EQ(f->Chart()->title(), QStringLiteral("Con detalle"));
}

// A fill that fails part way (here a drill-down that refers to a null value
// on the second record, error 94) leaves neither its own first records nor
// the earlier run's footers, cut notice and chart.
TEST_P(FrmReportesLimitsTest, AFillThatFailsLeavesAnEmptyGrid) {
    test::OpcionFixture o;
    o.nombre = QStringLiteral("Unica");
    o.sql = QStringLiteral("select id as Id, k as [K'] from rv_tot where id < 3 order by id");
    o.subSql = QStringLiteral("select a as A from rv_tot where k = columna1");
    reporte(QStringLiteral("Falla"), {o});
    auto f = abrirEnBarras(QStringLiteral("Falla"));
    ui::ReportGrid* g = f->Report();
    // First a cut run: one record.
    db::readBounds().rows = 1;
    m_msgs->clear();
    f->CmdVer_Click();
    ASSERT_EQ(g->recordCount(), 1);
    ASSERT_TRUE(f->Resultado_Cortado);
    ASSERT_EQ(g->column(0)->footerText(), QStringLiteral("TOTAL PARCIAL"));

    ASSERT_NE(f->Chart()->title(), QString());

    // Then the whole run: the second record's k is null.
    db::readBounds().rows = 1000;
    m_msgs->clear();
    f->CmdVer_Click();
    ASSERT_EQ(m_msgs->messageTexts().size(), 1);
    EXPECT_TRUE(m_msgs->messageTexts().value(0).contains(QStringLiteral("Error 94")))
        << qPrintable(m_msgs->messageTexts().value(0));
    EXPECT_EQ(g->recordCount(), 0);
    for (int c = 0; c < g->columnCount(); ++c) EXPECT_EQ(g->column(c)->footerText(), QString()) << c;
    EXPECT_FALSE(f->Resultado_Cortado);
    EXPECT_TRUE(f->LblCortado()->isHidden());
    EXPECT_EQ(f->Chart()->title(), QString());
    EXPECT_TRUE(f->FrEspere()->isHidden());
    test::saveShot(f.get(), QStringLiteral("FrmReportes_fallido"));
    f->resize(1366, 768);
    QApplication::processEvents();
    test::saveShot(f.get(), QStringLiteral("FrmReportes_fallido_1366"));
}

// A filter's list that never comes ends at the time limit with the stopped
// listing's warning, and the start-up goes no further: no columns are
// prepared for a report whose load did not finish.
TEST_P(FrmReportesLimitsTest, AFilterListOutOfTimeStopsTheStartUp) {
    test::OpcionFixture o;
    o.nombre = QStringLiteral("Unica");
    o.sql = QStringLiteral("select receta as Receta, kilos as [Kilos'] from rv_cargas where receta like 'R1'");
    o.filtros = {{"Receta", "Texto", "receta like 'R1'",
                  GetParam() == db::Engine::Sqlite
                      ? "with recursive r(n) as (select 1 union all select n + 1 from r) select count(*) as hostil "
                        "from r"
                      : "select sleep(30) as hostil"}};
    reporte(QStringLiteral("Filtro eterno"), {o});
    db::readBounds().seconds = 1;
    m_msgs->clear();
    QElapsedTimer reloj;
    reloj.start();
    auto f = abrir(QStringLiteral("Filtro eterno"));
    EXPECT_LT(reloj.elapsed(), 8000);
    ASSERT_EQ(m_msgs->calls().size(), 1u);
    EXPECT_TRUE(m_msgs->calls()[0].text.startsWith(db::readTimedOutText(1))) << qPrintable(m_msgs->calls()[0].text);
    EXPECT_EQ(m_msgs->calls()[0].title, ui::kDefaultTitle);
    EXPECT_EQ(m_msgs->calls()[0].icon, ui::Icon::Exclamation);
    EXPECT_EQ(f->Report()->columnCount(), 0);
    EXPECT_TRUE(f->FrEspere()->isHidden());
    conexionPrincipalIntacta();
}

INSTANTIATE_TEST_SUITE_P(Engines, FrmReportesLimitsTest, ::testing::Values(db::Engine::Sqlite, db::Engine::MySql),
                         test::engineName);

}  // namespace
