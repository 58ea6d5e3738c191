// What a report may make the server write to its disk: a five-year
// company's grouped and sorted reports over all its unloads run, while a
// recursion that multiplies rows ends at the bound of the session's
// temporary tables (MariaDB) or is not run (MySQL's ways), and a sequence
// table of more rows than a report shows is not read.
#include <gtest/gtest.h>

#include "CompanyDataGenerator.h"
#include "TestSupport.h"
#include "core/db/Connection.h"
#include "core/db/MySqlConnection.h"
#include "core/db/ReadOnly.h"
#include "core/db/RecordsetBase.h"
#include "core/vb/VbError.h"

using namespace pellavo;

namespace {

// The rows read, or the error as the person reads it.
struct Read {
    qint64 rows = -1;
    bool cut = false;
    QString error;
};

Read read(db::Connection& twin, const QString& sql) {
    try {
        db::ReadRows r = db::readRows(twin, sql, {}, {});
        Read out{0, r.cut, {}};
        for (auto& rs = r.rows; !rs->eof(); rs->moveNext()) ++out.rows;
        return out;
    } catch (const VbError& e) {
        return {-1, false, e.description()};
    }
}

}  // namespace

TEST(ServerTempDisk, FiveYearReportsRunAndWhatWouldFillTheDiskDoesNot) {
    // The benchmarks' five-year company, ten unloads a trip: 274,050.
    bench::CompanyDataOptions o;
    o.tripsPerDay = 15;
    o.loadsPerTrip = 1;
    o.unloadsPerTrip = 10;
    o.spreadUnloads = true;
    const bench::MySqlCompany company = bench::makeMySqlCompanyDataWithParams(o);
    if (!company.conn) GTEST_SKIP() << "no MariaDB server";
    ASSERT_EQ(company.conn->scalar(QStringLiteral("select count(*) from lectura_descarga")).toLongLong(), 274'050);
    const auto twin = db::openReadOnlyTwin(*company.conn);
    const auto mySqlTwin = db::openReadOnlyTwin(*company.conn);
    db::mysql::readAsOnMySql(*mySqlTwin);
    // A temporary table of each unload, then one of its groups, sorted.
    for (const char* sql : {
             "select distinct d.Descripcion, d.id_rodeo as rodeo, v.fecha from lectura_descarga d, lectura_viajes v "
             "where v.id = d.id_viaje",
             "select d.id_rodeo as rodeo, d.Descripcion, v.des_receta as receta, DateValue(v.fecha) as dia, "
             "sum(d.Kg_Real) as kilos, count(*) as descargas from lectura_descarga d, lectura_viajes v where v.id = "
             "d.id_viaje group by d.id_rodeo, d.Descripcion, v.des_receta, DateValue(v.fecha) order by sum(d.Kg_Real) "
             "desc, d.Descripcion",
         }) {
        const Read r = read(*twin, QString::fromUtf8(sql));
        EXPECT_EQ(r.error, QString()) << sql;
        EXPECT_EQ(r.rows, 274'050) << sql;
        EXPECT_FALSE(r.cut);
    }
    // Each step of the recursion doubles its rows, each row with a text of
    // 200 letters: ended at the bound, said in Spanish, no row shown.
    const QString product = QStringLiteral(
        "WITH RECURSIVE r(n, p) AS (SELECT 1, REPEAT('x', 200) UNION ALL SELECT n + 1, p FROM r, seq_1_to_2 WHERE "
        "n < 60) SELECT COUNT(*) AS c FROM r");
    const Read ended = read(*twin, product);
    EXPECT_EQ(ended.rows, -1);
    EXPECT_TRUE(ended.error.startsWith(QStringLiteral(
        "La consulta del reporte necesita en el servidor tablas temporales de más de 512 MB, lo más que un reporte "
        "puede escribir en el disco del servidor, y se detuvo sin resultado. ([MySQL 1114]")))
        << ended.error.toStdString();
    // The same session reads on.
    EXPECT_EQ(read(*twin, QStringLiteral("select count(*) as c from seq_1_to_1000000")).rows, 1);
    // MySQL keeps no such bound: there no recursion runs.
    EXPECT_EQ(read(*mySqlTwin, product).error, db::recursionRefusedText());
    EXPECT_EQ(read(*mySqlTwin, QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r "
                                              "WHERE n < 3) SELECT n FROM r"))
                  .error,
              db::recursionRefusedText());
    // A sequence of a hundred million rows sorted would write gigabytes.
    for (auto* t : {twin.get(), mySqlTwin.get()})
        EXPECT_TRUE(read(*t, QStringLiteral("SELECT seq, REPEAT('x', 200) AS p FROM seq_1_to_100000000 ORDER BY "
                                            "seq * 7 % 1000003"))
                        .error.startsWith(QStringLiteral("La consulta del reporte lee la tabla de secuencia "
                                                         "seq_1_to_100000000, de 100.000.000 filas")));
}
