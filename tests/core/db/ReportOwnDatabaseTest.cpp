// A report on a server reads the company's database alone, whatever the
// company's account may do there: with an account of global privileges no
// name of another database (the server's own, another company's), no view
// of the company's reading one, no file of the server and no SHOW of the
// server's state is read, on MariaDB's way and on MySQL's; the company's
// own tables, views and definitions are.
#include <gtest/gtest.h>

#include "OwnMariaDb.h"
#include "TestSupport.h"
#include "core/db/Connection.h"
#include "core/db/MySqlConnection.h"
#include "core/db/ReadOnly.h"
#include "core/db/RecordsetBase.h"
#include "core/vb/VbError.h"

using namespace pellavo;

namespace {

// What a person sees: the refusal's number and words, or the rows.
QString shown(db::Connection& twin, const QString& sql) {
    try {
        auto rs = db::readRows(twin, sql).rows;
        QStringList values;
        for (; !rs->eof(); rs->moveNext())
            for (int i = 0; i < rs->fieldCount(); ++i) values << rs->value(i).toString();
        return values.join(u'|');
    } catch (const VbError& e) {
        return QStringLiteral("error %1: %2").arg(e.number()).arg(e.description());
    }
}

}  // namespace

TEST(ReportOwnDatabase, NothingOutsideTheCompanysDatabaseIsRead) {
    test::OwnMariaDb server(true);
    auto company = db::openMySql(server.params());
    for (const char* ddl : {
             "create table sonda (id int primary key, nombre varchar(20))",
             "insert into sonda values (1, 'uno')",
             "create view v_sonda as select id, nombre from sonda",
             "create database co2",
             "create table co2.clientes (id int, clave varchar(40))",
             "insert into co2.clientes values (1, 'clave-de-otra-empresa')",
             "create view v_otra as select id, clave from co2.clientes",
         })
        company->execute(QString::fromUtf8(ddl));
    const QString cnf = company->scalar(QStringLiteral("select @@datadir")).toString() + QStringLiteral("../my.cnf");
    std::vector<std::shared_ptr<db::Connection>> twins{db::openReadOnlyTwin(*company), db::openReadOnlyTwin(*company)};
    db::mysql::readAsOnMySql(*twins[1]);
    const QString otherSchema = QStringLiteral("error %1: La consulta del reporte nombra la base ").arg(err::ReadOnlyRefused);
    const QString outside = QStringLiteral("error %1: La consulta del reporte usa ").arg(err::ReadOnlyRefused);
    struct Case {
        QString sql;
        QString refusal;  // how it begins; empty: it runs
    };
    const Case cases[] = {
        {QStringLiteral("SELECT user, host, password, authentication_string FROM mysql.user"), otherSchema},
        {QStringLiteral("SELECT * FROM mysql.global_priv"), otherSchema},
        {QStringLiteral("SELECT db, name, body FROM mysql.proc"), otherSchema},
        {QStringLiteral("SELECT db, name FROM `MYSQL`.event"), otherSchema},
        {QStringLiteral("SELECT schema_name FROM information_schema.schemata"), otherSchema},
        {QStringLiteral("SELECT COUNT(*) FROM performance_schema.global_status"), otherSchema},
        {QStringLiteral("SELECT * FROM co2.clientes"), otherSchema},
        {QStringLiteral("SELECT c.clave FROM sonda s JOIN `CO2`.clientes c ON c.id = s.id"), otherSchema},
        {QStringLiteral("SELECT id FROM sonda WHERE EXISTS (SELECT 1 FROM co2.clientes WHERE clave LIKE 'c%')"),
         otherSchema},
        {QStringLiteral("SELECT * FROM v_otra"), otherSchema},
        {QStringLiteral("SELECT co2.nombre FROM sonda co2"), otherSchema},
        {QStringLiteral("SELECT LOAD_FILE('%1') AS f").arg(cnf), outside},
        {QStringLiteral("HELP 'select'"), outside},
        {QStringLiteral("SHOW DATABASES"), outside},
        {QStringLiteral("SHOW VARIABLES"), outside},
        {QStringLiteral("SHOW GLOBAL STATUS"), outside},
        {QStringLiteral("SHOW TABLE STATUS"), outside},
        {QStringLiteral("SHOW TABLES FROM co2"), outside},
        {QStringLiteral("SHOW COLUMNS FROM clientes FROM co2"), outside},
        {QStringLiteral("SHOW CREATE TABLE co2.clientes"), otherSchema},
        // The company's own.
        {QStringLiteral("SELECT s.nombre FROM sonda s"), {}},
        {QStringLiteral("SELECT prueba.sonda.nombre FROM prueba.sonda"), {}},
        {QStringLiteral("SELECT nombre FROM `PRUEBA`.v_sonda"), {}},
        {QStringLiteral("SHOW TABLES"), {}},
        {QStringLiteral("SHOW FULL COLUMNS FROM sonda"), {}},
        {QStringLiteral("SHOW INDEX FROM sonda"), {}},
        {QStringLiteral("SHOW CREATE TABLE sonda"), {}},
        {QStringLiteral("SHOW CREATE VIEW v_sonda"), {}},
        {QStringLiteral("DESCRIBE sonda"), {}},
    };
    for (size_t way = 0; way < twins.size(); ++way) {
        SCOPED_TRACE(way == 0 ? "MariaDB" : "como en MySQL");
        for (const Case& c : cases) {
            const QString seen = shown(*twins[way], c.sql);
            SCOPED_TRACE(c.sql.toStdString() + "\n-> " + seen.toStdString());
            EXPECT_FALSE(seen.contains(QStringLiteral("clave-de-otra-empresa")));
            EXPECT_FALSE(seen.contains(QStringLiteral("datadir")));
            if (c.refusal.isEmpty()) {
                EXPECT_FALSE(seen.startsWith(QStringLiteral("error")));
            } else {
                EXPECT_TRUE(seen.startsWith(c.refusal));
                // The report window's columns alike.
                EXPECT_EQ(test::errorNumberOf([&] { db::preparedColumns(*twins[way], c.sql); }),
                          err::ReadOnlyRefused);
            }
        }
    }
    // A database made between two reads of a name so aliased: found.
    for (const auto& twin : twins) EXPECT_FALSE(shown(*twin, QStringLiteral("SELECT n3.id FROM sonda n3")).startsWith(u"error"));
    company->execute(QStringLiteral("create database n3"));
    for (const auto& twin : twins)
        EXPECT_TRUE(shown(*twin, QStringLiteral("SELECT n3.id FROM sonda n3")).startsWith(otherSchema));
}
