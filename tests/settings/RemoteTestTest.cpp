// "Probar" and "Purgar Nube" of the options dialog against the cloud's
// stand-ins on 127.0.0.1.
#include <gtest/gtest.h>

#include <QtNetwork/QTcpServer>

#include "CloudStandIns.h"
#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/ScriptedMessages.h"
#include "exchange/CloudSql.h"
#include "exchange/RemoteTest.h"
#include "exchange/WebRequest.h"

using namespace pellavo;
using namespace pellavo::exchange;
using test::WebFault;
using ui::Icon;

namespace {

// The reply wait of 1 is what the delay(2500) cases in these tests overrun; a longer wait here
// would let the late answer arrive and no time-out would be seen.
QByteArray cloudIni(int port) {
    return ("Puerto: " + QString::number(port) + "\r\nEsperaConexion: 2\r\nEsperaRespuesta: 1\r\n").toUtf8();
}

// A port nothing listens on.
quint16 closedPort() {
    // Listening without a port number lets the system pick a free one. The server is destroyed on
    // return, which closes that port again, so a connection to it is refused.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

// The web server and the cloud database are started once for the suite, and SetUp clears their
// faults, requests and rows. Each test can therefore count requests and rows from a known start.
class RemoteButtons : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        s_web = new test::CloudWebStandIn();
        s_db = new test::RemoteCloudDb();
    }
    static void TearDownTestSuite() {
        delete s_web;
        delete s_db;
        // The pointers are cleared after the delete so that a later use would meet null and not a
        // freed object.
        s_web = nullptr;
        s_db = nullptr;
    }

protected:
    void SetUp() override {
        // All globals go back to their defaults first, so the client id and the connection kind
        // that some tests change do not reach the next one.
        G() = Globals();
        web().clearFaults();
        web().clearRequests();
        m_dir.write("Seteos_Nube.ini", cloudIni(s_db->port()));
        G().Id_Cliente_Nube = "15";
        G().Tipo_Conexion_Nube = "WEB";
        for (db::Connection* c : {&web().db(), &s_db->companyDb()}) {
            c->execute("delete from cabezas_produccion");
            c->execute("delete from detalle_cabezas_produccion");
            c->execute("insert into cabezas_produccion (cliente, id, turno) values (15, 1, 'M'), (16, 2, 'M'), "
                       "(15, 3, 'T')");
            c->execute("insert into detalle_cabezas_produccion (id, rodeo, cabezas, litros) values (1, 'a', 1, 1), "
                       "(2, 'b', 1, 1), (3, 'c', 1, 1), (9, 'huerfano', 1, 1)");
        }
    }
    void TearDown() override { G() = Globals(); }

    static test::CloudWebStandIn& web() { return *s_web; }
    // An empty address means the running test server with the path "/datos"; the refused case
    // passes its own address instead.
    static settings::RemoteBoxes webBoxes(const QString& address = {}) {
        settings::RemoteBoxes b;
        b.servidor = address.isEmpty() ? web().hostPort() + "/datos" : address;
        return b;
    }
    static settings::RemoteBoxes dbBoxes() {
        settings::RemoteBoxes b;
        b.servidor = s_db->host();
        b.base = s_db->company().database;
        b.usuario = s_db->company().user;
        b.password = s_db->company().password;
        b.odbc = true;
        return b;
    }
    // Each head is written as "cliente/id" in the order of the ids, so the one row left after a
    // purge for client 15 reads "16/2".
    QStringList clientsLeft(db::Connection& c) {
        QStringList out;
        auto rs = c.open("select cliente, id from cabezas_produccion order by id", {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) out << rs->value(0).toString() + "/" + rs->value(1).toString();
        return out;
    }
    qint64 details(db::Connection& c) {
        return c.scalar("select count(*) from detalle_cabezas_produccion").toLongLong();
    }
    // Without any message this gives an empty call, so a missing message fails the comparison and
    // does not read past the end of the list.
    ui::ScriptedMessages::Call lastCall() const { return m_msgs->calls().isEmpty() ? ui::ScriptedMessages::Call{} : m_msgs->calls().last(); }

    test::ProgramDir m_dir;
    ui::ScopedScriptedMessages m_msgs;
    static test::CloudWebStandIn* s_web;
    static test::RemoteCloudDb* s_db;
};
test::CloudWebStandIn* RemoteButtons::s_web = nullptr;
test::RemoteCloudDb* RemoteButtons::s_db = nullptr;

// The web probe: the reply itself on success; every other answer, a
// refusal and silence each with their message.
TEST_F(RemoteButtons, WebProbe) {
    probarServidor(webBoxes(), nullptr);
    ASSERT_EQ(m_msgs->calls().size(), 1);
    EXPECT_EQ(lastCall().text, "ACTIVO");
    EXPECT_EQ(lastCall().title, "Prueba Exitosa");
    EXPECT_EQ(lastCall().icon, Icon::Information);
    ASSERT_EQ(web().requests().size(), 1);
    EXPECT_EQ(web().requests()[0].path, "/datos");
    // The probe sends an empty body. The tests rely on this when they aim a fault at the probe
    // alone.
    EXPECT_TRUE(web().requests()[0].body.isEmpty());

    struct Case {
        const char* name;
        // Empty when nothing should be changed at the server: in the refused case the address
        // itself leads to a closed port.
        std::optional<WebFault> fault;
        QString address;
        QString text;   // the message starts with it
        QString title;
    };
    const QString refused = "127.0.0.1:" + QString::number(closedPort());
    const QList<Case> cases = {
        {"500", WebFault::withStatus(500, "Error interno"), {}, "El servidor no responde", "No se pudo conectar"},
        {"no ACTIVO", WebFault::withBody("EN MANTENIMIENTO"), {}, "El servidor no responde", "No se pudo conectar"},
        {"refused", std::nullopt, refused, "Error " + QString::number(kNetFail) + " (", kTestTitle},
        {"no reply", WebFault::noReply(), {}, "Error " + QString::number(kNetFail) + " (", kTestTitle},
        {"silent", WebFault::delay(2500), {}, "Error " + QString::number(kNetTimeout) + " (", kTestTitle},
    };
    for (const Case& c : cases) {
        // Faults and messages are cleared each round; otherwise the fault of an earlier case could
        // still answer, and the message count would not be 1.
        web().clearFaults();
        m_msgs->clear();
        // The pattern "^$" matches the probe's empty statement and nothing else.
        if (c.fault) web().addFault("^$", *c.fault);
        probarServidor(webBoxes(c.address), nullptr);
        ASSERT_EQ(m_msgs->calls().size(), 1) << c.name;
        EXPECT_TRUE(lastCall().text.startsWith(c.text)) << c.name << ": " << lastCall().text.toStdString();
        EXPECT_EQ(lastCall().title, c.title) << c.name;
        EXPECT_EQ(lastCall().icon, Icon::Critical) << c.name;
        // Two kinds of failure are told apart by title. A server that answers with the wrong
        // status or text gets the fixed message, while a failed or timed-out connection gets the
        // error number and this ending.
        if (lastCall().title == kTestTitle)
            EXPECT_TRUE(lastCall().text.endsWith(") no se pudo acceder al servidor ")) << c.name;
    }
}

TEST_F(RemoteButtons, DatabaseProbe) {
    probarServidor(dbBoxes(), nullptr);
    EXPECT_EQ(lastCall().text, "El servidor respondio exitosamente");
    EXPECT_EQ(lastCall().title, "Prueba Exitosa");
    // With odbc set, the probe goes to the database alone; a web request here would mean that both
    // ways were tried.
    EXPECT_TRUE(web().requests().isEmpty());

    settings::RemoteBoxes wrong = dbBoxes();
    // Just the password changes, so the host is still right and the failure comes from the login.
    wrong.password = "otra";
    m_msgs->clear();
    probarServidor(wrong, nullptr);
    EXPECT_EQ(lastCall().title, kTestTitle);
    EXPECT_TRUE(lastCall().text.endsWith(") no se pudo acceder al servidor ")) << lastCall().text.toStdString();
}

// The web purge: probe, the two statements as the service gets them, this
// client's heads and every orphan line gone.
TEST_F(RemoteButtons, WebPurge) {
    purgarNube(webBoxes(), nullptr);
    EXPECT_EQ(web().statements(),
              QStringList({"", "DELETE FROM cabezas_produccion where cliente = 15 ",
                           "delete from detalle_cabezas_produccion WHERE id not in (select id from cabezas_produccion)"}));
    EXPECT_EQ(m_msgs->messageTexts(), QStringList({"Nube Purgada Correctamente"}));
    EXPECT_EQ(clientsLeft(web().db()), QStringList({"16/2"}));
    // The line left over is number 2, which belongs to client 16.
    EXPECT_EQ(details(web().db()), 1);

    // A probe without "ACTIVO" is reported and the purge goes on.
    web().clearRequests();
    m_msgs->clear();
    // This replaces the answer to the probe only; the two delete statements still get their normal
    // replies.
    web().addFault("^$", WebFault::withBody("x"));
    purgarNube(webBoxes(), nullptr);
    EXPECT_EQ(m_msgs->messageTexts(), QStringList({"El servidor no responde", "Nube Purgada Correctamente"}));
    EXPECT_EQ(web().statements().size(), 3);
}

TEST_F(RemoteButtons, WebPurgeStops) {
    // A refused statement: "ERROR Carga receta", the second never sent.
    web().addFault("DELETE FROM cabezas", WebFault::withStatus(500, "Error: no"));
    purgarNube(webBoxes(), nullptr);
    EXPECT_EQ(lastCall().text, "ERROR Carga receta");
    EXPECT_EQ(lastCall().title, "Error");
    EXPECT_EQ(web().statements().size(), 2);
    EXPECT_EQ(details(web().db()), 4);

    // A client id that is no whole number sends nothing.
    web().clearFaults();
    web().clearRequests();
    m_msgs->clear();
    // The id becomes part of the statement's text, so it has to be a whole number: "1 or 1=1"
    // would widen the delete to every client. An empty id and "15.5" are refused as well.
    for (const QString id : {"1 or 1=1", "", "15.5"}) {
        G().Id_Cliente_Nube = id;
        purgarNube(webBoxes(), nullptr);
        EXPECT_EQ(lastCall().text, kInvalidClientId);
    }
    // Not even the probe was sent, so the id is checked before anything goes out.
    EXPECT_TRUE(web().requests().isEmpty());
    EXPECT_EQ(clientsLeft(web().db()).size(), 3);

    // Silence past the reply time-out ends it with the error.
    G().Id_Cliente_Nube = "15";
    m_msgs->clear();
    // The probe answers normally here; only the first delete is held back longer than the reply
    // wait.
    web().addFault("DELETE FROM cabezas", WebFault::delay(2500));
    purgarNube(webBoxes(), nullptr);
    EXPECT_EQ(lastCall().title, "Error " + QString::number(kNetTimeout));
    EXPECT_TRUE(lastCall().text.endsWith(" en Procedimiento CmdPur_Click de Formulario FrmTablero"));
    EXPECT_FALSE(m_msgs->messageTexts().contains("Nube Purgada Correctamente"));
}

// The saved kind chooses the way, not the option on screen.
TEST_F(RemoteButtons, DatabasePurgeBySavedKind) {
    // The saved kind says ODBC while the boxes say otherwise, so the two disagree and the result
    // shows which one decides.
    G().Tipo_Conexion_Nube = "ODBC";
    settings::RemoteBoxes b = dbBoxes();
    b.odbc = false;
    purgarNube(b, nullptr);
    EXPECT_EQ(m_msgs->messageTexts(), QStringList({"Nube Purgada Correctamente"}));
    EXPECT_TRUE(web().requests().isEmpty());
    EXPECT_EQ(clientsLeft(s_db->companyDb()), QStringList({"16/2"}));
    EXPECT_EQ(details(s_db->companyDb()), 1);

    // The saved kind is still ODBC, so the wrong password reaches the database login and the error
    // comes from there.
    b.password = "otra";
    m_msgs->clear();
    purgarNube(b, nullptr);
    EXPECT_TRUE(lastCall().title.startsWith("Error ")) << lastCall().title.toStdString();
    EXPECT_TRUE(lastCall().text.endsWith(" en Procedimiento CmdPur_Click de Formulario FrmTablero"));
}

}  // namespace
