// A report read cut at its bound on MariaDB, while another connection
// trades the names of a harmless table and a view reading the passwords:
// the rows shown have passed the server's check after the read like those
// of any other read, at a row bound and a byte bound, on a first read and
// on a drill-down row, for each of the three tables that keep passwords.
#include <gtest/gtest.h>

#include <QtCore/QScopeGuard>
#include <atomic>
#include <string>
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

// What a person sees of a read: its error, or every value of every row,
// and whether it was cut.
struct Seen {
    QString text;
    bool cut = false;
};

Seen seen(db::Connection& twin, const QString& sql, const db::ReadBudget& budget) {
    try {
        db::ReadRows read = db::readRows(twin, sql, {}, budget);
        QStringList values;
        for (auto& rs = read.rows; !rs->eof(); rs->moveNext())
            for (int i = 0; i < rs->fieldCount(); ++i) values << rs->value(i).toString();
        return {values.join(u'|'), read.cut};
    } catch (const VbError& e) {
        return {QStringLiteral("error %1: %2").arg(e.number()).arg(e.description()), false};
    }
}

}  // namespace

TEST(ReportCutReads, ACutReadShowsNoRowTheCheckAfterItHasNotPassed) {
    test::OwnMariaDb server(true);
    auto company = db::openMySql(server.params());
    for (const char* ddl : {
             "create table usuario (id int primary key, nick varchar(20), clave varchar(100))",
             "insert into usuario values (1, 'ana', 'secreto-clave')",
             "create table usuario_tableta (id_usuario int primary key, clave varchar(100))",
             "insert into usuario_tableta values (1, 'secreto-pin')",
             "create table mi_empresa (denominacion varchar(50), pass_nube varchar(100), PassBd varchar(100))",
             "insert into mi_empresa values ('La Estancia', 'secreto-nube', 'secreto-bd')",
             "create table sonda (id int primary key, nombre varchar(20))",
             "insert into sonda values (1, 'uno'), (2, 'dos')",
         })
        company->execute(QString::fromUtf8(ddl));
    const auto holdsSecret = [](const QString& s) { return s.contains(QStringLiteral("secreto-")); };
    // The view reading each table's passwords, under the name a harmless
    // table of one row trades with it.
    const char* views[] = {
        "select nick, clave as k from usuario",
        "select id_usuario as nick, clave as k from usuario_tableta",
        "select denominacion as nick, concat(pass_nube, PassBd) as k from mi_empresa",
    };
    const QString sql = QStringLiteral("SELECT x.nick, x.k FROM rt2 x UNION ALL SELECT seq, seq FROM seq_1_to_10");
    db::ReadBounds rowBound;
    rowBound.rows = 3;
    db::ReadBounds byteBound;
    byteBound.bytes = 3 * (db::heldRowBytes(2) + db::heldTextBytes(2));
    const auto rowTwin = db::openReadOnlyTwin(*company, rowBound);
    const auto byteTwin = db::openReadOnlyTwin(*company, byteBound);
    const auto drillTwin = db::openReadOnlyTwin(*company);
    for (const char* view : views) {
        SCOPED_TRACE(view);
        company->execute(QStringLiteral("create table rt2 (nick varchar(20), k varchar(255))"));
        company->execute(QStringLiteral("insert into rt2 values ('x', 'y')"));
        company->execute(QStringLiteral("create view rv2 as %1").arg(QString::fromUtf8(view)));
        std::atomic<bool> stop{false};
        std::atomic<int> swaps{0};
        std::string swapFailure;
        std::thread swapper([&] {
            try {
                auto s = db::openMySql(server.params());
                while (!stop) {
                    s->execute(QStringLiteral("rename table rt2 to rt_tmp, rv2 to rt2, rt_tmp to rv2"));
                    ++swaps;
                }
            } catch (const VbError& e) {
                swapFailure = e.description().toStdString();
            }
        });
        const auto join = qScopeGuard([&] {
            stop = true;
            if (swapper.joinable()) swapper.join();
        });
        int cut = 0;
        // A quarter cut at the byte bound, the rest at the row bound (3).
        constexpr int kReads = 140;
        for (int i = 0; i < kReads; ++i) {
            Seen s;
            switch (i % 4) {
            case 0:
            case 1: s = seen(*rowTwin, sql, {}); break;
            case 2: s = seen(*byteTwin, sql, {}); break;
            default: {
                // A drill-down row of a report whose first read ran: what
                // the earlier reads left of the bound, 3 rows.
                (void)seen(*drillTwin, QStringLiteral("SELECT id, nombre FROM sonda"), {});
                db::ReadBudget left;
                left.rows = 3;
                left.laterRead = true;
                s = seen(*drillTwin, sql, left);
            }
            }
            EXPECT_FALSE(holdsSecret(s.text)) << "read " << i << ": " << s.text.toStdString();
            // A view named in the text that changed since its look-up says so.
            if (s.text.contains(QStringLiteral("no encuentra entre los nombres")))
                EXPECT_TRUE(s.text.contains(QStringLiteral("cambiaron"))) << s.text.toStdString();
            if (s.cut) ++cut;
        }
        stop = true;
        swapper.join();
        EXPECT_EQ(swapFailure, std::string());
        EXPECT_GE(swaps.load(), 2);
        EXPECT_GT(cut, 0);
        company->execute(QStringLiteral("drop view if exists rt2, rv2"));
        company->execute(QStringLiteral("drop table if exists rt2, rv2"));
    }
}

// Cut at its byte bound long before its end, a read is ended and sent again
// for the rows it keeps, so that the server makes and sends no more than
// those: its rows still come from a run the check after the read has
// passed, while a view reading the passwords trades names with the table.
TEST(ReportCutReads, ACutReadWithALongRestIsSentAgainForItsRows) {
    test::OwnMariaDb server(true);
    auto company = db::openMySql(server.params());
    for (const char* ddl : {
             "create table usuario (id int primary key, nick varchar(20), clave varchar(100))",
             "insert into usuario values (1, 'ana', 'secreto-clave')",
             "create table rt2 (nick varchar(20), k varchar(255))",
             "insert into rt2 values ('x', 'y')",
             "create view rv2 as select nick, clave as k from usuario",
         })
        company->execute(QString::fromUtf8(ddl));
    // A million rows of a kilobyte past the first.
    const QString sql =
        QStringLiteral("SELECT x.nick, x.k FROM rt2 x UNION ALL SELECT seq, REPEAT('k', 1000) FROM seq_1_to_1000000");
    db::ReadBounds byteBound;
    byteBound.bytes = 3 * (db::heldRowBytes(2) + db::heldTextBytes(1000));
    const auto twin = db::openReadOnlyTwin(*company, byteBound);
    int sends = 0;
    db::mysql::reportReadHook() = [&](db::mysql::ReportReadStep step, unsigned long) {
        if (step == db::mysql::ReportReadStep::Sending) ++sends;
    };
    const auto unhook = qScopeGuard([] { db::mysql::reportReadHook() = nullptr; });
    // Alone: sent twice, the second time for its three rows.
    const Seen alone = seen(*twin, sql, {});
    EXPECT_EQ(alone.text, QStringLiteral("x|y|1|%1|2|%1").arg(QString(1000, u'k')));
    EXPECT_TRUE(alone.cut);
    EXPECT_EQ(sends, 2);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        auto s = db::openMySql(server.params());
        while (!stop) s->execute(QStringLiteral("rename table rt2 to rt_tmp, rv2 to rt2, rt_tmp to rv2"));
    });
    const auto join = qScopeGuard([&] {
        stop = true;
        swapper.join();
    });
    int shown = 0;
    for (int i = 0; i < 12; ++i) {
        sends = 0;
        const Seen s = seen(*twin, sql, {});
        EXPECT_FALSE(s.text.contains(QStringLiteral("secreto-"))) << s.text.toStdString();
        if (!s.text.startsWith(QStringLiteral("error"))) {
            ++shown;
            EXPECT_TRUE(s.cut);
            EXPECT_LE(s.text.count(u'|'), 2 * 3 - 1);
        }
    }
    EXPECT_GT(shown, 0);
}
