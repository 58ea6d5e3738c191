// Reading typed report SQL as a MySQL server reads it: which view
// definitions read the passwords, which statements lock or are written so
// that the check cannot read them as the server does, which names may be
// views or routines, and which Format patterns are left to the server.
#include <gtest/gtest.h>

#include <QtCore/QSet>
#include <limits>
#include <optional>
#include <utility>

#include "core/db/ReadOnly.h"
#include "core/db/ReportSql.h"

using namespace pellavo::db;

namespace {

enum class Reads { Nothing, Tablet, Users, Company, Uncheckable, Refused, Account };

Reads readsOf(const QString& sql, bool backslash) {
    const reportsql::Scan scan = reportsql::scanMySql(sql, backslash);
    const QString refusal = scan.refusal.isEmpty() ? scan.passwords : scan.refusal;
    if (refusal.isEmpty()) return Reads::Nothing;
    if (refusal == tabletPasswordsRefusedText()) return Reads::Tablet;
    if (refusal == userPasswordsRefusedText()) return Reads::Users;
    if (refusal == companyPasswordsRefusedText()) return Reads::Company;
    if (refusal == readOnlyRefusedText()) return Reads::Refused;
    if (refusal == accountShownRefusedText()) return Reads::Account;
    EXPECT_TRUE(refusal.contains(QLatin1String("que no se puede revisar tal como la lee el servidor")))
        << refusal.toStdString();
    return Reads::Uncheckable;
}

struct Case {
    const char* sql;
    Reads reads;
};

void expectReads(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(readsOf(QString::fromUtf8(c.sql), true), c.reads) << c.sql;
}

}  // namespace

TEST(ReportSql, StatementsThatReadPasswords) {
    expectReads({
        // Columns and counts of usuario, a column named usuario, other tables.
        {"select nick, nombre from usuario", Reads::Nothing},
        {"select usuario from historial_modificaciones where usuario = 'ana'", Reads::Nothing},
        {"select h.usuario, u.nick from historial_modificaciones h join usuario u on u.nick = h.usuario",
         Reads::Nothing},
        {"select count(*), 2 * 3 from usuario", Reads::Nothing},
        {"select * from historial where usuario in (select nick from usuario)", Reads::Nothing},
        {"select * from (select nick from usuario) d", Reads::Nothing},
        {"select h.* from historial h, usuario u where h.usuario = u.nick", Reads::Nothing},
        {"select * from historial usuario", Reads::Nothing},
        {"select * from usuarios", Reads::Nothing},
        {"select * from historial union select nick from usuario", Reads::Nothing},
        {"select 'usuario_tableta', 'clave', @clave from usuario", Reads::Nothing},
        {"select nick from usuario # clave\n", Reads::Nothing},
        {"select nick from usuario -- clave", Reads::Nothing},
        {"select nick from usuario /* clave */", Reads::Nothing},
        // usuario_tableta, however named.
        {"select * from usuario_tableta", Reads::Tablet},
        {"select id_usuario from `USUARIO_TABLETA`", Reads::Tablet},
        {"select id_usuario from \"usuario_tableta\"", Reads::Tablet},
        {"select 1 from empresa.usuario_tableta", Reads::Tablet},
        {"select nick from usuario where id in (select id_usuario from usuario_tableta)", Reads::Tablet},
        // usuario through *, usuario.* or clave, in the clear or in an expression.
        {"select * from usuario", Reads::Users},
        {"SELECT DISTINCT * FROM Usuario", Reads::Users},
        {"select usuario.* from usuario", Reads::Users},
        {"select u.* from usuario u", Reads::Users},
        {"select `u`.* from `usuario` as `u`", Reads::Users},
        {"select * from empresa.usuario", Reads::Users},
        {"select * from `empresa`.`usuario`", Reads::Users},
        {"select empresa . usuario . * from empresa . usuario", Reads::Users},
        {"select * from \"empresa\".\"usuario\"", Reads::Users},
        {"select * from usuarİo", Reads::Users},
        {"select nick from usuario where clave like 'a%'", Reads::Users},
        {"select nick from usuario where `CLAVE` <> ''", Reads::Users},
        {"select nick from usuario where \"clave\" <> ''", Reads::Users},
        {"select nick, concat(clave) as k from usuario", Reads::Users},
        {"select x.c from (select clave c from usuario) x", Reads::Users},
        {"select * from (usuario u join historial h on u.nick = h.usuario)", Reads::Users},
        {"select * from historial h, usuario", Reads::Users},
        {"select nick from usuario u where exists (select 1 from dual where u.clave is not null)", Reads::Users},
        {"with w as (select * from usuario) select nick from w", Reads::Users},
        {"select clave from historial for system_time all, usuario", Reads::Users},
        // The company's passwords in mi_empresa, the same ways.
        {"select nombre, cuit from mi_empresa", Reads::Nothing},
        {"select count(*) from mi_empresa", Reads::Nothing},
        {"select * from mi_empresa", Reads::Company},
        {"select e.* from mi_empresa e", Reads::Company},
        {"select mi_empresa.* from empresa.mi_empresa", Reads::Company},
        {"select pass_nube from mi_empresa", Reads::Company},
        {"select concat(`PassBd`) as p from Mi_Empresa", Reads::Company},
        {"select nombre from mi_empresa where passbd <> ''", Reads::Company},
        // What the server reads as code: "--" without a blank or control
        // character after it, a blank that is no blank to it.
        {"select nick --1, clave\n from usuario", Reads::Users},
        {"select nick from usuario where 1 --\u00a0 = 1 or clave = ''", Reads::Users},
        {"select nick from usuario # x\r, clave", Reads::Nothing},
        {"select nick from usuario # x\n, clave", Reads::Users},
        {"select nick --\x7f '\n, clave from usuario -- '", Reads::Users},
        {"select nick,\x0b" "clave from usuario", Reads::Users},
        {"select nick,\u00a0clave from usuario", Reads::Nothing},  // one name to the server
        {"select nick /* /* */ , clave from usuario -- */", Reads::Users},
        // A double-quoted name under ANSI_QUOTES takes no backslash escape.
        {"select nick from usuario where \"a\\\" = 1 or clave = '' -- \"", Reads::Users},
    });

    // Quoted text as the server's mode reads it: with backslash escapes the
    // text runs to the end, without them clave is a column.
    const QString escaped = QStringLiteral("select 'a\\' , clave from usuario -- '");
    EXPECT_EQ(readsOf(escaped, true), Reads::Nothing);
    EXPECT_EQ(readsOf(escaped, false), Reads::Users);
    // That reading is a view definition's: a statement is not refused by it
    // (the server's report session reads those columns as Null).
    const reportsql::Scan own = reportsql::scanMySql(u"select nick, clave from usuario", true);
    EXPECT_TRUE(own.refusal.isEmpty()) << own.refusal.toStdString();
    EXPECT_EQ(own.passwords, userPasswordsRefusedText());
}

TEST(ReportSql, WhatTheCheckCannotReadAsTheServerDoesIsRefused) {
    expectReads({
        // Executable comments, whatever their version or letter.
        {"SELECT /*!50700 ' */ nick, concat(clave) AS k FROM usuario -- ' */", Reads::Uncheckable},
        {"SELECT /*!80000 ' */ nick, concat(clave) AS k FROM usuario -- ' */", Reads::Uncheckable},
        {"SELECT /*!99999 ' */ nick, concat(clave) AS k FROM usuario -- ' */", Reads::Uncheckable},
        {"SELECT /*M!999999 ' */ nick, concat(clave) AS k FROM usuario -- ' */", Reads::Uncheckable},
        {"select 1 /*!, 2 */", Reads::Uncheckable},
        {"select 1 /*m!100000 , 2 */", Reads::Uncheckable},
        // ODBC escapes.
        {"SELECT u.nick, concat(u.clave) AS k FROM {oj usuario u LEFT JOIN t ON 1 = 1}", Reads::Uncheckable},
        {"select {fn concat('a', 'b')}", Reads::Uncheckable},
        {"select {d '2024-01-01'}, { ts '2024-01-01 10:00:00' }", Reads::Uncheckable},
        // Names with a leading dot (the schema in use).
        {"SELECT nick, concat(clave) AS k FROM .usuario", Reads::Uncheckable},
        {"select k from cargas, .v_claves", Reads::Uncheckable},
        {"select k from . `v_claves`", Reads::Uncheckable},
        // The same inside quoted text and comments, and numbers and
        // qualified names with their dots, are read as written.
        {"select '/*!50700 {oj .usuario} */' as a, \"{fn x}\" as b, `.x` from cargas", Reads::Nothing},
        {"select nick /* {fn} /*! */ from usuario # .usuario /*!\n -- {oj\n", Reads::Nothing},
        {"select 1.5, .5, 1., 2e-3, 1.e5, 1.abc, c.kilos, empresa . cargas . id from empresa.cargas c",
         Reads::Nothing},
        {"select @@session.sql_mode, @@global.max_statement_time, @a.b", Reads::Nothing},
    });
    // A NUL character, which no report holds.
    EXPECT_EQ(readsOf(QStringLiteral("select 1 /* ") + QChar(0) + QStringLiteral(" */"), true), Reads::Uncheckable);
}

// Each server's reserved words where the two kinds' lists differ, and
// words a list once held that neither reserves: a word the server reads as
// a name qualifies the name after a dot and a blank; a reserved one does
// not (the name after it begins with a dot, and is refused).
TEST(ReportSql, EachServersReservedWords) {
    const struct {
        const char* word;
        bool mariaDb, mySql;
    } words[] = {
        {"general", false, false},       {"offset", false, false},          {"position", false, false},
        {"slow", false, false},          {"window", false, false},          {"get", false, true},
        {"stored", false, true},         {"virtual", false, true},          {"generated", false, true},
        {"io_after_gtids", false, true}, {"io_before_gtids", false, true},  {"master_bind", false, true},
        {"database", false, true},       {"schema", false, true},           {"option", false, true},
        {"page_checksum", true, false},  {"parse_vcol_expr", true, false},  {"ref_system_id", true, false},
        {"stats_auto_recalc", true, false}, {"stats_persistent", true, false}, {"stats_sample_pages", true, false},
        {"returning", true, false},      {"current_role", true, false},     {"dual", true, true},
        {"master_ssl_verify_server_cert", true, true}, {"select", true, true},
    };
    for (const auto& w : words)
        for (const auto& [dialect, reserved] : {std::pair{reportsql::Dialect::MariaDb, w.mariaDb},
                                                std::pair{reportsql::Dialect::MySql, w.mySql}}) {
            const QString word = QString::fromUtf8(w.word);
            EXPECT_EQ(reportsql::reservedWord(word, dialect), reserved) << w.word;
            const reportsql::Scan scan =
                reportsql::scanMySql(QStringLiteral("select %1 .nombre from sonda %1").arg(word), true, {}, dialect);
            EXPECT_EQ(scan.refusal.contains(QLatin1String("(.tabla)")), reserved) << w.word;
        }
}

// What other sessions of the server run is read by none of the server's
// tables or statements that show it, whatever the case of its letters, in
// the statement or in a view's definition; the server's other tables are
// another database's; names alike in the company's are read.
TEST(ReportSql, OtherSessionsStatementsAreRefused) {
    const auto refused = [](const char* sql) {
        return reportsql::scanMySql(QString::fromUtf8(sql), true)
            .refusal.startsWith(QLatin1String("La consulta del reporte lee en el servidor lo que ejecutan"));
    };
    for (const char* sql : {
             "select info from information_schema.processlist",
             "select `INFO` from `INFORMATION_SCHEMA`.`PROCESSLIST`",
             "select info from İNFORMATION_SCHEMA.PROCESSLİST",
             "select trx_query from information_schema.innodb_trx",
             "select statement_text from information_schema.query_cache_info",
             "select * from performance_schema.threads",
             "select * from performance_schema.processlist",
             "select * from performance_schema.events_statements_summary_by_digest",
             "select * from performance_schema.prepared_statements_instances",
             "select * from sys.processlist",
             "select * from sys.x$processlist",
             "select * from sys.session",
             "select * from sys.statement_analysis",
             "select * from mysql.general_log",
             "select * from mysql.slow_log",
             "show processlist",
             "SHOW FULL PROCESSLIST",
             "show engine innodb status",
             "show explain for 12",
             "show analyze format=json for 12",
             "explain for connection 12",
             "explain format=json for connection 12",
             "show binlog events",
             "show relaylog events",
             "show slave status",
             "SHOW ALL SLAVES STATUS",
             "show replica status",
             "select last_error_message from performance_schema.replication_applier_status_by_worker",
             "select * from information_schema.slave_status",
             // A view's definition, as the server writes it.
             "select `information_schema`.`PROCESSLIST`.`INFO` AS `info` from `information_schema`.`PROCESSLIST`",
         })
        EXPECT_TRUE(refused(sql)) << sql;
    // The server's other tables are refused as another database's.
    for (const char* sql : {
             "select schema_name from information_schema.schemata",
             "select * from performance_schema.events_waits_current",
             "select * from mysql.help_topic",
             "select mysql.help_topic.name from mysql.help_topic",
             "select sys.format_bytes(1) as b",
         }) {
        const QString refusal = reportsql::scanMySql(QString::fromUtf8(sql), true).refusal;
        EXPECT_TRUE(refusal.startsWith(QLatin1String("La consulta del reporte nombra la base "))) << sql;
    }
    for (const char* sql : {
             "select * from processlist",
             "select p.info from procesos p",
             "show tables",
             "explain select 1",
             "select 'information_schema.processlist'",
         })
        EXPECT_TRUE(reportsql::scanMySql(QString::fromUtf8(sql), true).refusal.isEmpty()) << sql;
}

TEST(ReportSql, LocksSettingsAndTheAccountAreRefused) {
    expectReads({
        {"select * from cargas for update", Reads::Refused},
        {"select * from cargas lock in share mode", Reads::Refused},
        {"select * from cargas LOCK /* x */ IN SHARE MODE", Reads::Refused},
        {"select * from cargas for share", Reads::Refused},
        {"select (select kilos from cargas for update) as k", Reads::Refused},
        {"select get_lock('x', 10)", Reads::Refused},
        {"select GET_LOCK ( 'x' , 10 )", Reads::Refused},
        {"set statement max_statement_time = 0 for select sleep(1000)", Reads::Refused},
        {"SET STATEMENT tx_read_only = 0 FOR DELETE FROM cargas RETURNING id", Reads::Refused},
        {"show grants", Reads::Account},
        {"SHOW GRANTS FOR CURRENT_USER", Reads::Account},
        {"show create user", Reads::Account},
        // Functions that take no lock, and the words as text or names.
        {"select release_lock('x'), is_free_lock('x'), is_used_lock('x'), release_all_locks()", Reads::Nothing},
        {"select 'for update', 'lock in share mode', 'get_lock(' from cargas -- for update", Reads::Nothing},
        {"select `lock`, get_lock from cargas for system_time all", Reads::Nothing},
        {"show create table cargas", Reads::Nothing},
        {"show columns from usuario", Reads::Nothing},
    });
}

TEST(ReportSql, EveryNameAViewCouldBeReadBy) {
    QString sql = QStringLiteral("select f.g.h from a.b x join `C` on 1 = 1, (select 1 from d) e");
    for (int k = 0; k < 100; ++k) sql += QStringLiteral(", n%1").arg(k);
    const reportsql::Scan scan = reportsql::scanMySql(sql, true);
    QSet<QString> names;
    for (const reportsql::TableName& t : scan.names) names << t.schema + u'.' + t.table;
    for (const char* name : {"a.b", ".b", ".c", ".d", ".x", ".e", ".n0", ".n99", ".a", "f.g", ".h"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    // h of f.g.h is a column of table g of database f.
    EXPECT_FALSE(names.contains(QStringLiteral("g.h")));
    EXPECT_EQ(qsizetype(names.size()), qsizetype(scan.names.size()));  // each once
}

// Each name as written, unquoted, for the server to find by its own rules:
// names written alike but for the case of ASCII letters are one; letters
// past ASCII are kept as they are, whatever a case table makes of them.
TEST(ReportSql, NamesAsWritten) {
    const auto written = [](const char* sql) {
        QStringList out;
        for (const reportsql::TableName& t : reportsql::scanMySql(QString::fromUtf8(sql), true).names)
            out << t.writtenSchema + u'.' + t.written;
        out.sort();
        return out;
    };
    EXPECT_EQ(written("select * from FEDᎠ, fedꭰ, Pſ3, ps3, Lotes, LOTES, uẞ1, `uß1`"),
              (QStringList{".FEDᎠ", ".Lotes", ".Pſ3", ".fedꭰ", ".from", ".ps3", ".select", ".uß1", ".uẞ1"}));
    EXPECT_EQ(written("select 1 from `Co`.`a``b`, CO.X, co.x"),
              (QStringList{".Co", ".X", ".a`b", ".from", ".select", "CO.X", "Co.a`b"}));
}

// The server reads a name that begins with digits where a number cannot
// end (12e, 0x1g), and any name after a dot that follows a name at once:
// co.12 is table 12 of co, co.12.clave its column, co.34() a call.
TEST(ReportSql, NamesThatBeginWithDigits) {
    struct Case {
        const char* sql;
        std::initializer_list<const char*> names;  // schema.name, "" for the schema in use
        std::initializer_list<const char*> notNames;
    };
    const Case cases[] = {
        {"select * from co.12", {"co.12", ".12"}, {}},
        {"select count(*) as n from co.12 where clave = 'x'", {"co.12"}, {}},
        {"select co.12.clave from co.12", {"co.12", ".clave"}, {"12.clave"}},
        {"select (select max(k) from co2.12) as c", {"co2.12"}, {}},
        {"select * from co.12e, co.1e5, co.0x1f, co.12abc", {"co.12e", "co.1e5", "co.0x1f", "co.12abc"}, {}},
        {"select * from 12e, 12abc, 0x1g, 0b102", {".12e", ".12abc", ".0x1g", ".0b102"}, {}},
        // Numbers, and a number's dot or a dot after a quoted name, which
        // begin no name: 12.clave is 12 named clave, `co`.12 the number .12.
        {"select 1e5, 2E-3, 0x1F, 0b101, 12.clave, .5, 1.e5 from t", {".clave", ".t"},
         {".1e5", ".2e", ".0x1f", ".0b101", ".12", ".5", ".e5"}},
        {"select `co`.12 from t", {".co", ".t"}, {".12", "co.12"}},
    };
    for (const Case& c : cases) {
        QSet<QString> names;
        for (const reportsql::TableName& t : reportsql::scanMySql(QString::fromUtf8(c.sql), true).names)
            names << t.schema + u'.' + t.table;
        for (const char* name : c.names) EXPECT_TRUE(names.contains(QLatin1String(name))) << c.sql << ": " << name;
        for (const char* name : c.notNames) EXPECT_FALSE(names.contains(QLatin1String(name))) << c.sql << ": " << name;
    }
    QSet<QString> calls;
    // co . 56 () and `co`.78() are numbers to the server (a syntax error).
    for (const reportsql::TableName& t :
         reportsql::scanMySql(u"select co.34 (), co.`12`(), co . 56 (), `co`.78()", true).calls)
        calls << t.schema + u'.' + t.table;
    EXPECT_EQ(calls, (QSet<QString>{"co.34", "co.12"}));
}

// Two reads name the same views and routines when their tokens, read as
// the server reads them, differ only where each holds a number or each a
// closed quoted text.
TEST(ReportSql, ReadsThatDifferOnlyInTheirLiterals) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"select nombre from lotes where dia = 3", "SELECT nombre FROM Lotes WHERE dia = 31", true},
        {"select * from v where nick = 'ana' and k > 1.5e3", "select * from v where nick = 'beto' and k > 0x1F", true},
        {"select * from v where nick = 'ana'", "select * from v where nick = 'it''s'", true},
        // Names, whatever reads them: an alias, digits after a dot, a name
        // that begins with digits, a quoted one, double quotes (a name
        // under ANSI_QUOTES).
        {"select 1 as v_claves from sonda", "select * from v_claves", false},
        {"select 1 as v_claves, 2 as b from sonda", "select 1 as v_tab, 2 as b from sonda", false},
        {"select * from co.12", "select * from co.13", false},
        {"select * from 12e", "select * from 13e", false},
        {"select * from t", "select * from `t`", false},
        {"select * from v where nick = \"ana\"", "select * from v where nick = \"beto\"", false},
        // A number for a text, a sign, a text left open, a comment.
        {"select * from v where dia = 3", "select * from v where dia = '3'", false},
        {"select * from v where dia = 3", "select * from v where dia = -3", false},
        {"select * from v where nick = 'a", "select * from v where nick = 'b", false},
        {"select * from v where dia = 3", "select * from v where dia = 3 -- x", true},
        {"select * from v where dia = 3", "select * from v where dia = 3 --x", false},
        // Names written with letters past ASCII: alike only as written.
        {"select * from wᎠ1 where dia = 3", "select * from wꭰ1 where dia = 4", false},
        {"select * from uẞ1 where dia = 3", "select * from uß1 where dia = 4", false},
        {"select * from pſ3 where dia = 3", "select * from ps3 where dia = 4", false},
        {"select * from AÑO where dia = 3", "select * from año where dia = 4", false},
        {"select * from Año where dia = 3", "select * from año where dia = 4", true},
    };
    for (const Case& c : cases) {
        const reportsql::Scan a = reportsql::scanMySql(QString::fromUtf8(c.a), true);
        const reportsql::Scan b = reportsql::scanMySql(QString::fromUtf8(c.b), true);
        EXPECT_EQ(reportsql::sameButLiterals(a, b), c.same) << c.a << " | " << c.b;
        EXPECT_EQ(reportsql::sameButLiterals(b, a), c.same) << c.b << " | " << c.a;
    }
}

TEST(ReportSql, EveryNameARoutineCouldBeCalledBy) {
    // Each call as schema.name, marked "w" where it is a plain word (the
    // server's keyword, where it reserves it) and "g" where its bracket
    // follows right after it everywhere (COUNT(: the server's own).
    const auto callsOf = [](const char* sql) {
        QSet<QString> out;
        for (const reportsql::TableName& t : reportsql::scanMySql(QString::fromUtf8(sql), true).calls)
            out << t.schema + u'.' + t.table + (t.bare ? u" w" : u"") + (t.glued ? u" g" : u"");
        return out;
    };
    EXPECT_EQ(callsOf("select f_tab(), x.g (1), `H` /* ( */ (), count(*), 'k(' as t from v where y in (1) -- m(\n"),
              (QSet<QString>{".f_tab w g", "x.g", ".h", ".count w g", ".in w"}));
    EXPECT_EQ(callsOf("select if(a, 1, 2), `if`(1), otra.select(1) from t where exists (select 1)"),
              (QSet<QString>{".if g", "otra.select g", ".exists w"}));
    // A word written both ways is looked up as the one that calls a routine.
    EXPECT_EQ(callsOf("select sum(a), sum (b), count(c), count/**/(d), max(e), `max`(f) from t"),
              (QSet<QString>{".sum w", ".count w", ".max g"}));
    // CALL names a procedure, whatever the word.
    EXPECT_EQ(callsOf("call p"), (QSet<QString>{".p"}));
    EXPECT_EQ(callsOf("call concat()"), (QSet<QString>{".concat"}));
    EXPECT_EQ(callsOf("CALL otra.p()"), (QSet<QString>{"otra.p"}));
    EXPECT_TRUE(callsOf("select nick from usuario").isEmpty());
}

// Names as plain words: a keyword of the server names nothing there, and
// a word also quoted or beside a dot is looked up.
TEST(ReportSql, NamesWrittenAsPlainWords) {
    const auto namesOf = [](const char* sql) {
        QSet<QString> out;
        for (const reportsql::TableName& t : reportsql::scanMySql(QString::fromUtf8(sql), true).names)
            out << t.schema + u'.' + t.table + (t.bare ? u" w" : u"");
        return out;
    };
    EXPECT_EQ(namesOf("select d.select, `from` from t as d"),
              (QSet<QString>{".select", "d.select", ".from", ".t w", ".as w", ".d"}));
    EXPECT_EQ(namesOf("SELECT x FROM v WHERE x IN (SELECT y FROM `where`)"),
              (QSet<QString>{".select w", ".x w", ".from w", ".v w", ".where", ".in w", ".y w"}));
}

TEST(ReportSql, ResultColumnsFromPasswords) {
    EXPECT_TRUE(reportsql::secretResultColumn(u"usuario_tableta", u"id_usuario").isEmpty());
    EXPECT_EQ(reportsql::secretResultColumn(u"Usuario_Tableta", u"CLAVE"), tabletPasswordsRefusedText());
    EXPECT_EQ(reportsql::secretResultColumn(u"USUARIO", u"Clave"), userPasswordsRefusedText());
    EXPECT_EQ(reportsql::secretResultColumn(u"mi_empresa", u"passbd"), companyPasswordsRefusedText());
    EXPECT_EQ(reportsql::secretResultColumn(u"MI_EMPRESA", u"Pass_Nube"), companyPasswordsRefusedText());
    EXPECT_TRUE(reportsql::secretResultColumn(u"mi_empresa", u"nombre").isEmpty());
    EXPECT_TRUE(reportsql::secretResultColumn(u"usuario", u"nick").isEmpty());
    EXPECT_TRUE(reportsql::secretResultColumn(u"historial", u"clave").isEmpty());
    EXPECT_TRUE(reportsql::secretResultColumn(u"", u"").isEmpty());
}

TEST(ReportSql, FormatPatternsLeftUntranslated) {
    struct Case {
        const char* sql;
        const char* pattern;  // null: none
    };
    const Case cases[] = {
        {"select format(x, 2), format(x, 2, 'es_AR')", nullptr},
        {"select format(x, 2), format(x)", ""},
        {"select format(x, 'General Number'), format(x, 'Standard')", "General Number"},
        {"select date_format(x, '%d'), 'format(x, ''dddd'')', t.format(x, 'dddd')", nullptr},
        {"select format(x, 'dddd')", "dddd"},
        {"select format(x, '#,##0.00')", "#,##0.00"},
        {"select format(x, 2), format(x, '0')", "0"},
        {"select FORMAT ( x , \"mmmm\" )", "mmmm"},
        {"select format(x, '')", ""},
        {"select format(x, 'it''s')", "it's"},
        {"select format(x, '0.00%')", "0.00%"},
    };
    for (const Case& c : cases) {
        const auto found = reportsql::formatCalls(reportsql::scanMySql(QString::fromUtf8(c.sql), true)).untranslated;
        if (!c.pattern) {
            EXPECT_FALSE(found.has_value()) << c.sql;
        } else {
            EXPECT_EQ(found.value_or(QStringLiteral("<none>")).toStdString(), c.pattern) << c.sql;
        }
    }
}

// A ^ the server still reads after the Access rewrite is its exclusive or:
// one where the rewrite read the text otherwise than the server does.
TEST(ReportSql, ExclusiveOrTheServerWouldRead) {
    struct Case {
        const char* sql;
        bool backslash;
        bool left;
    };
    const Case cases[] = {
        {"select POW(2, 3), '2^3', `a^b`, \"c^d\" -- x ^ y\n", true, false},
        {"select 2 /* ^ */ + 1 # ^", true, false},
        {"select 10 --(3 ^ 1)", true, true},  // no blank after --: two minus signs to the server
        {"select 'C:\\' & x, 2 ^ 3", false, true},  // the text ends at its quote without escapes
        {"select 'C:\\' , 2 ^ 3'", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reportsql::exclusiveOrLeft(reportsql::scanMySql(QString::fromUtf8(c.sql), c.backslash)), c.left) << c.sql;
}

// MariaDB's sequence tables, their rows counted as the SEQUENCE engine reads
// their names (what it refuses is no table at all); a statement, or a
// view's definition, naming one of more rows than a report shows is
// refused, whatever table the name stands for; on MySQL's ways a
// recursive WITH is refused.
TEST(ReportSql, SequenceTablesAndRecursionThatWriteTheServersDisk) {
    constexpr quint64 kMax = std::numeric_limits<quint64>::max();
    const struct {
        const char* name;
        std::optional<quint64> rows;
    } names[] = {
        {"seq_1_to_5", 5},
        {"SEQ_1_TO_5", 5},
        {"seq_5_to_1", 5},
        {"seq_0_to_100_step_5", 21},
        {"seq_1_to_5_step_ 2", 5},  // the engine reads 3: counted at a step of 1
        {"seq_1_to_5_step_+2", 5},
        {"seq_1_to_5_step_0", 5},
        {"seq_1_to_99999999999999999999999", kMax},
        {"seq_0_to_18446744073709551615", kMax},
        {"seq_ 1_to_5", std::nullopt},
        {"seq_1_to_-5", std::nullopt},
        {"seq_1_to_5x", std::nullopt},
        {"seq_1_to_0x10", std::nullopt},
        {"seq_1", std::nullopt},
        {"sequence", std::nullopt},
    };
    for (const auto& n : names) EXPECT_EQ(reportsql::sequenceRows(QString::fromUtf8(n.name)), n.rows) << n.name;
    const auto refusal = [](const char* sql, reportsql::Dialect d = reportsql::Dialect::MariaDb) {
        return reportsql::scanMySql(QString::fromUtf8(sql), true, {}, d).refusal;
    };
    for (const char* sql : {
             "select seq, repeat('x', 200) as p from seq_1_to_100000000 order by seq * 7 % 1000003",
             "select 1 from `seq_1_to_1000001`",
             "select count(*) from seq_0_to_1000000",
             "select a.seq from seq_1_to_10 a join (select seq from seq_1_to_5000000_step_2) b on a.seq = b.seq",
             // A view's definition, as the server writes it.
             "select `b`.`seq_1_to_2000000`.`seq` AS `seq` from `b`.`seq_1_to_2000000`",
         })
        EXPECT_TRUE(refusal(sql).startsWith(QLatin1String("La consulta del reporte lee la tabla de secuencia ")))
            << sql << ": " << refusal(sql).toStdString();
    EXPECT_EQ(refusal("select 1 from seq_1_to_100000000"),
              QStringLiteral("La consulta del reporte lee la tabla de secuencia seq_1_to_100000000, de 100.000.000 "
                             "filas, y no se ejecuta: un reporte lee tablas de secuencia de hasta 1.000.000 filas."));
    for (const char* sql : {"select count(*) from seq_1_to_1000000", "select * from seq_0_to_1999998_step_2",
                            "select 'seq_1_to_100000000'"})
        EXPECT_EQ(refusal(sql), QString()) << sql;
    // A column or an alias so named is taken for the table, as every name is.
    EXPECT_FALSE(refusal("select seq_1_to_100000000 from seq_1_to_10").isEmpty());
    const char* recursive = "with recursive r(n) as (select 1 union all select n + 1 from r where n < 3) select n from r";
    EXPECT_EQ(refusal(recursive), QString());
    for (const char* sql : {recursive, "WITH /* c */ Recursive r(n) as (select 1) select n from r",
                            "select * from (with recursive r(n) as (select 1) select n from r) x"})
        EXPECT_EQ(refusal(sql, reportsql::Dialect::MySql), recursionRefusedText()) << sql;
    EXPECT_EQ(refusal("with r(n) as (select 1) select n, 'with recursive' from r", reportsql::Dialect::MySql),
              QString());
}
