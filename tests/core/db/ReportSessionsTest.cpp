// Report SQL on a server whose binary log is on, which writes the values of
// another desk's prepared statements into the text the server shows of its
// session: no report reads what other sessions run, by any of the server's
// tables or statements that show it, by a view over one, or by a name the
// server reads as one of them.
#include <gtest/gtest.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <string>
#include <utility>
#include <thread>

#include "OwnMariaDb.h"
#include "TestSupport.h"
#include "core/db/Connection.h"
#include "core/db/MySqlConnection.h"
#include "core/db/ReadOnly.h"
#include "core/db/RecordsetBase.h"
#include "core/vb/VbError.h"

using namespace pellavo;

namespace {

const QString kPlain = QStringLiteral("plano-secreto-84");

QString shown(db::Connection& twin, const QString& sql) {
    try {
        auto rs = db::readRows(twin, sql).rows;
        QStringList lines;
        for (; !rs->eof(); rs->moveNext()) {
            QStringList values;
            for (int i = 0; i < rs->fieldCount(); ++i) values << rs->value(i).toString();
            lines << values.join(u'|');
        }
        return lines.join(u'\n');
    } catch (const VbError& e) {
        return QStringLiteral("error %1: %2").arg(e.number()).arg(e.description());
    }
}

}  // namespace

// While a desk's password statement waits for a row another desk holds, its
// text with the values is in the process list (the binary log is on): every
// way of reading it is refused in Spanish on MariaDB and the ways of MySQL,
// as the report read and as the column preparation, and so is a harmless
// read of information_schema.
TEST(ReportSessions, NoReportReadsAnotherSessionsStatement) {
    test::OwnMariaDb server(true, {QStringLiteral("log-bin={dir}/binlog"), QStringLiteral("binlog_format=MIXED"),
                                   QStringLiteral("server_id=1")});
    auto company = db::openMySql(server.params());
    ASSERT_EQ(company->scalar(QStringLiteral("select @@log_bin")).toInt(), 1);
    for (const char* ddl : {"create table usuario (id int primary key, nick varchar(20), clave varchar(100))",
                            "insert into usuario values (1, 'ana', 'plano-viejo')",
                            "create view v_procesos as select id, info from information_schema.processlist",
                            "create view v_sobre_procesos as select info from v_procesos"})
        company->execute(QString::fromUtf8(ddl));
    // The report sessions, their copies of usuario made before a desk holds
    // its row.
    std::vector<std::shared_ptr<db::Connection>> twins;
    for (const int way : {0, 1, 2}) {
        twins.push_back(db::openReadOnlyTwin(*company));
        if (way == 1) db::mysql::readAsOnMySql(*twins.back());
        if (way == 2) db::mysql::readAsOnMySql(*twins.back(), db::mysql::ViewsCount::Counted);
    }
    // A desk holds the row; another changes its password, and waits.
    auto holder = db::openMySql(server.params());
    holder->beginTrans();
    holder->execute(QStringLiteral("update usuario set nick = nick where id = 1"));
    std::string deskFailure;
    std::thread desk([&] {
        try {
            auto d = db::openMySql(server.params());
            d->execute(QStringLiteral("set session innodb_lock_wait_timeout = 60"));
            d->execute(QStringLiteral("update usuario set clave = ? where nick = ? and clave = ?"),
                       {kPlain, QStringLiteral("ana"), QStringLiteral("plano-viejo")});
        } catch (const VbError& e) {
            deskFailure = e.description().toStdString();
        }
    });
    bool released = false;
    const auto release = [&] {
        if (std::exchange(released, true)) return;
        holder->rollbackTrans();
        desk.join();
    };
    const auto atEnd = qScopeGuard(release);
    // The server shows it, with its values, to a session of the same account.
    const QDeadlineTimer deadline(30000);
    while (company->scalar(QStringLiteral("select count(*) from information_schema.processlist where info like "
                                          "'%plano-secreto-84%'"))
               .toInt() == 0) {
        ASSERT_FALSE(deadline.hasExpired()) << "the desk's statement never showed in the process list";
        QThread::msleep(20);
    }
    const char* refused[] = {
        "SELECT info FROM information_schema.processlist",
        "SELECT p.INFO_BINARY FROM INFORMATION_SCHEMA.PROCESSLIST p WHERE p.info LIKE 'update usuario%'",
        "SELECT `info` FROM `information_schema`.`processlist`",
        "SELECT info FROM İNFORMATION_SCHEMA.PROCESSLİST",
        "SELECT info FROM ìnformation_schema.processlist",
        "SELECT x.info FROM (SELECT info FROM information_schema.processlist) x",
        "WITH p AS (SELECT info FROM information_schema.processlist) SELECT info FROM p",
        "SELECT trx_query FROM information_schema.innodb_trx",
        "SELECT processlist_info FROM performance_schema.threads",
        "SELECT info FROM performance_schema.processlist",
        "SELECT sql_text FROM performance_schema.events_statements_history_long",
        "SELECT * FROM sys.processlist",
        "SELECT * FROM sys.x$session",
        "SELECT argument FROM mysql.general_log",
        "SELECT sql_text FROM mysql.slow_log",
        "SELECT info FROM v_procesos",
        "SELECT info FROM v_sobre_procesos",
        "SHOW PROCESSLIST",
        "SHOW FULL PROCESSLIST",
        "SHOW ENGINE INNODB STATUS",
        "SHOW EXPLAIN FOR 1",
        "EXPLAIN FOR CONNECTION 1",
        "SHOW BINLOG EVENTS",
    };
    const QString refusal = QStringLiteral("error %1: La consulta del reporte lee en el servidor lo que ejecutan las "
                                           "otras sesiones (")
                                .arg(err::ReadOnlyRefused);
    for (size_t way = 0; way < twins.size(); ++way) {
        SCOPED_TRACE(way);
        const auto& twin = twins[way];
        for (const char* sql : refused) {
            const QString seen = shown(*twin, QString::fromUtf8(sql));
            EXPECT_TRUE(seen.startsWith(refusal)) << sql << "\n-> " << seen.toStdString();
            EXPECT_FALSE(seen.contains(kPlain)) << sql;
            EXPECT_EQ(test::errorNumberOf([&] { db::preparedColumns(*twin, QString::fromUtf8(sql)); }),
                      err::ReadOnlyRefused)
                << sql;
        }
        // The server's own database is no report's to read at all.
        EXPECT_TRUE(shown(*twin, QStringLiteral("SELECT schema_name FROM information_schema.schemata WHERE "
                                                "schema_name = 'prueba'"))
                        .startsWith(QStringLiteral("error %1: La consulta del reporte nombra la base "
                                                   "information_schema").arg(err::ReadOnlyRefused)));
    }
    release();
    EXPECT_EQ(deskFailure, std::string());
    for (const auto& twin : twins) EXPECT_EQ(shown(*twin, QStringLiteral("SELECT nick FROM usuario")), QStringLiteral("ana"));
}
