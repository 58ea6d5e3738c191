// The operators' password for the tablets and the web edition, kept apart
// from the hashed login password.
#include <gtest/gtest.h>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/login/Credentials.h"
#include "core/schema/Upgrade.h"
#include "feeds/FeedsDb.h"
#include "shell/CompanyCatalog.h"
#include "users/UsersTables.h"

using namespace pellavo;

namespace {

// Checks on each database engine how an operator's peer password is stored beside the login
// password. Every test starts with both user tables empty and the global main connection pointing
// at the engine's database. It then inserts users with a chosen clave, runs the schema upgrade or
// a login, and reads back what the peers would get. The databases are shared by the suite's tests.
class PeerPassword : public ::testing::TestWithParam<db::Engine> {
public:
    static void TearDownTestSuite() { databases().clear(); }

protected:
    void SetUp() override {
        // The first test of an engine finds a null slot and creates the database; later ones reuse
        // it, so rows must be deleted here.
        auto& slot = databases()[GetParam()];
        if (!slot) slot = test::CompanyDb::create(GetParam());
        m_db = slot.get();
        conn().execute("delete from usuario_tableta");
        conn().execute("delete from usuario");
        G().Conexion_Principal = m_db->conn;
    }
    // Drops only the global's reference; the map keeps the database for the next test.
    void TearDown() override { G().Conexion_Principal.reset(); }
    db::Connection& conn() { return *m_db->conn; }
    // Stores clave exactly as given, so the caller decides between plain and hashed. The id is
    // looked up by nick, which must be unique within a test.
    qint64 user(const QString& nick, const QString& clave, bool operario) {
        conn().execute("insert into usuario (Id_Tipo_Usuario, nombre, apellido, dni, direccion, telefono, clave, nick, "
                       "operario, defa) values (1, 'N', 'A', 0, '', '', ?, ?, ?, 0)",
                       {clave, nick, operario ? -1 : 0});
        return conn().scalar("select id from usuario where nick = ?", {nick}).toLongLong();
    }
    test::CompanyDb* m_db = nullptr;

private:
    static std::map<db::Engine, std::unique_ptr<test::CompanyDb>>& databases() {
        static std::map<db::Engine, std::unique_ptr<test::CompanyDb>> d;
        return d;
    }
};

}  // namespace

// The upgrade copies the plain clave of operators only, once; a hashed clave
// or a non-operator gets nothing; an existing peer password is kept.
TEST_P(PeerPassword, UpgradeCopiesOperatorsPlainPasswordsOnce) {
    const qint64 op = user("op", "1234", true);
    const qint64 hashed = user("hash", login::hashPassword("x", 1), true);
    const qint64 admin = user("admin", "clave", false);
    const qint64 kept = user("kept", "vieja", true);
    users::guardarClaveTableta(conn(), kept, "nueva");

    schema::Comprobar_Tablas(conn(), schema::companyCatalog(), true);
    // The second run must change nothing: no extra rows, and "nueva" still in place.
    schema::Comprobar_Tablas(conn(), schema::companyCatalog(), true);

    EXPECT_EQ(users::claveTableta(conn(), op), "1234");
    EXPECT_EQ(users::claveTableta(conn(), hashed), "");
    EXPECT_EQ(users::claveTableta(conn(), admin), "");
    EXPECT_EQ(users::claveTableta(conn(), kept), "nueva");
    // Only op and kept have rows. An empty claveTableta alone would not tell a missing row from an
    // empty one.
    EXPECT_EQ(conn().scalar("select count(*) from usuario_tableta").toInt(), 2);
}

// The login that rehashes an operator's plain clave keeps it for the peers
// first; the peer password itself never logs in.
TEST_P(PeerPassword, LoginKeepsThePlainPasswordForThePeersAndNeverAcceptsIt) {
    const qint64 op = user("op", "1234", true);
    const qint64 admin = user("admin", "clave", false);
    ASSERT_TRUE(login::checkCredentials(conn(), "op", "1234", nullptr));
    ASSERT_TRUE(login::checkCredentials(conn(), "admin", "clave", nullptr));
    EXPECT_TRUE(login::isPasswordHash(conn().scalar("select clave from usuario where id = ?", {op}).toString()));
    EXPECT_EQ(users::claveTableta(conn(), op), "1234");
    EXPECT_EQ(users::claveTableta(conn(), admin), "");

    users::guardarClaveTableta(conn(), op, "tableta");
    EXPECT_FALSE(login::checkCredentials(conn(), "op", "tableta", nullptr));
    // This login checks against the hash stored by the first one, and must not overwrite "tableta"
    // with "1234".
    EXPECT_TRUE(login::checkCredentials(conn(), "op", "1234", nullptr));
    EXPECT_EQ(users::claveTableta(conn(), op), "tableta");
}

PELLAVO_BOTH_ENGINES(PeerPassword);
