// Behaviour every engine of the connection layer must show. Engines
// instantiate the suite ConnectionEngine with their EngineCase.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QScopeGuard>

#include "Engines.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/db/RecordsetBase.h"
#include "core/vb/VbError.h"

using namespace pellavo;
using db::Params;

TEST_P(ConnectionEngine, OpensByTableNameAndBySql) {
    auto byName = conn->open(QStringLiteral("articulos"));
    ASSERT_TRUE(byName->isOpen());
    EXPECT_EQ(byName->fieldCount(), 6);
    EXPECT_EQ(byName->fieldName(1), QStringLiteral("nombre"));
    EXPECT_EQ(byName->recordCount(), 3);

    auto bySql = conn->open(QStringLiteral("select nombre, precio from ARTICULOS where cantidad > ? order by id"), {5});
    ASSERT_FALSE(bySql->eof());
    EXPECT_EQ(bySql->fieldCount(), 2);
    EXPECT_EQ(bySql->value(0).toString(), QStringLiteral("Soja"));
    EXPECT_EQ(bySql->value(QStringLiteral("NOMBRE")).toString(), QStringLiteral("Soja"));
    EXPECT_DOUBLE_EQ(bySql->value(QStringLiteral("Precio")).toDouble(), 20.25);
    EXPECT_EQ(bySql->fieldIndex(QStringLiteral("PRECIO")), 1);
    EXPECT_EQ(bySql->fieldIndex(QStringLiteral("nada")), -1);
    EXPECT_EQ(test::errorNumberOf([&] { bySql->value(QStringLiteral("nada")); }), err::SubscriptOutOfRange);
    EXPECT_EQ(test::errorNumberOf([&] { bySql->value(2); }), err::SubscriptOutOfRange);
}

TEST_P(ConnectionEngine, ValuesComeBackInTheirTypes) {
    auto rs = conn->open(QStringLiteral("select * from articulos order by id"));
    EXPECT_EQ(rs->value(QStringLiteral("fecha")), QVariant(QDate(2020, 2, 1)));
    EXPECT_EQ(rs->value(QStringLiteral("activo")).toInt(), -1);
    EXPECT_EQ(rs->value(QStringLiteral("cantidad")).toInt(), 3);
    EXPECT_EQ(rs->value(QStringLiteral("nombre")).toString(), QStringLiteral("Maíz"));
    rs->moveNext();
    EXPECT_EQ(rs->value(QStringLiteral("fecha")), QVariant(QDateTime(QDate(2020, 2, 3), QTime(8, 30))));
    EXPECT_EQ(rs->value(QStringLiteral("activo")).toInt(), 0);
    rs->moveNext();
    for (const char* f : {"precio", "fecha", "cantidad"})
        EXPECT_FALSE(rs->value(QString::fromUtf8(f)).isValid()) << f << " should read as Null";

    // Dates compare with stored dates whether bound as QDate or as a midnight QDateTime.
    EXPECT_EQ(conn->scalar(QStringLiteral("select nombre from articulos where fecha = ?"), {QDate(2020, 2, 1)}),
              QVariant(QStringLiteral("Maíz")));
    EXPECT_EQ(conn->scalar(QStringLiteral("select nombre from articulos where fecha = ?"),
                           {QDateTime(QDate(2020, 2, 1), QTime(0, 0))}),
              QVariant(QStringLiteral("Maíz")));
}

TEST_P(ConnectionEngine, CursorMovesAndRaises3021OutsideTheRows) {
    auto rs = conn->open(QStringLiteral("select nombre from articulos order by id"));
    EXPECT_FALSE(rs->bof());
    QStringList seen;
    while (!rs->eof()) {
        seen << rs->value(0).toString();
        rs->moveNext();
    }
    EXPECT_EQ(seen, QStringList({"Maíz", "Soja", "Heno"}));
    EXPECT_EQ(test::errorNumberOf([&] { rs->value(0); }), err::BofOrEof);
    EXPECT_EQ(test::errorNumberOf([&] { rs->moveNext(); }), err::BofOrEof);
    rs->movePrevious();
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("Heno"));
    rs->moveFirst();
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("Maíz"));
    rs->movePrevious();
    EXPECT_TRUE(rs->bof());
    EXPECT_EQ(test::errorNumberOf([&] { rs->value(0); }), err::BofOrEof);
    EXPECT_EQ(test::errorNumberOf([&] { rs->movePrevious(); }), err::BofOrEof);
    rs->moveLast();
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("Heno"));
    EXPECT_EQ(rs->recordCount(), 3);

    auto empty = conn->open(QStringLiteral("select * from articulos where id < 0"));
    EXPECT_TRUE(empty->eof());
    EXPECT_TRUE(empty->bof());
    EXPECT_EQ(empty->recordCount(), 0);
    EXPECT_EQ(test::errorNumberOf([&] { empty->value(0); }), err::BofOrEof);
    EXPECT_FALSE(conn->scalar(QStringLiteral("select nombre from articulos where id < 0")).isValid());
}

TEST_P(ConnectionEngine, AddNewGivesTheIdBeforeUpdate) {
    const qint64 maxId = conn->scalar(QStringLiteral("select max(id) from articulos")).toLongLong();
    auto rs = conn->open(QStringLiteral("articulos"));
    rs->addNew();
    rs->setValue(QStringLiteral("nombre"), QStringLiteral("Afrechillo"));
    const qint64 id = rs->value(QStringLiteral("id")).toLongLong();
    EXPECT_GT(id, maxId);
    EXPECT_EQ(conn->lastInsertId(), id);
    EXPECT_EQ(count("id = " + QString::number(id)), 1) << "reading the id stores the row";
    rs->setValue(QStringLiteral("precio"), 7.5);
    rs->setValue(QStringLiteral("fecha"), QDate(2021, 5, 6));
    rs->setValue(QStringLiteral("activo"), true);
    rs->update();
    EXPECT_EQ(rs->value(QStringLiteral("id")).toLongLong(), id);
    EXPECT_EQ(count("id = " + QString::number(id) + " and precio = 7.5 and activo = -1 and nombre = 'Afrechillo'"), 1);
    EXPECT_EQ(conn->scalar(QStringLiteral("select fecha from articulos where id = ?"), {id}),
              QVariant(QDate(2021, 5, 6)));
    EXPECT_EQ(rs->recordCount(), 4);

    // Without reading the id, update stores the row once.
    rs->addNew();
    rs->setValue(1, QStringLiteral("Sorgo"));
    rs->update();
    EXPECT_EQ(count(QStringLiteral("nombre = 'Sorgo'")), 1);
    EXPECT_EQ(rs->value(0).toLongLong(), conn->lastInsertId());

    // CancelUpdate takes back a row stored early.
    rs->addNew();
    rs->setValue(1, QStringLiteral("Cancelado"));
    const qint64 cancelled = rs->value(0).toLongLong();
    rs->cancelUpdate();
    EXPECT_EQ(count("id = " + QString::number(cancelled)), 0);
    EXPECT_EQ(count(), 5);
}

TEST_P(ConnectionEngine, UpdatesAndDeletesTheCurrentRow) {
    auto rs = conn->open(QStringLiteral("select * from articulos where cantidad >= ? order by id"), {0});
    ASSERT_EQ(rs->value(QStringLiteral("nombre")).toString(), QStringLiteral("Maíz"));
    rs->setValue(QStringLiteral("precio"), 11.0);
    rs->setValue(QStringLiteral("nombre"), QStringLiteral("Maíz partido"));
    EXPECT_EQ(rs->value(QStringLiteral("nombre")).toString(), QStringLiteral("Maíz partido"));
    rs->update();
    EXPECT_EQ(count(QStringLiteral("nombre = 'Maíz partido' and precio = 11")), 1);
    EXPECT_EQ(count(), 3);

    // Moving on stores a pending change, as ADO does.
    rs->setValue(QStringLiteral("cantidad"), 4);
    rs->moveNext();
    EXPECT_EQ(count(QStringLiteral("cantidad = 4")), 1);

    ASSERT_EQ(rs->value(QStringLiteral("nombre")).toString(), QStringLiteral("Soja"));
    rs->deleteCurrent();
    EXPECT_EQ(count(QStringLiteral("nombre = 'Soja'")), 0);
    EXPECT_EQ(test::errorNumberOf([&] { rs->value(0); }), err::BofOrEof);
    EXPECT_EQ(rs->recordCount(), 1);
    rs->moveNext();
    EXPECT_TRUE(rs->eof()) << "Heno has no cantidad and is not in this recordset";
    rs->movePrevious();
    EXPECT_EQ(rs->value(QStringLiteral("nombre")).toString(), QStringLiteral("Maíz partido"));
}

TEST_P(ConnectionEngine, NestedTransactions) {
    const QString ins = QStringLiteral("insert into articulos (nombre) values (?)");
    EXPECT_EQ(conn->beginTrans(), 1);
    conn->execute(ins, {QStringLiteral("externo")});
    EXPECT_EQ(conn->beginTrans(), 2);
    conn->execute(ins, {QStringLiteral("interno")});
    EXPECT_EQ(conn->transactionLevel(), 2);
    conn->rollbackTrans();
    EXPECT_EQ(conn->transactionLevel(), 1);
    EXPECT_EQ(count(QStringLiteral("nombre = 'interno'")), 0);
    EXPECT_EQ(count(QStringLiteral("nombre = 'externo'")), 1) << "inner rollback keeps the outer work";
    conn->commitTrans();
    EXPECT_EQ(conn->transactionLevel(), 0);
    EXPECT_EQ(count(QStringLiteral("nombre = 'externo'")), 1);

    // An inner commit lasts only if the outer level commits.
    conn->beginTrans();
    conn->beginTrans();
    conn->execute(ins, {QStringLiteral("efimero")});
    conn->commitTrans();
    EXPECT_EQ(count(QStringLiteral("nombre = 'efimero'")), 1);
    conn->rollbackTrans();
    EXPECT_EQ(count(QStringLiteral("nombre = 'efimero'")), 0);

    EXPECT_EQ(test::errorNumberOf([&] { conn->commitTrans(); }), err::AdoNoTransaction);
    EXPECT_EQ(test::errorNumberOf([&] { conn->rollbackTrans(); }), err::AdoNoTransaction);

    {
        db::Transaction t(*conn);
        conn->execute(ins, {QStringLiteral("sin confirmar")});
    }
    EXPECT_EQ(count(QStringLiteral("nombre = 'sin confirmar'")), 0);
    {
        db::Transaction t(*conn);
        conn->execute(ins, {QStringLiteral("confirmado")});
        t.commit();
    }
    EXPECT_EQ(count(QStringLiteral("nombre = 'confirmado'")), 1);
    EXPECT_EQ(conn->transactionLevel(), 0);
}

TEST_P(ConnectionEngine, RefusedStatementsRaiseAdoNumbers) {
    struct Case {
        const char* sql;
        int number;
    };
    const Case cases[] = {
        {"selec * from articulos", err::AdoSyntax},
        {"select * from no_existe", err::AdoSyntax},
        {"select columna_inexistente from articulos", err::AdoSyntax},
        {"", err::AdoEmptyCommand},
        {"   ", err::AdoEmptyCommand},
    };
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        EXPECT_EQ(test::errorNumberOf([&] { conn->execute(sql); }), c.number) << c.sql;
        EXPECT_EQ(test::errorNumberOf([&] { conn->open(sql); }), c.number) << c.sql;
    }
    try {
        conn->execute(QStringLiteral("select * from no_existe"));
    } catch (const VbError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("no_existe"), Qt::CaseInsensitive)) << e.what();
    }
    ddl("create table unico (id {ID}, codigo {INT} not null, unique (codigo))");
    conn->execute(QStringLiteral("insert into unico (codigo) values (1)"));
    EXPECT_EQ(test::errorNumberOf([&] { conn->execute(QStringLiteral("insert into unico (codigo) values (1)")); }),
              err::AdoProvider);
    EXPECT_EQ(test::errorNumberOf([&] { conn->execute(QStringLiteral("insert into unico (codigo) values (null)")); }),
              err::AdoProvider);

    conn->close();
    EXPECT_FALSE(conn->isOpen());
    EXPECT_EQ(test::errorNumberOf([&] { conn->execute(QStringLiteral("select 1")); }), err::ObjectClosed);
    EXPECT_EQ(test::errorNumberOf([&] { conn->open(QStringLiteral("articulos")); }), err::ObjectClosed);
    EXPECT_EQ(test::errorNumberOf([&] { conn->beginTrans(); }), err::ObjectClosed);
}

TEST_P(ConnectionEngine, ActionStatementOpenedAsRecordsetRuns) {
    auto rs = conn->open(QStringLiteral("update articulos set cantidad = 9 where nombre = ?"), {QStringLiteral("Heno")});
    EXPECT_FALSE(rs->isOpen());
    EXPECT_EQ(count(QStringLiteral("cantidad = 9")), 1);
    EXPECT_EQ(test::errorNumberOf([&] { rs->moveNext(); }), err::ObjectClosed);
    EXPECT_EQ(conn->execute(QStringLiteral("update articulos set cantidad = 1 where cantidad is not null")), 3);
    EXPECT_EQ(conn->execute(QStringLiteral("delete from articulos where id < 0")), 0);
}

TEST_P(ConnectionEngine, AccessDatesAndBooleansAreRewritten) {
    ASSERT_TRUE(conn->accessSql()) << "a company database takes Access SQL";
    struct Case {
        const char* where;
        const char* expected;  // names in id order
    };
    const Case cases[] = {
        {"fecha = #02 01 2020#", "Maíz"},
        {"fecha = #2/1/2020#", "Maíz"},
        {"fecha between #02-01-2020# and #02 28 2020 23:59#", "Maíz,Soja"},
        {"fecha = #02 03 2020 08:30:00#", "Soja"},
        {"activo = true", "Maíz"},
        {"activo = False and fecha is not null", "Soja"},
        {"nombre <> '#02 01 2020#' and activo = TRUE", "Maíz"},
    };
    for (const Case& c : cases) {
        auto rs = conn->open("select nombre from articulos where " + QString::fromUtf8(c.where) + " order by id");
        QStringList names;
        for (; !rs->eof(); rs->moveNext()) names << rs->value(0).toString();
        EXPECT_EQ(names.join(u','), QString::fromUtf8(c.expected)) << c.where;
    }
    conn->execute(QStringLiteral("insert into articulos (nombre, fecha, activo) values ('#x#', #12 31 2021#, true)"));
    EXPECT_EQ(conn->scalar(QStringLiteral("select fecha from articulos where nombre = '#x#'")),
              QVariant(QDate(2021, 12, 31)));
    EXPECT_EQ(conn->scalar(QStringLiteral("select activo from articulos where nombre = '#x#'")).toInt(), -1);
}

TEST_P(ConnectionEngine, JetStringsConcatenationAndDayFirstDates) {
    ASSERT_TRUE(conn->accessSql());
    // Values of row Maíz (id 1) and Heno (id 3, all Null but its name).
    struct Value {
        const char* expr;
        const char* maiz;
        const char* heno;  // nullptr: Null
        const char* maizServer = nullptr;  // a number as the server writes it; nullptr: as maiz
    };
    // The local file writes a number as Access does, with the program's decimal mark.
    const QString was = G().Separador_Decimal;
    const auto restore = qScopeGuard([&] { G().Separador_Decimal = was; });
    G().Separador_Decimal = QStringLiteral(",");
    const Value values[] = {
        {"\"it's \"\"fino\"\" #02 01 2020# & true\"", "it's \"fino\" #02 01 2020# & true",
         "it's \"fino\" #02 01 2020# & true"},
        {"nombre & '-' & cantidad", "Maíz-3", "Heno-"},
        {"COALESCE(precio, 'a,b') & 'c'", "10,5c", "a,bc", "10.5c"},
        {"cantidad + 1 & \"x\" & -cantidad * 2", "4x-6", "x"},
        {"ucase(nombre & 'x') & (cantidad & cantidad)", "MAÍZX33", "HENOX"},
        {"precio & cantidad", "10,53", "", "10.53"},
    };
    for (const Value& v : values) {
        const QString expr = QString::fromUtf8(v.expr);
        EXPECT_EQ(conn->scalar("select " + expr + " from articulos where id = 1").toString(),
                  QString::fromUtf8(conn->engine() == db::Engine::MySql && v.maizServer ? v.maizServer : v.maiz))
            << v.expr;
        EXPECT_EQ(conn->scalar("select " + expr + " from articulos where id = 3").toString(),
                  QString::fromUtf8(v.heno))
            << v.expr;
    }
    struct Where {
        const char* where;
        const char* expected;  // names in id order
    };
    const Where wheres[] = {
        {"nombre = \"nombre\"", ""},
        {"nombre = \"Soja\" or nombre = \"#x\"", "Soja"},
        {"nombre & 'x' = 'Sojax' or cantidad & '' = '3'", "Maíz,Soja"},
        {"nombre & cantidad like 'Heno' and activo = false", "Heno"},
        {"fecha < #13/2/2020#", "Maíz,Soja"},
        {"fecha = #1/2/2020#", ""},
        {"fecha between #01/02/2020# and #13/02/2020 08:30#", "Maíz,Soja"},
        {"fecha between #02/02/2020# and #3/2/2020 08:30#", "Soja"},
        {"fecha < #31/01/2020# or fecha > #12/31/2019# and activo = true", "Maíz"},
    };
    for (const Where& c : wheres) {
        auto rs = conn->open("select nombre from articulos where " + QString::fromUtf8(c.where) + " order by id");
        QStringList names;
        for (; !rs->eof(); rs->moveNext()) names << rs->value(0).toString();
        EXPECT_EQ(names.join(u','), QString::fromUtf8(c.expected)) << c.where;
    }
    conn->execute(QStringLiteral("insert into articulos (nombre, fecha) values (\"O'Higgins\", #31/12/2026 10:00#)"));
    EXPECT_EQ(conn->scalar(QStringLiteral("select fecha from articulos where nombre = 'O''Higgins'")),
              QVariant(QDateTime(QDate(2026, 12, 31), QTime(10, 0))));
}

TEST_P(ConnectionEngine, ExpressionsGiveDatesOnlyFromDates) {
    conn->execute(QStringLiteral("insert into articulos (nombre, cantidad) values ('2024-01-05', 1)"));
    struct Case {
        const char* sql;
        QVariant expected;
    };
    const Case cases[] = {
        // Texts that look like dates stay texts.
        {"select min(nombre) from articulos", QStringLiteral("2024-01-05")},
        {"select coalesce(min(nombre), 'x') as n from articulos where cantidad > ?", QStringLiteral("2024-01-05")},
        {"select '2024-01-05'", QStringLiteral("2024-01-05")},
        {"select nombre from articulos where cantidad = 1", QStringLiteral("2024-01-05")},
        // Dates through expressions stay dates.
        {"select max(fecha) from articulos", QDateTime(QDate(2020, 2, 3), QTime(8, 30))},
        {"select min(fecha) as primera from articulos where activo = -1 group by activo order by primera",
         QDate(2020, 2, 1)},
        {"select min(a.fecha) from articulos a inner join articulos b on a.id = b.id where b.cantidad > ?",
         QDate(2020, 2, 1)},
        {"select (select min(fecha) from articulos) as f", QDate(2020, 2, 1)},
        {"select coalesce(min(fecha), max(fecha)) from articulos", QDate(2020, 2, 1)},
        {"select max(f) from (select fecha as f from articulos where cantidad <> 1) x",
         QDateTime(QDate(2020, 2, 3), QTime(8, 30))},
    };
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        const QVariant got = conn->scalar(sql, sql.contains(u'?') ? Params{0} : Params{});
        EXPECT_EQ(got, c.expected) << c.sql << " gave " << got.toString().toStdString() << " (" << got.typeName()
                                   << ")";
    }
}

// Format with the number patterns a server writes alike gives the local
// file's text on every engine: 15 significant digits of a Double, halves away
// from zero, the minus of a negative that rounds to nothing, the program's
// marks (the point variant swaps them), Null for Null.
TEST_P(ConnectionEngine, FormatNumbersAlikeOnEveryEngine) {
    ddl("create table cifras (id {INT}, d {DOUBLE}, c {CURRENCY}, n {INT})");
    const QString insert = QStringLiteral("insert into cifras (id, d, c, n) values (?, ?, ?, ?)");
    const QVariant null;
    conn->execute(insert, {1, 12957.8, 12957.8, 12958});
    conn->execute(insert, {2, 4.15, 4.15, -5});
    conn->execute(insert, {3, 1.005, 2.675, 0});
    conn->execute(insert, {4, 0.125, -0.004, 1234567});
    conn->execute(insert, {5, -2.5, 0.145, null});
    conn->execute(insert, {6, 0.145, null, 7});
    conn->execute(insert, {7, 123456789012.345, -1234567.891, -1});
    // A sum of Doubles that lands under the half: 1.2049999999999998.
    conn->execute(insert, {8, 0.2, 12000.5, 1});
    conn->execute(insert, {9, 1.005, 957.3, 1});
    struct Case {
        const char* value;  // of row `id`
        int id;
        const char* pattern;
        const char* text;  // nullptr: Null
    };
    const Case cases[] = {
        {"d", 1, "#,##0.00", "12.957,80"}, {"d", 1, "#,##0", "12.958"},   {"d", 1, "0.00", "12957,80"},
        {"d", 1, "0", "12958"},            {"d", 1, "0.0", "12957,8"},    {"c", 1, "#,##0.00", "12.957,80"},
        {"n", 1, "#,##0", "12.958"},       {"d", 2, "0.00", "4,15"},      {"n", 2, "0.0", "-5,0"},
        {"d", 3, "0.00", "1,01"},          {"c", 3, "0.00", "2,68"},      {"n", 3, "0.00", "0,00"},
        {"n", 3, "0%", "0%"},              {"d", 4, "0.00", "0,13"},      {"c", 4, "0.00", "-0,00"},
        {"c", 4, "0", "-0"},               {"n", 4, "#,##0", "1.234.567"}, {"n", 4, "0", "1234567"},
        {"d", 5, "0", "-3"},               {"c", 5, "0%", "15%"},         {"n", 5, "0.00", nullptr},
        {"d", 6, "0%", "15%"},             {"d", 6, "0.0%", "14,5%"},     {"d", 6, "#,##0.000%", "14,500%"},
        {"d", 7, "#,##0.00", "123.456.789.012,35"}, {"c", 7, "#,##0.000", "-1.234.567,891"},
        {"n * 1000000000", 7, "#,##0", "-1.000.000.000"},
        {"sum(d)", 0, "0.00", "1,21"},     {"sum(c)", 0, "#,##0.00", "12.957,80"},
        {"avg(n)", 0, "0.0", "1,0"},
    };
    const QString was = G().Separador_Decimal;
    const auto restore = qScopeGuard([&] { G().Separador_Decimal = was; });
    for (const char* mark : {",", "."}) {
        G().Separador_Decimal = QLatin1String(mark);
        for (const Case& c : cases) {
            const QString where = c.id ? QStringLiteral("id = %1").arg(c.id) : QStringLiteral("id in (8, 9)");
            const QString sql = QStringLiteral("select Format(%1, '%2') from cifras where %3")
                                    .arg(QLatin1String(c.value), QLatin1String(c.pattern), where);
            const QVariant got = conn->scalar(sql);
            if (!c.text) {
                EXPECT_TRUE(got.isNull()) << sql.toStdString() << " gave " << got.toString().toStdString();
                continue;
            }
            QString want = QString::fromUtf8(c.text);
            if (*mark == '.')
                for (QChar& ch : want) ch = ch == u',' ? u'.' : ch == u'.' ? u',' : ch;
            EXPECT_EQ(got.toString().toStdString(), want.toStdString()) << sql.toStdString() << " mark " << mark;
        }
    }
}

// Month and day names, whole and cut short, as the local file writes them.
TEST_P(ConnectionEngine, FormatMonthAndDayNamesAlikeOnEveryEngine) {
    const char* const months[] = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                                  "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
    const char* const abbr[] = {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"};
    for (int m = 1; m <= 12; ++m) {
        const QString sql = QStringLiteral("select Format(#%1/15/2024#, \"mmmm yyyy (mmm)\")").arg(m);
        EXPECT_EQ(conn->scalar(sql).toString().toStdString(),
                  QStringLiteral("%1 2024 (%2)").arg(QLatin1String(months[m - 1]), QLatin1String(abbr[m - 1])).toStdString())
            << sql.toStdString();
    }
    // 7 January 2024 was a Sunday.
    const char* const days[] = {"domingo dom", "lunes lun",   "martes mar", "miércoles mié",
                                "jueves jue",  "viernes vie", "sábado sáb"};
    for (int d = 0; d < 7; ++d) {
        const QString sql = QStringLiteral("select Format(#01/%1/2024#, 'dddd ddd')").arg(7 + d);
        EXPECT_EQ(conn->scalar(sql).toString().toStdString(), days[d]) << sql.toStdString();
    }
    // A stored date, among other parts of the pattern.
    EXPECT_EQ(conn->scalar(QStringLiteral("select Format(fecha, 'dddd d \"de\" mmmm') from articulos where id = 2"))
                  .toString()
                  .toStdString(),
              "lunes 3 de febrero");
}

// Whole numbers divide to the decimal quotient, as in Jet: in a row, in an
// average of quotients and for a bracketed name holding a slash.
TEST_P(ConnectionEngine, WholeNumbersDivideToDecimals) {
    ddl("create table ordenes (id {INT}, litros {INT}, cabezas {INT}, kg {CURRENCY}, [Kg/Cab] {INT})");
    conn->execute(QStringLiteral("insert into ordenes values (1, 41, 2, 457, 7)"));
    conn->execute(QStringLiteral("insert into ordenes values (2, 39, 2, 913, 9)"));
    struct Case {
        const char* sql;
        double value;
    };
    const Case cases[] = {
        {"select litros / cabezas from ordenes where id = 1", 20.5},
        {"select avg(litros / cabezas) from ordenes", 20.0},
        {"select sum(kg * cabezas / 3) from ordenes", (457.0 * 2 + 913.0 * 2) / 3},
        {"select litros / cabezas / 4 from ordenes where id = 2", 4.875},
        {"select -litros / cabezas + 1 from ordenes where id = 2", -18.5},
        {"select [Kg/Cab] / 2 from ordenes where id = 1", 3.5},
        {"select 7/2", 3.5},
    };
    // A server keeps a quotient to 4 more decimals than its dividend.
    for (const Case& c : cases)
        EXPECT_NEAR(conn->scalar(QString::fromUtf8(c.sql)).toDouble(), c.value, 1e-6) << c.sql;
    EXPECT_EQ(
        conn->scalar(QStringLiteral("select Format(avg(litros / cabezas), '0.00') from ordenes")).toString().toStdString(),
        "20,00");
    // Texts and date literals keep their slashes.
    EXPECT_EQ(conn->scalar(QStringLiteral("select 'a/b' from ordenes where id = 1 and #3/15/2024# > '2024-01-01'"))
                  .toString()
                  .toStdString(),
              "a/b");
}
