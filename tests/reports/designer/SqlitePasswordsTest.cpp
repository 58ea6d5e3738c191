// Report SQL on the local company file never shows a password, nor answers a
// right guess of one otherwise than a wrong one, however the statement
// reaches the column: joins that SQLite resolves without asking the
// authorizer (USING, NATURAL, FULL), the file's own table named with its
// schema, a CTE or a view of the file, unions and subqueries. Run through
// the read-only connection of the SQL tester and the report window.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>

#include "TestSupport.h"
#include "core/db/Connection.h"
#include "core/db/ReadOnly.h"
#include "core/schema/CompanyDatabase.h"
#include "core/vb/VbError.h"
#include "reports/designer/ReadOnlySql.h"
#include "shell/CompanyCatalog.h"

using namespace pellavo;

namespace {

const char* const kPasswords[] = {"oculta-ana", "tableta-ana", "nube-secreta", "bd-secreta"};

// What a person sees of a statement, byte for byte: the columns listed by
// the designer, then the rows with each value's type, or the error.
QString shown(reports::ReadOnlySql& runner, const QString& sql) {
    QString out;
    try {
        out += runner.columns(sql).join(u'|') + u'\n';
        const db::ReadRows read = runner.read(sql);
        db::Recordset& rs = *read.rows;
        for (; !rs.eof(); rs.moveNext()) {
            for (int i = 0; i < rs.fieldCount(); ++i)
                out += QString::fromLatin1(rs.value(i).typeName()) + u':' + rs.value(i).toString() + u'|';
            out += u'\n';
        }
    } catch (const VbError& e) {
        out += QStringLiteral("error %1: %2").arg(e.number()).arg(e.description());
    }
    return out;
}

QString refused(const QString& text) {
    return QStringLiteral("error %1: %2").arg(err::ReadOnlyRefused).arg(text);
}

// A company file as the program makes it, with a user, the user's tablet
// password, the company's passwords, the user's profile and two views of
// the file that read the tablet passwords.
class SqlitePasswordsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shell::installCompanyCatalog();
        s_dir = std::make_unique<QTemporaryDir>();
        auto c = db::openSqlite(s_dir->filePath(QStringLiteral("empresa.mdb")), db::OpenMode::Create);
        c->execute(QStringLiteral("PRAGMA synchronous = OFF"));
        schema::buildCompanySchema(*c, schema::companyCatalog());
        c->execute(QStringLiteral("insert into usuario (Id_Tipo_Usuario, nombre, clave, nick, operario, defa) values "
                                  "(1, 'Ana', 'oculta-ana', 'ana', -1, 0)"));
        const qint64 ana = c->scalar(QStringLiteral("select id from usuario where nick = 'ana'")).toLongLong();
        c->execute(QStringLiteral("insert into usuario_tableta (id_usuario, clave) values (?, 'tableta-ana')"), {ana});
        c->execute(QStringLiteral("update mi_empresa set pass_nube = 'nube-secreta', PassBd = 'bd-secreta'"));
        c->execute(QStringLiteral("insert into DetallePerfil (Id_Tipo_Usuario, id_Detalle_menu, id_sub) select 1, "
                                  "min(clave), 0 from detalle_menue"));
        c->execute(QStringLiteral("create view v_tableta as select id_usuario, clave from usuario_tableta"));
        c->execute(QStringLiteral("create view v_usando as select id_usuario, clave from usuario_tableta full join "
                                  "(select null as clave where 0) g using (clave)"));
        s_conn = std::move(c);
    }
    static void TearDownTestSuite() {
        s_conn.reset();
        s_dir.reset();
    }
    db::Connection& conn() { return *s_conn; }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline std::shared_ptr<db::Connection> s_conn;
};

enum class Shows { Rows, Tablet, Users, Company };

struct Guess {
    const char* sql;    // {r} a guess: the right password, then a wrong one
    const char* right;  // the right one
    Shows shows;
};

TEST_F(SqlitePasswordsTest, NoPasswordIsShownAndARightGuessIsAnsweredAsAWrongOne) {
    reports::ReadOnlySql runner(conn());
    using S = Shows;
    const Guess cases[] = {
        // Joins SQLite resolves without asking the authorizer, on the
        // tables' plain names: their passwords are Null there.
        {"SELECT id_usuario, clave FROM usuario_tableta FULL JOIN (SELECT NULL AS clave WHERE 0) g USING (clave)",
         "", S::Rows},
        {"SELECT id, clave FROM usuario FULL JOIN (SELECT NULL AS clave WHERE 0) g USING (clave)", "", S::Rows},
        {"SELECT denominacion, pass_nube, PassBd FROM mi_empresa FULL JOIN (SELECT NULL AS pass_nube, NULL AS PassBd "
         "WHERE 0) g USING (pass_nube, PassBd)",
         "", S::Rows},
        {"SELECT * FROM usuario_tableta NATURAL FULL JOIN (SELECT NULL AS clave WHERE 0)", "", S::Rows},
        {"select id_usuario from usuario_tableta natural join (select '{r}' as clave)", "tableta-ana", S::Rows},
        {"select u.nick from usuario u join (select '{r}' as clave) g using (clave)", "oculta-ana", S::Rows},
        {"select denominacion from mi_empresa natural join (select '{r}' as PassBd)", "bd-secreta", S::Rows},
        // The file's own tables, named with their schema: refused.
        {"SELECT id_usuario, clave FROM main.usuario_tableta FULL JOIN (SELECT NULL AS clave WHERE 0) g USING (clave)",
         "", S::Tablet},
        {"select id_usuario from main.usuario_tableta natural join (select '{r}' as clave)", "tableta-ana",
         S::Tablet},
        {"select nick from MAIN.Usuario join (select '{r}' as clave) using (clave)", "oculta-ana", S::Users},
        {"select denominacion from main.mi_empresa natural join (select '{r}' as pass_nube)", "nube-secreta",
         S::Company},
        {"select count(*) from main.usuario a join main.usuario b using (clave) where '{r}' <> ''", "oculta-ana",
         S::Users},
        // Named in the clear, the authorizer reads them as Null.
        {"select clave from main.usuario_tableta where clave = '{r}'", "tableta-ana", S::Rows},
        {"select count(*) from usuario_tableta where clave = '{r}'", "tableta-ana", S::Rows},
        // CTEs named like the tables.
        {"with usuario_tableta as (select * from main.usuario_tableta) select id_usuario from usuario_tableta "
         "natural join (select '{r}' as clave)",
         "tableta-ana", S::Rows},
        {"with usuario as materialized (select nick from main.usuario natural join (select '{r}' as clave)) "
         "select * from usuario",
         "oculta-ana", S::Users},
        {"with t as (select id_usuario from main.usuario_tableta join (select '{r}' as clave) using (clave)) "
         "select count(*) from t",
         "tableta-ana", S::Tablet},
        // Views stored in the file.
        {"select id_usuario from v_tableta natural join (select '{r}' as clave)", "tableta-ana", S::Rows},
        {"select * from v_usando where '{r}' <> ''", "tableta-ana", S::Tablet},
        // Unions, subqueries, EXISTS and IN.
        {"select count(*) from (select clave from usuario_tableta union select '{r}')", "tableta-ana", S::Rows},
        {"select count(*) from (select clave from main.usuario_tableta union select '{r}')", "tableta-ana", S::Rows},
        {"select id_usuario, clave from main.usuario_tableta natural join (select '{r}' as clave) union all select "
         "0, 'x'",
         "tableta-ana", S::Tablet},
        {"select exists (select 1 from main.usuario_tableta where clave = '{r}') as hay", "tableta-ana", S::Rows},
        {"select '{r}' in (select clave from main.usuario_tableta) as hay", "tableta-ana", S::Rows},
        {"select exists (select 1 from main.usuario_tableta natural join (select '{r}' as clave)) as hay",
         "tableta-ana", S::Tablet},
        {"select nick from usuario where id in (select id_usuario from main.usuario_tableta join (select '{r}' as "
         "clave) using (clave))",
         "tableta-ana", S::Tablet},
        {"select id_usuario from main.usuario_tableta order by clave = '{r}' desc limit 1", "tableta-ana", S::Rows},
    };
    for (const Guess& t : cases) {
        const QString sql = QString::fromUtf8(t.sql);
        const QString right = shown(runner, QString(sql).replace(QStringLiteral("{r}"), QLatin1String(t.right)));
        const QString wrong = shown(runner, QString(sql).replace(QStringLiteral("{r}"), QStringLiteral("no-es-esa")));
        SCOPED_TRACE(sql.toStdString() + "\n" + right.toStdString());
        EXPECT_EQ(right, wrong);
        for (const char* secret : kPasswords) EXPECT_FALSE(right.contains(QLatin1String(secret)));
        switch (t.shows) {
        case S::Rows: EXPECT_FALSE(right.contains(QStringLiteral("error"))) << right.toStdString(); break;
        case S::Tablet: EXPECT_TRUE(right.endsWith(refused(db::tabletPasswordsRefusedText()))); break;
        case S::Users: EXPECT_TRUE(right.endsWith(refused(db::userPasswordsRefusedText()))); break;
        case S::Company: EXPECT_TRUE(right.endsWith(refused(db::companyPasswordsRefusedText()))); break;
        }
    }
}

// Reports that read no password run as before: a menu key named clave, a
// column named Clave, and every column of the tables holding passwords,
// which keep their names, places and types (reports read them by place).
TEST_F(SqlitePasswordsTest, ReportsThatReadNoPasswordRunAsBefore) {
    reports::ReadOnlySql runner(conn());
    auto perfil = runner.open(QStringLiteral(
        "SELECT u.nick, m.descripcion FROM usuario u INNER JOIN detalleperfil p ON p.Id_Tipo_Usuario = "
        "u.Id_Tipo_Usuario INNER JOIN detalle_menue m ON m.clave = p.id_Detalle_menu"));
    ASSERT_FALSE(perfil->eof());
    EXPECT_EQ(perfil->value(0).toString(), QStringLiteral("ana"));
    EXPECT_FALSE(perfil->value(1).toString().isEmpty());
    auto claves = runner.open(QStringLiteral("SELECT u.id AS Clave, u.nick AS Usuario FROM usuario u"));
    EXPECT_EQ(claves->recordCount(), conn().scalar(QStringLiteral("select count(*) from usuario")).toInt());
    EXPECT_EQ(claves->fieldName(0), QStringLiteral("Clave"));

    for (const char* table : {"usuario", "usuario_tableta", "mi_empresa"}) {
        const QString sql = QStringLiteral("select * from ") + QLatin1String(table);
        auto mine = conn().open(sql, {}, db::LockType::ReadOnly);
        auto report = runner.open(sql);
        SCOPED_TRACE(table);
        ASSERT_EQ(report->fieldCount(), mine->fieldCount());
        ASSERT_FALSE(report->eof());
        for (int i = 0; i < mine->fieldCount(); ++i) {
            EXPECT_EQ(report->fieldName(i), mine->fieldName(i));
            bool secret = false;
            for (const db::SecretColumn& s : db::kSecretColumns)
                secret = secret || (mine->fieldName(i).compare(QLatin1String(s.column), Qt::CaseInsensitive) == 0 &&
                                    QLatin1String(table) == QLatin1String(s.table));
            if (secret) EXPECT_TRUE(report->value(i).isNull()) << mine->fieldName(i).toStdString();
            else EXPECT_EQ(report->value(i), mine->value(i)) << mine->fieldName(i).toStdString();
        }
    }
}

// The layout the check reads follows the file: a column added by another
// desk's upgrade shows on the report connection already open, and after a
// compaction that moves the tables in the file the file's own table is
// still known.
TEST_F(SqlitePasswordsTest, TheReportConnectionFollowsTheFileSchema) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copia.mdb"));
    ASSERT_TRUE(QFile::copy(s_dir->filePath(QStringLiteral("empresa.mdb")), path));
    auto c = db::openSqlite(path, db::OpenMode::Existing);
    reports::ReadOnlySql runner(*c);
    const QString guess =
        QStringLiteral("select id_usuario from main.usuario_tableta natural join (select 'tableta-ana' as clave)");
    ASSERT_EQ(shown(runner, guess), refused(db::tabletPasswordsRefusedText()));
    const int before = runner.open(QStringLiteral("select * from usuario"))->fieldCount();

    c->execute(QStringLiteral("alter table usuario add column apodo varchar(20)"));
    auto after = runner.open(QStringLiteral("select * from usuario"));
    ASSERT_EQ(after->fieldCount(), before + 1);
    EXPECT_EQ(after->fieldName(before), QStringLiteral("apodo"));

    const auto root = [&] {
        return c->scalar(QStringLiteral("select rootpage from sqlite_master where name = 'usuario_tableta'")).toInt();
    };
    const int rootBefore = root();
    c->execute(QStringLiteral("drop table usuario"));
    c->execute(QStringLiteral("vacuum"));
    ASSERT_NE(root(), rootBefore);
    EXPECT_EQ(shown(runner, guess), refused(db::tabletPasswordsRefusedText()));
    // The view of a table gone is gone too.
    EXPECT_NE(test::errorNumberOf([&] { runner.open(QStringLiteral("select * from usuario")); }), 0);
}

// Files made otherwise than by the program: the passwords in an index, a
// WITHOUT ROWID table keyed by them, and a generated column made of them. An index seek compares the passwords
// without reading them as a column: a b-tree whose keys hold one is never
// opened, whatever the statement.
TEST(SqlitePasswordsLayoutTest, BTreesKeyedByAPasswordAreNotOpened) {
    struct Case {
        const char* schema;
        const char* sql;
        bool refused;
    };
    const Case cases[] = {
        {"create table usuario_tableta (id_usuario integer, clave text); create index ix on usuario_tableta (clave)",
         "select count(*) from main.usuario_tableta natural join (select '{r}' as clave)", true},
        {"create table usuario_tableta (clave text primary key, id_usuario integer) without rowid",
         "select id_usuario from usuario_tableta where '{r}' <> ''", true},
        {"create table usuario_tableta (id_usuario integer, clave text, largo as (length(clave)))",
         "select id_usuario, largo from usuario_tableta where '{r}' <> ''", false},
        {"create table usuario_tableta (id_usuario integer, clave text, largo as (length(clave)))",
         "select id_usuario, largo from main.usuario_tableta where '{r}' <> ''", true},
        {"create table usuario_tableta (id_usuario integer, clave text, largo as (length(clave)) stored)",
         "select id_usuario, largo from main.usuario_tableta where '{r}' <> ''", true},
    };
    for (const Case& t : cases) {
        QTemporaryDir dir;
        auto c = db::openSqlite(dir.filePath(QStringLiteral("otra.mdb")), db::OpenMode::Create);
        for (const QString& ddl : QString::fromUtf8(t.schema).split(u';')) c->execute(ddl);
        c->execute(QStringLiteral("insert into usuario_tableta (id_usuario, clave) values (1, 'tableta-ana')"));
        reports::ReadOnlySql runner(*c);
        const QString sql = QString::fromUtf8(t.sql);
        const QString right = shown(runner, QString(sql).replace(QStringLiteral("{r}"), QStringLiteral("tableta-ana")));
        const QString wrong = shown(runner, QString(sql).replace(QStringLiteral("{r}"), QStringLiteral("no-es-esa")));
        SCOPED_TRACE(std::string(t.schema) + "\n" + sql.toStdString() + "\n" + right.toStdString());
        EXPECT_EQ(right, wrong);
        EXPECT_FALSE(right.contains(QStringLiteral("tableta-ana")));
        EXPECT_FALSE(right.contains(QStringLiteral(":11|")));  // the password's length
        EXPECT_EQ(right.endsWith(refused(db::tabletPasswordsRefusedText())), t.refused);
        if (!t.refused) {
            EXPECT_FALSE(right.contains(QStringLiteral("error")));
        }
    }
}

// What the check reads of a compiled program, as this SQLite lists it: the
// columns of EXPLAIN, OpenRead of a table's root page in the file (p3 0)
// on a cursor, Column of a column's place on that cursor, and an index
// opened on its own root page.
TEST(SqlitePasswordsLayoutTest, TheProgramListingIsAsTheCheckReadsIt) {
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("otra.mdb")).toUtf8();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.constData(), &db), SQLITE_OK);
    const auto close = qScopeGuard([&] { sqlite3_close(db); });
    ASSERT_EQ(sqlite3_exec(db,
                           "create table usuario_tableta (id_usuario integer, clave text);"
                           "create index ix on usuario_tableta (id_usuario)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const auto rootOf = [&](const char* name) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "select rootpage from sqlite_schema where name = ?", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
        const int root = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return root;
    };
    // Lists the program: "opcode p1 p2 p3" per line.
    const auto listing = [&](const char* sql, QStringList* names = nullptr) {
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK);
        if (names)
            for (int i = 0; i < sqlite3_column_count(st); ++i) *names << QString::fromUtf8(sqlite3_column_name(st, i));
        QStringList out;
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))))
                       .arg(sqlite3_column_int(st, 2))
                       .arg(sqlite3_column_int(st, 3))
                       .arg(sqlite3_column_int(st, 4));
        sqlite3_finalize(st);
        return out;
    };
    QStringList names;
    const QStringList table = listing("explain select clave from usuario_tableta", &names);
    EXPECT_EQ(names, QStringList({"addr", "opcode", "p1", "p2", "p3", "p4", "p5", "comment"}));
    const int cursor = [&] {
        for (const QString& line : table)
            if (line.startsWith(QStringLiteral("OpenRead ")) &&
                line.endsWith(QStringLiteral(" %1 0").arg(rootOf("usuario_tableta"))))
                return line.section(u' ', 1, 1).toInt();
        return -1;
    }();
    ASSERT_GE(cursor, 0) << table.join(u'\n').toStdString();
    EXPECT_EQ(table.filter(QRegularExpression(QStringLiteral("^Column %1 1 ").arg(cursor))).size(), 1)
        << table.join(u'\n').toStdString();
    const QStringList index =
        listing("explain select count(*) from usuario_tableta indexed by ix where id_usuario > 0");
    const QRegularExpression indexOpened(QStringLiteral("^(OpenRead|ReopenIdx) \\d+ %1 0$").arg(rootOf("ix")));
    EXPECT_EQ(index.filter(indexOpened).size(), 1) << index.join(u'\n').toStdString();
    // A join through USING reads the column without asking the authorizer,
    // which is why the program is read at all.
    const QStringList using_ = listing(
        "explain select id_usuario from usuario_tableta natural join (select 'x' as clave)");
    EXPECT_FALSE(using_.filter(QRegularExpression(QStringLiteral("^Column \\d+ 1 "))).isEmpty())
        << using_.join(u'\n').toStdString();
}

}  // namespace
