#include <gtest/gtest.h>

#include <QtCore/QScopeGuard>
#include <map>

#include "CloudStandIns.h"
#include "StandInServer.h"
#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/WaitWindow.h"
#include "exchange/CloudChannel.h"
#include "exchange/MilkSync.h"
#include "feeds/FeedsDb.h"
#include "herds/FrmRodeos.h"
#include "shell/ExchangeScreens.h"
#include "shell/HerdScreen.h"
#include "shell/MdiPrincipal.h"
#include "shell/ShellHooks.h"

using namespace pellavo;
using namespace pellavo::exchange;
using test::WebFault;

namespace {

using Param = std::tuple<CloudRoute, db::Engine>;

std::string paramName(const ::testing::TestParamInfo<Param>& info) {
    return std::string(std::get<0>(info.param) == CloudRoute::Web ? "Web" : "Odbc") +
           (std::get<1>(info.param) == db::Engine::Sqlite ? "Sqlite" : "MySql");
}

// Milk production against the cloud on each route (web stand-in, or the
// cloud's MySQL side) with a company database on each engine: client 17
// ("secreto"), both milk tables empty here and there.
class MilkSync : public ::testing::TestWithParam<Param> {
public:
    static void SetUpTestSuite() {
        s_web = new test::CloudWebStandIn();
        s_remote = new test::RemoteCloudDb();
    }
    static void TearDownTestSuite() {
        delete s_web;
        delete s_remote;
        s_web = nullptr;
        s_remote = nullptr;
        dbs().clear();
    }

protected:
    void SetUp() override {
        G() = Globals();
        auto& slot = dbs()[engine()];
        if (!slot) slot = test::CompanyDb::create(engine());
        m_conn = slot->conn;
        local().execute("delete from Detalle_Produccion_Lactea");
        local().execute("delete from Produccion_Lactea");
        G().Conexion_Principal = m_conn;
        s_web->clearFaults();
        s_web->clearRequests();
        for (db::Connection* c : {&s_web->db(), &s_remote->companyDb()}) {
            c->execute("delete from cabezas_produccion");
            c->execute("delete from detalle_cabezas_produccion");
        }
        s_web->db().execute("delete from clientes");
        s_remote->builtInDb().execute("delete from clientes");
        s_web->addClient(17, "secreto");
        s_remote->addClient(17, "secreto");
        G().Id_Cliente_Nube = "17";
        G().Password_Nube = "secreto";
        if (web()) {
            writeIni(s_web->hostPort(), 3306);
            G().Tipo_Conexion_Nube = "WEB";
            G().Servidor_Nube = s_web->hostPort() + "/datos";
        } else {
            writeIni(s_remote->host(), s_remote->port());
            G().Tipo_Conexion_Nube = "ODBC";
            G().Servidor_Nube = s_remote->host();
            G().Base_Nube = s_remote->company().database;
            G().Usuario_Base_Nube = s_remote->company().user;
            G().Password_Base_Nube = s_remote->company().password;
        }
    }
    void TearDown() override {
        ui::unloadFrmBack();
        G() = Globals();
    }

    void writeIni(const QString& host, int port, int replySeconds = 5) {
        const db::MySqlParams& b = s_remote->builtIn();
        m_dir.write("Seteos_Nube.ini", ("Base: " + b.database + "\r\nUsuario: " + b.user + "\r\nPass: " + b.password +
                                        "\r\nServidor: " + host + "\r\nPuerto: " + QString::number(port) +
                                        "\r\nEsperaConexion: 2\r\nEsperaRespuesta: " +
                                        QString::number(replySeconds) + "\r\n")
                                           .toUtf8());
    }

    CloudRoute route() const { return std::get<0>(GetParam()); }
    db::Engine engine() const { return std::get<1>(GetParam()); }
    bool web() const { return route() == CloudRoute::Web; }
    db::Connection& local() { return *m_conn; }
    db::Connection& cloud() { return web() ? s_web->db() : s_remote->companyDb(); }
    QVariant cloudScalar(const QString& sql, const db::Params& p = {}) { return cloud().scalar(sql, p); }
    QVariant localScalar(const QString& sql, const db::Params& p = {}) { return local().scalar(sql, p); }

    // A local milking with its lines (herd, heads, litres); its Id.
    qint64 milking(const QDate& fecha, const QString& usuario, const QString& turno, int cab, int lit,
                   const QString& proceso, const QVariant& remoto = {}, const QList<QVariantList>& lines = {},
                   bool actualizado = false) {
        local().execute("insert into Produccion_Lactea (Fecha, Usuario, Turno, Total_Cabezas, Total_Litros, "
                        "Actualizado, Proceso, Id_Remoto) values (?, ?, ?, ?, ?, ?, ?, ?)",
                        {QDateTime(fecha, QTime(0, 0)), usuario, turno, cab, lit, actualizado ? -1 : 0, proceso,
                         remoto});
        const qint64 id = localScalar("select max(Id) from Produccion_Lactea").toLongLong();
        for (const QVariantList& l : lines)
            local().execute("insert into Detalle_Produccion_Lactea (Id, Rodeo, Cabezas, Litros) values (?, ?, ?, ?)",
                            {id, l[0], l[1], l[2]});
        return id;
    }
    // A cloud milking (client 17 unless said) with lines; its cloud id.
    qint64 cloudMilking(const QString& fecha, const QString& turno, int cab, int lit, qint64 idPrg,
                        const QList<QVariantList>& lines = {}, int cliente = 17) {
        cloud().execute("insert into cabezas_produccion (cliente, fecha, usuario, turno, total_cabezas, total_litros, "
                        "id_prg) values (?, ?, 'Nube', ?, ?, ?, ?)",
                        {cliente, fecha, turno, cab, lit, idPrg});
        const qint64 id = cloud().scalar("select max(id) from cabezas_produccion").toLongLong();
        for (const QVariantList& l : lines)
            cloud().execute("insert into detalle_cabezas_produccion (id, rodeo, cabezas, litros) values (?, ?, ?, ?)",
                            {id, l[0], l[1], l[2]});
        return id;
    }
    // The data statements the web stand-in got (the account checks left out).
    QStringList sent() const {
        QStringList out;
        for (const QString& s : s_web->statements())
            if (!s.startsWith("select * from clientes")) out << s;
        return out;
    }
    QStringList writes() const {
        QStringList out;
        for (const QString& s : sent())
            if (!s.startsWith("select")) out << s;
        return out;
    }
    QStringList texts() const { return m_msgs->messageTexts(); }

    test::ProgramDir m_dir;
    ui::ScopedScriptedMessages m_msgs;
    std::shared_ptr<db::Connection> m_conn;
    static test::CloudWebStandIn* s_web;
    static test::RemoteCloudDb* s_remote;

private:
    static std::map<db::Engine, std::unique_ptr<test::CompanyDb>>& dbs() {
        static std::map<db::Engine, std::unique_ptr<test::CompanyDb>> d;
        return d;
    }
};
test::CloudWebStandIn* MilkSync::s_web = nullptr;
test::RemoteCloudDb* MilkSync::s_remote = nullptr;

const QString kHeadInsert = QStringLiteral(
    "INSERT INTO cabezas_produccion (cliente, fecha, usuario, turno, total_cabezas, total_litros, id_prg) values ");

}  // namespace

// Two new milkings go in one INSERT, the last read first, each learns its
// own cloud id through id_prg and its lines follow in one more INSERT; the
// success message comes; a second run with nothing pending writes nothing.
TEST_P(MilkSync, NewMilkingsGoInReverseOrderAndLearnTheirIds) {
    const qint64 a = milking({2024, 3, 5}, "Juan", "Mañana", 100, 2500, "AGREGAR", {},
                             {{"7", 60, 1500}, {"8", 40, 1000}});
    const qint64 b = milking({2024, 3, 5}, "O'Brien", "Tarde", 30, 700, "AGREGAR", {}, {{"9", 30, 700}});
    Sincronizar_Produccion(false);
    EXPECT_EQ(texts(), QStringList{kMilkSyncOk});
    ASSERT_EQ(cloudScalar("select count(*) from cabezas_produccion").toInt(), 2);
    for (qint64 id : {a, b}) {
        const qint64 remoto = localScalar("select Id_Remoto from Produccion_Lactea where Id = ?", {id}).toLongLong();
        EXPECT_EQ(cloudScalar("select id_prg from cabezas_produccion where id = ?", {remoto}).toLongLong(), id);
        EXPECT_NE(localScalar("select Actualizado from Produccion_Lactea where Id = ?", {id}).toInt(), 0);
        EXPECT_EQ(cloudScalar("select count(*) from detalle_cabezas_produccion where id = ?", {remoto}).toInt(),
                  id == a ? 2 : 1);
    }
    const qint64 ra = localScalar("select Id_Remoto from Produccion_Lactea where Id = ?", {a}).toLongLong();
    EXPECT_EQ(cloudScalar("select litros from detalle_cabezas_produccion where id = ? and rodeo = '8'", {ra}).toInt(),
              1000);
    EXPECT_EQ(cloudScalar("select fecha from cabezas_produccion where id = ?", {ra}).toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(cloudScalar("select usuario from cabezas_produccion where id_prg = ?", {b}).toString(), "O'Brien");
    if (web()) {
        const QStringList w = writes();
        ASSERT_EQ(w.size(), 2) << w.join('\n').toStdString();
        EXPECT_EQ(w[0], kHeadInsert + QString("('17','2024-03-05','O''Brien','Tarde','30','700','%1'),"
                                              "('17','2024-03-05','Juan','Mañana','100','2500','%2')")
                                          .arg(b)
                                          .arg(a));
        const qint64 rb = localScalar("select Id_Remoto from Produccion_Lactea where Id = ?", {b}).toLongLong();
        EXPECT_EQ(w[1], QString("INSERT INTO detalle_cabezas_produccion (id, rodeo, cabezas, litros) values "
                                "('%1','9','30','700'),('%2','8','40','1000'),('%2','7','60','1500')")
                            .arg(rb)
                            .arg(ra));
    }

    // Nothing pending: no write, nothing downloaded back, quiet says nothing.
    s_web->clearRequests();
    m_msgs->clear();
    Sincronizar_Produccion(true);
    EXPECT_TRUE(texts().isEmpty());
    EXPECT_TRUE(writes().isEmpty()) << writes().join('\n').toStdString();
    EXPECT_EQ(localScalar("select count(*) from Produccion_Lactea").toInt(), 2);
}

// Changed milkings update their cloud row and replace its lines (a milking
// whose lines were all removed loses them, and no INSERT goes for it);
// deleted ones leave the cloud and then this database. The stuck queue: a
// "MODIFICAR" without a cloud id goes as new, an "ELIMINAR" without one is
// only deleted here.
TEST_P(MilkSync, ChangedDeletedAndTheStuckQueue) {
    const qint64 ca = cloudMilking("2024-03-01", "Mañana", 10, 100, 1, {{"7", 10, 100}});
    const qint64 cb = cloudMilking("2024-03-02", "Mañana", 20, 200, 2, {{"7", 20, 200}});
    const qint64 cc = cloudMilking("2024-03-03", "Mañana", 30, 300, 3, {{"7", 30, 300}});
    const qint64 changed = milking({2024, 3, 5}, "Ana", "Tarde", 11, 111, "MODIFICAR", ca,
                                   {{"8", 5, 50}, {"9", 6, 61}});
    const qint64 emptied = milking({2024, 3, 2}, "Ana", "Mañana", 20, 200, "MODIFICAR", cb);
    const qint64 gone = milking({2024, 3, 3}, "Ana", "Mañana", 30, 300, "ELIMINAR", cc, {{"7", 30, 300}});
    const qint64 stuckMod = milking({2024, 3, 6}, "Ana", "Noche", 5, 50, "MODIFICAR", {}, {{"7", 5, 50}});
    const qint64 stuckDel = milking({2024, 3, 7}, "Ana", "Noche", 6, 60, "ELIMINAR", {}, {{"7", 6, 60}});
    const qint64 synced = milking({2024, 2, 1}, "Ana", "Noche", 1, 1, "DESCARGADO", cc, {}, true);
    Q_UNUSED(synced);
    Sincronizar_Produccion(false);
    EXPECT_EQ(texts(), QStringList{kMilkSyncOk});

    EXPECT_EQ(cloudScalar("select turno from cabezas_produccion where id = ?", {ca}).toString(), "Tarde");
    EXPECT_EQ(cloudScalar("select fecha from cabezas_produccion where id = ?", {ca}).toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(cloudScalar("select total_litros from cabezas_produccion where id = ?", {ca}).toInt(), 111);
    EXPECT_EQ(cloudScalar("select sum(litros) from detalle_cabezas_produccion where id = ?", {ca}).toInt(), 111);
    EXPECT_EQ(cloudScalar("select count(*) from detalle_cabezas_produccion where id = ?", {cb}).toInt(), 0);
    EXPECT_EQ(cloudScalar("select count(*) from cabezas_produccion where id = ?", {cc}).toInt(), 0);
    EXPECT_EQ(cloudScalar("select count(*) from detalle_cabezas_produccion where id = ?", {cc}).toInt(), 0);
    for (qint64 id : {changed, emptied})
        EXPECT_NE(localScalar("select Actualizado from Produccion_Lactea where Id = ?", {id}).toInt(), 0);
    EXPECT_EQ(localScalar("select count(*) from Produccion_Lactea where Id in (?, ?)", {gone, stuckDel}).toInt(), 0);
    EXPECT_EQ(localScalar("select count(*) from Detalle_Produccion_Lactea where Id in (?, ?)", {gone, stuckDel})
                  .toInt(),
              0);
    // The stuck change went as a new milking with its lines.
    const qint64 r = localScalar("select Id_Remoto from Produccion_Lactea where Id = ?", {stuckMod}).toLongLong();
    EXPECT_EQ(cloudScalar("select id_prg from cabezas_produccion where id = ?", {r}).toLongLong(), stuckMod);
    EXPECT_EQ(cloudScalar("select count(*) from detalle_cabezas_produccion where id = ?", {r}).toInt(), 1);
    EXPECT_EQ(cloudScalar("select count(*) from cabezas_produccion").toInt(), 3);
    if (web()) {
        const QStringList w = writes();
        EXPECT_TRUE(w.contains(QString("update cabezas_produccion set fecha = '2024-03-05', usuario = 'Ana', "
                                       "turno = 'Tarde', total_cabezas = '11', total_litros = '111' where cliente = 17 "
                                       "and id = %1")
                                   .arg(ca)))
            << w.join('\n').toStdString();
        EXPECT_TRUE(w.contains(QString("DELETE FROM cabezas_produccion where cliente = 17 and id in (%1)").arg(cc)));
        for (const QString& s : w) EXPECT_FALSE(s.endsWith("id = ") || s.contains("in ()")) << s.toStdString();
    }
}

// A milking of the cloud's own rows is downloaded whole before the push:
// every cloud milking of the client above the highest Id_Remoto, with its
// lines on the right milking, marked "DESCARGADO"; a herd unknown here is
// stored as it is; the next run brings nothing.
TEST_P(MilkSync, DownloadStoresNewCloudMilkingsWithTheirLines) {
    const qint64 old = cloudMilking("2024-01-01", "Mañana", 1, 1, 99);
    cloudMilking("2024-03-05", "Mañana", 100, 2500, 7, {{"007", 60, 1500}, {"Z'9", 40, 1000}});
    cloudMilking("2024-03-06", "Tarde", 50, 900, 8);
    cloudMilking("2024-03-06", "Tarde", 1, 1, 8, {{"7", 1, 1}}, 18);
    milking({2024, 1, 1}, "Ana", "Mañana", 1, 1, "AGREGAR", old, {}, true);
    Sincronizar_Produccion(true);
    EXPECT_TRUE(texts().isEmpty()) << texts().join('\n').toStdString();
    auto rs = local().open("select Id, Fecha, Usuario, Turno, Total_Cabezas, Total_Litros, Actualizado, Proceso, "
                           "Id_Remoto from Produccion_Lactea where Proceso = 'DESCARGADO' order by Id_Remoto",
                           {}, db::LockType::ReadOnly);
    QList<qint64> ids;
    QList<qint64> remotes;
    for (; !rs->eof(); rs->moveNext()) {
        ids << rs->value(0).toLongLong();
        remotes << rs->value(8).toLongLong();
        EXPECT_NE(rs->value(6).toInt(), 0);
        EXPECT_EQ(rs->value(2).toString(), "Nube");
    }
    ASSERT_EQ(remotes.size(), 2);
    EXPECT_EQ(localScalar("select Fecha from Produccion_Lactea where Id = ?", {ids[0]}).toDateTime().date(),
              QDate(2024, 3, 5));
    EXPECT_EQ(localScalar("select Total_Litros from Produccion_Lactea where Id = ?", {ids[0]}).toInt(), 2500);
    EXPECT_EQ(localScalar("select count(*) from Detalle_Produccion_Lactea where Id = ?", {ids[0]}).toInt(), 2);
    EXPECT_EQ(localScalar("select Cabezas from Detalle_Produccion_Lactea where Id = ? and Rodeo = 'Z''9'", {ids[0]})
                  .toInt(),
              40);
    EXPECT_EQ(localScalar("select count(*) from Detalle_Produccion_Lactea where Id = ?", {ids[1]}).toInt(), 0);
    Sincronizar_nuevos();
    EXPECT_EQ(localScalar("select count(*) from Produccion_Lactea").toInt(), 3);
}

// The mended faults: a run failing between a milking and its lines rolls
// back here; the retry finds the cloud row it left (all five values agree),
// does not insert it again nor download it as a second milking, and sends
// its lines. A cloud row without lines whose id_prg only happens to be this
// milking's Id (another desk's) is never taken for it.
TEST_P(MilkSync, FailureBetweenMilkingAndLinesThenRetried) {
    const qint64 ajeno = cloudMilking("2024-02-01", "Otro", 9, 99, 0);
    const qint64 id = milking({2024, 3, 5}, "Juan", "Mañana", 100, 2500, "AGREGAR", {}, {{"7", 60, 1500}});
    cloud().execute("update cabezas_produccion set id_prg = ? where id = ?", {id, ajeno});

    if (web())
        s_web->addFault("^INSERT INTO detalle_cabezas_produccion", WebFault::withStatus(500, "Error: caido"));
    else
        cloud().execute("rename table detalle_cabezas_produccion to detalle_aparte");
    Sincronizar_Produccion(true);
    if (web())
        EXPECT_EQ(texts(), QStringList{kMilkWriteFailed});  // shown even when quiet, and alone
    else
        EXPECT_TRUE(texts().isEmpty()) << texts().join('\n').toStdString();
    EXPECT_EQ(localScalar("select Actualizado from Produccion_Lactea where Id = ?", {id}).toInt(), 0);
    EXPECT_TRUE(localScalar("select Id_Remoto from Produccion_Lactea where Id = ?", {id}).isNull());
    EXPECT_EQ(cloudScalar("select count(*) from cabezas_produccion").toInt(), 2);

    s_web->clearFaults();
    if (!web()) cloud().execute("rename table detalle_aparte to detalle_cabezas_produccion");
    m_msgs->clear();
    Sincronizar_Produccion(false);
    EXPECT_EQ(texts(), QStringList{kMilkSyncOk});
    EXPECT_EQ(cloudScalar("select count(*) from cabezas_produccion").toInt(), 2);
    EXPECT_EQ(localScalar("select count(*) from Produccion_Lactea").toInt(), 2);  // the other desk's came down
    const qint64 r = localScalar("select Id_Remoto from Produccion_Lactea where Id = ?", {id}).toLongLong();
    EXPECT_NE(r, ajeno);
    EXPECT_EQ(cloudScalar("select total_litros from cabezas_produccion where id = ?", {r}).toInt(), 2500);
    EXPECT_EQ(cloudScalar("select count(*) from detalle_cabezas_produccion where id = ?", {r}).toInt(), 1);
    EXPECT_EQ(cloudScalar("select count(*) from detalle_cabezas_produccion where id = ?", {ajeno}).toInt(), 0);
    EXPECT_EQ(localScalar("select count(*) from Produccion_Lactea where Id_Remoto = ? and Proceso = 'DESCARGADO'",
                          {ajeno})
                  .toInt(),
              1);
}

// What this database can never hold is passed over and the rest stored: a
// cloud milking whose date cannot be read between two good ones, and a line
// whose litres are not whole among the first one's lines. The run ends as
// usual (the push's message) and the next one asks from the last milking on.
TEST_P(MilkSync, DownloadPassesOverWhatCanNeverBeStored) {
    cloud().execute("alter table detalle_cabezas_produccion modify litros DOUBLE");
    const auto restore = qScopeGuard([this] {
        cloud().execute("delete from detalle_cabezas_produccion");
        cloud().execute("alter table detalle_cabezas_produccion modify litros INT");
    });
    const qint64 first = cloudMilking("2024-03-05", "Mañana", 100, 2500, 1, {{"7", 60, 1500}, {"8", 40, 1000}});
    cloud().execute("insert into detalle_cabezas_produccion (id, rodeo, cabezas, litros) values (?, '9', 5, 2.5)",
                    {first});
    const qint64 bad = cloudMilking("2024-03-05", "Tarde", 10, 100, 2, {{"7", 10, 100}});
    cloud().execute("update cabezas_produccion set fecha = null where id = ?", {bad});
    const qint64 second = cloudMilking("2024-03-06", "Mañana", 30, 700, 3, {{"7", 30, 700}});

    Sincronizar_Produccion(false);
    EXPECT_EQ(texts(), QStringList{kMilkSyncOk});
    QStringList stored;
    auto rs = local().open("select p.Id_Remoto, d.Rodeo, d.Litros from Produccion_Lactea p left join "
                           "Detalle_Produccion_Lactea d on d.Id = p.Id order by p.Id_Remoto, d.Rodeo",
                           {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext())
        stored << QString("%1:%2=%3").arg(rs->value(0).toLongLong()).arg(rs->value(1).toString(),
                                                                         rs->value(2).toString());
    EXPECT_EQ(stored, (QStringList{QString("%1:7=1500").arg(first), QString("%1:8=1000").arg(first),
                                   QString("%1:7=700").arg(second)}));

    s_web->clearRequests();
    Sincronizar_nuevos();
    EXPECT_EQ(localScalar("select count(*) from Produccion_Lactea").toInt(), 2);
    if (web()) {
        ASSERT_FALSE(sent().isEmpty());
        EXPECT_TRUE(sent().first().contains(QString(" and id > %1 order by id").arg(second)))
            << sent().first().toStdString();
    }
}

// A failed request or a failed local write ends the run: the line request
// failing stores nothing; a line this database refuses for the moment keeps
// the milkings before it and nothing of its own, and stops there. Each next
// run stores what was left, once.
TEST_P(MilkSync, DownloadEndsOnAFailureAndTheNextRunStoresTheRest) {
    const qint64 a = cloudMilking("2024-03-05", "Mañana", 10, 100, 1, {{"7", 10, 100}});
    const qint64 b = cloudMilking("2024-03-05", "Tarde", 20, 200, 2, {{"7", 15, 150}, {"X", 5, 50}});
    const qint64 c = cloudMilking("2024-03-06", "Mañana", 30, 300, 3, {{"7", 30, 300}});
    const auto remotes = [this] {
        QList<qint64> out;
        auto rs = local().open("select Id_Remoto from Produccion_Lactea order by Id_Remoto", {},
                               db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) out << rs->value(0).toLongLong();
        return out;
    };

    if (web())
        s_web->addFault("^select id, rodeo", WebFault::withStatus(500, "Error: caido"));
    else
        cloud().execute("rename table detalle_cabezas_produccion to detalle_aparte");
    Sincronizar_nuevos();
    s_web->clearFaults();
    if (!web()) cloud().execute("rename table detalle_aparte to detalle_cabezas_produccion");
    EXPECT_TRUE(remotes().isEmpty());

    if (engine() == db::Engine::Sqlite)
        local().execute("CREATE TRIGGER falla BEFORE INSERT ON Detalle_Produccion_Lactea WHEN NEW.Rodeo = 'X' "
                        "BEGIN SELECT RAISE(ABORT, 'linea rechazada'); END");
    else
        local().execute("CREATE TRIGGER falla BEFORE INSERT ON Detalle_Produccion_Lactea FOR EACH ROW BEGIN "
                        "IF NEW.Rodeo = 'X' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'linea rechazada'; "
                        "END IF; END");
    auto drop = qScopeGuard([this] { local().execute("DROP TRIGGER falla"); });
    Sincronizar_nuevos();
    EXPECT_EQ(remotes(), QList<qint64>{a});
    EXPECT_EQ(localScalar("select count(*) from Detalle_Produccion_Lactea").toInt(), 1);
    drop.dismiss();
    local().execute("DROP TRIGGER falla");

    Sincronizar_nuevos();
    EXPECT_EQ(remotes(), (QList<qint64>{a, b, c}));
    EXPECT_EQ(localScalar("select count(*) from Detalle_Produccion_Lactea").toInt(), 4);
    EXPECT_TRUE(texts().isEmpty()) << texts().join('\n').toStdString();
}

// The refusal shows even in a quiet run and nothing moves; a network failure
// is silent when quiet and "No se pudo conectar..." otherwise; the queue
// stays as it was.
TEST_P(MilkSync, RefusalAndNetworkFailures) {
    const qint64 id = milking({2024, 3, 5}, "Juan", "Mañana", 100, 2500, "AGREGAR");
    G().Password_Nube = "otra";
    Sincronizar_Produccion(true);
    EXPECT_EQ(texts(), QStringList{kAccountRefused});
    EXPECT_EQ(cloudScalar("select count(*) from cabezas_produccion").toInt(), 0);
    G().Password_Nube = "secreto";

    if (web())
        G().Servidor_Nube = "127.0.0.1:" + QString::number(test::closedPort());
    else
        writeIni(s_remote->host(), test::closedPort());
    m_msgs->clear();
    Sincronizar_Produccion(true);
    EXPECT_TRUE(texts().isEmpty()) << texts().join('\n').toStdString();
    Sincronizar_Produccion(false);
    ASSERT_EQ(m_msgs->calls().size(), 1) << texts().join('\n').toStdString();
    EXPECT_EQ(m_msgs->calls()[0].text, kMilkNoConnection);
    EXPECT_EQ(m_msgs->calls()[0].title, kMilkNoConnectionTitle);
    EXPECT_EQ(localScalar("select Actualizado from Produccion_Lactea where Id = ?", {id}).toInt(), 0);
    EXPECT_EQ(cloudScalar("select count(*) from cabezas_produccion").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Routes, MilkSync,
                         ::testing::Combine(::testing::Values(CloudRoute::Web, CloudRoute::Database),
                                            ::testing::Values(db::Engine::Sqlite, db::Engine::MySql)),
                         paramName);

// Web replies that do not fit: dates with a time of day, of the year 5 or
// none readable, null totals, "{" inside a value, missing keys, numbers that are not whole
// or pass 32 bits, texts over 255 characters, ids that are not numbers.
// What fits is stored, what cannot is passed over: the run goes on to the
// last milking and the next one asks from there.
class MilkSyncWebReplies : public MilkSync {};

TEST_P(MilkSyncWebReplies, DownloadOfRepliesThatDoNotFit) {
    const QByteArray longText(256, 'x');
    s_web->addFault("^select id, fecha, usuario.*id > 0 ",
                    WebFault::withBody(R"([{"id":5,"fecha":"2024-03-05 00:00:00","usuario":"a{b}","turno":"M",)"
                                       R"("total_cabezas":null,"total_litros":10,"id_prg":1},)"
                                       R"({"id":6,"fecha":"2024-03-05"},)"
                                       R"({"id":7,"fecha":"basura","usuario":"x","turno":"M","total_cabezas":1,)"
                                       R"("total_litros":1,"id_prg":3},)"
                                       R"({"id":"siete","fecha":"2024-03-07","usuario":"x","turno":"M"},)"
                                       R"({"id":9,"fecha":"2024-03-09","usuario":"x","turno":"M","total_cabezas":1.5},)"
                                       R"({"id":10,"fecha":"2024-03-09","usuario":"x","turno":"M","total_litros":3000000000},)"
                                       R"({"id":11,"fecha":"2024-03-09","turno":")" + longText + R"("},)"
                                       R"({"id":8,"fecha":"2024-03-08","usuario":"y","turno":"M","total_cabezas":1,)"
                                       R"("total_litros":1,"id_prg":4},)"
                                       R"({"id":12,"fecha":"0005-03-12","usuario":"y","turno":"T"}])"));
    s_web->addFault("^select id, rodeo",
                    WebFault::withBody(R"([{"id":5,"rodeo":"7","cabezas":3,"litros":4},{"id":8,"rodeo":"9"},)"
                                       R"({"id":12,"rodeo":"7","cabezas":2,"litros":0.5},)"
                                       R"({"id":12,"rodeo":")" + longText + R"(","cabezas":2,"litros":5},)"
                                       R"({"id":12,"rodeo":"8","cabezas":-3000000000,"litros":5},)"
                                       R"({"id":12,"rodeo":"9","cabezas":2,"litros":5}])"));
    Sincronizar_nuevos();
    EXPECT_TRUE(texts().isEmpty());
    auto rs = local().open("select Id_Remoto, Fecha, Usuario, Total_Cabezas, Total_Litros, Turno from "
                           "Produccion_Lactea order by Id_Remoto",
                           {}, db::LockType::ReadOnly);
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toInt(), 5);
    EXPECT_EQ(rs->value(1).toDateTime().date(), QDate(2024, 3, 5));
    EXPECT_EQ(rs->value(2).toString(), "a{b}");
    EXPECT_TRUE(rs->value(3).isNull());
    EXPECT_EQ(rs->value(4).toInt(), 10);
    rs->moveNext();
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toInt(), 6);
    EXPECT_TRUE(rs->value(2).isNull());
    QList<int> rest;
    for (rs->moveNext(); !rs->eof(); rs->moveNext()) rest << rs->value(0).toInt();
    EXPECT_EQ(rest, (QList<int>{8, 12}));  // 7, "siete", 9, 10 and 11 passed over
    QStringList lines;
    auto ls = local().open("select p.Id_Remoto, d.Rodeo from Detalle_Produccion_Lactea d, Produccion_Lactea p "
                           "where d.Id = p.Id order by p.Id_Remoto, d.Rodeo",
                           {}, db::LockType::ReadOnly);
    for (; !ls->eof(); ls->moveNext()) lines << ls->value(0).toString() + ":" + ls->value(1).toString();
    EXPECT_EQ(lines, (QStringList{"5:7", "8:9", "12:9"}));
    EXPECT_EQ(localScalar("select Fecha from Produccion_Lactea where Id_Remoto = 12").toDateTime().date(),
              QDate(5, 3, 12));  // odd, but a date both engines hold
    // The next run asks from 12 on.
    s_web->clearRequests();
    Sincronizar_nuevos();
    EXPECT_TRUE(sent().first().contains(" and id > 12 order by id")) << sent().first().toStdString();

    // A failed line request stores nothing.
    s_web->clearFaults();
    local().execute("delete from Detalle_Produccion_Lactea");
    local().execute("delete from Produccion_Lactea");
    cloudMilking("2024-03-05", "M", 1, 1, 1, {{"7", 1, 1}});
    s_web->addFault("^select id, rodeo", WebFault::withStatus(500, "Error: caido"));
    Sincronizar_nuevos();
    EXPECT_EQ(localScalar("select count(*) from Produccion_Lactea").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Routes, MilkSyncWebReplies,
                         ::testing::Combine(::testing::Values(CloudRoute::Web),
                                            ::testing::Values(db::Engine::Sqlite, db::Engine::MySql)),
                         paramName);

// The web route on SQLite alone.
class MilkSyncWeb : public MilkSync {};

INSTANTIATE_TEST_SUITE_P(Routes, MilkSyncWeb,
                         ::testing::Combine(::testing::Values(CloudRoute::Web), ::testing::Values(db::Engine::Sqlite)),
                         paramName);

// The shell hook: registered with the exchange screens, it is what the main
// window's start-up tick runs quietly inside the wait window; a quiet run
// that cannot reach the server says nothing and ends with the wait window
// gone.
TEST_P(MilkSyncWeb, StartUpTickRunsTheQuietSync) {
    shell::shellHooks() = shell::ShellHooks{};
    shell::registerExchangeScreens();
    ASSERT_TRUE(shell::shellHooks().Sincronizar_Produccion);
    ASSERT_TRUE(shell::shellHooks().Sitio_Disponible);
    EXPECT_TRUE(shell::hooks::Sitio_Disponible());  // the cloud host answers
    shell::shellHooks().Sitio_Disponible = [] { return true; };
    const qint64 id = milking({2024, 3, 5}, "Juan", "Mañana", 100, 2500, "AGREGAR", {}, {{"7", 60, 1500}});
    G().Sinc_Produccion_Auto = true;
    {
        shell::MdiPrincipal w;
        w.T2_Timer();
    }
    EXPECT_TRUE(texts().isEmpty()) << texts().join('\n').toStdString();
    EXPECT_FALSE(ui::frmBackLoaded());
    EXPECT_NE(localScalar("select Actualizado from Produccion_Lactea where Id = ?", {id}).toInt(), 0);
    EXPECT_EQ(cloudScalar("select count(*) from detalle_cabezas_produccion").toInt(), 1);

    // The herd screen's head-count update reaches the same sync, quietly.
    shell::registerHerdScreen();
    const qint64 other = milking({2024, 3, 6}, "Juan", "Tarde", 10, 200, "AGREGAR", {}, {{"7", 10, 200}});
    herds::herdScreenHooks().Sincronizar_Produccion(true);
    EXPECT_NE(localScalar("select Actualizado from Produccion_Lactea where Id = ?", {other}).toInt(), 0);
    EXPECT_TRUE(texts().isEmpty()) << texts().join('\n').toStdString();
    herds::herdScreenHooks().Sincronizar_Produccion = nullptr;
    shell::shellHooks() = shell::ShellHooks{};
}

// Five years of milkings in step with the cloud (two a day, 20 herd lines):
// a run with nothing pending only asks for new cloud milkings; 60 pending new
// milkings cost the same requests as one. (Its timing: bench/MilkSyncBench.)
TEST_P(MilkSyncWeb, FiveYearsNothingPendingAndSixtyNewCostTheSameRequests) {
    {
        db::Transaction tx(local());
        qint64 id = 0;
        QStringList heads, lines;
        db::Params hp, lp;
        auto flush = [&](bool all) {
            if (heads.size() >= 10 || (all && !heads.isEmpty())) {
                local().execute("insert into Produccion_Lactea (Id, Fecha, Usuario, Turno, Total_Cabezas, "
                                "Total_Litros, Actualizado, Proceso, Id_Remoto) values " + heads.join(','), hp);
                heads.clear();
                hp.clear();
            }
            if (!lines.isEmpty() && (heads.isEmpty() || all)) {
                local().execute("insert into Detalle_Produccion_Lactea (Id, Rodeo, Cabezas, Litros) values " +
                                    lines.join(','),
                                lp);
                lines.clear();
                lp.clear();
            }
        };
        for (QDate d(2020, 1, 1); d < QDate(2025, 1, 1) && id < 3650; d = d.addDays(1))
            for (int t = 0; t < 2; ++t) {
                ++id;
                heads << "(?, ?, 'Operario 1', ?, 1600, 32000, -1, 'DESCARGADO', ?)";
                hp << id << QDateTime(d, QTime(0, 0)) << (t ? "Tarde" : "Mañana") << id;
                for (int h = 1; h <= 20; ++h) {
                    lines << "(?, ?, 80, 1600)";
                    lp << id << QString::number(h);
                }
                flush(false);
            }
        flush(true);
        tx.commit();
    }
    ASSERT_EQ(localScalar("select count(*) from Detalle_Produccion_Lactea").toInt(), 73000);

    // Nothing pending: the download asks once and stores nothing, the push
    // sends nothing (its timing is a benchmark).
    s_web->clearRequests();
    Sincronizar_Produccion(true);
    EXPECT_TRUE(texts().isEmpty()) << texts().join('\n').toStdString();
    EXPECT_EQ(localScalar("select count(*) from Produccion_Lactea").toInt(), 3650);
    EXPECT_EQ(localScalar("select count(*) from Detalle_Produccion_Lactea").toInt(), 73000);
    EXPECT_EQ(sent(), QStringList{"select id, fecha, usuario, turno, total_cabezas, total_litros, id_prg from "
                                  "cabezas_produccion where cliente = 17 and id > 3650 order by id"});

    // One pending new milking, then sixty: the same requests.
    auto pendingRun = [&](int count) {
        for (int i = 0; i < count; ++i) {
            QList<QVariantList> l;
            for (int h = 1; h <= 20; ++h) l << QVariantList{QString::number(h), 80, 1600};
            milking(QDate(2025, 1, 1).addDays(i), "Juan", "Mañana", 1600, 32000, "AGREGAR", {}, l);
        }
        s_web->clearRequests();
        Sincronizar_Produccion(true);
        return s_web->requests().size();
    };
    const qsizetype one = pendingRun(1);
    const qsizetype sixty = pendingRun(60);
    EXPECT_EQ(one, sixty);
    EXPECT_LE(sixty, 8);
    EXPECT_EQ(cloudScalar("select count(*) from detalle_cabezas_produccion").toInt(), 61 * 20);
    EXPECT_EQ(localScalar("select count(*) from Produccion_Lactea where Actualizado = 0").toInt(), 0);
}
