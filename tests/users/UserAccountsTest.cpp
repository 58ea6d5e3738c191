// User accounts: save, delete, passwords and the users list, on both engines.
#include <gtest/gtest.h>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/login/Credentials.h"
#include "feeds/FeedsDb.h"
#include "users/UserAccounts.h"
#include "users/UsersTables.h"

using namespace pellavo;
using namespace pellavo::users;

namespace {

// Each engine gets one database, made by the first test that needs it and kept in a static map for
// the later ones. Tests therefore share a schema but no rows: SetUp empties the tables and resets
// the globals before every test.
class UserAccounts : public ::testing::TestWithParam<db::Engine> {
public:
    static void TearDownTestSuite() { databases().clear(); }

protected:
    void SetUp() override {
        // operator[] puts an empty pointer in the map the first time an engine is seen, so create
        // runs once per engine and later tests reuse the result.
        auto& slot = databases()[GetParam()];
        if (!slot) slot = test::CompanyDb::create(GetParam());
        m_db = slot.get();
        // Link and password rows go before the trips and users they refer to, an order that also
        // holds where foreign keys are enforced.
        for (const char* t : {"viajes_operarios", "viajes", "usuario_tableta", "usuario"})
            conn().execute(QStringLiteral("delete from ") + t);
        // Profile 1 stays because user() assigns it; the profile 2 that the list test inserts must
        // not last into another test.
        conn().execute("delete from Tipo_De_Usuario where id_tipo_usuario <> 1");
        // The globals outlive a test, so a logged-in user set by one would change what the next
        // may delete. The connection is assigned after the reset, which would otherwise wipe it.
        G() = Globals();
        G().Conexion_Principal = m_db->conn;
    }
    void TearDown() override { G() = Globals(); }
    db::Connection& conn() { return *m_db->conn; }
    qint64 count(const QString& sql, const db::Params& p = {}) { return conn().scalar(sql, p).toLongLong(); }

    // The id is left unset, which makes guardarUsuario add a row instead of modifying one. The
    // apostrophe in the surname puts a quote through every save that keeps it.
    static Usuario user(const QString& nick, qint64 dni, bool operario = false, bool defa = false) {
        Usuario u;
        u.idTipo = 1;
        u.nombre = QStringLiteral("Ana");
        u.apellido = QStringLiteral("D'Amico");
        u.dni = dni;
        u.nick = nick;
        u.operario = operario;
        u.defa = defa;
        return u;
    }
    // Works on a copy, into which guardarUsuario writes the new id. Keep the returned user if it
    // will be saved again or looked up by id; the argument passed in still has none.
    Usuario saved(Usuario u, const Claves& c = {}) {
        const QString refusal = guardarUsuario(conn(), u, c);
        EXPECT_EQ(refusal, "");
        return u;
    }
    QString clave(qint64 id) { return conn().scalar("select clave from usuario where id = ?", {id}).toString(); }

    test::CompanyDb* m_db = nullptr;

private:
    // The map is built on first use and emptied by TearDownTestSuite, so the databases close
    // before static destruction begins.
    static std::map<db::Engine, std::unique_ptr<test::CompanyDb>>& databases() {
        static std::map<db::Engine, std::unique_ptr<test::CompanyDb>> d;
        return d;
    }
};

}  // namespace

TEST(UserAccountsInput, DniAndIdsAreWholeNumbersOnly) {
    // Nine digits are one too many for a DNI, while the eight of 12345678 pass. Signs, separators
    // and exponents are refused, not skipped.
    for (const char* bad : {"0 or 1=1", "1,5", "-", "", " ", "123456789", "12.5", "1e3", "-5"})
        EXPECT_FALSE(leerDni(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(leerDni(" 12345678 "), 12345678);
    // A leading zero is dropped on reading and does not mean octal; formatoDni pads back to three
    // digits, so 099 survives the round trip.
    EXPECT_EQ(leerDni("099"), 99);
    EXPECT_EQ(leerEntero("5000000000"), 5000000000LL);
    EXPECT_FALSE(leerEntero("1 or 1=1"));
    EXPECT_EQ(formatoDni(99), "099");
    EXPECT_EQ(formatoDni(30123456), "30123456");
}

// Passwords: equal typed boxes are hashed; empty boxes keep the stored one
// when modifying and store an empty clave when adding.
TEST_P(UserAccounts, PasswordsAreHashedKeptOrEmpty) {
    Usuario a = saved(user("ana'b", 100), {QStringLiteral("s3creta"), {}});
    EXPECT_TRUE(login::isPasswordHash(clave(a.id)));
    login::LoggedUser who;
    EXPECT_TRUE(login::checkCredentials(conn(), "ana'b", "s3creta", &who));
    EXPECT_EQ(who.displayName, "Ana, D'Amico");

    // a already has its id, so the next save is a modification: the address changes while the
    // stored hash must stay the same text.
    const QString before = clave(a.id);
    a.direccion = QStringLiteral("Calle 1");
    saved(a);  // empty boxes
    EXPECT_EQ(clave(a.id), before);
    saved(a, {QStringLiteral("otra"), {}});
    EXPECT_TRUE(login::checkCredentials(conn(), "ana'b", "otra", nullptr));
    EXPECT_FALSE(login::checkCredentials(conn(), "ana'b", "s3creta", nullptr));

    const Usuario b = saved(user("beto", 200));
    EXPECT_EQ(clave(b.id), "");
    // An empty clave means no login at all, so typing an empty password must not match it.
    EXPECT_FALSE(login::checkCredentials(conn(), "beto", "", nullptr));
}

// The default flag moves, and a new operator is linked to every trip in the
// same save; a modification adds or removes no links.
TEST_P(UserAccounts, DefaultFlagMovesAndNewOperatorsDriveEveryTrip) {
    for (int i = 0; i < 3; ++i) conn().execute("insert into viajes (descripcion) values ('v')");
    Usuario a = saved(user("a", 1, false, true));
    Usuario b = saved(user("b", 2, false, true));
    // The total and the count for b are both needed: together they show that b has the flag and
    // that a lost it. Comparing with <> 0 accepts -1 as well as 1 for true.
    EXPECT_EQ(count("select count(*) from usuario where defa <> 0"), 1);
    EXPECT_EQ(count("select count(*) from usuario where defa <> 0 and id = ?", {b.id}), 1);
    b.nombre = QStringLiteral("Beto");
    saved(b);  // stays the only default
    EXPECT_EQ(count("select count(*) from usuario where defa <> 0 and id = ?", {b.id}), 1);
    EXPECT_EQ(count("select count(*) from usuario where defa <> 0"), 1);

    Usuario op = saved(user("op", 3, true));
    EXPECT_EQ(count("select count(*) from viajes_operarios where ID_OPE = ?", {op.id}), 3);
    // The join drops links whose id_viaje matches no trip, which the plain count above would still
    // include.
    EXPECT_EQ(count("select count(*) from viajes_operarios v join viajes t on t.id = v.id_viaje where v.ID_OPE = ?",
                    {op.id}),
              3);
    // The local a still has defa = true from its first save, so this save asks for the flag again;
    // from here on only links are checked.
    a.operario = true;
    saved(a);  // ticked later: no links
    EXPECT_EQ(count("select count(*) from viajes_operarios where ID_OPE = ?", {a.id}), 0);
    op.operario = false;
    saved(op);  // unticked: his links stay
    EXPECT_EQ(count("select count(*) from viajes_operarios where ID_OPE = ?", {op.id}), 3);
    saved(user("sin", 4));
    EXPECT_EQ(count("select count(*) from viajes_operarios"), 3);
}

// Another user's DNI or nick, and a row gone meanwhile, are refused with
// nothing written.
TEST_P(UserAccounts, DuplicatesAndVanishedRowsAreRefused) {
    Usuario a = saved(user("ana", 100, false, true));
    Usuario b = saved(user("beto", 200));
    struct Case {
        qint64 dni;
        const char* nick;
        bool nuevo;
        QString message;
    };
    // Each row clashes on one field only, so the expected message is unambiguous. ANA against the
    // stored ana shows that nicks are compared without regard to case; the last two rows modify
    // beto, keeping his own nick or DNI.
    const Case cases[] = {
        {100, "otro", true, kDniRepetido},
        {300, "ANA", true, kNickRepetido},
        {100, "beto", false, kDniRepetido},
        {200, "ana", false, kNickRepetido},
    };
    for (const Case& c : cases) {
        Usuario u = c.nuevo ? user(QString::fromLatin1(c.nick), c.dni, true, true) : b;
        u.dni = c.dni;
        u.nick = QString::fromLatin1(c.nick);
        // Every refused save also asks for the default flag, so one that cleared the old default
        // before refusing would show up in the count below.
        u.defa = true;
        EXPECT_EQ(guardarUsuario(conn(), u, {}), c.message) << c.nick;
    }
    EXPECT_EQ(count("select count(*) from usuario"), 2);
    EXPECT_EQ(count("select count(*) from usuario where defa <> 0 and id = ?", {a.id}), 1);  // flag not taken
    EXPECT_EQ(buscarPorId(conn(), b.id)->nick, "beto");

    // Saving a user under his own DNI and nick is no duplicate.
    b.telefono = QStringLiteral("(00351) - 44445555");
    saved(b);
    // Gone meanwhile.
    conn().execute("delete from usuario where id = ?", {b.id});
    b.nombre = QStringLiteral("Nuevo");
    // b still carries the id of the deleted row; the save must not fall back to adding him again,
    // hence the count of 1.
    EXPECT_EQ(guardarUsuario(conn(), b, {}), kUsuarioNoExiste);
    EXPECT_EQ(count("select count(*) from usuario"), 1);
}

// The tablet password goes with the operator: set, kept by empty boxes,
// gone when he stops being an operator or is deleted; the login never takes it.
TEST_P(UserAccounts, TabletPasswordGoesWithTheOperator) {
    // The first box is the login password and the second the tablet one. claveTableta returns the
    // latter as typed.
    Usuario op = saved(user("op", 10, true), {QStringLiteral("login1"), QStringLiteral("tab'1")});
    EXPECT_EQ(claveTableta(conn(), op.id), "tab'1");
    EXPECT_NE(clave(op.id), "tab'1");
    EXPECT_FALSE(login::checkCredentials(conn(), "op", "tab'1", nullptr));
    saved(op);
    EXPECT_EQ(claveTableta(conn(), op.id), "tab'1");
    saved(op, {{}, QStringLiteral("nueva")});
    EXPECT_EQ(claveTableta(conn(), op.id), "nueva");
    // Once operario is false, a typed tablet password is ignored and the stored row is removed in
    // the same save.
    op.operario = false;
    saved(op, {{}, QStringLiteral("ignorada")});
    EXPECT_EQ(count("select count(*) from usuario_tableta"), 0);

    Usuario other = saved(user("op2", 11, true), {{}, QStringLiteral("t2")});
    EXPECT_EQ(clave(other.id), "");
    EXPECT_EQ(eliminarUsuario(conn(), other.id), "");
    EXPECT_EQ(count("select count(*) from usuario_tableta"), 0);
}

// Delete by id: his links and tablet password go with him, nobody else's;
// the logged-in user's own row stays.
TEST_P(UserAccounts, DeleteTakesTheShownUserById) {
    // The trip must exist before the users, since links are made when an operator is added. b is
    // the control: his link and password must outlive a's deletion.
    conn().execute("insert into viajes (descripcion) values ('v')");
    const Usuario a = saved(user("a", 50, true), {{}, QStringLiteral("ta")});
    const Usuario b = saved(user("b", 51, true), {{}, QStringLiteral("tb")});
    EXPECT_EQ(eliminarUsuario(conn(), a.id), "");
    EXPECT_FALSE(buscarPorId(conn(), a.id));
    EXPECT_EQ(count("select count(*) from viajes_operarios where ID_OPE = ?", {a.id}), 0);
    EXPECT_EQ(count("select count(*) from viajes_operarios where ID_OPE = ?", {b.id}), 1);
    EXPECT_EQ(claveTableta(conn(), b.id), "tb");
    EXPECT_EQ(eliminarUsuario(conn(), a.id), kUsuarioNoExiste);

    G().Nombre_Usuario = QStringLiteral("Ana, D'Amico");
    // Both users have the same display name, so the DNI 51 is what singles out b as the logged-in
    // user.
    G().Dni_Usuario = 51;
    EXPECT_EQ(eliminarUsuario(conn(), b.id), kNoEliminarPropio);
    EXPECT_TRUE(buscarPorId(conn(), b.id));
}

// The list in one query, by surname, with the profile's name ("" when it is
// missing); the anonymous operator is the row given.
TEST_P(UserAccounts, ListAndAnonymousOperator) {
    conn().execute("insert into Tipo_De_Usuario values (2, 'Operario')");
    Usuario z = user("z", 7);
    z.apellido = QStringLiteral("Zapata");
    saved(z);
    Usuario x = user("x", 8);
    x.apellido = QStringLiteral("Alvarez");
    // No profile 77 exists; the user must still be listed, with an empty profile name.
    x.idTipo = 77;
    saved(x);
    crearOperarioAnonimo(conn());
    crearOperarioAnonimo(conn());  // once only
    const QList<FilaUsuario> rows = listarUsuarios(conn());
    ASSERT_EQ(rows.size(), 3);
    // The rows were saved as Zapata, Alvarez, Anonimo, so insertion order could not pass: "-"
    // sorts before the letters.
    EXPECT_EQ(rows[0].nombreCompleto, "-, Anonimo");
    EXPECT_EQ(rows[0].id, 0);
    EXPECT_EQ(rows[0].perfil, "Operario");
    EXPECT_EQ(rows[1].nombreCompleto, "Alvarez, Ana");
    EXPECT_EQ(rows[1].perfil, "");
    EXPECT_EQ(rows[2].perfil, "Administrador");
    const std::optional<Usuario> anon = buscarPorDni(conn(), 99);
    ASSERT_TRUE(anon);
    // 0 is a real id here, so whether a user was found is told by the optional and not by the id.
    EXPECT_EQ(anon->id, 0);
    EXPECT_TRUE(anon->operario);
    EXPECT_FALSE(anon->defa);
    EXPECT_EQ(anon->nick, "Anonimo");
    EXPECT_EQ(clave(0), "");
}

// The lambda ends each test name with the engine in place of an index, so a failure shows which
// one broke.
INSTANTIATE_TEST_SUITE_P(Engines, UserAccounts, ::testing::Values(db::Engine::Sqlite, db::Engine::MySql),
                         [](const auto& info) { return info.param == db::Engine::Sqlite ? "Sqlite" : "MySql"; });

// Ids past 32 bits are read and written whole.
TEST(UserAccountsIds, SixtyFourBitIds) {
    auto db = test::CompanyDb::create(db::Engine::Sqlite);
    db::Connection& c = *db->conn;
    c.execute("insert into usuario (Id_Tipo_Usuario, nombre, apellido, dni, clave, nick, operario, defa, id) "
              "values (1, 'A', 'B', 5, '', 'big', -1, 0, 5000000000)");
    c.execute("insert into viajes (id, descripcion) values (6000000000, 'v')");
    std::optional<Usuario> u = buscarPorDni(c, 5);
    ASSERT_TRUE(u);
    // Cut to 32 bits, this id would read as 705032704.
    EXPECT_EQ(u->id, 5000000000LL);
    u->nombre = QStringLiteral("Grande");
    // The tablet password is kept only because the stored -1 was read back as operario = true.
    EXPECT_EQ(guardarUsuario(c, *u, {{}, QStringLiteral("t")}), "");
    EXPECT_EQ(claveTableta(c, 5000000000LL), "t");
    Usuario n;
    n.dni = 6;
    n.nick = QStringLiteral("nuevo");
    n.operario = true;
    EXPECT_EQ(guardarUsuario(c, n, {}), "");
    EXPECT_GT(n.id, 5000000000LL);
    // The new operator is linked to the one trip, whose id would become 1705032704 if cut to 32
    // bits.
    EXPECT_EQ(c.scalar("select id_viaje from viajes_operarios where ID_OPE = ?", {n.id}).toLongLong(), 6000000000LL);
    EXPECT_EQ(eliminarUsuario(c, 5000000000LL), "");
}
