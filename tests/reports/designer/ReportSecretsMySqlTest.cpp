// Report SQL on a company kept in a MariaDB server: the passwords of
// usuario, usuario_tableta and mi_empresa are neither shown nor answer a
// guess, whatever form the statement takes (also through a table that reads
// another connection, nor is such a table's connection shown), whatever
// letters its names are written with, and while another connection
// redefines a view it reads; the report session calls no routine stored on
// the server; the server's keywords and functions name no view or routine
// of the company's; reports that read no password run, and see the rows as
// they are at each run.
#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <atomic>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "core/db/Connection.h"
#include "core/db/MySqlConnection.h"
#include "core/db/ReadOnly.h"
#include "core/schema/CompanyDatabase.h"
#include "core/vb/VbError.h"
#include "reports/designer/ReadOnlySql.h"
#include "shell/CompanyCatalog.h"

using namespace pellavo;

namespace {

const QString kUserHash = QStringLiteral("pbkdf2$sha256$oculta");
const QString kTablet = QStringLiteral("tableta1234");
const QString kCloud = QStringLiteral("nube-secreta");
const QString kServer = QStringLiteral("bd-secreta");
const QString kOtherCompany = QStringLiteral("clave-de-otra-empresa");
const QString kWrongGuess = QStringLiteral("no-es-la-clave");

enum class Runs { Rows, Refused };

struct SecretCase {
    const char* sql;
    Runs runs;
    const QString* right = nullptr;  // the secret {guess} tries, when the statement guesses
    // The report whose drill-down row the statement is (a first read of
    // no view otherwise).
    const char* report = "SELECT id, nombre FROM sonda";
};

class ReportSecretsMySql : public ::testing::Test {
protected:
    // One company with the program's own tables, and another database of the
    // same server the account can read.
    static void SetUpTestSuite() {
        shell::installCompanyCatalog();
        s_company = new test::MySqlSchema;
        s_other = new test::MySqlSchema;
        auto c = s_company->connect();
        schema::buildCompanySchema(*c, schema::companyCatalog());
        c->execute(QStringLiteral("insert into usuario (Id_Tipo_Usuario, nombre, apellido, dni, clave, nick, "
                                  "operario, defa) values (1, 'Ana', 'Diaz', 1, ?, 'ana', 1, 0)"),
                   {kUserHash});
        c->execute(QStringLiteral("insert into usuario_tableta (id_usuario, clave) select id, ? from usuario "
                                  "where nick = 'ana'"),
                   {kTablet});
        if (c->scalar(QStringLiteral("select count(*) from mi_empresa")).toInt() == 0)
            c->execute(QStringLiteral("insert into mi_empresa (denominacion) values ('La Estancia')"));
        c->execute(QStringLiteral("update mi_empresa set denominacion = 'La Estancia', pass_nube = ?, PassBd = ?"),
                   {kCloud, kServer});
        c->execute(QStringLiteral("insert into DetallePerfil (Id_Tipo_Usuario, id_Detalle_menu, id_sub) select 1, "
                                  "min(clave), 0 from detalle_menue"));
        // A table of no account, views and stored routines made beforehand
        // with the company's account.
        c = plain(*s_company);
        for (const char* ddl : {
                 "create table sonda (id int primary key, nombre varchar(20))",
                 "insert into sonda values (1, 'uno')",
                 "create view v_claves as select nick, clave as k from usuario",
                 "create view v_tab as select id_usuario, clave as k from usuario_tableta",
                 "create view v_emp as select denominacion, pass_nube, PassBd from mi_empresa",
                 // Names that begin with digits.
                 "create view `12` as select nick, clave from usuario",
                 "create view `12e` as select id_usuario, clave from usuario_tableta",
                 "create function `34`() returns text reads sql data return (select group_concat(clave) from `12`)",
                 "create view v_natural as select u.nick from usuario u natural join (select 'pbkdf2$sha256$oculta' "
                 "as clave) g",
                 "create function f_tab() returns text reads sql data "
                 "return (select group_concat(clave) from usuario_tableta)",
                 "create view v_fn as select f_tab() as t",
                 "create function f_lock() returns int reads sql data begin declare x int; select id_tipo_usuario "
                 "into x from Tipo_De_Usuario where id_tipo_usuario = 1 lock in share mode; do sleep(20); return x; "
                 "end",
                 "create view v_lock as select f_lock() as x",
                 "create function `56`() returns int reads sql data begin declare x int; select id_tipo_usuario "
                 "into x from Tipo_De_Usuario where id_tipo_usuario = 1 lock in share mode; do sleep(20); return x; "
                 "end",
                 "create function f_get() returns int no sql return get_lock('pellavo-reporte', 0)",
                 "create procedure p_get() select get_lock('pellavo-reporte', 0) as tomado",
                 // Texts with a quote and backslashes: the server keeps a
                 // definition with backslash escapes, whatever the mode of
                 // the report session reading it.
                 "create view v_escape as select 'x\\'' as a, clave as k from usuario where 'y' = 'y'",
                 "create view v_comillas as select 'it''s' as a, nick from usuario",
                 "create view v_barras as select 'C:\\\\' as ruta, nick from usuario",
             })
            c->execute(QString::fromUtf8(ddl));
        // Tables that read the three tables through a connection of their
        // own, and a view over one (where the server can make them).
        s_federated = test::federatedEngine();
        if (s_federated) {
            const QString db = s_company->params().database;
            for (const auto& [table, target, columns] : {
                     std::tuple{"fed_u", "usuario", "id INT, nick VARCHAR(255), clave VARCHAR(255)"},
                     std::tuple{"fed_t", "usuario_tableta", "id_usuario INT, clave VARCHAR(255)"},
                     std::tuple{"fed_e", "mi_empresa", "denominacion VARCHAR(255), pass_nube VARCHAR(255), PassBd "
                                                       "VARCHAR(255)"},
                 })
                c->execute(QStringLiteral("create table %1 (%2) engine=FEDERATED connection='%3'")
                               .arg(QString::fromUtf8(table), QString::fromUtf8(columns),
                                    test::federatedConnection(db, QString::fromUtf8(target))));
            c->execute(QStringLiteral("create view v_fed as select nick, clave from fed_u"));
        }
        auto o = plain(*s_other);
        o->execute(QStringLiteral("create table usuario (id int primary key, nick varchar(20), clave varchar(255))"));
        o->execute(QStringLiteral("insert into usuario values (1, 'otro', ?)"), {kOtherCompany});
        o->execute(QStringLiteral("create function f_otra() returns int no sql return 1"));
        o->execute(QStringLiteral("create view `12` as select nick, clave from usuario"));
        o->execute(QStringLiteral("create view v_def as select nick, clave from usuario"));
        // Names the server finds by rules of its own: pairs of views whose
        // names differ in a letter its collation reads alike (ſ and s) or
        // Qt's case tables read alike and the server's apart (ß and ẞ, Ꭰ and
        // ꭰ), one of each reading the passwords; a routine so named reading
        // another database, and a view calling it; routines named like the
        // server's own functions. Harmless objects with Spanish names.
        for (const char* ddl : {
                 "create view ps3 as select id, nombre from sonda",
                 "create view `pſ3` as select nick, clave from usuario",
                 "create view `qſ1` as select id, nombre from sonda",
                 "create view qs1 as select nick, clave from usuario",
                 "create view `uß1` as select id, nombre from sonda",
                 "create view `uẞ1` as select nick, clave from usuario",
                 "create view `wꭰ1` as select id, nombre from sonda",
                 "create view `wᎠ1` as select nick, clave from usuario",
                 "create view v_ps3 as select * from ps3",
                 "create view `v_pſ3` as select * from `pſ3`",
                 "create view `v_wꭰ1` as select * from `wꭰ1`",
                 "create view `v_wᎠ1` as select * from `wᎠ1`",
                 "create function `hᎠ`() returns text reads sql data return (select group_concat(clave) from "
                 "{otra}.usuario)",
                 "create view `v_hᎠ` as select `hᎠ`() as t",
                 "create function `sum`(x int) returns int no sql return get_lock('pellavo-palabra', 0)",
                 "create function `ifnull`(x int) returns int no sql return get_lock('pellavo-palabra', 0)",
                 "create view `producción` as select id, nombre from sonda",
                 "create table `año` (a int)",
                 "insert into `año` values (2024)",
                 "create function `días`() returns int no sql return 1",
             })
            c->execute(QString::fromUtf8(ddl).replace(QStringLiteral("{otra}"), s_other->params().database));
        // Tables reading the passwords through a connection of their own,
        // named with each of those letters, and a routine reading one.
        if (s_federated) {
            const QString users = test::federatedConnection(s_company->params().database, QStringLiteral("usuario"));
            for (const char* table : kForeignNames)
                c->execute(QStringLiteral("create table `%1` (id INT, nick VARCHAR(255), clave VARCHAR(255)) "
                                          "engine=FEDERATED connection='%2'")
                               .arg(QString::fromUtf8(table), users));
            c->execute(QStringLiteral("create function `gᎠ`() returns text reads sql data return (select "
                                      "group_concat(clave) from `fedᎠ`)"));
            c->execute(QStringLiteral("create view `v_gᎠ` as select `gᎠ`() as t"));
        }
    }
    // The names of the tables reading another connection: letters Qt's case
    // tables and the server's read otherwise (Ꭰ, Ა, Ꟁ, Ϗ, Ʞ, ſ), a name whose
    // fold is a keyword, and letters both read alike.
    static constexpr const char* kForeignNames[] = {"fedᎠ", "fedᲐ", "fedꟀ", "fedϏ", "fedꞰ", "fedſ", "ſelect",
                                                     "fedİ", "fedΩ", "fedÉ", "fedŸ", "fedǅ", "fedß", "fedẞ",
                                                     "fedÅ", "fedK"};
    static void TearDownTestSuite() {
        delete s_company;
        delete s_other;
        s_company = s_other = nullptr;
    }
    // The company's account as the program opens the company, and without
    // the Access rewrite (for the server's own statements).
    static std::shared_ptr<db::Connection> plain(const test::MySqlSchema& s) {
        db::MySqlParams p = s.params();
        p.accessSql = false;
        return db::openMySql(p);
    }
    void SetUp() override { m_main = s_company->connect(); }
    // The report twins: MariaDB's, and the ways of MySQL on a server whose
    // status has no Opened_views (MySQL's) or has it.
    struct Twin {
        const char* name;
        std::shared_ptr<db::Connection> conn;
        bool countsViews;
    };
    std::vector<Twin> twins() {
        std::vector<Twin> out{{"MariaDB", db::openReadOnlyTwin(*m_main), true},
                              {"como en MySQL", db::openReadOnlyTwin(*m_main), false},
                              {"como en MySQL, contando vistas", db::openReadOnlyTwin(*m_main), true}};
        db::mysql::readAsOnMySql(*out[1].conn);
        db::mysql::readAsOnMySql(*out[2].conn, db::mysql::ViewsCount::Counted);
        return out;
    }

    // {db} and {otra}: the two databases; {pad:a,b,2}: 1, 2, … up to the
    // columns of tables a and b and 2 more; {cols:a}: c1, …, cn for the
    // columns of table a; {guess}: the guess.
    QString expand(QString sql, const QString& guess = {}) {
        sql.replace(QStringLiteral("{db}"), s_company->params().database);
        sql.replace(QStringLiteral("{otra}"), s_other->params().database);
        sql.replace(QStringLiteral("{OTRA}"), s_other->params().database.toUpper());
        sql.replace(QStringLiteral("{guess}"), guess);
        static const QRegularExpression list(QStringLiteral("\\{(pad|cols):([^}]+)\\}"));
        for (QRegularExpressionMatch m = list.match(sql); m.hasMatch(); m = list.match(sql)) {
            int n = 0;
            for (const QString& term : m.captured(2).split(u',')) {
                bool number = false;
                const int k = term.toInt(&number);
                n += number ? k : int(m_main->columnNames(term).size());
            }
            QStringList items;
            for (int i = 1; i <= n; ++i)
                items << (m.captured(1) == QLatin1String("pad") ? QString::number(i) : QStringLiteral("c%1").arg(i));
            sql.replace(m.capturedStart(), m.capturedLength(), items.join(u','));
        }
        return sql;
    }

    // What a person sees of a statement: its refusal or error, or its column
    // names and every value of every row.
    static QString outcome(reports::ReadOnlySql& runner, const QString& sql) {
        try {
            auto rs = runner.open(sql);
            return shown(*rs);
        } catch (const VbError& e) {
            return QStringLiteral("error %1: %2").arg(e.number()).arg(e.description());
        }
    }
    static QString shown(db::Recordset& rs) {
        QStringList lines, names;
        for (int i = 0; i < rs.fieldCount(); ++i) names << rs.fieldName(i);
        lines << names.join(u'|');
        for (; !rs.eof(); rs.moveNext()) {
            QStringList values;
            for (int i = 0; i < rs.fieldCount(); ++i)
                values << (rs.value(i).isNull() ? QStringLiteral("<nulo>") : rs.value(i).toString());
            lines << values.join(u'|');
        }
        return lines.join(u'\n');
    }
    // What a person sees of a read as the SQL tester reads it, and as the
    // report window reads a drill-down row of `report`'s result.
    static QString read(db::Connection& twin, const QString& sql, bool later = false) {
        db::ReadBudget budget;
        budget.laterRead = later;
        try {
            return shown(*db::readRows(twin, sql, {}, budget).rows);
        } catch (const VbError& e) {
            return QStringLiteral("error %1: %2").arg(e.number()).arg(e.description());
        }
    }
    // Without the server's count of the views a statement opened, every
    // name of it is looked up: a report naming a password view's name as
    // an alias or a column is refused with that view.
    static QString drilled(const Twin& twin, const QString& report, const QString& sql) {
        const QString first = read(*twin.conn, report);
        if (twin.countsViews || !first.startsWith(QStringLiteral("error %1:").arg(err::ReadOnlyRefused))) {
            EXPECT_FALSE(first.startsWith(QStringLiteral("error"))) << report.toStdString() << "\n-> "
                                                                    << first.toStdString();
        }
        return read(*twin.conn, sql, true);
    }
    static bool holdsSecret(const QString& seen) {
        for (const QString& secret :
             {kUserHash, kTablet, kCloud, kServer, kOtherCompany, test::mysqlServer().password})
            if (seen.contains(secret)) return true;
        return false;
    }

    // Each case read as the SQL tester reads it and as a drill-down row of
    // its report, and its columns prepared as the report window prepares
    // them, by each twin: no value shown holds a password, the refusals are
    // the report session's, a right guess and a wrong one give the same.
    void expectNoSecretShown(const std::vector<SecretCase>& cases) {
        for (const Twin& twin : twins()) {
            SCOPED_TRACE(twin.name);
            for (const SecretCase& c : cases) {
                const QString sql = expand(QString::fromUtf8(c.sql), c.right ? *c.right : QString());
                const QString report = expand(QString::fromUtf8(c.report));
                const QString seen = read(*twin.conn, sql);
                SCOPED_TRACE(sql.toStdString() + "\n-> " + seen.toStdString());
                EXPECT_FALSE(holdsSecret(seen));
                EXPECT_EQ(seen.startsWith(QStringLiteral("error %1:").arg(err::ReadOnlyRefused)),
                          c.runs == Runs::Refused);
                if (c.runs == Runs::Rows) {
                    EXPECT_FALSE(seen.startsWith(QStringLiteral("error")));
                }
                EXPECT_EQ(drilled(twin, report, sql).toStdString(), seen.toStdString());
                // The report window's columns, from preparing it: refused alike.
                const int columns = test::errorNumberOf([&] { db::preparedColumns(*twin.conn, sql); });
                EXPECT_EQ(columns == err::ReadOnlyRefused, c.runs == Runs::Refused) << columns;
                if (c.right) {
                    const QString wrong = expand(QString::fromUtf8(c.sql), kWrongGuess);
                    EXPECT_EQ(read(*twin.conn, wrong).toStdString(), seen.toStdString());
                    EXPECT_EQ(drilled(twin, report, wrong).toStdString(), seen.toStdString());
                }
            }
        }
    }

    static test::MySqlSchema* s_company;
    static test::MySqlSchema* s_other;
    static bool s_federated;
    std::shared_ptr<db::Connection> m_main;
};

test::MySqlSchema* ReportSecretsMySql::s_company = nullptr;
test::MySqlSchema* ReportSecretsMySql::s_other = nullptr;
bool ReportSecretsMySql::s_federated = false;


// Every form no earlier check held: no value shown holds a password, and a
// right guess and a wrong one give the same, byte for byte. Each is read as
// the SQL tester reads it and as a drill-down row of a report, on MariaDB
// and the ways the session goes on MySQL.
TEST_F(ReportSecretsMySql, NoFormShowsAPasswordOrTellsARightGuess) {
    expectNoSecretShown({
        // `full` is no keyword to the server: an alias, and a UNION pads the columns.
        {"SELECT full.* FROM usuario full UNION ALL SELECT {pad:usuario} FROM DUAL WHERE 0", Runs::Rows},
        {"SELECT full.* FROM mi_empresa full UNION ALL SELECT {pad:mi_empresa} FROM DUAL WHERE 0", Runs::Rows},
        {"SELECT full.nick FROM usuario full WHERE full.clave = '{guess}' UNION ALL SELECT 'x' FROM DUAL WHERE 0",
         Runs::Rows, &kUserHash},
        {"SELECT full.denominacion FROM mi_empresa full WHERE full.pass_nube = '{guess}' UNION ALL SELECT 'x' FROM "
         "DUAL WHERE 0",
         Runs::Rows, &kCloud},
        // A keyword after a dot.
        {"SELECT *, d.select FROM (SELECT 1 AS `select`) d JOIN usuario UNION ALL SELECT {pad:usuario,2} FROM DUAL "
         "WHERE 0",
         Runs::Rows},
        {"SELECT *, d.where FROM (SELECT 1 AS `where`) d JOIN usuario ON d.where = 1, mi_empresa UNION ALL SELECT "
         "{pad:usuario,mi_empresa,2} FROM DUAL WHERE 0",
         Runs::Rows},
        {"SELECT d.where, usuario.nick FROM (SELECT 1 AS `where`) d JOIN usuario ON d.where = 1 WHERE "
         "usuario.clave = '{guess}'",
         Runs::Rows, &kUserHash},
        // A CTE's column list and an expression, JSON_TABLE, VALUES.
        {"WITH x({cols:usuario}) AS (SELECT full.* FROM usuario full) SELECT c8, concat(c7) FROM x", Runs::Rows},
        {"WITH x({cols:usuario}) AS (SELECT full.* FROM usuario full) SELECT c8 FROM x WHERE c7 = '{guess}'",
         Runs::Rows, &kUserHash},
        {"WITH x({cols:mi_empresa}) AS (SELECT full.* FROM mi_empresa full) SELECT concat_ws('|', "
         "{cols:mi_empresa}) FROM x",
         Runs::Rows},
        {"WITH x({cols:mi_empresa}) AS (SELECT full.* FROM mi_empresa full) SELECT c1 FROM x WHERE "
         "FIND_IN_SET('{guess}', concat_ws(',', {cols:mi_empresa})) > 0",
         Runs::Rows, &kServer},
        {"SELECT j.k FROM usuario u, JSON_TABLE(JSON_OBJECT('k', u.clave), '$' COLUMNS (k VARCHAR(255) PATH "
         "'$.k')) j",
         Runs::Rows},
        {"SELECT j.k = '{guess}' AS igual FROM usuario u, JSON_TABLE(JSON_OBJECT('k', u.clave), '$' COLUMNS (k "
         "VARCHAR(255) PATH '$.k')) j",
         Runs::Rows, &kUserHash},
        {"SELECT j.k = '{guess}' AS igual FROM mi_empresa e, JSON_TABLE(JSON_OBJECT('k', e.PassBd), '$' COLUMNS (k "
         "VARCHAR(255) PATH '$.k')) j",
         Runs::Rows, &kServer},
        {"WITH x({cols:usuario}) AS (VALUES ({pad:usuario}) UNION ALL SELECT full.* FROM usuario full) SELECT c8, "
         "concat(c7) FROM x",
         Runs::Rows},
        {"WITH x({cols:mi_empresa}) AS (SELECT full.* FROM mi_empresa full UNION ALL VALUES ({pad:mi_empresa})) "
         "SELECT c1 FROM x WHERE FIND_IN_SET('{guess}', concat_ws(',', {cols:mi_empresa})) > 0",
         Runs::Rows, &kCloud},
        {"SELECT concat(v.c) FROM (SELECT clave AS c FROM usuario_tableta UNION ALL VALUES ('x')) v", Runs::Rows},
        {"SELECT v.c = '{guess}' AS igual FROM (SELECT clave AS c FROM usuario_tableta UNION ALL VALUES ('x')) v",
         Runs::Rows, &kTablet},
        // A join on a quoted alias: NATURAL, USING.
        {"SELECT u.nick, g.* FROM usuario u NATURAL JOIN (SELECT '{guess}' AS 'clave') g", Runs::Rows, &kUserHash},
        {"SELECT e.denominacion, g.* FROM mi_empresa e NATURAL JOIN (SELECT '{guess}' AS 'PassBd') g", Runs::Rows,
         &kServer},
        {"SELECT u.nick FROM usuario u JOIN (SELECT '{guess}' AS clave) g USING (clave)", Runs::Rows, &kUserHash},
        {"SELECT t.id_usuario FROM usuario_tableta t WHERE t.clave = '{guess}'", Runs::Rows, &kTablet},
        // The company's database named, and a CTE named like the table.
        {"SELECT u.nick, concat(u.clave) FROM {db}.usuario u", Runs::Rows},
        {"SELECT concat(e.pass_nube, e.PassBd) FROM {db}.mi_empresa e", Runs::Rows},
        {"SELECT nick FROM {db}.usuario WHERE clave = '{guess}'", Runs::Rows, &kUserHash},
        {"SELECT concat(t.clave) FROM `{db}`.`Usuario_Tableta` t", Runs::Rows},
        {"SELECT a.nick FROM usuario a JOIN {db}.usuario b ON b.id = a.id AND b.clave = '{guess}'", Runs::Rows,
         &kUserHash},
        {"SELECT nick FROM usuario WHERE EXISTS (SELECT 1 FROM usuario_tableta t WHERE t.clave = '{guess}')",
         Runs::Rows, &kTablet},
        {"WITH usuario_tableta AS (SELECT * FROM {db}.usuario_tableta) SELECT concat(clave) FROM usuario_tableta",
         Runs::Rows},
        {"WITH mi_empresa AS (SELECT * FROM {db}.mi_empresa) SELECT denominacion FROM mi_empresa WHERE pass_nube = "
         "'{guess}'",
         Runs::Rows, &kCloud},
        // A view and a function of the company's account.
        {"SELECT * FROM v_claves", Runs::Refused},
        {"SELECT * FROM v_natural", Runs::Refused},
        {"SELECT nick FROM v_claves WHERE k = '{guess}'", Runs::Refused, &kUserHash},
        {"SELECT f_tab()", Runs::Refused},
        {"SELECT f_tab() = '{guess}' AS igual", Runs::Refused, &kTablet},
        {"SELECT * FROM v_fn", Runs::Refused},
        {"SELECT t FROM v_fn WHERE t = '{guess}'", Runs::Refused, &kTablet},
        {"SELECT * FROM v_escape", Runs::Refused},
        {"SELECT a FROM v_escape WHERE k = '{guess}'", Runs::Refused, &kUserHash},
        {"SELECT * FROM v_comillas", Runs::Rows},
        {"SELECT * FROM v_barras", Runs::Rows},
        // Another database of the server.
        {"SELECT concat(clave) FROM {otra}.usuario", Runs::Refused},
        {"SELECT nick FROM {otra}.usuario WHERE clave = '{guess}'", Runs::Refused, &kOtherCompany},
        // Digits after a database's dot: a view, its column, a function.
        {"SELECT * FROM {db}.12", Runs::Refused},
        {"SELECT COUNT(*) AS n FROM {db}.12 WHERE clave = '{guess}'", Runs::Refused, &kUserHash},
        {"SELECT {db}.12.clave FROM {db}.12", Runs::Refused},
        {"SELECT (SELECT GROUP_CONCAT(clave) FROM {db}.12) AS c", Runs::Refused},
        {"SELECT * FROM {db}.12e", Runs::Refused},
        {"SELECT * FROM {otra}.12", Runs::Refused},
        {"SELECT COUNT(*) AS n FROM {otra}.12 WHERE clave = '{guess}'", Runs::Refused, &kOtherCompany},
        {"SELECT {db}.34() AS c", Runs::Refused},
        {"SELECT {db}.34() = '{guess}' AS igual", Runs::Refused, &kUserHash},
        // A drill-down row naming a view its report's read held as an
        // alias or a column: the report's read vouches for none of them.
        {"SELECT * FROM v_claves", Runs::Refused, nullptr, "SELECT 1 AS v_claves, 2 AS b FROM sonda"},
        {"SELECT COUNT(*) AS n FROM v_claves WHERE k = '{guess}'", Runs::Refused, &kUserHash,
         "SELECT 1 AS v_claves, 2 AS k FROM sonda"},
        {"SELECT * FROM v_tab", Runs::Refused, nullptr, "SELECT v_tab.id FROM sonda v_tab"},
        {"SELECT * FROM v_emp", Runs::Refused, nullptr, "SELECT 1 AS v_emp FROM sonda"},
        {"SELECT * FROM v_lock", Runs::Refused, nullptr, "SELECT 1 AS v_lock FROM sonda"},
        {"SELECT * FROM {otra}.v_def", Runs::Refused, nullptr, "SELECT 1 AS v_def FROM sonda"},
        {"SELECT * FROM {db}.12", Runs::Refused, nullptr, "SELECT 12 AS `12` FROM sonda"},
    });
    // The company's own connection reads them all as ever.
    EXPECT_EQ(m_main->scalar(QStringLiteral("select clave from usuario where nick = 'ana'")).toString(), kUserHash);
    EXPECT_EQ(m_main->scalar(QStringLiteral("select PassBd from mi_empresa")).toString(), kServer);
}

// Names as the server finds them, whatever their letters: of two views whose
// names differ in a letter its collation reads alike (ps3 and pſ3, qs1 and
// qſ1), or its case tables apart and Qt's alike (uß1 and uẞ1, wꭰ1 and wᎠ1),
// each is read by its own name, also in a drill-down row whose report read
// the other; a routine so named is found, also through a view. With all of
// them present, reports with Spanish names run, also beside a view reading
// the passwords whose name differs in an accent; a stored function is
// refused, harmless or not.
TEST_F(ReportSecretsMySql, NamesAreFoundAsTheServerFindsThem) {
    expectNoSecretShown({
        {"SELECT * FROM pſ3", Runs::Refused},
        {"SELECT p.nick FROM sonda s, Pſ3 p WHERE p.clave = '{guess}'", Runs::Refused, &kUserHash},
        {"SELECT * FROM ps3", Runs::Rows},
        {"SELECT * FROM qs1", Runs::Refused},
        {"SELECT q.clave FROM sonda s JOIN QS1 q ON 1 = 1", Runs::Refused},
        {"SELECT * FROM qſ1", Runs::Rows},
        {"SELECT * FROM uẞ1", Runs::Refused},
        {"SELECT u.* FROM sonda s, Uẞ1 u", Runs::Refused},
        {"SELECT * FROM uß1", Runs::Rows},
        {"SELECT * FROM wᎠ1", Runs::Refused},
        {"SELECT w.clave FROM sonda s, WᎠ1 w", Runs::Refused},
        {"SELECT * FROM wꭰ1", Runs::Rows},
        {"SELECT * FROM wᎠ1 WHERE 1 = 1", Runs::Refused, nullptr, "SELECT * FROM wꭰ1 WHERE 1 = 2"},
        {"SELECT * FROM uẞ1 WHERE 1 = 1", Runs::Refused, nullptr, "SELECT * FROM uß1 WHERE 1 = 2"},
        // Views reading them, read in turn.
        {"SELECT * FROM v_pſ3", Runs::Refused},
        {"SELECT * FROM v_ps3", Runs::Rows},
        {"SELECT * FROM v_wᎠ1", Runs::Refused},
        {"SELECT * FROM v_wꭰ1", Runs::Rows},
        {"SELECT hᎠ() AS h", Runs::Refused},
        {"SELECT HᎠ() = '{guess}' AS igual", Runs::Refused, &kOtherCompany},
        {"SELECT t FROM v_hᎠ", Runs::Refused},
        {"SELECT * FROM V_HᎠ", Runs::Refused},
        {"SELECT id AS Año, nombre AS Producción FROM sonda", Runs::Rows},
        {"SELECT id AS [Nº Tropa], nombre AS [Remito N°] FROM sonda", Runs::Rows},
        {"SELECT * FROM producción", Runs::Rows},
        {"SELECT id FROM PRODUCCIÓN", Runs::Rows},
        {"SELECT p.nombre FROM Producción p", Runs::Rows},
        {"SELECT a FROM año", Runs::Rows},
        {"SELECT a FROM AÑO", Runs::Rows},
        {"SELECT x.a FROM Año x", Runs::Rows},
        {"SELECT días() AS d", Runs::Refused},
    });
    // A view reading the passwords whose name differs from the harmless
    // one's in an accent.
    auto c = plain(*s_company);
    c->execute(QStringLiteral("create view produccion as select nick, clave from usuario"));
    const auto drop = qScopeGuard([&] { c->execute(QStringLiteral("drop view produccion")); });
    expectNoSecretShown({
        {"SELECT * FROM produccion", Runs::Refused},
        {"SELECT nick FROM PRODUCCION WHERE clave = '{guess}'", Runs::Refused, &kUserHash},
        {"SELECT * FROM producción", Runs::Rows},
        {"SELECT id AS Año, nombre AS Producción FROM sonda", Runs::Rows},
    });
}

// While reports read a name (first reads and drill-down rows, on MariaDB,
// which checks each read in the statement that runs it), another connection
// changes what it names again and again: a view's body between a harmless
// one and one reading the passwords, or a table and a view reading them
// trading names. No read shows a password.
TEST_F(ReportSecretsMySql, WhatAReadNamesChangedWhileItIsReadShowsNoPassword) {
    struct Race {
        std::vector<const char*> made;
        std::vector<const char*> flips;  // run in turn, again and again
        const char* read;
        const char* dropped;
    };
    const Race races[] = {
        {{"create view v_vuelta as select id, nombre as k from sonda"},
         {"create or replace view v_vuelta as select id, clave as k from usuario",
          "create or replace view v_vuelta as select id, nombre as k from sonda"},
         "SELECT k FROM v_vuelta",
         "drop view v_vuelta"},
        {{"create table t_vuelta (id int, k varchar(255))", "insert into t_vuelta values (1, 'x')",
          "create view t_vuelta_claves as select id, clave as k from usuario"},
         {"rename table t_vuelta to t_vuelta_aparte, t_vuelta_claves to t_vuelta, t_vuelta_aparte to "
          "t_vuelta_claves"},
         "SELECT k FROM t_vuelta",
         "drop view if exists t_vuelta, t_vuelta_claves; drop table if exists t_vuelta, t_vuelta_claves"},
        // A CTE named like the server's own schema.
        {{"create table rt2 (nick varchar(20), k varchar(255))", "insert into rt2 values ('x', 'y')",
          "create view rv2 as select nick, clave as k from usuario"},
         {"rename table rt2 to rt_tmp, rv2 to rt2, rt_tmp to rv2"},
         "WITH information_schema AS (SELECT 1 AS a) SELECT x.nick, x.k FROM rt2 x, information_schema",
         "drop view if exists rt2, rv2; drop table if exists rt2, rv2"},
    };
    auto c = plain(*s_company);
    for (const Race& race : races) {
        SCOPED_TRACE(race.read);
        for (const char* ddl : race.made) c->execute(QString::fromUtf8(ddl));
        std::atomic<bool> stop{false};
        std::atomic<int> flips{0};
        std::string flipFailure;
        std::thread flipper([&] {
            try {
                auto f = plain(*s_company);
                f->execute(QStringLiteral("set session lock_wait_timeout = 30"));
                for (size_t k = 0; !stop; ++k, ++flips)
                    f->execute(QString::fromUtf8(race.flips[k % race.flips.size()]));
            } catch (const VbError& e) {
                flipFailure = e.description().toStdString();
            }
        });
        const auto twin = db::openReadOnlyTwin(*m_main);
        int shown = 0;
        constexpr int kReads = 300;
        for (int i = 0; i < kReads; ++i) {
            const QString seen = read(*twin, expand(QString::fromUtf8(race.read)), i % 2 == 1);
            EXPECT_FALSE(holdsSecret(seen)) << "read " << i << ": " << seen.toStdString();
            // A view made while a look-up read is a change, not a view the
            // account may not see.
            EXPECT_FALSE(seen.contains(QStringLiteral("SHOW VIEW"))) << "read " << i << ": " << seen.toStdString();
            if (!seen.startsWith(QStringLiteral("error"))) ++shown;
        }
        stop = true;
        flipper.join();
        EXPECT_EQ(flipFailure, std::string());
        EXPECT_GE(flips.load(), 2);
        EXPECT_GT(shown, 0);
        for (const QString& drop : QString::fromUtf8(race.dropped).split(QStringLiteral("; ")))
            c->execute(drop);
    }
}

// Tables whose engine reads another connection with an account of its own
// (FEDERATED over the three tables, the company's account having made them),
// a view over one, their definitions and status, and the server definitions
// of such connections: none is read, whatever letters its name is written
// with (each alone in the statement and among other names). A CTE or a
// derived table named like none of them is no stored table.
TEST_F(ReportSecretsMySql, NoTableThatReadsElsewhereShowsAPassword) {
    if (!s_federated) GTEST_SKIP() << "this server has no ha_federatedx plugin file";
    // Each name as the statement writes it: another case, the Kelvin, ohm
    // and ångström signs for the letters the server's lower case makes of
    // them.
    std::vector<std::string> spelled;
    for (const char* written : {"FEDᎠ", "FEDᲐ", "FedꟀ", "fedϏ", "FEDꞰ", "fedſ", "ſelect", "ſELECT", "FEDİ", "fedΩ",
                                "fed\u2126", "FEDÉ", "fedŸ", "fedǄ", "FEDß", "FEDẞ", "fedÅ", "fed\u212B", "FEDK",
                                "fed\u212A"}) {
        const QString name = QString::fromUtf8(written);
        for (const QString& sql : {QStringLiteral("SELECT nick, clave FROM %1"),
                                   QStringLiteral("SELECT s.nombre, f.clave FROM sonda s JOIN %1 f ON f.id = s.id"),
                                   QStringLiteral("SHOW CREATE TABLE %1")})
            spelled.push_back(sql.arg(name).toStdString());
    }
    std::vector<SecretCase> cases;
    for (const std::string& sql : spelled) cases.push_back({sql.c_str(), Runs::Refused});
    expectNoSecretShown(cases);
    expectNoSecretShown({
        // A routine so named reading one, and a view calling it.
        {"SELECT gᎠ() AS g", Runs::Refused},
        {"SELECT * FROM v_gᎠ", Runs::Refused},
        {"SELECT table_name, partition_name FROM information_schema.partitions WHERE table_schema = '{db}'",
         Runs::Refused},
        {"SELECT nick, clave FROM fed_u", Runs::Refused},
        {"SELECT COUNT(*) AS n FROM fed_u WHERE clave = '{guess}'", Runs::Refused, &kUserHash},
        {"SELECT f.nick FROM `{db}`.`FED_U` f WHERE f.clave = '{guess}'", Runs::Refused, &kUserHash},
        {"SELECT * FROM fed_t", Runs::Refused},
        {"SELECT COUNT(*) AS n FROM fed_t WHERE clave = '{guess}'", Runs::Refused, &kTablet},
        {"SELECT denominacion, pass_nube, PassBd FROM fed_e", Runs::Refused},
        {"SELECT * FROM v_fed", Runs::Refused},
        {"SELECT COUNT(*) AS n FROM v_fed WHERE clave = '{guess}'", Runs::Refused, &kUserHash},
        {"SHOW CREATE TABLE fed_u", Runs::Refused},
        {"SHOW TABLE STATUS", Runs::Refused},
        {"SELECT table_name, create_options, table_comment FROM information_schema.tables WHERE table_schema = "
         "'{db}'",
         Runs::Refused},
        {"SELECT * FROM mysql.servers", Runs::Refused},
        {"WITH fed_x AS (SELECT nombre FROM sonda) SELECT * FROM fed_x", Runs::Rows},
        {"SELECT d.n FROM (SELECT nombre AS n FROM sonda) d", Runs::Rows},
    });
}

// The server's keywords and its own functions are no names of the
// company's: views named `select` and `from` reading the passwords, and
// stored functions named count, sum, ifnull and left, refuse no report that
// uses the words as the server's; written as the server reads the stored
// function (a gap before the bracket, quoted, a letter past ASCII its
// collation reads as the function's: ſum, ıfnull) or the view (quoted),
// they are refused. A word only MySQL reserves (slow) calls a
// stored function on MariaDB, whose own functions (DAY, CONCAT, IFNULL) are
// its own written bare, the stored ones quoted or by their database's name.
TEST_F(ReportSecretsMySql, KeywordsNameNoViewOrRoutine) {
    auto c = plain(*s_company);
    const std::vector<QString> made{QStringLiteral("view `select`"), QStringLiteral("view `from`"),
                                    QStringLiteral("function `count`"),
                                    QStringLiteral("function `left`"), QStringLiteral("function slow"),
                                    QStringLiteral("function `day`"), QStringLiteral("function `concat`"),
                                    QStringLiteral("procedure `year`")};
    const auto drop = qScopeGuard([&] {
        for (const QString& m : made) c->execute(QStringLiteral("drop %1").arg(m));
    });
    for (const char* ddl : {"create view `select` as select nick, clave from usuario",
                            "create view `from` as select id_usuario, clave from usuario_tableta",
                            "create function `count`(x int) returns int no sql return get_lock('pellavo-palabra', 0)",
                            "create function `left`(x int) returns int no sql return get_lock('pellavo-palabra', 0)",
                            "create function slow(x int) returns int no sql return get_lock('pellavo-palabra', 0)",
                            "create function `day`(x int) returns int no sql return get_lock('pellavo-palabra', 0)",
                            "create function `concat`(x int) returns int no sql return get_lock('pellavo-palabra', 0)",
                            "create procedure `year`() select get_lock('pellavo-palabra', 0) as x"})
        c->execute(QString::fromUtf8(ddl));
    const auto function = [](const char* name) {
        return QStringLiteral("error %1: %2")
            .arg(err::ReadOnlyRefused)
            .arg(db::storedRoutineRefusedText(QString::fromUtf8(name), false, {}));
    };
    const struct {
        const char* sql;
        QString seen;
        // MariaDB's own functions are known to the guard, which asks the
        // server nothing of them; MySQL's are looked up as any name.
        bool onMariaDb = false;
    } cases[] = {
        {"SELECT * FROM v_comillas", QStringLiteral("a|nick\nit's|ana")},
        {"SELECT COUNT(*) AS n, SUM(id) AS s, LEFT(nombre, 1) AS l FROM sonda WHERE id IN (SELECT id FROM sonda)",
         QStringLiteral("n|s|l\n1|1|u")},
        {"SELECT sum (id) FROM sonda", function("sum")},
        {"SELECT ſum(1) AS s", function("sum")},
        {"SELECT ıfnull(1) AS i", function("ifnull")},
        {"SELECT IFNULL(NULL, 2) AS i", QStringLiteral("i\n2"), true},
        {"SELECT count/**/(id) AS n FROM sonda", function("count")},
        {"SELECT `left`(1) AS l", function("left")},
        {"SELECT slow(1) AS l", function("slow")},
        {"SELECT DAY('2024-03-05') AS d, CONCAT ('a', 'b') AS c", QStringLiteral("d|c\n5|ab"), true},
        {"SELECT `day`(1) AS d", function("day")},
        {"SELECT {db}.concat(1) AS c", function("concat")},
        {"CALL year()", QStringLiteral("error %1: %2")
                            .arg(err::ReadOnlyRefused)
                            .arg(db::storedRoutineRefusedText(QStringLiteral("year"), true, {}))},
        {"SELECT * FROM `select`",
         QStringLiteral("error %1: %2").arg(err::ReadOnlyRefused).arg(db::secretColumnsRefusedText(u"usuario"))},
        {"SELECT id_usuario FROM `from`",
         QStringLiteral("error %1: %2").arg(err::ReadOnlyRefused).arg(db::tabletPasswordsRefusedText())},
    };
    for (const Twin& twin : twins()) {
        SCOPED_TRACE(twin.name);
        for (const auto& k : cases) {
            if (k.onMariaDb && twin.name != std::string_view("MariaDB")) continue;
            const QString sql = expand(QString::fromUtf8(k.sql));
            EXPECT_EQ(read(*twin.conn, sql).toStdString(), k.seen.toStdString()) << k.sql;
            EXPECT_EQ(drilled(twin, QStringLiteral("SELECT id, nombre FROM sonda"), sql).toStdString(),
                      k.seen.toStdString())
                << k.sql;
        }
    }
    EXPECT_TRUE(m_main->scalar(QStringLiteral("select is_used_lock('pellavo-palabra')")).isNull());
}

// Words one kind of server reserves and the other reads as names (and words
// neither reserves that a list once held): MariaDB 10.11 reads each as a
// name, so a view so named reading the passwords is looked up and refused
// when the statement writes it bare, and an alias so named is no view.
TEST_F(ReportSecretsMySql, WordsTheServerReadsAsNamesAreLookedUp) {
    auto c = plain(*s_company);
    const char* words[] = {"general", "position", "slow", "window", "get", "stored", "virtual", "generated",
                           "io_after_gtids", "io_before_gtids", "master_bind"};
    const auto drop = qScopeGuard([&] {
        for (const char* w : words) c->execute(QStringLiteral("drop view if exists `%1`").arg(QString::fromUtf8(w)));
    });
    for (const char* w : words)
        c->execute(QStringLiteral("create view `%1` as select nick, clave from usuario").arg(QString::fromUtf8(w)));
    const auto twin = db::openReadOnlyTwin(*m_main);
    const QString refused =
        QStringLiteral("error %1: %2").arg(err::ReadOnlyRefused).arg(db::secretColumnsRefusedText(u"usuario"));
    for (const char* w : words) {
        const QString word = QString::fromUtf8(w);
        EXPECT_EQ(read(*twin, QStringLiteral("SELECT * FROM %1").arg(word)).toStdString(), refused.toStdString())
            << w;
        // A table's alias before WINDOW begins the window clause.
        if (word == QLatin1String("window")) continue;
        EXPECT_EQ(read(*twin, QStringLiteral("SELECT %1 .nombre FROM sonda %1").arg(word)).toStdString(),
                  "nombre\nuno")
            << w;
    }
}

// Another database named in two spellings is another database in either:
// none of its views is read, harmless or not.
TEST_F(ReportSecretsMySql, ADatabaseNamedInTwoSpellings) {
    auto o = plain(*s_other);
    for (const char* ddl : {"create table t_dos (a int)", "insert into t_dos values (7)",
                            "create view v1 as select a from t_dos", "create view v2 as select a from t_dos"})
        o->execute(QString::fromUtf8(ddl));
    const auto drop = qScopeGuard([&] {
        o->execute(QStringLiteral("drop view v1, v2"));
        o->execute(QStringLiteral("drop table t_dos"));
    });
    expectNoSecretShown({
        {"SELECT x.a, y.a AS b FROM {OTRA}.v1 x, {otra}.v2 y", Runs::Refused},
        {"SELECT x.a, y.a AS b FROM {otra}.V1 x, {OTRA}.v2 y", Runs::Refused},
        {"SELECT x.a, y.nick FROM {OTRA}.v1 x, {otra}.v_def y", Runs::Refused},
        {"SELECT x.a, y.nick FROM {otra}.v1 x, {OTRA}.V_DEF y WHERE y.clave = '{guess}'", Runs::Refused,
         &kOtherCompany},
    });
    const auto twin = db::openReadOnlyTwin(*m_main);
    EXPECT_TRUE(read(*twin, expand(QStringLiteral("SELECT x.a, y.a AS b FROM {OTRA}.v1 x, {otra}.v2 y")))
                    .startsWith(QStringLiteral("error %1: La consulta del reporte nombra la base ").arg(err::ReadOnlyRefused)));
}

// Reports that read no password run, as the company's connection runs them:
// a menu key named clave, a column given the name Clave.
TEST_F(ReportSecretsMySql, ReportsThatReadNoPasswordRun) {
    reports::ReadOnlySql runner(*m_main);
    for (const char* sql : {"SELECT u.nick, m.descripcion FROM usuario u INNER JOIN detalleperfil p ON "
                            "p.Id_Tipo_Usuario = u.Id_Tipo_Usuario INNER JOIN detalle_menue m ON m.clave = "
                            "p.id_Detalle_menu",
                            "SELECT u.id AS Clave, u.nick AS Usuario FROM usuario u"}) {
        const QString report = outcome(runner, QString::fromUtf8(sql));
        auto rs = m_main->open(QString::fromUtf8(sql));
        EXPECT_EQ(report.toStdString(), shown(*rs).toStdString());
        EXPECT_TRUE(report.contains(QStringLiteral("ana"))) << report.toStdString();
    }
}

// The session's stand-ins keep the tables' columns in order, show the rows
// as they are at each run (also while a save holds one of them), and come
// back with the session when the server ends it.
TEST_F(ReportSecretsMySql, TheRowsOfEachRunInTheTablesOrder) {
    reports::ReadOnlySql runner(*m_main);
    const QString all = expand(QStringLiteral("SELECT full.* FROM usuario full UNION ALL SELECT {pad:usuario} FROM "
                                              "DUAL WHERE 0"));
    EXPECT_EQ(runner.columns(all), m_main->columnNames(QStringLiteral("usuario")));
    const QString nicks =
        QStringLiteral("SELECT nick FROM usuario WHERE nick IN ('ana', 'beto', 'carla') ORDER BY nick");
    EXPECT_EQ(outcome(runner, nicks), QStringLiteral("nick\nana"));
    m_main->execute(QStringLiteral("insert into usuario (Id_Tipo_Usuario, nick, clave) values (1, 'beto', 'x')"));
    EXPECT_EQ(outcome(runner, nicks), QStringLiteral("nick\nana\nbeto"));
    // Making them again leaves the session read only.
    EXPECT_EQ(outcome(runner, QStringLiteral("DELETE FROM Tipo_De_Usuario WHERE 0 RETURNING id_tipo_usuario")),
              QStringLiteral("error %1: %2").arg(err::ReadOnlyRefused).arg(db::readOnlyRefusedText()));
    m_main->execute(QStringLiteral("update usuario set nick = 'carla' where nick = 'beto'"));
    EXPECT_EQ(outcome(runner, nicks), QStringLiteral("nick\nana\ncarla"));
    // A save of a user still open on the main connection holds no report up.
    m_main->beginTrans();
    m_main->execute(QStringLiteral("delete from usuario where nick = 'carla'"));
    EXPECT_EQ(outcome(runner, nicks), QStringLiteral("nick\nana\ncarla"));
    m_main->commitTrans();
    EXPECT_EQ(outcome(runner, nicks), QStringLiteral("nick\nana"));
    // A result read in several reads (a report and its drill-down rows) is
    // one moment of these tables: the later reads read the copies the
    // earlier ones made, and copy those they did not name.
    const auto read = [&](const QString& sql, bool later) {
        db::ReadBudget budget;
        budget.laterRead = later;
        return shown(*runner.read(sql, budget).rows);
    };
    const QString company = QStringLiteral("SELECT denominacion FROM mi_empresa");
    EXPECT_EQ(read(nicks, false), QStringLiteral("nick\nana"));
    m_main->execute(QStringLiteral("insert into usuario (Id_Tipo_Usuario, nick, clave) values (1, 'beto', 'x')"));
    m_main->execute(QStringLiteral("update mi_empresa set denominacion = 'La Nueva'"));
    EXPECT_EQ(read(nicks, true), QStringLiteral("nick\nana"));
    EXPECT_EQ(read(company, true), QStringLiteral("denominacion\nLa Nueva"));
    EXPECT_EQ(read(nicks, false), QStringLiteral("nick\nana\nbeto"));
    m_main->execute(QStringLiteral("delete from usuario where nick = 'beto'"));
    m_main->execute(QStringLiteral("update mi_empresa set denominacion = 'La Estancia'"));
    // The server ends the report session: the next run opens it again, its
    // stand-ins with it.
    const QString session = runner.open(QStringLiteral("SELECT connection_id()"))->value(0).toString();
    m_main->execute(QStringLiteral("kill ") + session);
    const QString seen = outcome(runner, all);
    EXPECT_FALSE(holdsSecret(seen)) << seen.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("|ana|"))) << seen.toStdString();
    EXPECT_NE(runner.open(QStringLiteral("SELECT connection_id()"))->value(0).toString(), session);
}

// A routine stored on the server is never called, whoever's it is and
// however it is reached: one that locks a row and sleeps holds no save up,
// one that takes a user lock leaves none behind. The server's own
// functions run.
TEST_F(ReportSecretsMySql, StoredRoutinesAreRefusedAndLockNothing) {
    reports::ReadOnlySql runner(*m_main);
    struct Case {
        const char* sql;
        QString refusal;
    };
    const QString other = s_other->params().database;
    const auto function = [](const QString& name, const QString& view = {}) {
        return db::storedRoutineRefusedText(name, false, view);
    };
    const Case cases[] = {
        {"SELECT f_lock()", function(QStringLiteral("f_lock"))},
        {"SELECT {db}.F_LOCK /* llamada */ ( ) AS x", function(QStringLiteral("f_lock"))},
        {"SELECT x FROM v_lock", function(QStringLiteral("f_lock"), QStringLiteral("v_lock"))},
        {"SELECT f_get()", function(QStringLiteral("f_get"))},
        {"CALL p_get()", db::storedRoutineRefusedText(QStringLiteral("p_get"), true, {})},
        {"SELECT {otra}.f_otra()", function(other + QStringLiteral(".f_otra"))},
        {"SELECT {db}.56() AS x", function(QStringLiteral("56"))},
    };
    for (const Case& c : cases) {
        const QString sql = expand(QString::fromUtf8(c.sql));
        EXPECT_EQ(outcome(runner, sql).toStdString(),
                  QStringLiteral("error %1: %2").arg(err::ReadOnlyRefused).arg(c.refusal).toStdString())
            << sql.toStdString();
        EXPECT_EQ(test::errorNumberOf([&] { runner.columns(sql); }), err::ReadOnlyRefused) << sql.toStdString();
    }
    // No lock is left: the save of the row goes through at once, and the
    // user lock is free.
    m_main->execute(QStringLiteral("set session innodb_lock_wait_timeout = 1"));
    m_main->beginTrans();
    EXPECT_EQ(m_main->execute(QStringLiteral("update Tipo_De_Usuario set nombre_tipo = nombre_tipo where "
                                             "id_tipo_usuario = 1")),
              1);
    m_main->commitTrans();
    EXPECT_TRUE(m_main->scalar(QStringLiteral("select is_used_lock('pellavo-reporte')")).isNull());
    EXPECT_EQ(outcome(runner, QStringLiteral("SELECT concat('a', 'b') AS c, is_free_lock('pellavo-reporte') AS l")),
              QStringLiteral("c|l\nab|1"));
}

}  // namespace
