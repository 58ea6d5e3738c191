/*
 * Checks the cloud connection from its settings to the bytes sent: which address each statement
 * goes to, which replies accept an account, how reply text becomes records, how failures are
 * numbered and how SQL text is written. The CloudWeb tests share one local web server; each sets
 * G() and Seteos_Nube.ini, builds a CloudChannel for a variant, calls start() for the account
 * check and then query() or write(), and compares the outcome with the requests recorded. Settings
 * must be in place before start(), and the data statements follow an accepted start. The
 * CloudReplyReading and CloudSql tests need no server.
 */
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QLocale>

#include "CloudStandIns.h"
#include "QtPrinting.h"
#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/ScriptedMessages.h"
#include "exchange/CloudChannel.h"
#include "exchange/CloudSql.h"

using namespace pellavo;
using namespace pellavo::exchange;
using test::WebFault;

namespace {

// The exact check statement for the account SetUp configures: the id goes as a bare number, the
// password as quoted text.
const QString kCheck = QStringLiteral("select * from clientes where id = 17 and password = 'secreto'");

// The settings file of the cloud, line by line.
QByteArray cloudIni(const QString& host, int port = 3306, const QString& extra = {}) {
    // Extra lines go last and must bring their own line end. A key repeated there has to win over
    // the one above it: the time-out test lowers EsperaRespuesta from 5 to 1 this way.
    return ("Servidor: " + host + "\r\nPuerto: " + QString::number(port) +
            "\r\nEsperaConexion: 2\r\nEsperaRespuesta: 5\r\n" + extra)
        .toUtf8();
}

// The web route against one cloud web stand-in shared by the suite; each
// test starts with client 17 ("secreto"), no faults and nothing recorded.
class CloudWeb : public ::testing::Test {
public:
    // Created once for the suite and owned by it, so whatever a test leaves in the server is seen
    // by the next one unless SetUp clears it.
    static void SetUpTestSuite() { s_cloud = new test::CloudWebStandIn(); }
    static void TearDownTestSuite() {
        delete s_cloud;
        s_cloud = nullptr;
    }

protected:
    void SetUp() override {
        G() = Globals();
        cloud().clearFaults();
        cloud().setCharset("UTF-8");
        // Only clientes and mixers are emptied between tests; rows that a test adds to other
        // tables stay until the suite ends.
        cloud().db().execute("delete from clientes");
        cloud().db().execute("delete from mixers");
        cloud().addClient(17, "secreto");
        // Comes after the data is prepared, so that request lists and counts begin with the test's
        // own traffic.
        cloud().clearRequests();
        m_dir.write("Seteos_Nube.ini", cloudIni(cloud().hostPort()));
        G().Id_Cliente_Nube = "17";
        G().Password_Nube = "secreto";
        G().Servidor_Nube = cloud().hostPort() + "/datos";
        G().Tipo_Conexion_Nube = "WEB";
    }
    // G() is shared by the whole program, so the settings are dropped here to keep them from
    // reaching tests outside this class.
    void TearDown() override { G() = Globals(); }

    static test::CloudWebStandIn& cloud() { return *s_cloud; }
    // The paths in order of arrival, which lets a test check both where the statements went and in
    // which order.
    QStringList paths() const {
        QStringList p;
        for (const auto& r : cloud().requests()) p << r.path;
        return p;
    }

    test::ProgramDir m_dir;
    ui::ScopedScriptedMessages m_msgs;
    static test::CloudWebStandIn* s_cloud;
};
test::CloudWebStandIn* CloudWeb::s_cloud = nullptr;

}  // namespace

// Accepted: the check goes as the bare body of a GET to the variant's check
// address, the data statements to http:// + Servidor_Nube.
TEST_F(CloudWeb, AcceptedAccountOpensTheDataAddress) {
    CloudChannel channel(variants::kMilkDownload);
    ASSERT_EQ(channel.route(), CloudRoute::Web);
    ASSERT_EQ(channel.start(), ChannelStart::Accepted);
    const CloudReply reply = channel.query("select id, Empresa from clientes where id = " + channel.clientIdSql());
    ASSERT_EQ(reply.records.size(), 1);
    EXPECT_EQ(reply.records[0].item("Empresa").toString(), "Tambo");

    const QList<test::RecordedRequest> rs = cloud().requests();
    // The check and the data statement, and nothing else: start() sends one request and the query
    // one more.
    ASSERT_EQ(rs.size(), 2);
    EXPECT_EQ(rs[0].method, "GET");
    // The "?" with nothing behind it is part of the check address and has to arrive as written.
    EXPECT_EQ(rs[0].path, "/vremoto.php?");
    EXPECT_EQ(rs[0].sql, kCheck);
    EXPECT_EQ(rs[1].path, "/datos");
    for (const auto& r : rs) {
        EXPECT_EQ(r.header("content-type"), "") << "no Content-Type";
        EXPECT_EQ(r.header("authorization"), "");
        EXPECT_FALSE(r.viaProxy);
    }
    EXPECT_TRUE(m_msgs->calls().isEmpty());
}

// Only a reply holding an object whose id is the client id accepts.
TEST_F(CloudWeb, AccountCheckAcceptsOnlyTheClientsOwnRow) {
    // Where no fault is given, the server answers from its own database, so those cases test the
    // real row and the real empty result.
    struct Case {
        const char* what;
        QString password;
        std::optional<WebFault> fault;
        ChannelStart expected;
    };
    // A "{" alone is not enough: the error text has one but holds no object, and the row of client
    // 18 is an object with the wrong id. An id sent as the text "17" counts the same as the number
    // 17.
    const QList<Case> cases = {
        {"wrong password: []", "otra", {}, ChannelStart::Refused},
        {"error text holding {", "secreto", WebFault::withBody("Error en la consulta {select} cerca de 'id'"),
         ChannelStart::Refused},
        {"another client's row", "secreto", WebFault::withBody(R"([{"id":18,"password":"secreto"}])"),
         ChannelStart::Refused},
        {"an object without id", "secreto", WebFault::withBody(R"([{"error":"sin datos"}])"), ChannelStart::Refused},
        {"empty reply", "secreto", WebFault::withBody(""), ChannelStart::Refused},
        {"id as text", "secreto", WebFault::withBody(R"([{"id":"17","password":"secreto"}])"), ChannelStart::Accepted},
        {"bare object", "secreto", WebFault::bareObject(), ChannelStart::Accepted},
        {"the real row", "secreto", {}, ChannelStart::Accepted},
    };
    for (const Case& c : cases) {
        cloud().clearFaults();
        // The fault is matched against the statement text, so it replaces the reply to the account
        // check.
        if (c.fault) cloud().addFault("from clientes", *c.fault);
        G().Password_Nube = c.password;
        CloudChannel channel(variants::kTripDownload);
        EXPECT_EQ(channel.start(), c.expected) << c.what;
        // accepted() has to agree with the result of start(), whichever of the two a caller looks
        // at.
        EXPECT_EQ(channel.accepted(), c.expected == ChannelStart::Accepted) << c.what;
    }
    // A refusal sends nothing to the data address.
    cloud().clearFaults();
    cloud().clearRequests();
    G().Password_Nube = "otra";
    CloudChannel refused(variants::kTripDownload);
    EXPECT_EQ(refused.start(), ChannelStart::Refused);
    // The trip variant sends its check to "/", unlike the milk variants. A second path here would
    // mean that a statement went out after the refusal.
    EXPECT_EQ(paths(), QStringList{"/"});
    showChannelStop(ChannelStart::Refused);
    // Six starts have been refused by now, yet there is only one message: start() shows nothing,
    // and telling the user is left to showChannelStop.
    ASSERT_EQ(m_msgs->calls().size(), 1);
    EXPECT_EQ(m_msgs->calls()[0].text, "Los datos de usuario o password remotos, no son correctos");
    EXPECT_EQ(m_msgs->calls()[0].icon, ui::Icon::Exclamation);
    EXPECT_EQ(m_msgs->calls()[0].title, ui::kDefaultTitle);
}

// The password goes through the quoting builder: quotes and backslashes
// reach the cloud as the same text.
TEST_F(CloudWeb, PasswordWithQuotesAndBackslashesIsWrittenLiterally) {
    // Stored through a parameter, so the table holds the raw text with one backslash, independent
    // of the quoting under test.
    cloud().db().execute("update clientes set password = ?", {QStringLiteral("o'k\\ ; --")});
    G().Password_Nube = "o'k\\ ; --";
    CloudChannel channel(variants::kMilkDownload);
    EXPECT_EQ(channel.start(), ChannelStart::Accepted);
    // In the statement the quote is doubled and the single backslash becomes two, written as four
    // in this C++ literal. value(0) gives an empty text if nothing was sent, so that fails as a
    // mismatch and not as a bad index.
    EXPECT_EQ(cloud().statements().value(0),
              "select * from clientes where id = 17 and password = 'o''k\\\\ ; --'");
}

// Settings are checked before anything goes on the wire.
TEST_F(CloudWeb, BadSettingsStopBeforeAnyRequest) {
    struct Case {
        QString id, host, servidor;
        ChannelStart expected;
    };
    // Each case spoils one setting and leaves the others usable, so the result points to that
    // setting. A host made only of blanks counts as missing, and "x" is enough as a data address
    // because it is not contacted.
    const QList<Case> cases = {
        {"17 or 1=1", cloud().hostPort(), "x", ChannelStart::BadClientId},
        {"", cloud().hostPort(), "x", ChannelStart::BadClientId},
        {"1.5", cloud().hostPort(), "x", ChannelStart::BadClientId},
        {"-3", cloud().hostPort(), "x", ChannelStart::BadClientId},
        {"17", "", "x", ChannelStart::NoCloudHost},
        {"17", "  ", "x", ChannelStart::NoCloudHost},
        {"17", cloud().hostPort(), "", ChannelStart::NoDataAddress},
    };
    for (const Case& c : cases) {
        G().Id_Cliente_Nube = c.id;
        G().Servidor_Nube = c.servidor;
        m_dir.write("Seteos_Nube.ini", cloudIni(c.host));
        CloudChannel channel(variants::kMilkUpload);
        EXPECT_EQ(channel.start(), c.expected) << c.id.toStdString() << " " << c.host.toStdString();
    }
    // Checked once for all seven cases: a single request from any of them would fail here.
    EXPECT_TRUE(cloud().requests().isEmpty());
    EXPECT_EQ(channelStopText(ChannelStart::BadClientId), "El número de cliente de la nube no es válido");
    EXPECT_EQ(channelStopText(ChannelStart::NoCloudHost), "No hay servidor de la nube configurado");

    // A client id with blanks around it is still that number.
    G().Id_Cliente_Nube = " 17 ";
    G().Servidor_Nube = cloud().hostPort();
    m_dir.write("Seteos_Nube.ini", cloudIni(cloud().hostPort()));
    CloudChannel channel(variants::kMilkUpload);
    EXPECT_EQ(channel.start(), ChannelStart::Accepted);
    // The blanks do not reach the statement, since the id is written from the parsed number 17.
    EXPECT_EQ(cloud().statements().value(0), kCheck);
}

// Every shape a reply can take, read into records.
TEST(CloudReplyReading, EveryReplyShape) {
    struct Case {
        const char* what;
        QString text;
        int records;
        bool error;
    };
    // Text without an object gives no records and no error, so a caller cannot recognise the
    // service's error text by the error field. When a reply breaks off or has stray text between
    // objects, the records before that point are kept and the error is set; callers that need the
    // whole reply must look at the error before using the records.
    const QList<Case> cases = {
        {"empty array", "[]", 0, false},
        {"empty write reply", "", 0, false},
        {"error text", "Error: Unknown column", 0, false},
        {"array", R"([{"a":1,"b":"x"},{"a":2,"b":"y"}])", 2, false},
        {"bare object", R"({"a":1,"b":"x"})", 1, false},
        {"brace inside a value", R"([{"a":"x{y}z","b":1},{"a":"w","b":2}])", 2, false},
        {"objects joined by comma and blank", R"({"a":1}, {"a":2}, {"a":3})", 3, false},
        {"line ends between objects", "[{\"a\":1},\r\n{\"a\":2}\r\n]", 2, false},
        {"array without its last bracket", R"([{"a":1},{"a":2})", 2, false},
        {"cut inside the second object", R"([{"a":1},{"a":)", 1, true},
        {"garbage after an object", R"([{"a":1} xx {"a":2}])", 1, true},
    };
    for (const Case& c : cases) {
        const CloudReply r = readCloudReply(200, c.text);
        EXPECT_EQ(r.records.size(), c.records) << c.what;
        EXPECT_EQ(!r.error.isEmpty(), c.error) << c.what << " " << r.error.toStdString();
    }
    // Counting braces would end this object at the "}" inside the value; here the value survives
    // whole and so does the key after it.
    const CloudReply brace = readCloudReply(200, R"([{"a":"x{y}z","b":1}])");
    EXPECT_EQ(brace.records[0].item("a").toString(), "x{y}z");
    EXPECT_EQ(brace.records[0].item("b").toDouble(), 1);
    const CloudReply bare = readCloudReply(200, R"({"a":1,"b":"x"})");
    EXPECT_EQ(bare.records[0].keys(), (QStringList{"a", "b"}));
}

// The same through the stand-in: rows as the service encodes them, missing
// keys, nulls, a "{" inside a stored value, and the faulty shapes.
TEST_F(CloudWeb, RepliesFromTheServiceAreReadByKey) {
    // The two trips differ where reading can go wrong: the first has braces in its name and a null
    // id_pres, the second a plain name and '44'.
    cloud().db().execute("insert into lectura_viajes_feed (id_viaje, turno, id_receta, des_receta, fecha, cab_tot, "
                         "kg_tot_sug, kg_tot_real, id_prg, id_pres, cliente) values (501, 1, 3, 'Vacas {lote 2}', "
                         "'2024-03-05', 120, 1500.5, 1480.25, 9, NULL, 17), (502, 2, 3, 'Vacas', '2024-03-06', 120, "
                         "1500, 1500, 9, '44', 17)");
    // Only trip 501 gets a load, so the same query for 502 has to come back without rows.
    cloud().db().execute("insert into lectura_carga_feed (id_viaje, id_alim, des_alim, kg_sug, kg_real, hora, "
                         "operario) values (501, 20, 'Maiz', 500, 498.5, '06:15:30', '7')");
    CloudChannel channel(variants::kTripDownload);
    ASSERT_EQ(channel.start(), ChannelStart::Accepted);
    const QString trips = "select * from lectura_viajes_feed where cliente = 17 and  id_viaje > 0  order by id_viaje";
    CloudReply r = channel.query(trips);
    ASSERT_EQ(r.records.size(), 2) << r.error.toStdString();
    const JsonValue& t = r.records[0];
    EXPECT_EQ(t.item("id_viaje").toDouble(), 501);
    EXPECT_EQ(t.item("des_receta").toString(), "Vacas {lote 2}");
    EXPECT_EQ(t.item("fecha").toString(), "2024-03-05");
    EXPECT_EQ(t.item("kg_tot_real").toDouble(), 1480.25);
    // A stored null is there and null; a key that is not in the reply yields an empty value
    // instead of raising an error.
    EXPECT_TRUE(t.item("id_pres").isNull());
    EXPECT_TRUE(t.item("no_existe").isEmpty());
    EXPECT_EQ(r.records[1].item("id_pres").toString(), "44");

    r = channel.query("select * from lectura_carga_feed where id_viaje = 501 order by hora");
    ASSERT_EQ(r.records.size(), 1);
    EXPECT_EQ(r.records[0].item("hora").toString(), "06:15:30");
    EXPECT_EQ(r.records[0].item("operario").toString(), "7");
    EXPECT_FALSE(channel.query("select * from lectura_carga_feed where id_viaje = 502 order by hora").hasRows());

    // Two trips are stored but this reply carries a single object without brackets, so one record
    // is the right result.
    cloud().addFault("lectura_viajes_feed", WebFault::bareObject());
    r = channel.query(trips);
    ASSERT_EQ(r.records.size(), 1);
    // One more than the eleven columns the insert fills, since select * also brings the column
    // left at its default.
    EXPECT_EQ(r.records[0].count(), 12);  // every column, the closing brace not lost
    cloud().clearFaults();
    cloud().addFault("lectura_viajes_feed", WebFault::joinedObjects());
    EXPECT_EQ(channel.query(trips).records.size(), 2);
    cloud().clearFaults();
    // The cut falls inside the second object: trip 501 is still handed over, together with the
    // error.
    cloud().addFault("lectura_viajes_feed", WebFault::withBody(R"([{"id_viaje":501,"fecha":"2024-03-05"},{"id_viaje":)"));
    r = channel.query(trips);
    EXPECT_EQ(r.records.size(), 1);
    EXPECT_FALSE(r.error.isEmpty());
    // Every statement after the check went to the data address.
    EXPECT_EQ(paths().mid(1), QStringList(paths().size() - 1, "/datos"));
    // The check is the one statement that goes to the check address; the rest of the list was
    // compared with "/datos".
    EXPECT_EQ(paths().value(0), "/");
}

// Writes: 200 is done, any other status is a failed write; readers never
// look at the status.
TEST_F(CloudWeb, WriteStatusIsChecked) {
    CloudChannel channel(variants::kMixerUpload);
    ASSERT_EQ(channel.start(), ChannelStart::Accepted);
    InsertBatch batch("mixers", {"cliente", "dir_caja", "nombre", "calibracion", "pesocon", "tara", "defecto"});
    batch.prepend({17, "00:11", "Mixer 1", "2.5", "1000", "8000", "0"});
    // The quote and the backslash test the quoting, and "2,5" is text, so its comma has to arrive
    // unchanged.
    batch.prepend({17, "00:12", "Mixer d'Oro \\ 2", "2,5", "1000", "8000", "0"});
    EXPECT_TRUE(channel.write(batch.statement()));
    // A successful write answers with an empty body, which is why success is judged by the status
    // and not by the reply.
    EXPECT_EQ(channel.request().responseText(), "");
    // Prepending puts 00:12 first in the statement, so the rows are ordered by dir_caja and not
    // read in insertion order.
    auto rs = cloud().db().open("select nombre, calibracion from mixers order by dir_caja");
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toString(), "Mixer 1");
    rs->moveNext();
    EXPECT_EQ(rs->value(0).toString(), "Mixer d'Oro \\ 2");
    EXPECT_EQ(rs->value(1).toString(), "2,5");
    // The mixer exchanges keep their statements on the check's address.
    EXPECT_EQ(paths(), (QStringList{"/vremoto.php?", "/vremoto.php?"}));

    // The "^" ties the fault to statements that begin with the insert, leaving reads of the same
    // table alone.
    cloud().addFault("^insert into mixers", WebFault::withStatus(503, "Servicio no disponible"));
    EXPECT_FALSE(channel.write(batch.statement()));
    cloud().clearFaults();
    // A statement the cloud refuses answers an error status too.
    EXPECT_FALSE(channel.write("insert into no_existe values (1)"));
    // Readers take the body whatever the status.
    cloud().addFault("from mixers", WebFault::withStatus(500, R"([{"nombre":"M"}])"));
    // The row is returned in spite of the status 500, so a caller for whom the status matters has
    // to check it for itself.
    EXPECT_EQ(channel.query("select * from mixers").records.size(), 1);
}

// Body and reply in the configured character set.
TEST_F(CloudWeb, BodiesTravelInTheConfiguredCharacterSet) {
    for (const QString charset : {QStringLiteral("UTF-8"), QStringLiteral("Windows-1252")}) {
        // The server and the settings file are switched together; with only one of them changed,
        // the accented text would be misread.
        cloud().setCharset(charset);
        cloud().db().execute("delete from mixers");
        m_dir.write("Seteos_Nube.ini", cloudIni(cloud().hostPort(), 3306, "Codificacion: " + charset + "\r\n"));
        // Built after the file is rewritten, so that the channel works with the new character set.
        CloudChannel channel(variants::kMixerUpload);
        ASSERT_EQ(channel.start(), ChannelStart::Accepted);
        EXPECT_TRUE(channel.write("insert into mixers (cliente, nombre) values (17, 'Ñandú €')"));
        // Read straight from the server's database, which shows that the text was stored correctly
        // and not merely damaged and repaired on the way back.
        EXPECT_EQ(cloud().db().scalar("select nombre from mixers").toString(), "Ñandú €") << charset.toStdString();
        EXPECT_EQ(channel.query("select nombre from mixers").records.value(0).item("nombre").toString(), "Ñandú €");
    }
    QByteArray body;
    // Requests of both rounds are still recorded and the last insert wins, so this is the body
    // sent in the Windows-1252 round.
    for (const auto& r : cloud().requests())
        if (r.sql.startsWith("insert")) body = r.body;
    // The literal is split because "a" is a hexadecimal digit and would otherwise be taken into
    // the \xD1 escape.
    EXPECT_TRUE(body.contains("\xD1" "and\xFA \x80"));  // Windows-1252 bytes
}

// Network failures in their three classes.
TEST_F(CloudWeb, NetworkFailuresRaiseTheirErrorClasses) {
    // Nothing listening.
    m_dir.write("Seteos_Nube.ini", cloudIni("127.0.0.1:" + QString::number(test::closedPort())));
    {
        // A failed connection is raised as an error and not returned as a ChannelStart, so callers
        // of start() have to handle both.
        CloudChannel channel(variants::kMilkDownload);
        const int e = test::errorNumberOf([&] { channel.start(); });
        EXPECT_EQ(e, kNetFail);
        EXPECT_TRUE(isNetworkError(e));
    }
    // No reply at all.
    m_dir.write("Seteos_Nube.ini", cloudIni(cloud().hostPort(), 3306, "EsperaRespuesta: 1\r\n"));
    // The server accepts the connection but sends no answer; the caller gets the same number as
    // when nothing is listening.
    cloud().addFault("from clientes", WebFault::noReply());
    {
        CloudChannel channel(variants::kMilkDownload);
        EXPECT_EQ(test::errorNumberOf([&] { channel.start(); }), kNetFail);
    }
    cloud().clearFaults();
    // A reply later than the time-out (1 s).
    cloud().addFault("lectura_comederos", WebFault::delay(2500));
    {
        // The delay applies only to the bunk statement, so the account is accepted and it is the
        // query that runs out of time: 2.5 s against a limit of 1 s.
        CloudChannel channel(variants::kBunkDownload);
        ASSERT_EQ(channel.start(), ChannelStart::Accepted);
        QElapsedTimer timer;
        timer.start();
        const int e = test::errorNumberOf([&] { channel.query("select * from lectura_comederos where cliente = 17"); });
        EXPECT_EQ(e, kNetTimeout) << "the reply came, so the time-out did not end the wait";
    }
    // An address that is no address fails at open, and is no network error.
    G().Servidor_Nube = "mal servidor/ con blancos";
    {
        // The check address is fine and only the data address is unusable, yet start() already
        // fails, so the mistake shows before the first query.
        CloudChannel channel(variants::kBunkDownload);
        const int e = test::errorNumberOf([&] { channel.start(); });
        EXPECT_EQ(e, kNetBadAddress);
        // Code that treats network errors separately, for instance to suggest another try, will
        // not count a badly written address among them.
        EXPECT_FALSE(isNetworkError(e));
    }
    // How libcurl's failures are numbered (a name that does not resolve
    // cannot be tried here without asking a name server).
    EXPECT_EQ(errorNumberForCurl(28), kNetTimeout);  // operation timed out
    // A name that cannot be resolved gets the same number whether it is the server's or the
    // proxy's.
    EXPECT_EQ(errorNumberForCurl(6), kNetNoName);    // host not resolved
    EXPECT_EQ(errorNumberForCurl(5), kNetNoName);    // proxy not resolved
    EXPECT_EQ(errorNumberForCurl(7), kNetFail);      // could not connect
    EXPECT_EQ(errorNumberForCurl(52), kNetFail);     // empty reply
    EXPECT_EQ(errorNumberForCurl(56), kNetFail);     // receive error
    // The constants are compared with plain numbers, so that a change to their definitions fails
    // here even if the mapping above still agrees with it.
    EXPECT_EQ(kNetTimeout, -2147012894);
    EXPECT_EQ(kNetNoName, -2147012889);
    EXPECT_EQ(kNetFail, -2147467259);
}

// Direct ignores the environment's proxy; default and unset use it; the
// fixed credentials are offered to a proxy, never to the server.
TEST_F(CloudWeb, ProxySettingsPerVariant) {
    test::HttpProxyStandIn proxy;
    // libcurl takes the proxy for http addresses from the lower-case http_proxy. Both spellings of
    // no_proxy are emptied, because an exception for local addresses in the environment would
    // bypass the proxy and spoil the cases that expect it.
    test::ScopedEnv env("http_proxy", proxy.url().toUtf8());
    test::ScopedEnv noProxy("no_proxy", "");
    test::ScopedEnv noProxyUpper("NO_PROXY", "");

    struct Case {
        const char* what;
        ChannelVariant variant;
        QList<bool> viaProxy;  // check, data statement
    };
    // A variant that sets no proxy behaves like the default one; only the direct variants pass by
    // the environment's proxy.
    const QList<Case> cases = {
        {"trip download: direct twice", variants::kTripDownload, {false, false}},
        {"milk upload: default", variants::kMilkUpload, {true, true}},
        {"milk download: not set", variants::kMilkDownload, {true, true}},
        {"mixer download: direct", variants::kMixerDownload, {false, false}},
    };
    for (const Case& c : cases) {
        cloud().clearRequests();
        CloudChannel channel(c.variant);
        ASSERT_EQ(channel.start(), ChannelStart::Accepted) << c.what;
        // The rows do not matter here; the query is sent only to see which way the data statement
        // travels.
        channel.query("select * from mixers");
        const auto rs = cloud().requests();
        ASSERT_EQ(rs.size(), 2) << c.what;
        EXPECT_EQ(rs[0].viaProxy, c.viaProxy[0]) << c.what;
        EXPECT_EQ(rs[1].viaProxy, c.viaProxy[1]) << c.what;
        for (const auto& r : rs) EXPECT_EQ(r.header("authorization"), "") << c.what;
    }
    const QList<test::ProxiedRequest> through = proxy.requests();
    // Two of the four variants use the proxy, with two requests each. The first pair belongs to
    // the milk upload, in the order check and then data.
    ASSERT_EQ(through.size(), 4);
    // Through a proxy the empty query of the endpoint goes without its "?".
    EXPECT_EQ(through[0].target, QString("http://" + cloud().hostPort() + "/vremoto.php"));
    EXPECT_EQ(through[1].target, QString("http://" + cloud().hostPort() + "/datos"));
    EXPECT_EQ(through[1].body, "select * from mixers");

    // Flag 1: the credentials go to a proxy that asks for them.
    test::HttpProxyStandIn strict(true);
    // Replaces the outer http_proxy for the rest of the test. Locals are destroyed in reverse
    // order, so the earlier values come back in the right sequence.
    test::ScopedEnv envStrict("http_proxy", strict.url().toUtf8());
    cloud().clearRequests();
    WebRequest request;
    request.setProxy(ProxySetting::Default);
    request.open("http://" + cloud().hostPort() + "/");
    // Has to come after open(), which drops the credentials of the previous use, and before
    // send().
    request.setCredentials("user54_pellavo", "curbasol");
    request.send(kCheck);
    EXPECT_EQ(request.status(), 200);
    EXPECT_TRUE(request.responseText().contains("\"id\":17"));
    ASSERT_EQ(strict.requests().size(), 1);
    EXPECT_EQ(strict.requests()[0].credentials, "user54_pellavo:curbasol");
    // The proxy has received the credentials, but they must not be passed on to the server behind
    // it.
    EXPECT_EQ(cloud().requests().value(0).header("authorization"), "");
    // Opened again: the credentials are gone, and the proxy refuses.
    request.open("http://" + cloud().hostPort() + "/datos");
    request.send("select 1");
    // The proxy's refusal comes back as a status and is not raised as an error, so code that looks
    // only at errors would miss it.
    EXPECT_EQ(request.status(), 407);
}

// The statement builder: quoting and numbers from their values, whatever
// the locale; the write pattern's row order.
TEST(CloudSql, ValuesAreWrittenFromTheirValues) {
    // Keeps the current default locale for putting it back below. The checks in between use EXPECT
    // and not ASSERT, so a failed one does not skip the restore.
    const QLocale before;
    // This locale writes a decimal comma and groups thousands with points, so a number formatted
    // through it, such as 12,5 or 1.234.500, would show up at once.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Argentina));
    EXPECT_EQ(sqlQuoted("O'Brien"), "'O''Brien'");
    EXPECT_EQ(sqlQuoted("C:\\datos\\"), "'C:\\\\datos\\\\'");
    EXPECT_EQ(sqlQuoted(""), "''");
    EXPECT_EQ(sqlNumber(12.5), "12.5");
    EXPECT_EQ(sqlNumber(1234500.0), "1234500");
    EXPECT_EQ(sqlNumber(-0.001), "-0.001");
    // Large values are written out in full, without an exponent.
    EXPECT_EQ(sqlNumber(1e20), "100000000000000000000");
    EXPECT_EQ(sqlNumber(qint64(-7)), "-7");
    EXPECT_EQ(sqlValue(QDate(2024, 3, 5)), "'2024-03-05'");
    // A null value becomes an empty quoted text and not the SQL word NULL, so a column given one
    // receives ''.
    EXPECT_EQ(sqlValue(QVariant()), "''");
    EXPECT_EQ(sqlValue(true), "'1'");
    EXPECT_EQ(sqlValue(2.75), "'2.75'");
    EXPECT_EQ(sqlValue(QStringLiteral("2,75")), "'2,75'");  // text stays text
    QLocale::setDefault(before);

    EXPECT_EQ(parseClientId("007"), 7);
    EXPECT_EQ(parseClientId(" 17 "), 17);
    // Only plain digits 0 to 9 pass: signs, exponents, decimals and digits of other scripts are
    // refused, even though "+3" is a whole number.
    for (const char* bad : {"", "1 or 1=1", "17;", "1.0", "-1", "+3", "1e3", "١٧"})
        EXPECT_FALSE(parseClientId(QString::fromUtf8(bad)).has_value()) << bad;

    InsertBatch b("sobrantes", {"cliente", "id_viaje", "porc"});
    EXPECT_TRUE(b.isEmpty());
    // Without rows there is no statement at all, so callers should ask isEmpty() before sending.
    EXPECT_EQ(b.statement(), "");
    b.prepend({17, 844, 10.0});
    b.prepend({17, 845, 12.5});
    // Each prepended row goes in front of the earlier ones, so 845 comes before 844, and numbers
    // are quoted like text.
    EXPECT_EQ(b.statement(), "INSERT INTO sobrantes (cliente, id_viaje, porc) values ('17','845','12.5'),('17','844','10')");
    b.append({17, 846, 1.0});
    EXPECT_TRUE(b.statement().endsWith(",('17','846','1')"));
    // A row must have as many values as there are columns; one value for three columns raises an
    // error instead of producing a broken statement.
    EXPECT_EQ(test::errorNumberOf([&] { b.append({17}); }), err::InvalidProcedureCall);
}

// The web-edition upload: the check on the cloud's endpoint, every later
// statement to its own server (http:// + Direccion_Migracion).
TEST_F(CloudWeb, WebEditionStatementsGoToItsOwnServer) {
    // A second server with its own request list, so a statement sent to the wrong place is missing
    // from one list and extra in the other.
    test::WebEditionStandIn web;
    G().Tipo_Conexion_Nube = "ODBC";  // always the web route
    G().Direccion_Migracion = web.hostPort() + "/sql.php";
    CloudChannel channel(variants::kWebEdition);
    ASSERT_EQ(channel.route(), CloudRoute::Web);
    ASSERT_EQ(channel.start(), ChannelStart::Accepted);
    EXPECT_TRUE(channel.write("delete from corrales "));
    // Table and column names are used as given, including the backquotes; only the values are
    // quoted by the batch.
    InsertBatch corrales("`corrales`", {"`id`", "`nombre`", "`cabezas`"});
    // "007" is passed as text and keeps its zeros, where a number would arrive as '7'.
    corrales.prepend({"007", "Rodeo 7", 60});
    corrales.prepend({"8", "Rodeo 8", 45.5});
    EXPECT_TRUE(channel.write(corrales.statement()));
    EXPECT_FALSE(channel.query("select * from mixers").hasRows());

    // The cloud saw the account check and nothing more, although a delete, an insert and a read
    // followed it.
    EXPECT_EQ(paths(), QStringList{"/vremoto.php?"});
    const auto sent = web.requests();
    ASSERT_EQ(sent.size(), 3);
    for (const auto& r : sent) EXPECT_EQ(r.path, "/sql.php");
    EXPECT_EQ(sent[1].sql, "INSERT INTO `corrales` (`id`, `nombre`, `cabezas`) values ('8','Rodeo 8','45.5'),"
                           "('007','Rodeo 7','60')");
    // The rows are in the other server's own table, so the statement was not only delivered but
    // also ran there.
    EXPECT_EQ(web.db().scalar("select count(*) from corrales").toInt(), 2);
    EXPECT_EQ(web.db().scalar("select cabezas from corrales where id = '8'").toDouble(), 45.5);

    G().Direccion_Migracion.clear();
    // Servidor_Nube is still set, so this result shows that the variant takes its data address
    // from Direccion_Migracion alone and does not fall back on the cloud's.
    CloudChannel none(variants::kWebEdition);
    EXPECT_EQ(none.start(), ChannelStart::NoDataAddress);
}
