// The one access rule: a profile's DetallePerfil rows switch off the ribbon
// entries and sub-entries they name, told by the command they carry.
#include <gtest/gtest.h>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "feeds/FeedsDb.h"
#include "users/Access.h"

using namespace pellavo;

namespace {

class AccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_db = test::CompanyDb::create(db::Engine::Sqlite);
        conn().execute("insert into Tipo_De_Usuario values (2, 'Operador')");
    }
    db::Connection& conn() { return *m_db->conn; }
    qint64 entry(const char* caption) {
        return conn().scalar("select clave from detalle_menue where nombre = ?", {QString::fromLatin1(caption)}).toLongLong();
    }
    qint64 sub(const char* caption) {
        return conn().scalar("select id_submenu from submenu where nombre = ?", {QString::fromLatin1(caption)}).toLongLong();
    }
    std::unique_ptr<test::CompanyDb> m_db;
};

}  // namespace

TEST_F(AccessTest, RowsSwitchOffTheCommandsTheirEntriesCarry) {
    conn().execute("insert into DetallePerfil values (2, ?, 0)", {entry("Alimentos")});       // "carali"
    conn().execute("insert into DetallePerfil values (2, ?, 0)", {entry("Mis Datos")});       // id 5
    conn().execute("insert into DetallePerfil values (2, ?, ?)",
                   {entry("Mantenimiento de Tablas"), sub("Corrales")});                       // "corrales"
    conn().execute("insert into DetallePerfil values (2, ?, ?)", {entry("Temas"), sub("Negro")});  // id 502
    conn().execute("insert into DetallePerfil values (1, ?, 0)", {entry("Dietas")});          // another profile

    const users::Acceso a = users::Acceso::leer(conn(), 2);
    struct Case {
        const char* key;
        int id;
        bool allowed;
    };
    const Case cases[] = {
        {"carali", 0, false}, {"CARALI", 11, false}, {"corrales", 0, false}, {"", 5, false}, {"", 502, false},
        {"diet", 0, true},    {"categorias", 0, true}, {"", 501, true},     {"", 3, true},   {"inexistente", 0, true},
        // A keyed command is not refused by a keyless entry's id it does not carry.
        {"caralicon", 12, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a.permite(QString::fromLatin1(c.key), c.id), c.allowed) << c.key << " " << c.id;

    // The holder of restricted sub-entries keeps its other sub-entries open.
    EXPECT_TRUE(a.permite("turnos"));
    // Profile 1 is restricted by its own rows only.
    const users::Acceso admin = users::Acceso::leer(conn(), 1);
    EXPECT_FALSE(admin.permite("diet"));
    EXPECT_TRUE(admin.permite("carali"));
    EXPECT_TRUE(admin.permite("", 5));
}
