// A report always ends: hostile report SQL on both engines is cut at the row
// bound, stopped at the time limit or by "Cancelar", each with its message;
// the company's data and the main connection are as before, and nothing is
// left running (no statement in the server's process list, no read lock on
// the file). A cut result says so on the grid, its footer, the group total
// rows and the chart.
#include <gtest/gtest.h>

#include <optional>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtGui/qpa/qwindowsysteminterface.h>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>
#include <QtWidgets/QTabWidget>
#include <atomic>
#include <chrono>
#include <sqlite3.h>
#include <thread>

#include "CellFit.h"
#include "LongTexts.h"
#include "TestSupport.h"
#include "TimeScale.h"
#include "WindowInput.h"
#include "ViewerDb.h"
#include "core/db/ReadOnly.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/WindowPlacement.h"
#include "core/ui/controls/DatePicker.h"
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
    bool cancela = false;  // "Cancelar" pressed while it runs
};

// Each statement names its column "hostil": the process list finds it.
const Caso kCasos[] = {
    {"recursion sin fin que da filas",
     "with recursive r(n) as (select 1 union all select n + 1 from r) select n as hostil from r", Fin::Cortado,
     "with recursive r(n) as (select 1 union all select n + 1 from r) select n as hostil from r", Fin::Cortado,
     12},
    // The server's own limit is far: the cut must end the statement there
    // itself (KILL QUERY), or what is left of the flood is read until then.
    {"un diluvio de filas",
     "select a.id as hostil from rv_cargas a, rv_cargas b, rv_cargas c, rv_cargas d, rv_cargas e, rv_cargas f, "
     "rv_cargas g, rv_cargas h",
     Fin::Cortado, "select a.seq as hostil from seq_1_to_1000000 a, seq_1_to_1000000 b", Fin::Cortado, 12},
    {"sin filas por mucho tiempo",
     "with recursive r(n) as (select 1 union all select n + 1 from r) select count(*) as hostil from r", Fin::Tiempo,
     "select sum(a.seq * b.seq) as hostil from seq_1_to_100000 a, seq_1_to_100000 b", Fin::Tiempo},
    {"una fila cada tanto",
     "with recursive r(n) as (select 1 union all select n + 1 from r) select n as hostil from r where n % 50000000 = 0",
     Fin::Tiempo, "select sleep(0.4) as hostil from seq_1_to_300", Fin::Tiempo},
    // The statements that never end by themselves run far longer than the
    // bounds a stop is held to (a stop that did not come is told from it).
    {"servidor sin limite propio", nullptr, Fin::Tiempo, "select sleep(120) as hostil", Fin::Tiempo, 1, false},
    {"se quita el limite del servidor", "set statement max_statement_time = 0 for select 1 as hostil", Fin::Error,
     "set statement max_statement_time = 0 for select sleep(30) as hostil", Fin::Rechazado},
    {"Cancelar",
     "with recursive r(n) as (select 1 union all select n + 1 from r) select count(*) as hostil from r",
     Fin::Cancelado, "select sleep(120) as hostil", Fin::Cancelado, 60, true, true},
    {"escribe", "delete from rv_cargas", Fin::Rechazado, "delete from rv_cargas", Fin::Rechazado},
};

class FrmReportesLimitsTest : public test::ViewerDbTest {
protected:
    void SetUp() override {
        ViewerDbTest::SetUp();
        m_read.rows = 50;
        m_read.seconds = 1;
    }

    // A report whose SQL is as long as a report's text may be, of the kind-th kind.
    void longTextEndsInRowsOrAMessage(size_t kind);
    void unaOpcion(const QString& nombre, const QString& sql) {
        test::OpcionFixture o;
        o.nombre = QStringLiteral("Unica");
        o.sql = sql;
        reporte(nombre, {o});
    }
    std::unique_ptr<FrmReportes> abrir(const QString& nombre) {
        auto f = std::make_unique<FrmReportes>();
        f->setReadBounds(m_read);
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

    // A report of the loads of a date range with a column "hostil" that is
    // `valor`: January's loads (up to 100 kilos) read as any report, the
    // load of 999 kilos on the 1st of February is where a case puts what
    // fails. Opened as a bar chart, from the 1st of January.
    std::unique_ptr<FrmReportes> abrirPorFechas(const QString& nombre, const QString& valor) {
        const QString rango =
            QStringLiteral("fecha between ") + fecha(QDate(2024, 1, 1)) + QStringLiteral(" and ") + fecha(QDate(2024, 1, 31));
        test::OpcionFixture o;
        o.nombre = QStringLiteral("Unica");
        o.sql = QString(QStringLiteral("select id as Id, kilos as [Kilos'], ") + valor +
                        QStringLiteral(" as hostil from rv_cargas where ") + rango + QStringLiteral(" order by id"));
        o.filtros = {{QStringLiteral("Fecha"), QStringLiteral("Fecha"), rango, QString()}};
        reporte(nombre, {o});
        auto f = abrirEnBarras(nombre);
        f->DTdesde()->setValue(QDate(2024, 1, 1));
        return f;
    }
    void correrHasta(FrmReportes& f, QDate hasta) {
        m_msgs->clear();
        f.DThasta()->setValue(hasta);
        f.CmdVer_Click();
    }
    // January's loads on screen, with their footer and chart.
    void enero(FrmReportes& f) {
        correrHasta(f, QDate(2024, 1, 31));
        EXPECT_EQ(m_msgs->messageTexts(), QStringList());
        EXPECT_EQ(f.Report()->recordCount(), 6);
        EXPECT_EQ(f.Report()->column(1)->footerText(), QStringLiteral("270,00"));
        EXPECT_NE(f.Chart()->title(), QString());
    }
    // Nothing of any result on screen: no records, footers, notice or chart.
    void sinResultado(FrmReportes& f) {
        ui::ReportGrid* g = f.Report();
        EXPECT_EQ(g->recordCount(), 0);
        for (int c = 0; c < g->columnCount(); ++c) EXPECT_EQ(g->column(c)->footerText(), QString()) << c;
        EXPECT_FALSE(f.Resultado_Cortado);
        EXPECT_TRUE(f.LblCortado()->isHidden());
        EXPECT_EQ(f.Chart()->title(), QString());
        EXPECT_TRUE(f.FrEspere()->isHidden());
        EXPECT_FALSE(f.FrEspere()->isCancellable());
    }

    // Statements of other sessions on this test's database still running
    // on the server (other tests run the same statements on theirs).
    qint64 sigueEnElServidor() {
        const QString sql = QStringLiteral("select count(*) from information_schema.processlist where info like "
                                           "'%hostil%' and id <> connection_id() and db = database()");
        qint64 n = 0;
        QElapsedTimer t;
        t.start();
        do {
            n = m_conn->scalar(sql).toLongLong();
            if (n == 0) break;
            QThread::msleep(50);
        } while (t.elapsed() < 60000);  // a busy server may take a while to let them go
        return n;
    }

    // The data are as they were and a desk writes without waiting: no
    // read lock is left on the file (a desk that may not wait writes at
    // once), no row lock on the server (the main connection, waiting the
    // least the server allows, writes).
    void conexionPrincipalIntacta() {
        EXPECT_EQ(count(QStringLiteral("rv_cargas")), 7);
        const QString escribe = QStringLiteral("update rv_cargas set kilos = kilos where id = 1");
        if (GetParam() == db::Engine::Sqlite) {
            const QByteArray archivo = QFile::encodeName(donde());
            sqlite3* otroPuesto = nullptr;
            ASSERT_EQ(sqlite3_open(archivo.constData(), &otroPuesto), SQLITE_OK);
            sqlite3_busy_timeout(otroPuesto, 0);
            EXPECT_EQ(sqlite3_exec(otroPuesto, escribe.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
                << sqlite3_errmsg(otroPuesto);
            sqlite3_close(otroPuesto);
        } else {
            m_conn->execute(QStringLiteral("set session innodb_lock_wait_timeout = 1"));
            EXPECT_EQ(m_conn->execute(escribe), 1);
            m_conn->execute(QStringLiteral("set session innodb_lock_wait_timeout = default"));
        }
        EXPECT_EQ(m_conn->execute(escribe), 1);
        EXPECT_EQ(m_conn->transactionLevel(), 0);
        if (GetParam() == db::Engine::MySql) {
            EXPECT_EQ(sigueEnElServidor(), 0);
        }
    }

    const db::ReadBounds m_bounds{};  // the defaults
    // The bounds of the reports' reads (each screen's from its opening).
    db::ReadBounds m_read;
};

TEST_P(FrmReportesLimitsTest, HostileReportsAreCutOrStoppedWithTheirMessage) {
    const bool sqlite = GetParam() == db::Engine::Sqlite;
    int n = 0;
    for (const Caso& c : kCasos) {
        const char* sql = sqlite ? c.sqlite : c.mysql;
        if (!sql) continue;
        const Fin fin = sqlite ? c.finSqlite : c.finMySql;
        SCOPED_TRACE(c.nombre);
        m_read.seconds = c.segundos;
        // Without its own limit the server plays an older one, which knows neither variable.
        m_read.serverVariables = c.limiteServidor
                                               ? m_bounds.serverVariables
                                               : std::vector<db::ReadBounds::ServerVariable>{{"limite_que_no_existe", 1}};
        const QString nombre = QStringLiteral("Hostil %1").arg(++n);
        unaOpcion(nombre, QString::fromUtf8(sql));
        auto f = abrir(nombre);
        m_msgs->clear();

        // "Cancelar" pressed once the wait offers it, its picture taken first.
        std::optional<test::PressCancelWhenOffered> presiona;
        if (c.cancela)
            presiona.emplace(f->FrEspere(), [ventana = f.get(),
                                             foto = QString(QStringLiteral("FrmReportes_esperando_") +
                                                            QString::fromStdString(test::engineName({GetParam(), 0})))] {
                test::saveShot(ventana, foto);
            });
        QElapsedTimer reloj;
        reloj.start();
        f->CmdVer_Click();
        const qint64 tardo = reloj.elapsed();
        if (presiona) EXPECT_TRUE(presiona->pressed());
        presiona.reset();

        const QStringList mensajes = m_msgs->messageTexts();
        ui::ReportGrid* g = f->Report();
        switch (fin) {
        case Fin::Cortado:
            // Cut by the row bound, not stopped by the time limit: the
            // message and the count say which.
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
            // Not before its limit, and stopped there: by itself the
            // statement runs two minutes or more.
            EXPECT_GE(tardo, c.segundos * 1000 - 100);
            EXPECT_LT(tardo, 60000);
            break;
        case Fin::Cancelado:
            EXPECT_EQ(mensajes, QStringList{db::readCancelledText()});
            EXPECT_EQ(g->recordCount(), 0);
            EXPECT_LT(tardo, c.segundos * 1000) << "\"Cancelar\" ends the run before its limit of " << c.segundos << " s";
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

    m_read.rows = 5;
    f->setReadBounds(m_read);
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

    m_read.rows = 1000;
    f->setReadBounds(m_read);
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
    m_read.rows = 5;
    f->setReadBounds(m_read);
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
    m_read.rows = 16;
    f->setReadBounds(m_read);
    m_msgs->clear();
    f->CmdVer_Click();
    ASSERT_EQ(g->recordCount(), 4);
    EXPECT_EQ(g->record(3)->childCount(), 3);
    EXPECT_FALSE(f->Resultado_Cortado);
    EXPECT_EQ(m_msgs->messageTexts(), QStringList());
    EXPECT_EQ(g->column(0)->footerText(), QStringLiteral("TOTAL GENERAL"));
    EXPECT_EQ(f->Chart()->title(), QStringLiteral("Con detalle"));
}

// A fill that stops once the grid has begun to fill keeps the records it
// added, with the error's box where the error has one (an overflow, 6, has
// none). Nothing of the run before stays around them (its footers, cut
// notice and chart), this fill writes no footer and draws no chart, and the
// notice above the grid says the result stopped early.
TEST_P(FrmReportesLimitsTest, AFillThatStopsKeepsItsRowsAndSaysSo) {
    const QString rango =
        QStringLiteral("fecha between ") + fecha(QDate(2024, 1, 1)) + QStringLiteral(" and ") + fecha(QDate(2024, 1, 31));
    const struct {
        const char* nombre;
        QString sql;
        QString detalle;
        std::vector<std::pair<QString, QString>> agrupa;
        int registros;    // records left by the stopped run
        QString caja;     // what the box says; empty: no box
        QString aviso;    // how the notice begins
        bool eneroTermina;  // January alone runs to its end
    } casos[] = {
        // The second record is added, then its drill-down refers to its
        // null k (error 94).
        {"un detalle que falla en el segundo registro",
         QStringLiteral("select id as Id, k as [K'] from rv_tot order by id"),
         QStringLiteral("select a as A from rv_tot where k = columna1"), {}, 2,
         QStringLiteral("Error 94 (Uso no válido de Null) en procedimiento Listar_Reporte de Formulario FrmReportD"),
         QStringLiteral("El reporte se detuvo antes de terminar por un error (Error 94)."), false},
        // Every record is there; the sum of "1E400" overflows in the footer.
        {"un total que se desborda",
         QStringLiteral("select id as Id, kilos as [Kilos'], case when kilos > 500 then '1E400' else '0' end as "
                        "[Hostil'] from rv_cargas where ") + rango + QStringLiteral(" order by id"),
         QString(), {}, 7, QString(),
         QStringLiteral("El reporte se detuvo antes de terminar: un valor calculado se desbordó"), true},
        // The first group, (A, 1) and (A, 2), divides 0 by 0 when it is
        // finished, as the row of B comes.
        {"una ecuacion de 0 entre 0 al cerrar un grupo",
         QStringLiteral("select g as G, v * 0 as [Cero'], v * 0 as [Nada'], v as Razon from rv_merge order by orden"),
         QString(),
         {{"G", "agrupa"}, {"Cero'", "Suma"}, {"Nada'", "Suma"}, {"Razon", "(1)/(2)"}}, 1, QString(),
         QStringLiteral("El reporte se detuvo antes de terminar: un valor calculado se desbordó"), false},
    };
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        test::OpcionFixture o;
        o.nombre = QStringLiteral("Unica");
        o.sql = c.sql;
        o.subSql = c.detalle;
        o.filtros = {{QStringLiteral("Fecha"), QStringLiteral("Fecha"), rango, QString()}};
        const QString nombre = QStringLiteral("Se detiene %1").arg(++n);
        const qint64 id = reporte(nombre, {o});
        for (const auto& [campo, operacion] : c.agrupa) agrupa(id, 0, campo, operacion);
        auto f = abrirEnBarras(nombre);
        f->DTdesde()->setValue(QDate(2024, 1, 1));
        ui::ReportGrid* g = f->Report();
        // First a run cut at one row (a group of one row is never
        // finished), with its footer, notice and chart.
        m_read.rows = 1;
        f->setReadBounds(m_read);
        correrHasta(*f, QDate(2024, 1, 31));
        ASSERT_EQ(m_msgs->messageTexts(), QStringList{db::readCutText(1)});
        ASSERT_EQ(g->column(0)->footerText(), reports::kTotalParcial);
        ASSERT_NE(f->Chart()->title(), QString());

        // Then the whole run, which stops.
        m_read.rows = 1000;
        f->setReadBounds(m_read);
        correrHasta(*f, QDate(2024, 2, 29));
        if (c.caja.isEmpty()) {
            EXPECT_EQ(m_msgs->messageTexts(), QStringList());
        } else {
            ASSERT_EQ(m_msgs->calls().size(), 1u);
            EXPECT_EQ(m_msgs->calls()[0].text, c.caja);
            EXPECT_EQ(m_msgs->calls()[0].title, QStringLiteral("Error en Listar_Reporte "));
            EXPECT_EQ(m_msgs->calls()[0].icon, ui::Icon::Critical);
        }
        EXPECT_EQ(g->recordCount(), c.registros);
        EXPECT_EQ(g->rowCount(), c.registros) << "the records are shown";
        for (int col = 0; col < g->columnCount(); ++col) EXPECT_EQ(g->column(col)->footerText(), QString()) << col;
        EXPECT_EQ(g->groupColumnCount(), 0);
        EXPECT_EQ(f->Chart()->title(), QString());
        EXPECT_TRUE(f->Resultado_Cortado) << "totals asked for later are partial";
        EXPECT_FALSE(f->LblCortado()->isHidden());
        EXPECT_TRUE(f->LblCortado()->text().startsWith(c.aviso)) << qPrintable(f->LblCortado()->text());
        EXPECT_TRUE(f->LblCortado()->text().endsWith(
            QStringLiteral("Se muestran sólo las filas cargadas hasta entonces, sin totales.")))
            << qPrintable(f->LblCortado()->text());
        EXPECT_TRUE(f->FrEspere()->isHidden());
        EXPECT_FALSE(f->FrEspere()->isCancellable());
        QApplication::processEvents();
        EXPECT_LE(f->LblCortado()->geometry().bottom(), g->geometry().top());
        const QString foto = QStringLiteral("FrmReportes_detenido_%1_").arg(n) +
                             QString::fromStdString(test::engineName({GetParam(), 0}));
        test::saveShot(f.get(), foto);
        f->resize(1366, 768);
        QApplication::processEvents();
        EXPECT_LE(f->LblCortado()->geometry().bottom(), g->geometry().top());
        test::saveShot(f.get(), foto + QStringLiteral("_1366"));
        f->resize(1024, 768);

        // A run that ends takes the notice away.
        if (c.eneroTermina) {
            correrHasta(*f, QDate(2024, 1, 31));
            EXPECT_EQ(m_msgs->messageTexts(), QStringList());
            EXPECT_TRUE(f->LblCortado()->isHidden());
            EXPECT_FALSE(f->Resultado_Cortado);
            EXPECT_EQ(g->column(0)->footerText(), reports::kTotalGeneral);
        }
        conexionPrincipalIntacta();
    }
}

// "Cancelar" pressed while the grid fills (here during the first record's
// drill-down, which never ends by itself) keeps the record added, and the
// notice says the report was stopped.
TEST_P(FrmReportesLimitsTest, CancelWhileTheGridFillsKeepsItsRows) {
    test::OpcionFixture o;
    o.nombre = QStringLiteral("Unica");
    o.sql = QStringLiteral("select id as Id, kilos as [Kilos'] from rv_cargas order by id");
    o.subSql = GetParam() == db::Engine::Sqlite
                   ? QStringLiteral("with recursive r(n) as (select columna0 union all select n + 1 from r) "
                                    "select count(*) as hostil from r")
                   : QStringLiteral("select sleep(30 + columna0) as hostil");
    reporte(QStringLiteral("Detalle eterno"), {o});
    m_read.seconds = 30;
    auto f = abrirEnBarras(QStringLiteral("Detalle eterno"));
    m_msgs->clear();
    // Pressed once the grid holds a record: asked on the window's own thread.
    std::atomic<bool> fin{false};
    std::thread presiona([&fin, ventana = f.get()] {
        while (!fin) {
            QMetaObject::invokeMethod(
                ventana,
                [ventana] {
                    if (ventana->Report()->recordCount() > 0 && ventana->FrEspere()->isCancellable())
                        ventana->FrEspere()->cancelButton()->click();
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    f->CmdVer_Click();
    fin = true;
    presiona.join();
    QApplication::processEvents();

    EXPECT_EQ(m_msgs->messageTexts(), QStringList{db::readCancelledText()});
    ui::ReportGrid* g = f->Report();
    EXPECT_EQ(g->recordCount(), 1);
    for (int c = 0; c < g->columnCount(); ++c) EXPECT_EQ(g->column(c)->footerText(), QString()) << c;
    EXPECT_EQ(f->Chart()->title(), QString());
    EXPECT_EQ(f->LblCortado()->text(),
              QStringLiteral("El reporte se detuvo antes de terminar porque se canceló. Se muestran sólo las filas "
                             "cargadas hasta entonces, sin totales."));
    EXPECT_FALSE(f->LblCortado()->isHidden());
    EXPECT_TRUE(f->FrEspere()->isHidden());
    EXPECT_FALSE(f->FrEspere()->isCancellable());
    conexionPrincipalIntacta();
}

namespace {

// Where a child window of the main window's area has its close button: the
// style's title bar over the window's width, inside its border (as the
// child window lays it out).
QPoint closeButtonOf(QMdiSubWindow* sub) {
    QStyleOptionTitleBar opt;
    opt.initFrom(sub);
    opt.subControls = QStyle::SC_All;
    opt.titleBarFlags = sub->windowFlags();
    opt.titleBarState = sub->windowState();
    QStyle* style = sub->style();
    const int edge = style->styleHint(QStyle::SH_TitleBar_NoBorder, &opt, sub) ? 0 : 4;
    opt.rect = QRect(edge, edge, sub->width() - 2 * edge, style->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sub));
    return style->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarCloseButton, sub).center();
}

// A person's click on it: the pointer comes over the button first.
void clickCloseButtonOf(QMdiSubWindow* sub) {
    const QPoint at = closeButtonOf(sub);
    test::queuePointerTo(sub, at);
    test::queueClick(sub, at);
}

// Ctrl+F4 (the child window's close key) to the window, as the window
// system hands it, with the focus in w (its first control that takes it).
void pressCloseKey(QWidget* w) {
    QList<QWidget*> controles = w->findChildren<QWidget*>();
    controles << w;
    for (QWidget* c : std::as_const(controles))
        if ((c->focusPolicy() & Qt::TabFocus) && c->isVisible() && c->isEnabled()) {
            c->setFocus();
            break;
        }
    const QKeyCombination key = QKeySequence(QKeySequence::Close)[0];
    QWindow* window = w->window()->windowHandle();
    static ulong stamp = 500;
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, stamp += 20, type, key.key(), key.keyboardModifiers());
}

}  // namespace

// A report window inside the main window, reading: the main window's X, or
// the close button of the report's own child window (maximised too), or its
// close key, stops the read, says nothing of it, and closes that window once
// the read has returned (the main window's close ends the program). Each
// way is first proved on a window that is not reading: it closes it.
TEST_P(FrmReportesLimitsTest, ClosingItsWindowStopsTheReadAndClosesItOnceItReturns) {
    unaOpcion(QStringLiteral("Eterno"),
              GetParam() == db::Engine::Sqlite
                  ? QStringLiteral("with recursive r(n) as (select 1 union all select n + 1 from r) "
                                   "select count(*) as hostil from r")
                  : QStringLiteral("select sleep(120) as hostil"));
    m_read.seconds = 60;
    enum class Cierre { Boton, BotonMaximizada, Tecla, Principal };
    const struct {
        const char* nombre;
        Cierre como;
    } casos[] = {
        {"the report window's close button", Cierre::Boton},
        {"its close button, maximised", Cierre::BotonMaximizada},
        {"its close key", Cierre::Tecla},
        {"the main window's X", Cierre::Principal},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const bool principal = caso.como == Cierre::Principal;
        const bool maximizada = caso.como != Cierre::Boton && !principal;
        const auto cerrar = [&caso](QMdiSubWindow* marco, QWidget* dentro) {
            if (caso.como == Cierre::Tecla)
                pressCloseKey(dentro);
            else
                clickCloseButtonOf(marco);
        };
        QMainWindow ventana;
        auto* area = new QMdiArea;
        ventana.setCentralWidget(area);
        ventana.resize(1024, 768);
        ventana.show();
        if (!principal) {
            auto* otra = new QLineEdit;
            otra->resize(300, 200);
            const QPointer<QMdiSubWindow> marco = ui::showInArea(area, otra);
            if (maximizada) marco->showMaximized();
            ASSERT_TRUE(test::activate(otra));
            otra->setFocus();
            cerrar(marco, otra);
            ASSERT_TRUE(test::processEventsUntil([&] { return !marco || !marco->isVisible(); }, 10000));
        }
        const QPointer<FrmReportes> f = new FrmReportes;
        f->setAttribute(Qt::WA_DeleteOnClose);
        f->setReadBounds(m_read);
        f->resize(900, 600);
        const QPointer<QMdiSubWindow> marco = ui::showInArea(area, f);
        if (maximizada) marco->showMaximized();
        ASSERT_TRUE(test::activate(f));
        f->abrir(QStringLiteral("Eterno"));
        m_msgs->clear();
        std::optional<test::WhenWaitOffered> cierra(std::in_place, f->FrEspere(), [&] {
            if (principal)
                test::queueWindowClose(&ventana);
            else
                cerrar(marco, f);
        });
        QElapsedTimer reloj;
        reloj.start();
        f->CmdVer_Click();
        EXPECT_TRUE(cierra->done());
        cierra.reset();
        EXPECT_LT(reloj.elapsed(), 50000) << "the close ends the read before its limit of a minute";
        EXPECT_EQ(m_msgs->messageTexts(), QStringList()) << "no notice for a read its window's close ended";
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->isVisible()) << "held until the read returned";
        EXPECT_EQ(f->Report()->recordCount(), 0);
        ASSERT_TRUE(test::processEventsUntil([&] { return !f || !f->isVisible(); }, 10000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(ventana.isVisible(), !principal);
        // Its child window closed alone, the report window with it.
        if (!principal) {
            EXPECT_FALSE(f);
            EXPECT_FALSE(marco);
        }
        EXPECT_EQ(m_msgs->messageTexts(), QStringList());
        conexionPrincipalIntacta();
    }
}

// Opened as the program opens it (its start-up still to come) and "Ver"
// pressed at once: the report is loaded and read, and the main window's X
// during that read ends it with no box and closes the main window.
TEST_P(FrmReportesLimitsTest, VerPressedAtOnceReadsTheReportAndTheMainWindowsXEndsIt) {
    unaOpcion(QStringLiteral("Eterno"),
              GetParam() == db::Engine::Sqlite
                  ? QStringLiteral("with recursive r(n) as (select 1 union all select n + 1 from r) "
                                   "select count(*) as hostil from r")
                  : QStringLiteral("select sleep(120) as hostil"));
    m_read.seconds = 60;
    QMainWindow ventana;
    auto* area = new QMdiArea;
    ventana.setCentralWidget(area);
    ventana.resize(1024, 768);
    ventana.show();
    const QPointer<FrmReportes> f = new FrmReportes;
    f->setAttribute(Qt::WA_DeleteOnClose);
    f->setReadBounds(m_read);
    f->setWindowTitle(QStringLiteral("Eterno"));
    f->Form_Load();
    f->resize(900, 600);
    ui::showInArea(area, f);
    ASSERT_TRUE(test::activate(f));
    m_msgs->clear();
    test::WhenWaitOffered cierra(f->FrEspere(), [&] { test::queueWindowClose(&ventana); });
    test::queueClick(f->CmdVer());
    ASSERT_TRUE(test::processEventsUntil([&] { return !ventana.isVisible(); }, 50000));
    EXPECT_TRUE(cierra.done()) << "the report was read";
    EXPECT_EQ(m_msgs->messageTexts(), QStringList());
    EXPECT_TRUE(!f || !f->isVisible());
    conexionPrincipalIntacta();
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
                      : "select sleep(120) as hostil"}};
    reporte(QStringLiteral("Filtro eterno"), {o});
    m_read.seconds = 1;
    m_msgs->clear();
    QElapsedTimer reloj;
    reloj.start();
    auto f = abrir(QStringLiteral("Filtro eterno"));
    EXPECT_LT(reloj.elapsed(), 60000) << "the listing's limit is 1 s; by itself it runs two minutes or more";
    ASSERT_EQ(m_msgs->calls().size(), 1u);
    EXPECT_TRUE(m_msgs->calls()[0].text.startsWith(db::readTimedOutText(1))) << qPrintable(m_msgs->calls()[0].text);
    EXPECT_EQ(m_msgs->calls()[0].title, ui::kDefaultTitle);
    EXPECT_EQ(m_msgs->calls()[0].icon, ui::Icon::Exclamation);
    EXPECT_EQ(f->Report()->columnCount(), 0);
    EXPECT_TRUE(f->FrEspere()->isHidden());
    conexionPrincipalIntacta();
}

// A filter's list longer than the row bound shows its first values and
// says that the rest are left out, as a cut result does.
TEST_P(FrmReportesLimitsTest, AFilterListPastTheRowBoundSaysItIsCut) {
    test::OpcionFixture o;
    o.nombre = QStringLiteral("Unica");
    o.sql = QStringLiteral("select receta as Receta, kilos as [Kilos'] from rv_cargas where receta like 'R1'");
    o.filtros = {{"Receta", "Texto", "receta like 'R1'",
                  "with recursive r(n) as (select 1 union all select n + 1 from r where n < 80) select n from r"}};
    reporte(QStringLiteral("Filtro largo"), {o});
    m_msgs->clear();
    auto f = abrir(QStringLiteral("Filtro largo"));
    EXPECT_EQ(f->CmbFiltro(0)->count(), 50);
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{QStringLiteral("La lista del filtro \"Receta\" tiene más de 50 valores: se muestran sólo los primeros 50.")});
    EXPECT_EQ(f->Report()->columnCount(), 2);
}

// A read the database or one of the program's bounds refuses (a value past
// the one-value bound, the company file held by another desk, the report's
// session killed on the server) is said in the error box, and neither its
// rows nor the earlier result stay on screen; the next run reads again.
TEST_P(FrmReportesLimitsTest, AFailedReadShowsItsMessageAndAnEmptyGrid) {
    const bool sqlite = GetParam() == db::Engine::Sqlite;
    // Far from the session's killing (which a busy machine may take a
    // while to come to).
    m_read.seconds = 120;
    m_read.valueBytes = 5000;  // taken when the report's session opens
    sqlite3* otroPuesto = nullptr;
    std::thread matador;
    struct Caso {
        const char* nombre;
        QString valor;
        QString dice;
        std::function<void()> antes;
        std::function<void()> despues;
    };
    std::vector<Caso> casos;
    QByteArray archivo;
    if (sqlite) {
        archivo = m_conn->scalar(QStringLiteral("select file from pragma_database_list where name = 'main'"))
                      .toString()
                      .toUtf8();
        casos = {{"un valor pasa su limite", QStringLiteral("hex(zeroblob(kilos * 10))"), db::valueTooBigText(5000), {}, {}},
                 {"otro puesto tiene tomado el archivo", QStringLiteral("kilos"), QStringLiteral("otro puesto"),
                  [&] {
                      ASSERT_EQ(sqlite3_open(archivo.constData(), &otroPuesto), SQLITE_OK);
                      ASSERT_EQ(sqlite3_exec(otroPuesto, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
                  },
                  [&] {
                      sqlite3_exec(otroPuesto, "rollback", nullptr, nullptr, nullptr);
                      sqlite3_close(otroPuesto);
                  }}};
    } else {
        casos = {{"un valor pasa su limite", QStringLiteral("repeat('x', kilos * 10)"), db::valueTooBigText(5000), {}, {}},
                 {"la sesion del reporte se mata en el servidor",
                  QStringLiteral("sleep(case when kilos > 500 then 120 else 0 end)"),
                  QStringLiteral("Se perdió la conexión con el servidor MySQL"),
                  [&] {
                      // Another session finds the report's statement running (not
                      // being prepared, which the session's checks follow) and kills
                      // its session.
                      matador = std::thread([base = m_conn->scalar(QStringLiteral("select database()")).toString()] {
                          auto otra = db::openMySql(test::mysqlServer());
                          const QString sql = QStringLiteral(
                              "select id from information_schema.processlist where info like '%hostil%' and command "
                              "= 'Query' and id <> connection_id() and db = ?");
                          QElapsedTimer t;
                          t.start();
                          QVariant id;
                          while (!(id = otra->scalar(sql, {base})).isValid() && t.elapsed() < 60000) QThread::msleep(50);
                          if (id.isValid()) otra->execute(QStringLiteral("kill ") + id.toString());
                      });
                  },
                  [&] { matador.join(); }}};
    }
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto f = abrirPorFechas(QStringLiteral("Falla %1").arg(++n), c.valor);
        enero(*f);
        if (c.antes) c.antes();
        correrHasta(*f, QDate(2024, 2, 29));
        if (c.despues) c.despues();
        ASSERT_EQ(m_msgs->calls().size(), 1u);
        EXPECT_TRUE(m_msgs->calls()[0].text.contains(c.dice)) << qPrintable(m_msgs->calls()[0].text);
        EXPECT_TRUE(m_msgs->calls()[0].text.endsWith(QStringLiteral(" en procedimiento Listar_Reporte de Formulario FrmReportD")))
            << qPrintable(m_msgs->calls()[0].text);
        EXPECT_EQ(m_msgs->calls()[0].icon, ui::Icon::Critical);
        sinResultado(*f);
        const QString foto = QStringLiteral("FrmReportes_lectura_fallida_%1_").arg(n) +
                             QString::fromStdString(test::engineName({GetParam(), 0}));
        test::saveShot(f.get(), foto);
        f->resize(1366, 768);
        QApplication::processEvents();
        test::saveShot(f.get(), foto + QStringLiteral("_1366"));
        f->resize(1024, 768);
        conexionPrincipalIntacta();
        enero(*f);
    }
}

// An error of Access's in the statement is said in Spanish: an overflow
// (here CInt past its range in February's load) with the notice above the
// grid and no box, as the report shows none for it; an argument out of
// range in the box of the report's own form.
TEST_P(FrmReportesLimitsTest, AnAccessErrorOfTheStatementIsSaidInSpanish) {
    auto f = abrirPorFechas(QStringLiteral("Desborda"), QStringLiteral("CInt(kilos * 100)"));
    enero(*f);
    correrHasta(*f, QDate(2024, 2, 29));
    EXPECT_EQ(m_msgs->messageTexts(), QStringList());
    EXPECT_EQ(f->Report()->recordCount(), 0);
    EXPECT_FALSE(f->LblCortado()->isHidden());
    EXPECT_TRUE(f->LblCortado()->text().startsWith(
        QStringLiteral("El reporte se detuvo antes de terminar: un valor calculado se desbordó")))
        << qPrintable(f->LblCortado()->text());
    conexionPrincipalIntacta();
    if (GetParam() != db::Engine::Sqlite) return;  // the server's Mid gives an empty text

    auto g = abrirPorFechas(QStringLiteral("Argumento"), QStringLiteral("Mid('abc', 999 - kilos)"));
    enero(*g);
    correrHasta(*g, QDate(2024, 2, 29));
    ASSERT_EQ(m_msgs->calls().size(), 1u);
    EXPECT_EQ(m_msgs->calls()[0].text, QStringLiteral("Error 5 (Llamada a procedimiento o argumento no válidos) en "
                                                      "procedimiento Listar_Reporte de Formulario FrmReportD"));
    EXPECT_EQ(m_msgs->calls()[0].icon, ui::Icon::Critical);
    sinResultado(*g);
}

// What nothing could stop while it ran (one SQLite function call, which
// holds the window too; a MariaDB BENCHMARK its limit ends with 0 and no
// error) is no result: past the limit it is the time-out, and on SQLite a
// "Cancelar" pressed while the window was held counts once the call ends.
// Neither leaves the earlier result on screen.
TEST_P(FrmReportesLimitsTest, AReadNothingCouldStopIsNoResult) {
    const bool sqlite = GetParam() == db::Engine::Sqlite;
    const QString largo = sqlite ? test::sqliteOneLongCall(*m_conn, 2500)
                                 : QStringLiteral("benchmark(10000000000, md5('x'))");
    auto f = abrirPorFechas(QStringLiteral("Sin corte"),
                            QStringLiteral("case when kilos > 500 then ") + largo + QStringLiteral(" else 0 end"));
    m_read.seconds = 1;
    f->setReadBounds(m_read);
    enero(*f);
    QElapsedTimer reloj;
    reloj.start();
    correrHasta(*f, QDate(2024, 2, 29));
    EXPECT_GE(reloj.elapsed(), 1000);
    ASSERT_EQ(m_msgs->calls().size(), 1u);
    EXPECT_TRUE(m_msgs->calls()[0].text.startsWith(db::readTimedOutText(1))) << qPrintable(m_msgs->calls()[0].text);
    EXPECT_EQ(m_msgs->calls()[0].icon, ui::Icon::Exclamation);
    sinResultado(*f);
    conexionPrincipalIntacta();
    if (!sqlite) return;

    enero(*f);
    m_read.seconds = 20;
    f->setReadBounds(m_read);
    std::thread presiona([boton = f->FrEspere()->cancelButton()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QMetaObject::invokeMethod(boton, "click", Qt::QueuedConnection);
    });
    correrHasta(*f, QDate(2024, 2, 29));
    presiona.join();
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{db::readCancelledText()});
    sinResultado(*f);
    conexionPrincipalIntacta();
}

// Reports whose SQL is as long as a report's text may be, of every kind:
// the window opens and runs them to rows or a message, each within the
// read's clock, and answers meanwhile (an event posted as the run starts is
// handled long before a window that does not answer would handle it).
void FrmReportesLimitsTest::longTextEndsInRowsOrAMessage(size_t kind) {
    ASSERT_EQ(test::longTextKinds().size(), 16u) << "a test below for each kind";
    try {
        m_conn->execute(QStringLiteral("create table grande (id integer primary key, kilos %1, nombre varchar(50))")
                            .arg(GetParam() == db::Engine::Sqlite ? QStringLiteral("currency")
                                                                   : QStringLiteral("decimal(19,4)")));
        m_conn->execute(QStringLiteral("insert into grande values (1, 1.25, 'n1')"));
    } catch (const VbError&) {
        // Made for this engine's database by an earlier test.
    }
    // Ten minutes: a stop at the clock is a pass that does not end, not a
    // busy machine.
    m_read.seconds = 600;
    const test::LongTextCase& c = test::longTextKinds().at(kind);
    SCOPED_TRACE(c.name);
    const QString nombre = QStringLiteral("Largo %1").arg(kind + 1);
    unaOpcion(nombre, test::longText(c.kind, db::kLongestReportText));
    m_msgs->clear();
    auto f = abrir(nombre);
    const int alAbrir = int(m_msgs->calls().size());
    QElapsedTimer reloj;
    reloj.start();
    qint64 atendido = -1;
    QMetaObject::invokeMethod(f.get(), [&] { atendido = reloj.elapsed(); }, Qt::QueuedConnection);
    f->CmdVer_Click();
    QTRY_VERIFY_WITH_TIMEOUT(atendido >= 0, int(test::stopBoundMs(15'000)));
    EXPECT_LT(atendido, test::stopBoundMs(15'000));
    // Rows, or the run's message: a refusal or the engine's own words.
    if (int(m_msgs->calls().size()) == alAbrir) {
        EXPECT_GE(f->Report()->recordCount(), 1);
    } else {
        const QString dice = m_msgs->calls().back().text;
        EXPECT_FALSE(dice.contains(QStringLiteral("tiempo máximo"))) << qPrintable(dice);
        EXPECT_FALSE(dice.contains(QStringLiteral("se canceló"))) << qPrintable(dice);
        EXPECT_EQ(f->Report()->recordCount(), 0);
    }
    EXPECT_TRUE(f->FrEspere()->isHidden());
    if (kind == 0)
        test::saveShot(f.get(), QStringLiteral("FrmReportes_texto_largo_") +
                                    QString::fromStdString(test::engineName({GetParam(), 0})));
    conexionPrincipalIntacta();
}

// Each kind its own test: the longest text takes a while in the checked
// build on a busy machine.
#define PELLAVO_LONG_TEXT_KIND(n) \
    TEST_P(FrmReportesLimitsTest, TheLongestTextOfKind##n##EndsInRowsOrAMessage) { longTextEndsInRowsOrAMessage(n); }
PELLAVO_LONG_TEXT_KIND(0)
PELLAVO_LONG_TEXT_KIND(1)
PELLAVO_LONG_TEXT_KIND(2)
PELLAVO_LONG_TEXT_KIND(3)
PELLAVO_LONG_TEXT_KIND(4)
PELLAVO_LONG_TEXT_KIND(5)
PELLAVO_LONG_TEXT_KIND(6)
PELLAVO_LONG_TEXT_KIND(7)
PELLAVO_LONG_TEXT_KIND(8)
PELLAVO_LONG_TEXT_KIND(9)
PELLAVO_LONG_TEXT_KIND(10)
PELLAVO_LONG_TEXT_KIND(11)
PELLAVO_LONG_TEXT_KIND(12)
PELLAVO_LONG_TEXT_KIND(13)
PELLAVO_LONG_TEXT_KIND(14)
PELLAVO_LONG_TEXT_KIND(15)
#undef PELLAVO_LONG_TEXT_KIND

// A text stored past its length (by an older program, or run on the
// server before), or a filter that takes the report's text past it, by the
// placeholder put in for it at loading or by the value chosen in it, stops
// the report with the length's message, and no rows: the text is not run.
TEST_P(FrmReportesLimitsTest, AFilterThatTakesTheTextPastItsLengthStopsTheReport) {
    m_read.seconds = 600;  // far more than preparing the text takes, however busy the machine
    const qsizetype most = db::kLongestReportText;
    // `cabeza` and a comment, `total` characters in all.
    const auto hasta = [](const QString& cabeza, qsizetype total) -> QString {
        return cabeza + QStringLiteral(" /*") + QString(total - cabeza.size() - 5, u'x') + QStringLiteral("*/");
    };
    const auto todosDicenElLargo = [&] {
        ASSERT_FALSE(m_msgs->calls().isEmpty());
        for (const QString& t : m_msgs->messageTexts())
            EXPECT_TRUE(t.contains(QStringLiteral("que puede tener una consulta de reporte"))) << qPrintable(t.left(300));
    };
    // The report of option `o`: opened and run, it says the length and shows no rows.
    const auto noCorre = [&](const QString& nombre, const test::OpcionFixture& o) {
        reporte(nombre, {o});
        m_msgs->clear();
        auto f = abrir(nombre);
        todosDicenElLargo();
        m_msgs->clear();
        f->CmdVer_Click();
        todosDicenElLargo();
        EXPECT_EQ(f->Report()->recordCount(), 0);
        EXPECT_TRUE(f->FrEspere()->isHidden());
    };
    test::OpcionFixture o;
    o.nombre = QStringLiteral("Unica");
    o.sql = hasta(QStringLiteral("select id as Id from rv_cargas"), 70'000);
    noCorre(QStringLiteral("Largo guardado"), o);
    EXPECT_TRUE(m_msgs->messageTexts().value(0).contains(QStringLiteral("tiene 70.000 caracteres, más que los 65.536")))
        << qPrintable(m_msgs->messageTexts().value(0).left(300));
    // The placeholder of a numeric filter is longer than its replacement
    // text: the text passes its length as the report loads.
    o.sql = hasta(QStringLiteral("select id as Id from rv_cargas where kilos > 10"), most);
    o.filtros = {{QStringLiteral("Kilos"), QStringLiteral("Numerico"), QStringLiteral("kilos > 10"), QString()}};
    noCorre(QStringLiteral("Largo al cargar"), o);
    // A text filter's placeholder fits; the value chosen in it does not.
    o.sql = hasta(QStringLiteral("select id as Id from rv_cargas where alimento like 'Maiz'"), most - 20);
    o.filtros = {{QStringLiteral("Alimento"), QStringLiteral("Texto"), QStringLiteral("alimento like 'Maiz'"),
                  QString()}};
    reporte(QStringLiteral("Largo al elegir"), {o});
    m_msgs->clear();
    auto f = abrir(QStringLiteral("Largo al elegir"));
    EXPECT_EQ(m_msgs->messageTexts(), QStringList());
    f->CmbFiltro(0)->setEditText(QString(100, u'M'));
    f->CmdVer_Click();
    todosDicenElLargo();
    EXPECT_EQ(f->Report()->recordCount(), 0);
    EXPECT_TRUE(f->FrEspere()->isHidden());
    conexionPrincipalIntacta();
}

INSTANTIATE_TEST_SUITE_P(Engines, FrmReportesLimitsTest, ::testing::Values(db::Engine::Sqlite, db::Engine::MySql),
                         test::engineName);

}  // namespace
