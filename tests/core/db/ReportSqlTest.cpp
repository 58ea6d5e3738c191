// Reading typed report SQL as a MySQL server reads it: which statements read
// the users' passwords, and which Format patterns are left to the server.
#include <gtest/gtest.h>

#include "core/db/ReadOnly.h"
#include "core/db/ReportSql.h"

using namespace pellavo::db;

namespace {

enum class Reads { Nothing, Tablet, Users };

Reads readsOf(const QString& sql, bool backslash) {
    const QString refusal = reportsql::scanMySql(sql, backslash).refusal;
    if (refusal.isEmpty()) return Reads::Nothing;
    if (refusal == tabletPasswordsRefusedText()) return Reads::Tablet;
    EXPECT_EQ(refusal, userPasswordsRefusedText());
    return Reads::Users;
}

}  // namespace

TEST(ReportSql, StatementsThatReadPasswords) {
    struct Case {
        const char* sql;
        Reads reads;
    };
    const Case cases[] = {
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
        // usuario through *, usuario.* or clave.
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
        {"select x.c from (select clave c from usuario) x", Reads::Users},
        {"select * from (usuario u join historial h on u.nick = h.usuario)", Reads::Users},
        {"select * from historial h, usuario", Reads::Users},
        {"select nick from usuario u where exists (select 1 from dual where u.clave is not null)", Reads::Users},
        {"with w as (select * from usuario) select nick from w", Reads::Users},
        // What the server reads as code: "--" without a blank, executable comments.
        {"select nick --1, clave\n from usuario", Reads::Users},
        {"select nick /*!50000 , clave */ from usuario", Reads::Users},
        {"select nick /*M!100100 , clave */ from usuario", Reads::Users},
        {"select nick /* /* */ , clave from usuario -- */", Reads::Users},
        // A double-quoted name under ANSI_QUOTES takes no backslash escape.
        {"select nick from usuario where \"a\\\" = 1 or clave = '' -- \"", Reads::Users},
    };
    for (const Case& c : cases) EXPECT_EQ(readsOf(QString::fromUtf8(c.sql), true), c.reads) << c.sql;

    // Quoted text as the server's mode reads it: with backslash escapes the
    // text runs to the end, without them clave is a column.
    const QString escaped = QStringLiteral("select 'a\\' , clave from usuario -- '");
    EXPECT_EQ(readsOf(escaped, true), Reads::Nothing);
    EXPECT_EQ(readsOf(escaped, false), Reads::Users);
}

TEST(ReportSql, TablesNamed) {
    const reportsql::Scan scan =
        reportsql::scanMySql(QStringLiteral("select * from a.b x join `C` on 1 = 1, (select 1 from d) e"), true);
    QStringList names;
    for (const reportsql::TableName& t : scan.tables) names << t.schema + u'.' + t.table;
    names.removeDuplicates();
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.b"), QStringLiteral(".c"), QStringLiteral(".d")}));
}

TEST(ReportSql, ResultColumnsFromPasswords) {
    EXPECT_EQ(reportsql::secretResultColumn(u"usuario_tableta", u"id_usuario"), tabletPasswordsRefusedText());
    EXPECT_EQ(reportsql::secretResultColumn(u"USUARIO", u"Clave"), userPasswordsRefusedText());
    EXPECT_TRUE(reportsql::secretResultColumn(u"usuario", u"nick").isEmpty());
    EXPECT_TRUE(reportsql::secretResultColumn(u"historial", u"clave").isEmpty());
    EXPECT_TRUE(reportsql::secretResultColumn(u"", u"").isEmpty());
}

TEST(ReportSql, FormatPatternsLeftToTheServer) {
    struct Case {
        const char* sql;
        const char* pattern;  // null: none
    };
    const Case cases[] = {
        {"select format(x, 2), format(x, '#,##0.00'), format(x, '0'), format(x, 2, 'es_AR')", nullptr},
        {"select date_format(x, '%d'), 'format(x, ''dddd'')', t.format(x, 'dddd')", nullptr},
        {"select format(x, 'dddd')", "dddd"},
        {"select FORMAT ( x , \"mmmm\" )", "mmmm"},
        {"select format(x, '')", ""},
        {"select format(x, 'it''s')", "it's"},
        {"select format(x, '0.00%')", "0.00%"},
    };
    for (const Case& c : cases) {
        const auto found = reportsql::untranslatedFormat(QString::fromUtf8(c.sql), true);
        if (!c.pattern) {
            EXPECT_FALSE(found.has_value()) << c.sql;
        } else {
            EXPECT_EQ(found.value_or(QStringLiteral("<none>")).toStdString(), c.pattern) << c.sql;
        }
    }
}
