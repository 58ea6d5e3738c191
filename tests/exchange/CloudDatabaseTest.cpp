#include <gtest/gtest.h>

#include "CloudStandIns.h"
#include "QtPrinting.h"
#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "exchange/CloudChannel.h"
#include "exchange/WebRequest.h"

using namespace pellavo;
using namespace pellavo::exchange;

namespace {

// The remote-database route against the cloud's MySQL stand-in: the
// built-in account (clientes, mixers) in Seteos_Nube.ini, the company's
// account in the settings globals.
class CloudDatabase : public ::testing::Test {
public:
    static void SetUpTestSuite() { s_db = new test::RemoteCloudDb(); }
    static void TearDownTestSuite() {
        delete s_db;
        s_db = nullptr;
    }

protected:
    // The server outlives each test, so rows left by the previous one must go first. The globals
    // are reset before they are filled, so no setting carries over. The id and password given to
    // addClient must equal Id_Cliente_Nube and Password_Nube, or start() refuses.
    void SetUp() override {
        G() = Globals();
        remote().builtInDb().execute("delete from clientes");
        remote().builtInDb().execute("delete from mixers");
        remote().companyDb().execute("delete from lectura_viajes_feed");
        remote().companyDb().execute("delete from cabezas_produccion");
        remote().addClient(17, "secreto");
        writeIni(remote().port());
        G().Tipo_Conexion_Nube = "ODBC";
        G().Id_Cliente_Nube = "17";
        G().Password_Nube = "secreto";
        G().Servidor_Nube = remote().host();
        G().Base_Nube = remote().company().database;
        G().Usuario_Base_Nube = remote().company().user;
        G().Password_Base_Nube = remote().company().password;
    }
    void TearDown() override { G() = Globals(); }

    // Takes the port as an argument so that a test can point the built-in account at a dead port
    // while the other values stay valid.
    void writeIni(int port) {
        const db::MySqlParams& b = remote().builtIn();
        m_dir.write("Seteos_Nube.ini", ("Base: " + b.database + "\r\nUsuario: " + b.user + "\r\nPass: " + b.password +
                                        "\r\nServidor: " + b.host + "\r\nPuerto: " + QString::number(port) +
                                        "\r\nEsperaConexion: 2\r\nEsperaRespuesta: 5\r\n")
                                           .toUtf8());
    }
    // Valid only between SetUpTestSuite and TearDownTestSuite; outside them the pointer is null.
    static test::RemoteCloudDb& remote() { return *s_db; }

    test::ProgramDir m_dir;
    static test::RemoteCloudDb* s_db;
};
test::RemoteCloudDb* CloudDatabase::s_db = nullptr;

}  // namespace

// The check runs on the built-in account; the data statements on the
// company's database, read by position; the built-in tables are not there.
TEST_F(CloudDatabase, AcceptedAccountOpensTheCompanyDatabase) {
    remote().companyDb().execute(
        "insert into lectura_viajes_feed (id_viaje, turno, id_receta, des_receta, fecha, cab_tot, kg_tot_sug, "
        "kg_tot_real, id_prg, id_pres, cliente) values (501, 1, 3, 'Vacas', '2024-03-05', 120, 1500, 1480, 9, '44', 17)");
    CloudChannel channel(variants::kTripDownload);
    ASSERT_EQ(channel.route(), CloudRoute::Database);
    ASSERT_EQ(channel.start(), ChannelStart::Accepted);
    auto rs = channel.remote().open("select * from lectura_viajes_feed where cliente = " + channel.clientIdSql() +
                                        " and  id_viaje > 0  order by id_viaje",
                                    {}, db::LockType::ReadOnly);
    ASSERT_FALSE(rs->eof());
    // Positions run one past the insert's column list, because the table has a column ahead of
    // id_viaje: id_viaje is 1, des_receta is 4, fecha is 5 and id_pres is 10. Reordering the feed
    // table breaks these reads.
    EXPECT_EQ(rs->value(1).toInt(), 501);
    EXPECT_EQ(rs->value(4).toString(), "Vacas");
    EXPECT_EQ(rs->value(5).toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(rs->value(10).toString(), "44");
    EXPECT_NE(test::errorNumberOf([&] { channel.remote().open("select * from clientes"); }), 0);

    // Writes run as statements; a refusal raises.
    EXPECT_TRUE(channel.write("INSERT INTO cabezas_produccion (cliente, fecha, usuario, turno, total_cabezas, "
                              "total_litros, id_prg) values ('17','2024-03-05','Juan','Mañana','100','2500','3')"));
    // SetUp emptied the table, so exactly one row proves that the write reached the company's
    // database.
    EXPECT_EQ(remote().companyDb().scalar("select count(*) from cabezas_produccion").toInt(), 1);
    EXPECT_NE(test::errorNumberOf([&] { channel.write("insert into no_existe values (1)"); }), 0);
}

// No row on the built-in account refuses; the mixer register keeps the
// built-in account for its statements.
TEST_F(CloudDatabase, RefusalAndTheBuiltInAccountOfTheMixerRegister) {
    // The row in clientes still holds "secreto"; only the local setting differs, so the lookup
    // finds no match.
    G().Password_Nube = "otra";
    {
        CloudChannel channel(variants::kTripDownload);
        EXPECT_EQ(channel.start(), ChannelStart::Refused);
        EXPECT_FALSE(channel.accepted());
    }
    // The quotes must stay part of the compared value. Read as SQL, '1'='1' would hold for the row
    // of client 17 and the answer would be Accepted.
    G().Password_Nube = "x' or '1'='1";
    {
        CloudChannel channel(variants::kTripDownload);
        EXPECT_EQ(channel.start(), ChannelStart::Refused);
    }
    G().Password_Nube = "secreto";
    remote().builtInDb().execute("insert into mixers (cliente, dir_caja, nombre) values (17, '00:11', 'M1'), "
                                 "(18, '00:12', 'Otro')");
    CloudChannel mixers(variants::kMixerDownload);
    ASSERT_EQ(mixers.start(), ChannelStart::Accepted);
    auto rs = mixers.remote().open("select * from mixers where cliente = 17 order by nombre", {},
                                   db::LockType::ReadOnly);
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(2).toString(), "M1");
    // The company's connection is not needed there: no company server set.
    G().Servidor_Nube.clear();
    CloudChannel again(variants::kMixerUpload);
    EXPECT_EQ(again.start(), ChannelStart::Accepted);
    CloudChannel trips(variants::kTripDownload);
    // The account itself is still valid, so the result differs from Refused: the trip download
    // also needs the company's server, which is now empty.
    EXPECT_EQ(trips.start(), ChannelStart::NoDataAddress);
}

// A lower-case "odbc" takes the web route; a dead server raises an error of
// the network class; a bad client id stops before connecting.
TEST_F(CloudDatabase, RouteChoiceAndFailures) {
    G().Tipo_Conexion_Nube = "odbc";
    EXPECT_EQ(CloudChannel(variants::kMilkDownload).route(), CloudRoute::Web);
    G().Tipo_Conexion_Nube = "ODBC";
    // This variant goes to the web even with the exact "ODBC" setting that sends the trip download
    // to the database.
    EXPECT_EQ(CloudChannel(variants::kWebEdition).route(), CloudRoute::Web);

    writeIni(test::closedPort());
    {
        CloudChannel channel(variants::kMilkUpload);
        // A connection failure leaves start() as an error, not as a ChannelStart value, so callers
        // must handle both.
        const int e = test::errorNumberOf([&] { channel.start(); });
        EXPECT_EQ(e, kNetFail);
        EXPECT_TRUE(isNetworkError(e));
    }
    // The ini still names the closed port, so a connection attempt would raise; getting
    // BadClientId back shows that the id is checked first.
    G().Id_Cliente_Nube = "17; delete from clientes";
    CloudChannel channel(variants::kMilkUpload);
    EXPECT_EQ(channel.start(), ChannelStart::BadClientId);
    // The one row is the client registered in SetUp, so the delete inside the id never ran.
    EXPECT_EQ(remote().builtInDb().scalar("select count(*) from clientes").toInt(), 1);
}
