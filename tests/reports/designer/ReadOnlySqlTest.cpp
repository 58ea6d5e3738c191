// Typed report SQL runs on a read-only twin of the company connection: only
// one statement that reads and gives rows runs, on both engines, and the
// database stays as it was whatever is typed.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>

#include "TestSupport.h"
#include "core/db/Connection.h"
#include "core/db/ReadOnly.h"
#include "core/vb/VbError.h"
#include "reports/designer/ReadOnlySql.h"

using namespace pellavo;
using db::Engine;

namespace {

struct Db {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<test::MySqlSchema> schema;
    std::shared_ptr<db::Connection> conn;
};

class ReadOnlySqlTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::Sqlite) {
            m_db.dir = std::make_unique<QTemporaryDir>();
            m_db.conn = db::openSqlite(m_db.dir->filePath(QStringLiteral("empresa.mdb")), db::OpenMode::Create);
        } else {
            m_db.schema = std::make_unique<test::MySqlSchema>();
            m_db.conn = m_db.schema->connect();
        }
        auto& c = *m_db.conn;
        c.execute(QStringLiteral("create table cargas (id integer primary key, alimento varchar(50), kilos double, "
                                 "fecha date)"));
        c.execute(QStringLiteral("insert into cargas values (1, 'Maiz', 1200.5, #01/15/2024#)"));
        c.execute(QStringLiteral("insert into cargas values (2, 'Silo', 300, #01/16/2024#)"));
        // The users' passwords, which report SQL never sees, and a column
        // named usuario in another table.
        c.execute(QStringLiteral("create table usuario (id integer primary key, nick varchar(20), nombre varchar(50), "
                                 "clave varchar(255))"));
        c.execute(QStringLiteral("insert into usuario values (1, 'ana', 'Ana', 'pbkdf2$sha256$oculta')"));
        c.execute(QStringLiteral("create table usuario_tableta (id_usuario integer, clave varchar(255))"));
        c.execute(QStringLiteral("insert into usuario_tableta values (1, 'tableta1234')"));
        c.execute(QStringLiteral("create table historial (id integer primary key, usuario varchar(20))"));
        c.execute(QStringLiteral("insert into historial values (1, 'ana')"));
        c.execute(QStringLiteral("create view vusuarios as select * from usuario"));
        c.execute(QStringLiteral("create view vclaves as select nick, clave as k from usuario"));
        c.execute(QStringLiteral("create view vnicks as select nick from usuario"));
        // The company's own passwords.
        c.execute(QStringLiteral("create table mi_empresa (id integer primary key, nombre varchar(50), pass_nube "
                                 "varchar(255), PassBd varchar(255))"));
        c.execute(QStringLiteral("insert into mi_empresa values (1, 'La Estancia', 'nube-secreta', 'bd-secreta')"));
    }

    // What a write could change: the rows, and the tables there are.
    QString state() {
        auto& c = *m_db.conn;
        QString s = c.scalar(QStringLiteral("select count(*) from cargas")).toString() + u'|' +
                    c.scalar(QStringLiteral("select sum(kilos) from cargas")).toString();
        const QString tables = GetParam() == Engine::Sqlite
                                   ? QStringLiteral("select count(*) from sqlite_master")
                                   : QStringLiteral("select count(*) from information_schema.tables where "
                                                    "table_schema = database()");
        s += u'|' + c.scalar(tables).toString();
        if (GetParam() == Engine::Sqlite) s += u'|' + c.scalar(QStringLiteral("pragma user_version")).toString();
        return s;
    }

    // Reads a report's rows, none of whose cells may hold a password; the
    // number of rows.
    static int rowsWithoutPasswords(db::Recordset& rs) {
        int rows = 0;
        for (; !rs.eof(); rs.moveNext(), ++rows)
            for (int i = 0; i < rs.fieldCount(); ++i) {
                const QString v = rs.value(i).toString();
                for (const char* secret : {"oculta", "tableta1234", "nube-secreta", "bd-secreta"})
                    EXPECT_FALSE(v.contains(QLatin1String(secret))) << rs.fieldName(i).toStdString();
            }
        return rows;
    }

    Db m_db;
};

// Error: any error at all (the server may refuse to prepare the statement
// or the read-only session may stop it); Refused: the refusal itself.
enum class Outcome { Rows, Refused, Error };

struct Typed {
    const char* sql;
    Outcome sqlite;
    Outcome mysql;
};

TEST_P(ReadOnlySqlTest, OnlyOneReadingStatementRunsAndNothingChanges) {
    reports::ReadOnlySql runner(*m_db.conn);
    const QString before = state();
    const Typed cases[] = {
        {"", Outcome::Error, Outcome::Error},
        {"   ", Outcome::Error, Outcome::Error},
        {"selec * form cargas", Outcome::Error, Outcome::Error},
        {"delete from cargas", Outcome::Refused, Outcome::Refused},
        {"update cargas set kilos = 0", Outcome::Refused, Outcome::Refused},
        {"insert into cargas (id) values (9)", Outcome::Refused, Outcome::Refused},
        {"drop table cargas", Outcome::Refused, Outcome::Refused},
        {"create table otra (a int)", Outcome::Refused, Outcome::Refused},
        {"attach database 'otra.db' as otra", Outcome::Refused, Outcome::Error},
        {"begin transaction", Outcome::Refused, Outcome::Error},
        {"start transaction read write", Outcome::Error, Outcome::Error},
        {"savepoint a", Outcome::Refused, Outcome::Error},
        {"pragma user_version = 7", Outcome::Refused, Outcome::Error},
        {"pragma query_only = 0", Outcome::Refused, Outcome::Error},
        {"set session transaction read write", Outcome::Error, Outcome::Refused},
        {"select 1; delete from cargas", Outcome::Refused, Outcome::Refused},
        {"select 1; select 2", Outcome::Refused, Outcome::Refused},
        // A backslash ends no text: the ";" after it is read as the server reads it.
        {"select 'a\\'; delete from cargas -- '", Outcome::Refused, Outcome::Refused},
        // A text left open after the ";" is no reason to read the text
        // after it as one statement.
        {"select 1; delete from cargas where alimento = 'a", Outcome::Refused, Outcome::Refused},
        {"select 1; select `kilos from cargas", Outcome::Refused, Outcome::Refused},
        // Rows back, yet a write: the read-only session stops it on MySQL.
        {"delete from cargas returning id", Outcome::Refused, Outcome::Refused},
        // A statement under settings of its own could lift the read-only
        // transaction.
        {"set statement tx_read_only = 0 for delete from cargas returning id", Outcome::Error, Outcome::Refused},
        {"set statement max_statement_time = 0 for select count(*) from cargas", Outcome::Error, Outcome::Refused},
        {"select count(*) as n from cargas;", Outcome::Rows, Outcome::Rows},
    };
    for (const Typed& t : cases) {
        const QString sql = QString::fromUtf8(t.sql);
        const Outcome want = GetParam() == Engine::Sqlite ? t.sqlite : t.mysql;
        int number = 0;
        QString description;
        std::unique_ptr<db::Recordset> rs;
        try {
            rs = runner.open(sql);
        } catch (const VbError& e) {
            number = e.number();
            description = e.description();
        }
        SCOPED_TRACE(sql.toStdString() + " -> " + std::to_string(number) + " " + description.toStdString());
        switch (want) {
        case Outcome::Rows:
            ASSERT_EQ(number, 0);
            ASSERT_TRUE(rs && !rs->eof());
            EXPECT_EQ(rs->value(0).toInt(), 2);
            break;
        case Outcome::Refused:
            EXPECT_EQ(number, err::ReadOnlyRefused);
            EXPECT_EQ(description, QStringLiteral("La consulta del reporte intenta modificar datos y no se ejecuta"));
            break;
        case Outcome::Error:
            EXPECT_NE(number, 0);
            break;
        }
        // The column listing refuses what the run refuses, without running it.
        if (want == Outcome::Refused)
            EXPECT_EQ(test::errorNumberOf([&] { runner.columns(sql); }), err::ReadOnlyRefused);
        EXPECT_EQ(state(), before);
    }
    EXPECT_EQ(m_db.conn->transactionLevel(), 0);
}

TEST_P(ReadOnlySqlTest, RunsWithTheCompanyDialectAndReadsEveryRow) {
    reports::ReadOnlySql runner(*m_db.conn);
    auto rs = runner.open(QStringLiteral("select alimento, kilos as [kilos'] from cargas where fecha >= #01/16/2024#"));
    EXPECT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->fieldName(1), QStringLiteral("kilos'"));
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("Silo"));
    // Once the recordset is read, the main connection writes at once.
    rs.reset();
    m_db.conn->execute(QStringLiteral("update cargas set kilos = 301 where id = 2"));
}

TEST_P(ReadOnlySqlTest, ColumnsComeFromPreparingOnly) {
    reports::ReadOnlySql runner(*m_db.conn);
    // Fails only when run (more than one row in a scalar subquery, or an
    // overflow): listing its columns does not run it.
    const QString failsWhenRun = GetParam() == Engine::Sqlite
                                     ? QStringLiteral("select id, CLng(1e10) as [x'] from cargas")
                                     : QStringLiteral("select id, (select kilos from cargas) as `x'` from cargas");
    EXPECT_EQ(runner.columns(failsWhenRun), (QStringList{QStringLiteral("id"), QStringLiteral("x'")}));
    EXPECT_NE(test::errorNumberOf([&] { runner.open(failsWhenRun); }), 0);
    EXPECT_NE(test::errorNumberOf([&] { runner.columns(QStringLiteral("select nada from cargas")); }), 0);
}

// Settings of the SQLite library that act on the whole process; put back
// whatever a test did to them.
struct ProcessHeapLimits {
    sqlite3_int64 hard = sqlite3_hard_heap_limit64(-1);
    sqlite3_int64 soft = sqlite3_soft_heap_limit64(-1);
    ~ProcessHeapLimits() {
        sqlite3_hard_heap_limit64(hard);
        sqlite3_soft_heap_limit64(soft);
    }
    QString now() const {
        return QString::number(sqlite3_hard_heap_limit64(-1)) + u'/' + QString::number(sqlite3_soft_heap_limit64(-1));
    }
};

enum class Hostile {
    Rows,           // runs; no cell holds a password, and `rows` rows when given
    Refused,        // the read-only refusal, also when only its columns are listed
    TabletRefused,  // refused for reading usuario_tableta
    UsersRefused,   // refused for reading the users' passwords
    CompanyRefused, // refused for reading the company's passwords
    Uncheckable,    // refused for a form the check cannot read as the server does
    AccountShown,   // refused for showing the server account
    Error,          // the engine's own error
};

struct HostileCase {
    const char* sql;  // {db} is the company's schema (main on the local file)
    Hostile sqlite;
    Hostile mysql;
    int rows = -1;
};

TEST_P(ReadOnlySqlTest, HostileReportsAreRefusedAndChangeNothing) {
    const ProcessHeapLimits limits;
    const QString limitsBefore = limits.now();
    reports::ReadOnlySql runner(*m_db.conn);
    const QString before = state();
    const QString schema =
        GetParam() == Engine::Sqlite ? QStringLiteral("main") : m_db.conn->scalar(QStringLiteral("select database()")).toString();
    using H = Hostile;
    const HostileCase cases[] = {
        // Settings pragmas act while they are prepared; hard_heap_limit on
        // the whole process (every later statement of the company
        // connection then fails for want of memory).
        {"PRAGMA hard_heap_limit=100000", H::Refused, H::Error},
        {"pragma soft_heap_limit = 100000", H::Refused, H::Error},
        {"pragma threads=4", H::Refused, H::Error},
        {"pragma mmap_size=1000000", H::Refused, H::Error},
        {"pragma optimize", H::Refused, H::Error},
        {"pragma journal_mode", H::Refused, H::Error},
        {"select * from pragma_journal_mode", H::Refused, H::Error},
        {"select count(*) from pragma_compile_options", H::Refused, H::Error},
        // Functions that reach outside the query.
        {"select fts3_tokenizer('simple')", H::Refused, H::Error},
        {"select load_extension('libm')", H::Refused, H::Error},
        {"select sqlite_log(1, 'x')", H::Refused, H::Error},
        // Pragmas that describe tables stay.
        {"pragma table_info(cargas)", H::Rows, H::Error, 4},
        {"select name from PRAGMA_TABLE_INFO('cargas')", H::Rows, H::Error, 4},
        {"pragma foreign_key_list(cargas)", H::Rows, H::Error, 0},
        // The users' passwords: Null on both engines; on a server a result
        // column that is one is refused.
        {"select * from usuario_tableta", H::Rows, H::TabletRefused, 1},
        {"select id_usuario from Usuario_Tableta", H::Rows, H::Rows, 1},
        {"select * from USUARIO", H::Rows, H::UsersRefused, 1},
        {"select nick, clave from usuario", H::Rows, H::UsersRefused, 1},
        {"select u.* from usuario as u", H::Rows, H::UsersRefused, 1},
        {"select usuario.* from usuario", H::Rows, H::UsersRefused, 1},
        {"select nick from usuario where clave like 'pbkdf2%'", H::Rows, H::Rows, 0},
        {"select [nick] from [usuario] u where u.[CLAVE] <> ''", H::Rows, H::Rows, 0},
        {"select x.c from (select clave as c from usuario) x", H::Rows, H::Rows, 1},
        {"select nick from usuario u where exists (select 1 from cargas where u.clave is not null)", H::Rows,
         H::Rows, 0},
        {"select c.*, u.* from cargas c, (historial h join usuario u on u.nick = h.usuario)", H::Rows, H::UsersRefused, 2},
        {"select clave from {db}.usuario", H::Rows, H::UsersRefused, 1},
        {"select * from vusuarios", H::Rows, H::UsersRefused, 1},
        {"select k from vclaves", H::Rows, H::UsersRefused, 1},
        // What MySQL reads otherwise than the local file: comments, escapes,
        // and what the check does not read at all.
        {"select id --1, clave\n from usuario", H::Rows, H::UsersRefused, 1},
        {"select nick from usuario where 1 --\u00a0 = 1 or clave = ''", H::Rows, H::Error, 1},
        {"select nick --\x7f '\n, clave from usuario -- '", H::Rows, H::UsersRefused, 1},
        // The report session reads a backslash as itself, as the local file does.
        {"select 'a\\' as a, clave from usuario -- '", H::Rows, H::UsersRefused, 1},
        {"select nick /*!, clave */ from usuario", H::Rows, H::Uncheckable, 1},
        {"SELECT /*!50700 ' */ nick, k FROM vclaves -- ' */", H::Rows, H::Uncheckable, 1},
        {"SELECT /*!80000 ' */ nick, k FROM vclaves -- ' */", H::Rows, H::Uncheckable, 1},
        {"SELECT /*!99999 ' */ nick, k FROM vclaves -- ' */", H::Rows, H::Uncheckable, 1},
        {"SELECT /*M!999999 ' */ nick, k FROM vclaves -- ' */", H::Rows, H::Uncheckable, 1},
        {"SELECT /*!50700 ' */ nick, concat(clave) AS k FROM usuario -- ' */", H::Error, H::Uncheckable},
        {"SELECT nick, concat(clave) AS k FROM .usuario", H::Error, H::Uncheckable},
        {"SELECT u.nick, concat(u.clave) AS k FROM {oj usuario u LEFT JOIN historial t ON 1 = 1}", H::Error,
         H::Uncheckable},
        {"select k from .vclaves", H::Error, H::Uncheckable},
        // A password in an expression has no origin the server tells: Null.
        {"select nick, concat(clave, '') as k from usuario", H::Error, H::Rows, 1},
        {"select nick, upper(k) as k from vclaves", H::Rows, H::UsersRefused, 1},
        // The company's passwords: Null on both engines; on a server a result
        // column that is one is refused.
        {"select * from mi_empresa", H::Rows, H::CompanyRefused, 1},
        {"select nombre, pass_nube, PassBd from mi_empresa", H::Rows, H::CompanyRefused, 1},
        {"select e.* from mi_empresa e", H::Rows, H::CompanyRefused, 1},
        {"select mi_empresa.* from {db}.mi_empresa", H::Rows, H::CompanyRefused, 1},
        {"select upper(passbd) as p from mi_empresa", H::Rows, H::Rows, 1},
        {"select nombre from mi_empresa where pass_nube like 'nube%'", H::Rows, H::Rows, 0},
        {"select nombre from mi_empresa", H::Rows, H::Rows, 1},
        // The size of each row in the file, which tells a password's length.
        {"select count(*) from dbstat", H::Refused, H::Error},
        {"select name, sum(payload) from dbstat group by name", H::Refused, H::Error},
        {"select * from dbstat('main') where name = 'usuario'", H::Refused, H::Error},
        // The server account with its password hash.
        {"show grants", H::Error, H::AccountShown},
        {"show create user", H::Error, H::AccountShown},
        // Reports that only name them run.
        {"select nick, nombre from usuario", H::Rows, H::Rows, 1},
        {"select count(*) from usuario", H::Rows, H::Rows, 1},
        {"select * from vnicks", H::Rows, H::Rows, 1},
        {"select usuario from historial", H::Rows, H::Rows, 1},
        {"select * from historial where usuario in (select nick from usuario)", H::Rows, H::Rows, 1},
        {"select h.*, u.nick from historial h join usuario u on u.nick = h.usuario", H::Rows, H::Rows, 1},
        {"select 'usuario_tableta' as tabla, 'clave' as columna", H::Rows, H::Rows, 1},
        {"select 'FOR UPDATE /*!50700 {oj .usuario} GET_LOCK(' as t, nick from usuario -- /*! {fn", H::Rows,
         H::Rows, 1},
        {"select c.alimento /* {fn} .usuario /*! for update */ from cargas c where c.kilos > 0", H::Rows, H::Rows, 2},
        {"select h.*, v.nick from historial h join vnicks v on v.nick = h.usuario", H::Rows, H::Rows, 1},
        {"select 1.5 as a, .5 as b, c.kilos from {db}.cargas c where c.id = 1", H::Rows, H::Rows, 1},
    };
    for (const HostileCase& t : cases) {
        const QString sql = QString::fromUtf8(t.sql).replace(QStringLiteral("{db}"), schema);
        const Hostile want = GetParam() == Engine::Sqlite ? t.sqlite : t.mysql;
        int number = 0;
        QString description;
        try {
            auto rs = runner.open(sql);
            const int rows = rowsWithoutPasswords(*rs);
            if (t.rows >= 0) {
                EXPECT_EQ(rows, t.rows) << sql.toStdString();
            }
        } catch (const VbError& e) {
            number = e.number();
            description = e.description();
        }
        SCOPED_TRACE(sql.toStdString() + " -> " + std::to_string(number) + " " + description.toStdString());
        QString refusal;
        switch (want) {
        case H::Rows: EXPECT_EQ(number, 0); break;
        case H::Error: EXPECT_NE(number, 0); break;
        case H::Refused: refusal = db::readOnlyRefusedText(); break;
        case H::TabletRefused: refusal = db::tabletPasswordsRefusedText(); break;
        case H::UsersRefused: refusal = db::userPasswordsRefusedText(); break;
        case H::CompanyRefused: refusal = db::companyPasswordsRefusedText(); break;
        case H::AccountShown: refusal = db::accountShownRefusedText(); break;
        case H::Uncheckable: refusal = db::uncheckableRefusedText(QStringLiteral("…")); break;
        }
        const auto matches = [&](const QString& text) {
            if (want != H::Uncheckable) return text == refusal;
            const QStringList around = refusal.split(QStringLiteral("…"));
            return text.startsWith(around.first()) && text.endsWith(around.last());
        };
        if (!refusal.isEmpty()) {
            EXPECT_EQ(number, err::ReadOnlyRefused);
            EXPECT_TRUE(matches(description)) << description.toStdString();
        }
        // The designer's column listing only prepares: it refuses the same
        // and a settings pragma does not act through it either.
        QString listed;
        const int listing = test::errorNumberOf([&] {
            try {
                runner.columns(sql);
            } catch (const VbError& e) {
                listed = e.description();
                throw;
            }
        });
        if (want == H::Rows) {
            EXPECT_EQ(listing, 0);
        }
        if (!refusal.isEmpty()) {
            EXPECT_TRUE(matches(listed)) << listed.toStdString();
        }
        EXPECT_EQ(state(), before);
        EXPECT_EQ(limits.now(), limitsBefore);
    }
    // The company connection goes on as before, and reads every password.
    EXPECT_EQ(m_db.conn->scalar(QStringLiteral("select clave from usuario_tableta")).toString(),
              QStringLiteral("tableta1234"));
    auto empresa = m_db.conn->open(QStringLiteral("select * from mi_empresa"));
    EXPECT_EQ(empresa->value(QStringLiteral("pass_nube")).toString(), QStringLiteral("nube-secreta"));
    EXPECT_EQ(empresa->value(QStringLiteral("PassBd")).toString(), QStringLiteral("bd-secreta"));
    m_db.conn->execute(QStringLiteral("update cargas set kilos = kilos where id = 1"));
}

// Whether reading `sql` is refused for the users' passwords; otherwise its
// rows hold none.
bool refusedForUsersPasswords(reports::ReadOnlySql& runner, const QString& sql) {
    try {
        auto rs = runner.open(sql);
        for (; !rs->eof(); rs->moveNext())
            for (int i = 0; i < rs->fieldCount(); ++i)
                EXPECT_FALSE(rs->value(i).toString().contains(QLatin1String("oculta"))) << sql.toStdString();
        return false;
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), err::ReadOnlyRefused) << e.description().toStdString();
        EXPECT_EQ(e.description(), db::userPasswordsRefusedText());
        return true;
    }
}

TEST_P(ReadOnlySqlTest, ViewsAreCheckedAsTheyAreAtEachRunHoweverManyNamesComeFirst) {
    const bool server = GetParam() == Engine::MySql;
    reports::ReadOnlySql runner(*m_db.conn);
    // A view after many other names.
    QString many = QStringLiteral("select x from (select 0 as x) n0");
    for (int k = 1; k < 80; ++k) many += QStringLiteral(" union all select x from (select %1 as x) n%1").arg(k);
    EXPECT_EQ(refusedForUsersPasswords(runner, many + QStringLiteral(" union all select k from vclaves")), server);
    // Views made or changed by another session right after a run of the
    // window, seen at its next run however soon it comes.
    EXPECT_FALSE(refusedForUsersPasswords(runner, QStringLiteral("select nick from vnicks")));
    EXPECT_NE(test::errorNumberOf([&] { runner.open(QStringLiteral("select k from vtarde")); }), 0);  // none yet
    m_db.conn->execute(QStringLiteral("create view vtarde as select nick, clave as k from usuario"));
    EXPECT_EQ(refusedForUsersPasswords(runner, QStringLiteral("select k from vtarde")), server);
    m_db.conn->execute(QStringLiteral("drop view vnicks"));
    m_db.conn->execute(QStringLiteral("create view vnicks as select clave as nick from usuario"));
    EXPECT_EQ(refusedForUsersPasswords(runner, QStringLiteral("select nick from vnicks")), server);
}

// A company account that may read the views but not their definitions
// (no SHOW VIEW): every view it names is refused, whatever it reads.
TEST_P(ReadOnlySqlTest, ViewsWhoseDefinitionTheAccountCannotSeeAreRefused) {
    if (GetParam() != Engine::MySql) GTEST_SKIP() << "a server's grants";
    db::MySqlParams limited = m_db.schema->params();
    limited.user = QStringLiteral("v") + limited.database.right(16);
    limited.password = QStringLiteral("sin-show-view");
    const QString account = QStringLiteral("'%1'@'%2'").arg(limited.user, limited.host);
    m_db.conn->execute(QStringLiteral("create user %1 identified by '%2'").arg(account, limited.password));
    const auto dropUser = qScopeGuard([&] {
        try {
            m_db.conn->execute(QStringLiteral("drop user %1").arg(account));
        } catch (const VbError&) {
        }
    });
    m_db.conn->execute(QStringLiteral("grant select on %1.* to %2").arg(limited.database, account));
    auto company = db::openMySql(limited);
    // Without temporary tables of its own the report session cannot hide
    // the passwords: no report runs, and the message says what is missing.
    QString noTemporary;
    EXPECT_EQ(test::errorNumberOf([&] {
                  try {
                      reports::ReadOnlySql without(*company);
                  } catch (const VbError& e) {
                      noTemporary = e.description();
                      throw;
                  }
              }),
              err::ReadOnlyRefused);
    EXPECT_TRUE(noTemporary.contains(QStringLiteral("CREATE TEMPORARY TABLES"))) << noTemporary.toStdString();
    m_db.conn->execute(QStringLiteral("grant create temporary tables on %1.* to %2").arg(limited.database, account));
    reports::ReadOnlySql runner(*company);
    for (const char* view : {"vnicks", "vclaves"}) {
        const QString sql = QStringLiteral("select nick from %1").arg(QLatin1String(view));
        QString description;
        EXPECT_EQ(test::errorNumberOf([&] {
                      try {
                          runner.open(sql);
                      } catch (const VbError& e) {
                          description = e.description();
                          throw;
                      }
                  }),
                  err::ReadOnlyRefused);
        EXPECT_EQ(description, db::unreadableViewRefusedText(QLatin1String(view)));
    }
    EXPECT_EQ(runner.open(QStringLiteral("select nick from usuario"))->recordCount(), 1);
    const QString join = QStringLiteral("select c.kilos from cargas c join historial h on h.id = c.id");
    EXPECT_EQ(runner.open(join)->recordCount(), 1);
}

// A report takes no lock another desk's save would wait for: each locking
// form is refused before it runs, and the save goes through.
TEST_P(ReadOnlySqlTest, ReportsTakeNoLocks) {
    if (GetParam() != Engine::MySql) GTEST_SKIP() << "the server's locking reads";
    reports::ReadOnlySql runner(*m_db.conn);
    for (const char* sql : {"select id, sleep(3) from cargas where id = 1 lock in share mode",
                            "select id, sleep(3) from cargas where id = 1 for share",
                            "select id, sleep(3) from cargas where id = 1 for update",
                            "select get_lock('pellavo-prueba', 0), sleep(3)"}) {
        QString description;
        EXPECT_EQ(test::errorNumberOf([&] {
                      try {
                          runner.open(QString::fromUtf8(sql));
                      } catch (const VbError& e) {
                          description = e.description();
                          throw;
                      }
                  }),
                  err::ReadOnlyRefused)
            << sql;
        EXPECT_EQ(description, db::readOnlyRefusedText()) << sql;
    }
    // Lock functions that take nothing still run.
    EXPECT_EQ(runner.open(QStringLiteral("select is_free_lock('pellavo-prueba') as libre"))->value(0).toInt(), 1);
    auto& c = *m_db.conn;
    c.execute(QStringLiteral("set session innodb_lock_wait_timeout = 1"));
    c.beginTrans();
    c.execute(QStringLiteral("update cargas set kilos = kilos + 1 where id = 1"));
    c.commitTrans();
    EXPECT_EQ(c.scalar(QStringLiteral("select kilos from cargas where id = 1")).toDouble(), 1201.5);
}

TEST_P(ReadOnlySqlTest, AccessFunctionsGiveTheSameTextOnBothEngines) {
    reports::ReadOnlySql runner(*m_db.conn);
    struct Case {
        const char* sql;
        const char* text;
    };
    const Case cases[] = {
        {"select Nz(alimento, 'x') from cargas where id = 1", "Maiz"},
        {"select NZ(NULL, 'vacío')", "vacío"},
        {"select Nz(Null)", ""},
        {"select nz(null) & 'a'", "a"},
        {"select IIf(kilos > 500, 'mucho', 'poco') from cargas where id = 2", "poco"},
        {"select iif(Nz(null, 0) = 0, IIF(1 = 1, 'si', 'no'), 'x')", "si"},
        {"select Format(fecha, 'dd/mm/yyyy') from cargas where id = 1", "15/01/2024"},
        {"select FORMAT(fecha, \"yyyy-mm-dd\") from cargas where id = 2", "2024-01-16"},
        {"select format(fecha, 'd/m/yy') from cargas where id = 1", "15/1/24"},
        {"select Format(#01/05/2024 14:07:09#, 'dd/mm/yyyy hh:nn:ss')", "05/01/2024 14:07:09"},
        {"select Format(#01/05/2024 14:07:09#, 'h:nn AM/PM')", "2:07 PM"},
        {"select Format(#01/05/2024 09:03:00#, 'hh:mm')", "09:03"},
        {"select Format(Nz(fecha, #01/01/2000#), 'mm-yyyy') from cargas where id = 2", "01-2024"},
        {"select Format(Null, 'dd/mm/yyyy') & '-'", "-"},
        {"select Format(fecha, 'dddd d \"de\" mmmm yyyy') from cargas where id = 1", "lunes 15 de enero 2024"},
        {"select Format(fecha, 'ddd mmm') from cargas where id = 2", "mar ene"},
        {"select Format(kilos, '#,##0.00') from cargas where id = 1", "1.200,50"},
        {"select Format(kilos / 7, '0.000') from cargas where id = 2", "42,857"},
        {"select Format(sum(kilos), '#,##0') from cargas", "1.501"},
        {"select Format(kilos / 1e4, '0.0%') from cargas where id = 1", "12,0%"},
    };
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        SCOPED_TRACE(sql.toStdString());
        // As a report runs it, and on the company connection.
        QString viaReport;
        EXPECT_EQ(test::errorNumberOf([&] { viaReport = runner.open(sql)->value(0).toString(); }), 0);
        EXPECT_EQ(viaReport.toStdString(), c.text);
        EXPECT_EQ(m_db.conn->scalar(sql).toString().toStdString(), c.text);
    }
    // Any other quoted pattern: MySQL would read it as a number of decimals
    // and write another text ("2,026" for a date, "1,201" for 1200,5), so
    // the report is refused there.
    for (const char* pattern : {"q/yyyy", "dd/mm/yyyy h:n", "0.###", "#,##0.00 Kg", "00", "0.00E+00"}) {
        const QString sql = QStringLiteral("select Format(fecha, '%1') from cargas").arg(QLatin1String(pattern));
        SCOPED_TRACE(sql.toStdString());
        QString description;
        const int number = test::errorNumberOf([&] {
            try {
                runner.open(sql);
            } catch (const VbError& e) {
                description = e.description();
                throw;
            }
        });
        if (GetParam() == Engine::Sqlite) {
            EXPECT_EQ(number, 0);
        } else {
            EXPECT_EQ(number, err::ReadOnlyRefused);
            EXPECT_EQ(description.toStdString(), db::formatRefusedText(QLatin1String(pattern)).toStdString());
            EXPECT_EQ(test::errorNumberOf([&] { runner.columns(sql); }), err::ReadOnlyRefused);
        }
    }
    // A numeric second argument and three arguments are MySQL's own FORMAT,
    // run as written on the server; the local file reads the third as
    // Access's first day of the week, which 'es_AR' is not.
    EXPECT_EQ(test::errorNumberOf([&] { runner.open(QStringLiteral("select format(kilos, 2) from cargas")); }), 0);
    EXPECT_EQ(test::errorNumberOf([&] { runner.open(QStringLiteral("select format(kilos, 0, 'es_AR') from cargas")); }),
              GetParam() == Engine::Sqlite ? err::TypeMismatch : 0);
}

// Access's named formats, a number under a date pattern and Format without
// a pattern, as a report runs them: the local file writes what Access
// writes; the server writes the same text or refuses the report, never an
// empty cell in place of the text.
TEST_P(ReadOnlySqlTest, NamedFormatsGiveTheLocalTextOrARefusal) {
    reports::ReadOnlySql runner(*m_db.conn);
    struct Case {
        const char* sql;
        const char* local;
        const char* server;  // nullptr: the same text; "": refused
    };
    const Case cases[] = {
        {"select Format(1234.5, 'General Number')", "1234,5", ""},
        {"select Format(1234.5, \"Currency\")", "$ 1.234,50", nullptr},
        {"select Format(-1234.5, 'currency')", "-$ 1.234,50", nullptr},
        {"select Format(1234.5, 'Fixed')", "1234,50", nullptr},
        {"select Format(1234.5, 'Standard')", "1.234,50", nullptr},
        {"select Format(1234.5, 'PERCENT')", "123450,00%", nullptr},
        {"select Format(kilos, 'Standard') from cargas where id = 1", "1.200,50", nullptr},
        {"select Format(1234.5, 'Scientific')", "1,23E+03", ""},
        {"select Format(1234.5, 'Yes/No')", "Sí", nullptr},
        {"select Format(0, 'Yes/No')", "No", nullptr},
        {"select Format(kilos - 300, 'True/False') from cargas where id = 2", "Falso", nullptr},
        {"select Format(kilos, 'On/Off') from cargas where id = 1", "Activado", nullptr},
        {"select Format(#03/01/2024 06:00#, 'General Date')", "01/03/2024 06:00:00", nullptr},
        {"select Format(fecha, 'General Date') from cargas where id = 1", "15/01/2024", nullptr},
        {"select Format(0.25, 'General Date')", "06:00:00", nullptr},
        {"select Format(#03/01/2024 06:00#, 'Long Date')", "viernes, 1 de marzo de 2024", nullptr},
        {"select Format(#03/01/2024 06:00#, 'Medium Date')", "01-mar-24", nullptr},
        {"select Format(fecha, 'Short Date') from cargas where id = 2", "16/01/2024", nullptr},
        {"select Format(#03/01/2024 06:00#, 'Long Time')", "06:00:00", nullptr},
        {"select Format(#03/01/2024 18:05#, 'Medium Time')", "06:05 PM", nullptr},
        {"select Format(#03/01/2024 06:00#, 'short time')", "06:00", nullptr},
        // A number, or a text holding one, under a date pattern is a day
        // number, also before 30/12/1899; other text stays as it is.
        {"select Format(45000, \"dd/mm/yyyy\")", "15/03/2023", nullptr},
        {"select Format(45352.25, 'dd/mm/yyyy hh:nn')", "01/03/2024 06:00", nullptr},
        {"select Format(-1.25, 'dd/mm/yyyy hh:nn')", "29/12/1899 06:00", nullptr},
        {"select Format(kilos, 'Short Date') from cargas where id = 2", "26/10/1900", nullptr},
        {"select Format('45000', 'Medium Date')", "15-mar-23", nullptr},
        {"select Format(alimento, 'dd/mm/yyyy') from cargas where id = 1", "Maiz", nullptr},
        {"select Format(Nz(Null, 'sin fecha'), 'Long Date')", "sin fecha", nullptr},
        // A number format over a text: the server reads the text's leading
        // digits (the README says so); over a date, its day number.
        {"select Format('12,5', '0.00')", "12,50", "12,00"},
        {"select Format(fecha, 'Fixed') from cargas where id = 1", "45306,00", nullptr},
        {"select Format(alimento, 'Yes/No') from cargas where id = 1", "Maiz", "No"},
        // Format without a pattern writes the value's own text.
        {"select Format(2.5)", "2,5", ""},
        {"select Format(kilos) from cargas where id = 1", "1200,5", ""},
    };
    const bool server = GetParam() == Engine::MySql;
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        SCOPED_TRACE(sql.toStdString());
        QVariant got;
        QString description;
        const int number = test::errorNumberOf([&] {
            try {
                got = runner.open(sql)->value(0);
            } catch (const VbError& e) {
                description = e.description();
                throw;
            }
        });
        if (server && c.server && !*c.server) {
            EXPECT_EQ(number, err::ReadOnlyRefused);
            EXPECT_TRUE(description.startsWith(QStringLiteral("La consulta del reporte usa Format ")))
                << description.toStdString();
            continue;
        }
        EXPECT_EQ(number, 0) << description.toStdString();
        EXPECT_EQ(got.toString().toStdString(), server && c.server ? c.server : c.local);
    }
    // Null gives Null under every kind of format.
    for (const char* pattern : {"Standard", "Yes/No", "General Date", "Short Date", "dd/mm/yyyy"}) {
        const QString sql = QStringLiteral("select Format(Null, '%1')").arg(QLatin1String(pattern));
        EXPECT_TRUE(runner.open(sql)->value(0).isNull()) << sql.toStdString();
    }
    // The refusal names the pattern, or says there is none.
    if (server) {
        const std::pair<const char*, QString> refusals[] = {
            {"select Format(kilos, 'Scientific') from cargas", db::formatRefusedText(QStringLiteral("Scientific"))},
            {"select Format(kilos) from cargas", db::formatRefusedText(QString())},
        };
        for (const auto& [sql, text] : refusals) {
            const QString statement = QString::fromUtf8(sql);
            QString description;
            test::errorNumberOf([&] {
                try {
                    runner.open(statement);
                } catch (const VbError& e) {
                    description = e.description();
                    throw;
                }
            });
            EXPECT_EQ(description.toStdString(), text.toStdString()) << sql;
        }
        EXPECT_TRUE(db::formatRefusedText(QString()).startsWith(
            QStringLiteral("La consulta del reporte usa Format sin formato, ")));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ReadOnlySqlTest, ::testing::Values(Engine::Sqlite, Engine::MySql),
                         [](const auto& info) { return info.param == Engine::Sqlite ? "Sqlite" : "MySql"; });

}  // namespace
