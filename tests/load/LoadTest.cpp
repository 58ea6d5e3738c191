// Several desks saving on one company database at once: each desk is this
// test program run again, saving stock-in vouchers (header, lines and, with
// FIFO on, lots read from the balance), planned trips (trip, unloads and
// operator), feed prices (the current price replaced) and recipes (header
// and lines) in turns, for a
// bounded time. Every save either commits whole or ends with a clear Spanish
// message after its retries; afterwards every committed save is found whole,
// every refused one left nothing, and the totals add up.
#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "CrashSave.h"
#include "Desks.h"
#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/ScriptedMessages.h"
#include "feeds/FeedsDb.h"
#include "feeds/Prices.h"
#include "recipes/RecipeSave.h"
#include "stock/vouchers/Comprobantes.h"
#include "trips/planning/TripSave.h"

using namespace pellavo;

namespace {

namespace sv = stock::vouchers;

// The feeds the vouchers move and the feeds whose price the desks replace:
// every desk works on the same few rows, so they meet.
const qint64 kVoucherFeeds[] = {10, 11, 12};
// These ids stay apart from kVoucherFeeds because runDesks inserts both lists into alimentos in
// one pass, and an id in both would be inserted twice.
const qint64 kPriceFeeds[] = {20, 21};

// A desk picks its turn with Save(seq % 4), so the values must run from 0 without gaps: seq 6 is a
// price, seq 7 a recipe.
enum class Save { Voucher = 0, Trip = 1, Price = 2, Recipe = 3 };
// Indexed by the value of Save, so the order must match. These words also travel in the desk's
// output, where parse compares them and takes whatever it does not recognise as a recipe.
const char* const kSaveNames[] = {"voucher", "trip", "price", "recipe"};

// Stored as the description of a voucher, trip or recipe, and rebuilt by runDesks to look for that
// save. It has to differ for each pair of desk and seq.
QString mark(int desk, int seq) { return QStringLiteral("desk %1 seq %2").arg(desk).arg(seq); }

// What the voucher of a desk's save moves: two lines of the voucher feeds.
struct VoucherLine {
    qint64 feed;
    double kg;
};
// Depends on nothing but desk and seq, so runDesks can work out what another process stored. Desk
// 7, seq 4 gives 1 + 7 % 5 = 3 kg of feed 11 (4 % 3 = 1) and 3 kg of feed 12. Whole kilos keep the
// sums exact in a double.
std::vector<VoucherLine> voucherLines(int desk, int seq) {
    return {{kVoucherFeeds[seq % 3], double(1 + desk % 5)}, {kVoucherFeeds[(seq + 1) % 3], 3.0}};
}
// Price saves fall on seq 2, 6, 10 and so on, which are even, so the desk's parity alone decides:
// even desks write feed 20, odd desks feed 21. Desks of the same parity therefore compete for one
// current price.
qint64 priceFeed(int desk, int seq) { return kPriceFeeds[(desk + seq) % 2]; }
// A price carries no mark, so its value identifies the save: desk 3, seq 6 gives 300006. Values of
// two desks cannot overlap while seq stays below 100000.
double priceOf(int desk, int seq) { return desk * 100000.0 + seq; }
// Each desk has its own range of 5000 days, wider than the 3000 saves runDesks allows, so no two
// price saves share a date. Desk 1, seq 2 falls 5002 days after the start, on 2033-09-11.
QDateTime priceDate(int desk, int seq) { return QDateTime(QDate(2020, 1, 1).addDays(desk * 5000 + seq), QTime(0, 0)); }

std::shared_ptr<db::Connection> connectTo(const QString& where) { return test::openDesksCompany(where); }

void saveVoucher(db::Connection& conn, int desk, int seq) {
    sv::Comprobante c;
    c.descripcion = mark(desk, seq);
    c.clase = sv::Clase::Compra;
    c.fecha = QDateTime(QDate(2024, 5, 1), QTime(0, 0));
    // Asked for in a call of its own before grabarIngreso, so a failure here also counts as the
    // outcome of this save. The checks afterwards go by descripcion and not by this number.
    c.numero = sv::siguienteNumero(conn, false, false);  // as the screen proposes it
    for (const VoucherLine& l : voucherLines(desk, seq)) {
        sv::Linea line;
        line.idAlim = l.feed;
        line.nombre = QStringLiteral("Alimento %1").arg(l.feed);
        line.cantidad = l.kg;
        line.precio = 2.5;
        line.total = l.kg * 2.5;
        c.lineas.push_back(line);
    }
    sv::grabarIngreso(conn, c);
}

void saveTrip(db::Connection& conn, int desk, int seq) {
    planning::ViajeARegistrar v;
    v.fecha = QDate(2024, 5, 2);
    v.hora = QStringLiteral("06:30");
    v.turno = QStringLiteral("Mañana");
    // The mark goes in as the recipe's name and is read back from viajes.descripcion.
    v.receta = mark(desk, seq);
    v.kilos = QStringLiteral("1000");
    // The two unloads split the 1000 kilos as 60% and 40%. The check afterwards expects exactly
    // two viajes_descarga rows for each trip.
    v.descargas = {{QStringLiteral("R1"), QStringLiteral("Corral 1"), QStringLiteral("60"), QStringLiteral("600"),
                    QStringLiteral("1")},
                   {QStringLiteral("R2"), QStringLiteral("Corral 2"), QStringLiteral("40"), QStringLiteral("400"),
                    QStringLiteral("2")}};
    // One operator per trip, as the check requires; adding 1 keeps desk 0 from sending an id of 0.
    v.operarios = {{QString::number(desk + 1), QStringLiteral("Operario")}};
    planning::grabarViajesNuevos(conn, {v});
}

void savePrice(db::Connection& conn, int desk, int seq) {
    feeds::Grabar_Precio_Alimento(conn, priceFeed(desk, seq), priceOf(desk, seq), priceDate(desk, seq));
}

// A recipe of two of the voucher feeds.
void saveRecipe(db::Connection& conn, int desk, int seq) {
    recipes::RecetaEditada r;
    r.descripcion = mark(desk, seq);
    for (int i = 0; i < 2; ++i)
        r.lineas.push_back({QString::number(kVoucherFeeds[i]), QStringLiteral("Alimento"), QStringLiteral("4"),
                            QStringLiteral("50"), QStringLiteral("4"), QStringLiteral("50"), QString::number(i + 1),
                            false});
    recipes::Grabar_Receta(conn, r, 0, false);
}

// A desk: connects, says "ready", waits to be told "go", then saves in turns
// until its time is up (or its bound of saves), one line per save:
// "save <kind> <desk> <seq> ok|refused|other <ms> <message>".
const test::ChildRoleRegistration loadDesk("load-desk", [](const QStringList& args) {
    // The place and the desk number come first, then the two values runDesks passes. A missing
    // number reads as 0, and a bound of 0 means no saves at all, which runDesks reports as a
    // failure.
    const QString where = args.value(0);
    const int desk = args.value(1).toInt(), ms = args.value(2).toInt(), bound = args.value(3).toInt();
    auto conn = connectTo(where);
    G().Conexion_Principal = conn;
    G().Stock_Fifo = true;
    G().Separador_Decimal = QStringLiteral(",");
    // Records a box that a save would show instead of leaving the desk waiting for an answer.
    // Whatever was recorded is printed after the loop, and runDesks fails on it.
    ui::ScopedScriptedMessages messages;
    if (!test::readyThenWaitForGo()) return 4;
    // Started after "go", so the time spent connecting does not shorten the saving.
    const QDeadlineTimer end(ms);
    // The time is looked at between saves and not during one, so a save under way at the end still
    // finishes and gets its line. A desk can thus run somewhat past ms.
    for (int seq = 0; seq < bound && !end.hasExpired(); ++seq) {
        const auto kind = Save(seq % 4);
        QElapsedTimer wait;
        wait.start();
        QString outcome = QStringLiteral("ok"), text;
        try {
            switch (kind) {
            case Save::Voucher: saveVoucher(*conn, desk, seq); break;
            case Save::Trip: saveTrip(*conn, desk, seq); break;
            case Save::Price: savePrice(*conn, desk, seq); break;
            case Save::Recipe: saveRecipe(*conn, desk, seq); break;
            }
        } catch (const VbError& e) {
            // Any VbError lands here, whatever its cause; runDesks tells a lock refusal from
            // another failure by the start of the text.
            outcome = QStringLiteral("refused");
            text = e.description();
        } catch (const std::exception& e) {
            outcome = QStringLiteral("other");
            text = QString::fromLocal8Bit(e.what());
        }
        // A line break inside the message would cut the record in two, since parse reads one save
        // per line.
        text.replace(u'\n', u' ');
        // The message comes last because it may hold spaces; the six fields before it must not.
        // Changing their order means changing the indexes in parse.
        std::printf("save %s %d %d %s %lld %s\n", kSaveNames[int(kind)], desk, seq, qPrintable(outcome),
                    wait.elapsed(), text.toUtf8().constData());
        std::fflush(stdout);
    }
    if (!messages->calls().isEmpty())
        std::printf("messages shown: %s\n", qPrintable(messages->messageTexts().join(QStringLiteral(" | "))));
    G().Conexion_Principal.reset();
    return 0;
});

struct Outcome {
    Save kind;
    int desk;
    int seq;
    QString result;  // ok, refused, other
    qint64 ms;
    QString text;
};

// Rebuilds the outcomes from a desk's output. Lines not starting with "save " are passed over, and
// so are those with fewer than six fields, such as one cut short.
std::vector<Outcome> parse(const QString& output) {
    std::vector<Outcome> out;
    for (const QString& line : output.split(u'\n')) {
        if (!line.startsWith(QLatin1String("save "))) continue;
        const QStringList f = line.split(u' ');
        if (f.size() < 6) continue;
        Outcome o;
        o.kind = f[1] == QLatin1String("voucher") ? Save::Voucher
                 : f[1] == QLatin1String("trip")  ? Save::Trip
                 : f[1] == QLatin1String("price") ? Save::Price
                                                  : Save::Recipe;
        o.desk = f[2].toInt();
        o.seq = f[3].toInt();
        o.result = f[4];
        o.ms = f[5].toLongLong();
        // Puts back together the message that the split at spaces took apart.
        o.text = f.mid(6).join(u' ');
        out.push_back(o);
    }
    return out;
}

// Returning a set makes the comparisons independent of row order and of repeats. A query for
// offending rows passes when the set comes back empty.
std::set<QString> column(db::Connection& conn, const QString& sql) {
    std::set<QString> out;
    for (auto rs = conn.open(sql, {}, db::LockType::ReadOnly); !rs->eof(); rs->moveNext())
        out.insert(rs->value(0).toString());
    return out;
}

// Starts the desks on the database, lets them save for `ms`, then checks what
// they left and reports the rate and the worst wait.
void runDesks(test::CompanyDb& company, const QString& where, int desks, int ms, const QString& label) {
    db::Connection& conn = *company.conn;
    std::vector<qint64> feeds(std::begin(kVoucherFeeds), std::end(kVoucherFeeds));
    feeds.insert(feeds.end(), std::begin(kPriceFeeds), std::end(kPriceFeeds));
    for (qint64 f : feeds)
        conn.execute(QStringLiteral("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, "
                                    "sobrante, rigurosidad, Total, inactivo) "
                                    "values (?, ?, 0.9, -1, 0, 0, 0, 10, 0, 0)"),
                     {f, QStringLiteral("Alimento %1").arg(f)});

    std::vector<Outcome> all;
    const std::vector<QString> outputs = test::runDesksAtOnce(
        "load-desk", where, desks, {QString::number(ms), QStringLiteral("3000")}, ms + 60000);
    // The loop below indexes outputs by desk, so a wrong size has to end the function here.
    ASSERT_EQ(int(outputs.size()), desks);
    for (int d = 0; d < desks; ++d) {
        const QString& output = outputs[d];
        EXPECT_FALSE(output.contains(QLatin1String("messages shown"))) << qPrintable(output.right(2000));
        const auto mine = parse(output);
        EXPECT_FALSE(mine.empty()) << "desk " << d << ": " << qPrintable(output.right(2000));
        all.insert(all.end(), mine.begin(), mine.end());
    }

    // Each refusal is the clear message after the retries, nothing raw.
    std::map<Save, std::set<QString>> committed, refused;
    // What the database should hold, built from the saves reported as ok. Refused saves leave
    // through the continue below and add nothing here, so a row they left behind shows up as a
    // difference.
    std::map<qint64, double> kgByFeed;
    std::map<qint64, std::set<QString>> pricesByFeed;
    qint64 worst = 0, ok = 0;
    for (const Outcome& o : all) {
        worst = std::max(worst, o.ms);
        ASSERT_NE(o.result, QStringLiteral("other")) << qPrintable(o.text);
        if (o.result == QLatin1String("refused")) {
            // Compares the start alone, because on MariaDB the server's own words may follow the
            // message.
            EXPECT_TRUE(o.text.startsWith(QStringLiteral("La base de datos está ocupada por otro puesto")))
                << kSaveNames[int(o.kind)] << ": " << qPrintable(o.text);
            refused[o.kind].insert(mark(o.desk, o.seq));
            continue;
        }
        ++ok;
        committed[o.kind].insert(mark(o.desk, o.seq));
        if (o.kind == Save::Voucher)
            for (const VoucherLine& l : voucherLines(o.desk, o.seq)) kgByFeed[l.feed] += l.kg;
        if (o.kind == Save::Price)
            pricesByFeed[priceFeed(o.desk, o.seq)].insert(QString::number(priceOf(o.desk, o.seq), 'f', 0));
    }

    EXPECT_EQ(test::integrity(conn, {QStringLiteral("Movimientos_Stock"), QStringLiteral("detalle_Movimiento_Stock"),
                                     QStringLiteral("stock_compra"), QStringLiteral("viajes"),
                                     QStringLiteral("viajes_descarga"), QStringLiteral("viajes_operarios"),
                                     QStringLiteral("precio_x_alimento"), QStringLiteral("dietas"), QStringLiteral("detalle_dieta")}),
              QStringLiteral("ok"));

    // Vouchers: exactly the committed ones, each with its two lines; the
    // feeds' movements sum to what the desks committed; no lot without its voucher.
    EXPECT_EQ(column(conn, QStringLiteral("select Descripcion from Movimientos_Stock")), committed[Save::Voucher]);
    // Selects the vouchers that do not have exactly two lines, so a failure prints the marks of
    // the incomplete ones.
    EXPECT_EQ(column(conn, QStringLiteral("select m.Descripcion from Movimientos_Stock m where (select count(*) "
                                          "from detalle_Movimiento_Stock d where d.id = m.id) <> 2")),
              std::set<QString>{});
    for (qint64 f : kVoucherFeeds)
        EXPECT_DOUBLE_EQ(conn.scalar(QStringLiteral("select sum(Cantidad) from detalle_Movimiento_Stock "
                                                    "where Id_Alim = ?"),
                                     {f})
                             .toDouble(),
                         kgByFeed[f])
            << "feed " << f;
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from stock_compra s where not exists (select * from "
                                         "Movimientos_Stock m where m.id = s.id_compra)"))
                  .toLongLong(),
              0);

    // Trips: exactly the committed ones, each with its two unloads and its operator.
    EXPECT_EQ(column(conn, QStringLiteral("select descripcion from viajes")), committed[Save::Trip]);
    EXPECT_EQ(column(conn, QStringLiteral("select v.descripcion from viajes v where (select count(*) from "
                                          "viajes_descarga d where d.id_via = v.id) <> 2 or (select count(*) from "
                                          "viajes_operarios o where o.id_viaje = v.id) <> 1")),
              std::set<QString>{});

    // Recipes: exactly the committed ones, each with its two lines.
    EXPECT_EQ(column(conn, QStringLiteral("select descripcion from dietas")), committed[Save::Recipe]);
    EXPECT_EQ(column(conn, QStringLiteral("select r.descripcion from dietas r where (select count(*) from "
                                          "detalle_dieta d where d.id_dieta = r.id_dieta) <> 2")),
              std::set<QString>{});

    // Prices: every committed price is there, none refused; one current price a feed.
    for (qint64 f : kPriceFeeds) {
        // Replaced prices must still be there as rows, not just the latest one. An extra value
        // here would be a refused price that was stored after all.
        EXPECT_EQ(column(conn, QStringLiteral("select precio from precio_x_alimento where id_ali = %1").arg(f)),
                  pricesByFeed[f])
            << "feed " << f;
        // A feed whose price no desk managed to commit has no current price to expect.
        if (!pricesByFeed[f].empty()) {
            EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from precio_x_alimento where id_ali = ? and "
                                                 "vigente <> 0"),
                                  {f})
                          .toLongLong(),
                      1)
                << "feed " << f;
        }
    }

    // The rate is taken over the time allowed and not the time measured: 500 commits with ms at
    // 2500 give 200 saves/s.
    const double seconds = ms / 1000.0;
    const double rate = ok / seconds;
    qint64 refusedCount = 0;
    for (const auto& [kind, marks] : refused) refusedCount += qint64(marks.size());
    std::vector<qint64> waits;
    std::map<int, int> perDesk;
    for (const Outcome& o : all) {
        waits.push_back(o.ms);
        if (o.result == QLatin1String("ok")) ++perDesk[o.desk];
    }
    // The median and the 95% wait are read by position, so the waits must be in order. With 200 of
    // them the positions are 100 and 190; refused saves are included.
    std::sort(waits.begin(), waits.end());
    const auto fewest = std::min_element(perDesk.begin(), perDesk.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
    std::printf("[load] %s, %d desks: %lld saves committed (%zu vouchers, %zu trips, %zu prices, %zu recipes), "
                "%lld refused "
                "in %.1f s: %.0f saves/s; wait median %lld ms, 95%% %lld ms, worst %lld ms; fewest saves of a "
                "desk %d\n",
                qPrintable(label), desks, ok, committed[Save::Voucher].size(), committed[Save::Trip].size(),
                committed[Save::Price].size(), committed[Save::Recipe].size(), refusedCount, seconds, rate,
                waits.empty() ? 0 : waits[waits.size() / 2], waits.empty() ? 0 : waits[waits.size() * 95 / 100],
                worst, fewest == perDesk.end() ? 0 : fewest->second);
    std::fflush(stdout);
    ::testing::Test::RecordProperty("saves_per_second", QString::number(rate, 'f', 0).toStdString());
    ::testing::Test::RecordProperty("worst_wait_ms", QString::number(worst).toStdString());
    ::testing::Test::RecordProperty("refused", QString::number(refusedCount).toStdString());
    // If every save were refused, the comparisons above would match empty sets with empty tables
    // and pass, so at least one commit is required.
    EXPECT_GT(ok, 0);
}

class SqliteDesks : public ::testing::TestWithParam<int> {};

TEST_P(SqliteDesks, SaveAtOnceAndLoseNothing) {
    auto company = test::CompanyDb::create(db::Engine::Sqlite);
    // The SQLite file that the company's own connection uses; each desk opens it again by this
    // path.
    const QString path = company->dir->filePath(QStringLiteral("empresa.mdb"));
    runDesks(*company, path, GetParam(), 2500, QStringLiteral("SQLite"));
}

INSTANTIATE_TEST_SUITE_P(Desks, SqliteDesks, ::testing::Values(2, 4, 8),
                         [](const auto& info) { return std::to_string(info.param) + "Desks"; });

TEST(MariaDbDesks, TwentySaveAtOnceAndLoseNothing) {
    auto company = test::CompanyDb::create(db::Engine::MySql);
    // The "mysql:" prefix marks the rest as a schema name rather than a file path.
    runDesks(*company, QStringLiteral("mysql:") + company->schema->params().database, 20, 3000,
             QStringLiteral("MariaDB"));
}

}  // namespace
