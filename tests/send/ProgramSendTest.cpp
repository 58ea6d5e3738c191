// "Enviar QB" of the trip window, in its three modes, against the cloud's
// web service and database stand-ins and the tablet stand-in.
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtNetwork/QTcpSocket>
#include <map>
#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include "StandInServer.h"
#include "TabletStandIn.h"
#include "WindowInput.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/grid/ReportGrid.h"
#include "exchange/CloudChannel.h"
#include "exchange/CloudScreenFixture.h"
#include "shell/ProgramDispatch.h"
#include "shell/TripScreens.h"
#include "trips/dispatch/program/Dispatch.h"
#include "trips/dispatch/program/Snapshot.h"
#include "trips/dispatch/program/ProgramRecords.h"
#include "trips/planning/FrmViajes.h"
#include "trips/planning/SendHook.h"
#include "users/UsersTables.h"

using namespace pellavo;
using planning::FrmViajes;
using program::Despacho;
using test::WebFault;

namespace {

const QString kCheck = "select * from clientes where id = 17 and password = 'secreto'";

// A company with two trips of recipe "Vacas" (50 % dry matter) to herd 7
// (100 heads, 43.5 kg a head): 4350 kg each, shown "4.350"; a leftover,
// an operator with a peer password, a concentrate, names with accents and
// quotes.
class ProgramSend : public test::CloudScreenTest {
protected:
    void SetUp() override {
        CloudScreenTest::SetUp();
        shell::registerTripScreens();
        shell::registerProgramDispatch();
        for (const char* t : {"prg_viajes_feed", "prg_descarga_feed", "sobrantes", "operarios_viajes_feed", "rodeos_feed",
                              "actividades", "recetas_feed", "detalle_receta_feed", "operarios", "alimentos",
                              "concentrados", "detalle_concentrado", "escenarios", "lectura_comederos"}) {
            web().db().execute(QString("delete from %1").arg(t));
            remote().companyDb().execute(QString("delete from %1").arg(t));
        }
        G().Sinc_Produccion_Auto = false;
        company();
    }
    void TearDown() override {
        planning::setEnviarPrograma({});
        CloudScreenTest::TearDown();
    }

    void feed(qint64 id, const QString& name, double ms, bool concentrado = false, double precio = 0) {
        conn().execute("insert into alimentos (id, descripcion, ms, adicionado, alimento, concentrado, mezcla, sobrante, "
                       "rigurosidad, Total, inactivo) values (?, ?, ?, 0, ?, ?, 0, 0, 10, 1000, 0)",
                       {id, name, ms, concentrado ? 0 : -1, concentrado ? -1 : 0});
        if (precio > 0)
            conn().execute("insert into precio_x_alimento (id_ali, fecha, precio, vigente) values (?, ?, ?, -1)",
                           {id, QDate(2024, 1, 1), precio});
    }
    void company() {
        feed(10, "Maíz", 0.5, false, 0.25);
        feed(11, "Núcleo", 0.5, true);
        feed(12, "Sal", 0.5, false, 1.5);
        feed(13, "Soja", 0.5, false, 0.4);
        conn().execute("insert into detalle_concentrado (id_con, id_ali, prop, orden, prop_ms) values (11, 13, 1, 1, 0)");
        feed(40, "Rechazo", 0.25);
        conn().execute("update alimentos set sobrante = -1 where id = 40");
        conn().execute("insert into dietas (id_dieta, descripcion, fecha, ms, nominal, delpro) values (1, 'Vacas', ?, 0, 0, 0)",
                       {QDate(2024, 3, 1)});
        int orden = 0;
        for (auto [ali, ctc] : std::vector<std::pair<int, double>>{{10, 30}, {11, 10}, {12, 2}})
            conn().execute("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, no_modif) "
                           "values (1, ?, 1, 0, ?, ?, 0, ?)",
                           {ali, ++orden, ctc, ali == 12 ? 1 : 0});
        conn().execute("insert into escenarios (descripcion) values ('Base')");
        conn().execute("insert into turnos (descripcion) values ('Mañana')");
        conn().execute("insert into actividad (id, descripcion) values (1, 'Tambo')");
        conn().execute("insert into rodeos (id, id_cat, descripcion, cabezas, Prioridad, actividad, corral, produce) "
                       "values ('7', 1, 'Vaca''s de Peña', 100, 1, 1, 1, -1)");
        conn().execute("insert into lectura_comederos values ('7', 1, 43.5, 100)");
        conn().execute("insert into usuario (nombre, apellido, nick, clave, operario, defa) "
                       "values ('Juan', 'Pérez', 'jp', 'hash-login', -1, 0)");
        users::guardarClaveTableta(conn(), conn().scalar("select max(id) from usuario").toLongLong(), "clave'tablet");
        trip(844, "Mañana", QTime(6, 0));
        trip(845, "Tarde", QTime(7, 0));
    }
    void trip(qint64 id, const QString& turno, const QTime& hora) {
        conn().execute("insert into viajes (id, descripcion, fecha, hora, turno, receta, orden, escenario, libre) "
                       "values (?, 'Vacas', ?, ?, ?, 1, 0, 1, 0)",
                       {id, QDateTime(QDate(2024, 3, 2), QTime()), QDateTime(QDate(1899, 12, 30), hora), turno});
        conn().execute("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) values (?, '7', 50, 1, -1)",
                       {id});
        conn().execute("insert into viajes_sobrantes values (?, 40, ?)", {id, id == 844 ? 10.0 : 12.5});
        conn().execute("insert into viajes_operarios select ?, id from usuario", {id});
    }

    // Opens the trip window, loads the list and runs drive with its dispatch
    // (fast pauses, a snapshot that stores nothing and answers id 55).
    void withWindow(const std::function<void(FrmViajes&, Despacho&)>& drive) {
        openModal<FrmViajes>(QStringLiteral("pres"), [&](FrmViajes& s) {
            s.ChFec->setChecked(false);
            s.T1_Timer();
            Despacho& d = Despacho::de(s);
            d.ajustes.pausaConexionMs = 0;
            d.ajustes.pausaRegistroMs = 1;
            d.ajustes.pausaFinMs = 0;
            d.ajustes.esperaConexionMs = 2000;
            d.guardar = [this](db::Connection&, const planning::ListadoViajes& l, const planning::EntradasViajes&) {
                ++m_snapshots;
                m_listed = int(l.viajes.size());
                if (m_onSnapshot) m_onSnapshot();
                return m_snapshot;
            };
            drive(s, d);
        });
    }
    // The menu as the user uses it: the button pops it, an item is chosen.
    void chooseNube(FrmViajes& s, Despacho& d) {
        s.CmdEnviar->click();
        EXPECT_TRUE(d.mnu->isVisible());
        d.nube->trigger();
    }
    // The tablet's port goes where the download takes it from too: the
    // PuertoTablet: line of Seteos_Nube.ini.
    void chooseTablet(FrmViajes& s, Despacho& d, const QString& address, quint16 port) {
        QFile ini(m_dir.file("Seteos_Nube.ini"));
        QString lines = ini.open(QIODevice::ReadOnly) ? QString::fromUtf8(ini.readAll()) : QString();
        ini.close();
        lines.remove(QRegularExpression("PuertoTablet:[^\r\n]*\r\n"));
        m_dir.write("Seteos_Nube.ini", (lines + "PuertoTablet: " + QString::number(port) + "\r\n").toUtf8());
        messages->pushText(address);
        s.CmdEnviar->click();
        d.dire->trigger();
    }
    QStringList dataStatements() {
        QStringList out;
        for (const test::RecordedRequest& r : web().requests())
            if (r.path != "/vremoto.php?") out << r.sql;
        return out;
    }
    QString statementFor(const QString& table) {
        for (const QString& s : dataStatements())
            if (s.startsWith("INSERT INTO " + table + " (")) return s;
        return {};
    }
    int rows(db::Connection& c, const QString& table) {
        return c.scalar(QString("select count(*) from %1 where cliente = 17").arg(table)).toInt();
    }

    int m_snapshots = 0;
    int m_listed = -1;
    std::function<void()> m_onSnapshot;
    program::ResultadoInstantanea m_snapshot{true, 55, {}};
};

}  // namespace

// Both deletes, every insert, rows in reverse, 4.350 -> 4350, comma to
// point, accents kept for the cloud, the peer password; the list collapsed.
TEST_P(ProgramSend, NubeSendsTheDeletesAndEveryTable) {
    withWindow([&](FrmViajes& s, Despacho& d) {
        ASSERT_EQ(s.listado().viajes.size(), 2u);
        EXPECT_EQ(s.listado().viajes[0].celdas[FrmViajes::ColKg], "4.350");
        s.Report->expandAll();
        chooseNube(s, d);
        EXPECT_EQ(d.Modo_Envio, "Nube");
        EXPECT_EQ(s.Id_Prescripcion_Actual, 55);
        EXPECT_FALSE(s.FrEspere->isVisible());
        for (int i = 0; i < s.Report->rowCount(); ++i) EXPECT_FALSE(s.Report->row(i).expanded());
    });
    EXPECT_EQ(messages->messageTexts(), QStringList{program::kEnvioExitoso});
    EXPECT_EQ(m_snapshots, 1);
    const QList<test::RecordedRequest> req = web().requests();
    ASSERT_FALSE(req.isEmpty());
    EXPECT_EQ(req[0].path, "/vremoto.php?");
    EXPECT_EQ(req[0].sql, kCheck);
    const QStringList data = dataStatements();
    ASSERT_EQ(data.size(), 14 + 14);
    EXPECT_EQ(data.mid(0, 14), program::borradosWeb(17));
    EXPECT_EQ(data[14], "INSERT INTO prg_viajes_feed (cliente, id, fecha, turno, id_receta, tot_carga, orden, recal, hora, "
                        "escenario, id_pres) values ('17','845','2024-03-02','Tarde','1','4350','1','1','07:00','Base','55'),"
                        "('17','844','2024-03-02','Mañana','1','4350','0','1','06:00','Base','55')");
    EXPECT_TRUE(statementFor("sobrantes").startsWith(
        "INSERT INTO sobrantes (cliente, id_viaje, id_sob, porc, orden) values ('17','845','40','12.50','"));
    EXPECT_TRUE(statementFor("sobrantes").contains("('17','844','40','10.00','"));
    EXPECT_TRUE(statementFor("rodeos_feed").endsWith("('17','7','Vaca''s de Peña','100','1','1','1','1')"));
    EXPECT_TRUE(statementFor("operarios").endsWith("'jp','clave''tablet','Pérez, Juan')"));
    EXPECT_FALSE(statementFor("operarios").contains("hash-login"));
    EXPECT_TRUE(statementFor("alimentos").contains("('17','12','Sal','0.5','1.5')"));
    // The rows reached the cloud's tables.
    db::Connection& cloud = web().db();
    EXPECT_EQ(rows(cloud, "prg_viajes_feed"), 2);
    EXPECT_EQ(cloud.scalar("select tot_carga from prg_viajes_feed where id = 844").toDouble(), 4350);
    EXPECT_EQ(rows(cloud, "recetas_feed"), 1);
    EXPECT_EQ(rows(cloud, "detalle_receta_feed"), 3);
    EXPECT_EQ(rows(cloud, "alimentos"), conn().scalar("select count(*) from alimentos").toInt());  // water too
    EXPECT_EQ(rows(cloud, "concentrados"), 1);
    EXPECT_EQ(cloud.scalar("select turno from prg_viajes_feed where id = 844").toString(), "Mañana");
}

// Grouped by shift: group and summary rows pass over but take their places.
TEST_P(ProgramSend, GroupedListSendsEveryShownTripWithItsPlace) {
    std::map<QString, int> lugar;
    withWindow([&](FrmViajes& s, Despacho& d) {
        s.Report->addGroupColumn(s.Report->columnByItemIndex(FrmViajes::ColTurno));
        s.Report->populate();
        s.Report_Notificacion(FrmViajes::ColTurno, ui::reportreason::ColumnGrouped);
        // The summary rows come now, not from their timer in the middle of a
        // send slowed down by a busy machine.
        s.T2_Timer();
        s.Report->expandAll();
        chooseNube(s, d);
        // The list stays as the send read it: collapsed trips under open groups.
        for (int i = 0; i < s.Report->rowCount(); ++i) {
            const ui::ReportRecord* r = s.Report->row(i).record();
            if (r && FrmViajes::tipo(r) == FrmViajes::Fila::Viaje) lugar[r->text(0)] = i;
        }
    });
    EXPECT_EQ(messages->messageTexts(), QStringList{program::kEnvioExitoso});
    db::Connection& cloud = web().db();
    EXPECT_EQ(rows(cloud, "prg_viajes_feed"), 2);
    // Each group row before its trip takes a place.
    EXPECT_GE(lugar["844"], 1);
    EXPECT_GE(lugar["845"], lugar["844"] + 2);
    EXPECT_EQ(cloud.scalar("select orden from prg_viajes_feed where id = 844").toInt(), lugar["844"]);
    EXPECT_EQ(cloud.scalar("select orden from prg_viajes_feed where id = 845").toInt(), lugar["845"]);
}

TEST_P(ProgramSend, RefusedAccountStoresAndDeletesNothing) {
    G().Password_Nube = "otra";
    web().db().execute("insert into prg_viajes_feed (cliente, id) values (17, 1)");
    withWindow([&](FrmViajes& s, Despacho& d) { chooseNube(s, d); });
    EXPECT_EQ(messages->messageTexts(), QStringList{exchange::kAccountRefused});
    EXPECT_EQ(m_snapshots, 0);
    EXPECT_TRUE(dataStatements().isEmpty());
    EXPECT_EQ(rows(web().db(), "prg_viajes_feed"), 1);
}

TEST_P(ProgramSend, SnapshotNotStoredStopsBeforeAnyDelete) {
    m_snapshot = {false, 0, "disco lleno"};
    web().db().execute("insert into prg_viajes_feed (cliente, id) values (17, 1)");
    withWindow([&](FrmViajes& s, Despacho& d) {
        chooseNube(s, d);
        EXPECT_EQ(s.Id_Prescripcion_Actual, 0);
    });
    ASSERT_EQ(messages->messageTexts().size(), 1);
    EXPECT_TRUE(messages->messageTexts()[0].startsWith("No se pudo guardar la prescripcion"));
    EXPECT_TRUE(messages->messageTexts()[0].contains("disco lleno"));
    EXPECT_TRUE(dataStatements().isEmpty());
    EXPECT_EQ(rows(web().db(), "prg_viajes_feed"), 1);
}

// Status 500 on the trips: its message, the send stops there.
TEST_P(ProgramSend, NubeRefusedTripsStop) {
    web().addFault("^INSERT INTO prg_viajes_feed", WebFault::withStatus(500, "Error: no"));
    withWindow([&](FrmViajes& s, Despacho& d) {
        chooseNube(s, d);
        EXPECT_EQ(s.Id_Prescripcion_Actual, 55);  // the snapshot stays
    });
    EXPECT_EQ(messages->messageTexts(), QStringList{"ERROR Carga Viajes"});
    EXPECT_EQ(messages->calls()[0].title, "Error");
    EXPECT_EQ(messages->calls()[0].icon, ui::Icon::Critical);
    EXPECT_EQ(dataStatements().size(), 15);
    EXPECT_EQ(rows(web().db(), "prg_descarga_feed"), 0);
}

// Status 500 on the feeds and no reply on a delete: the others go on, and
// the end names what was left out instead of claiming success.
TEST_P(ProgramSend, NubeRefusedFeedsGoOnAndAreNamed) {
    web().addFault("^INSERT INTO alimentos", WebFault::withStatus(500, "Error: no"));
    web().addFault("^delete from escenarios", WebFault::noReply());
    withWindow([&](FrmViajes& s, Despacho& d) { chooseNube(s, d); });
    ASSERT_EQ(messages->messageTexts().size(), 1);
    const QString m = messages->messageTexts()[0];
    EXPECT_TRUE(m.startsWith("ERROR carga alimentos\nERROR enviar escenarios\n")) << m.toStdString();
    EXPECT_TRUE(m.contains("alimentos, escenarios")) << m.toStdString();
    EXPECT_FALSE(m.contains(program::kEnvioExitoso));
    EXPECT_EQ(rows(web().db(), "concentrados"), 1);
    EXPECT_EQ(rows(web().db(), "lectura_comederos"), 1);
    EXPECT_EQ(rows(web().db(), "alimentos"), 0);
    EXPECT_TRUE(statementFor("escenarios").isEmpty());
}

// "ODBC": the company's cloud database, one transaction.
TEST_P(ProgramSend, OdbcSendsInOneRemoteTransaction) {
    useDatabaseRoute();
    db::Connection& cloud = remote().companyDb();
    cloud.execute("insert into prg_viajes_feed (cliente, id) values (17, 1)");
    cloud.execute("insert into prg_viajes_feed (cliente, id) values (18, 1)");
    withWindow([&](FrmViajes& s, Despacho& d) {
        chooseNube(s, d);
        EXPECT_EQ(d.Modo_Envio, "ODBC");
    });
    EXPECT_EQ(messages->messageTexts(), QStringList{program::kEnvioExitoso});
    EXPECT_EQ(rows(cloud, "prg_viajes_feed"), 2);
    EXPECT_EQ(cloud.scalar("select count(*) from prg_viajes_feed where cliente = 18").toInt(), 1);
    EXPECT_EQ(rows(cloud, "operarios_viajes_feed"), 2);
    EXPECT_EQ(rows(cloud, "lectura_comederos"), 1);
    EXPECT_TRUE(web().requests().isEmpty());

    // A refused statement leaves the server as it was.
    messages->clear();
    cloud.execute("alter table escenarios rename to escenarios_x");
    withWindow([&](FrmViajes& s, Despacho& d) { chooseNube(s, d); });
    cloud.execute("alter table escenarios_x rename to escenarios");
    ASSERT_EQ(messages->messageTexts().size(), 1);
    EXPECT_TRUE(messages->messageTexts()[0].startsWith("No se pudo borrar la programacion anterior del servidor\n"));
    EXPECT_EQ(rows(cloud, "prg_viajes_feed"), 2);
    EXPECT_EQ(rows(cloud, "lectura_comederos"), 1);
}

TEST_P(ProgramSend, LowerCaseOdbcTakesTheWeb) {
    useDatabaseRoute();
    G().Tipo_Conexion_Nube = "odbc";
    G().Servidor_Nube = web().hostPort() + "/datos";
    writeIni(web().hostPort());
    withWindow([&](FrmViajes& s, Despacho& d) {
        chooseNube(s, d);
        EXPECT_EQ(d.Modo_Envio, "Nube");
    });
    EXPECT_EQ(messages->messageTexts(), QStringList{program::kEnvioExitoso});
    EXPECT_EQ(rows(web().db(), "prg_viajes_feed"), 2);
}

TEST_P(ProgramSend, MilkSyncRunsBeforeTheSnapshot) {
    G().Sinc_Produccion_Auto = true;
    int before = -1;
    m_onSnapshot = [&] { before = int(web().requests().size()); };
    test::TabletStandIn tablet;
    withWindow([&](FrmViajes& s, Despacho& d) { chooseTablet(s, d, "127.0.0.1", tablet.port()); });
    // The sync's own account check (at least) reached the cloud first.
    EXPECT_GE(before, 1);
    EXPECT_EQ(web().requests().value(0).sql, kCheck);
    EXPECT_EQ(m_snapshots, 1);
}

// The tablet: records in order, accents folded, nothing for trip operators,
// activities, scenarios or readings; paced on timers.
TEST_P(ProgramSend, TabletStreamsTheRecordsInOrder) {
    test::TabletStandIn tablet;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    withWindow([&](FrmViajes& s, Despacho& d) {
        d.ajustes.pausaRegistroMs = 15;
        tick.start(5);
        chooseTablet(s, d, "127.0.0.1", tablet.port());
        tick.stop();
        EXPECT_EQ(d.Modo_Envio, "WIFI");
        EXPECT_EQ(d.IP_Dispositivo, "127.0.0.1");
    });
    EXPECT_EQ(messages->messageTexts().last(), program::kEnvioExitosoDispositivo + "127.0.0.1");
    ASSERT_TRUE(tablet.waitForProgramme());
    const QStringList tags = tablet.programmeTags();
    QStringList expected{"viajes", "sobrantes", "descarga", "viajes", "sobrantes", "descarga", "rodeos", "recetas",
                               "detalle_receta", "detalle_receta", "detalle_receta", "operarios"};
    for (int i = 0; i < conn().scalar("select count(*) from alimentos").toInt(); ++i) expected << "alimentos";
    expected << "concentrados" << "detalle_concentrado";
    EXPECT_EQ(tags, expected);
    const auto prog = tablet.programme();
    EXPECT_EQ(prog[0].record, "('17','844','2024-03-02','Manana','1','4350','0','1','06:00','Base','55')");
    EXPECT_EQ(prog[6].record, "('17','7','Vaca''s de Pena','100','1','1','1','1')");
    EXPECT_TRUE(prog[11].record.endsWith("'jp','clave''tablet','Perez, Juan')"));
    // A pause of 15 ms after each record.
    EXPECT_GE(prog.last().arrivedMs - prog.first().arrivedMs, (prog.size() - 1) * 12);
    EXPECT_GT(ticks, prog.size());  // the window kept running during the pauses
    EXPECT_TRUE(web().requests().isEmpty());
    EXPECT_EQ(m_snapshots, 1);
}

TEST_P(ProgramSend, TabletAddressCancelledOrNothingListening) {
    withWindow([&](FrmViajes& s, Despacho& d) {
        chooseTablet(s, d, "", 4999);
        EXPECT_EQ(d.IP_Dispositivo, "");
        EXPECT_EQ(messages->calls(ui::ScriptedMessages::Kind::InputBox)[0].defaultText, program::kIpPorDefecto);
        chooseTablet(s, d, "127.0.0.1", test::closedPort());
    });
    EXPECT_EQ(m_snapshots, 0);
    ASSERT_EQ(messages->messageTexts().size(), 1);
    EXPECT_TRUE(messages->messageTexts()[0].startsWith("Error de conexion WIFI con el Dispositivo 127.0.0.1"));
}

TEST_P(ProgramSend, TabletLinkLostStopsWithAMessage) {
    test::TabletStandIn tablet;
    tablet.setDropAfterRecords(3);
    withWindow([&](FrmViajes& s, Despacho& d) {
        d.ajustes.pausaRegistroMs = 20;
        chooseTablet(s, d, "127.0.0.1", tablet.port());
    });
    ASSERT_EQ(messages->messageTexts().size(), 1);
    EXPECT_TRUE(messages->messageTexts()[0].startsWith("Se perdió la conexion WIFI con el Dispositivo 127.0.0.1"));
    EXPECT_FALSE(tablet.programmeComplete());
}

// The desktop session logged out while the programme goes to the tablet,
// in a pause between its records (a wait of the send on a timer): the send
// goes on to its 'fin', and only then does the trip window close.
TEST_P(ProgramSend, ALogoutDuringATabletSendWaitsForTheSend) {
    test::TabletStandIn tablet;
    struct CloseWatch : QObject {
        bool closed = false, sending = false;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Close && !closed) {
                closed = true;
                sending = Despacho::enCurso();
            }
            return false;
        }
    } watch;
    QTimer logout;
    logout.setInterval(2);
    QObject::connect(&logout, &QTimer::timeout, [&] {
        if (!Despacho::enCurso() || tablet.programme().size() < 3) return;
        logout.stop();
        test::logOut();
    });
    withWindow([&](FrmViajes& s, Despacho& d) {
        d.ajustes.pausaRegistroMs = 20;
        s.installEventFilter(&watch);
        logout.start();
        chooseTablet(s, d, "127.0.0.1", tablet.port());
        EXPECT_FALSE(logout.isActive()) << "the logout came during the send";
        EXPECT_TRUE(tablet.waitForProgramme());
    });
    EXPECT_TRUE(tablet.programmeComplete());
    EXPECT_TRUE(watch.closed);
    EXPECT_FALSE(watch.sending) << "the trip window closed in the middle of its send";
}

// The port of the settings, not a fixed one; a tablet that floods the link
// back while the programme goes costs no memory: what it sends is dropped.
TEST_P(ProgramSend, TabletPortFromTheSettingsAndFloodDropped) {
    test::TabletStandIn tablet;
    ASSERT_NE(tablet.port(), 4999);
    tablet.setFloodBack(1024 * 1024);
    qint64 held = 0;
    QTimer sample;
    withWindow([&](FrmViajes& s, Despacho& d) {
        auto* ws = d.findChild<QTcpSocket*>(QStringLiteral("ws"));
        ASSERT_NE(ws, nullptr);
        QObject::connect(&sample, &QTimer::timeout, [&] { held = std::max(held, ws->bytesAvailable()); });
        sample.start(2);
        d.ajustes.pausaRegistroMs = 10;
        chooseTablet(s, d, "127.0.0.1", tablet.port());
        sample.stop();
        // Closing a link with the flood unread resets it, and a reset drops
        // whatever the kernel still held for a stand-in that a busy machine
        // left behind: the programme is awaited while the link is open.
        EXPECT_TRUE(tablet.waitForProgramme());
    });
    EXPECT_EQ(messages->messageTexts(), QStringList{program::kEnvioExitosoDispositivo + "127.0.0.1"});
    EXPECT_EQ(tablet.programmeTags().value(0), "viajes");
    EXPECT_GE(tablet.sent(), 5 * 1024 * 1024) << "a megabyte back for each record of the programme";
    EXPECT_LE(held, 64 * 1024) << "bytes the link held back from the tablet";
}

// A second send while one runs; a trip without its kilograms.
TEST_P(ProgramSend, SecondSendAndUncomputedTripAreRefused) {
    test::TabletStandIn tablet;
    withWindow([&](FrmViajes& s, Despacho& d) {
        d.ajustes.pausaRegistroMs = 10;
        // The second send is asked for as soon as the first is running, however
        // slowly the machine runs the first.
        bool asked = false;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (asked || !Despacho::enCurso()) return;
            asked = true;
            poll.stop();
            d.nube->trigger();
        });
        poll.start();
        chooseTablet(s, d, "127.0.0.1", tablet.port());
        EXPECT_TRUE(asked);
    });
    EXPECT_EQ(messages->messageTexts().value(0), program::kEnvioEnCurso);
    EXPECT_EQ(m_snapshots, 1);
    EXPECT_TRUE(web().requests().isEmpty());

    messages->clear();
    conn().execute("update viajes_descarga set porc = null where id_via = 845");
    withWindow([&](FrmViajes& s, Despacho& d) { chooseNube(s, d); });
    ASSERT_EQ(messages->messageTexts().size(), 1);
    EXPECT_TRUE(messages->messageTexts()[0].contains("viaje 845")) << messages->messageTexts()[0].toStdString();
    EXPECT_EQ(m_snapshots, 1);
    EXPECT_TRUE(web().requests().isEmpty());
}

// The window's print waits for a send, and a send for the print.
TEST_P(ProgramSend, PrintAndSendRefuseEachOther) {
    withWindow([&](FrmViajes& s, Despacho& d) {
        auto original = d.guardar;
        d.guardar = [&](db::Connection& c, const planning::ListadoViajes& l, const planning::EntradasViajes& e) {
            s.CmdImprimir->click();  // in the middle of the send
            return original(c, l, e);
        };
        chooseNube(s, d);
    });
    EXPECT_EQ(messages->messageTexts(),
              (QStringList{"Espere a que termine el envío en curso.", program::kEnvioExitoso}));

    messages->clear();
    web().clearRequests();
    withWindow([&](FrmViajes& s, Despacho& d) {
        s.Tarea_En_Curso = QStringLiteral("la impresión");
        chooseNube(s, d);
        s.Tarea_En_Curso.clear();
    });
    EXPECT_EQ(messages->messageTexts(), QStringList{"Espere a que termine la impresión en curso."});
    EXPECT_TRUE(dataStatements().isEmpty());
}

// With the real snapshot: the prescription is stored before anything goes,
// and the trips go with its id.
TEST_P(ProgramSend, RealSnapshotIsStoredAndItsIdSent) {
    withWindow([&](FrmViajes& s, Despacho& d) {
        d.guardar = [](db::Connection& c, const planning::ListadoViajes& l, const planning::EntradasViajes& e) {
            return program::Guardar_Prescripciones(c, l, e);
        };
        chooseNube(s, d);
        EXPECT_GT(s.Id_Prescripcion_Actual, 0);
    });
    EXPECT_EQ(messages->messageTexts(), QStringList{program::kEnvioExitoso});
    ASSERT_EQ(conn().scalar("select count(*) from prescripcion").toInt(), 1);
    const QString id = conn().scalar("select id from prescripcion").toString();
    EXPECT_EQ(conn().scalar("select count(*) from prescripcion_viajes where id_prescripcion = ?", {id}).toInt(), 2);
    EXPECT_TRUE(statementFor("prg_viajes_feed").contains(id)) << statementFor("prg_viajes_feed").toStdString();
}

TEST_P(ProgramSend, EmptyListSendsTheMasterData) {
    conn().execute("delete from viajes");
    withWindow([&](FrmViajes& s, Despacho& d) {
        chooseNube(s, d);
        EXPECT_EQ(m_listed, 0);
    });
    EXPECT_EQ(messages->messageTexts(), QStringList{program::kEnvioExitoso});
    EXPECT_TRUE(statementFor("prg_viajes_feed").isEmpty());
    EXPECT_TRUE(statementFor("recetas_feed").isEmpty());
    EXPECT_EQ(rows(web().db(), "rodeos_feed"), 1);
    EXPECT_EQ(dataStatements().size(), 14 + 8);  // the deletes; herds, activities, operators, feeds, concentrates,
    // their lines, scenarios, readings
}

// The company database's engine makes no difference to what is sent: SQLite.
INSTANTIATE_TEST_SUITE_P(Engines, ProgramSend, ::testing::Values(db::Engine::Sqlite),
                         [](const ::testing::TestParamInfo<db::Engine>& i) {
                             return std::string(i.param == db::Engine::Sqlite ? "Sqlite" : "MySql");
                         });
