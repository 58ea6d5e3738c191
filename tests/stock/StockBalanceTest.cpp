#include <gtest/gtest.h>

#include "StockDb.h"
#include "core/db/Connection.h"
#include "feeds/Prices.h"
#include "stock/StockBalance.h"

using namespace pellavo;
using namespace pellavo::test;

namespace {

QDate dia(int d, int m = 3) { return QDate(2024, m, d); }

class StockBalance : public StockDbTest {};

}  // namespace

TEST_P(StockBalance, NoMovementsGiveZeroAndTouchNothing) {
    feed(2);
    G().Stock_Fifo = true;
    const auto r = stock(2, 0, 0);
    EXPECT_EQ(r.saldo, 0);
    EXPECT_EQ(r.precio, 0);
    EXPECT_TRUE(lots(2).isEmpty());
    EXPECT_TRUE(m_msgs->calls().isEmpty());
}

// Ins − outs − loads; the price is the plain average of the stock-in lines.
TEST_P(StockBalance, InsOutsAndLoads) {
    feed(2);
    feed(3);
    voucher(Tipo::Compra, dia(1), {{2, 900, 10}, {3, 50, 99}});
    voucher(Tipo::Recuento, dia(2), {{2, 100, 20}});  // 1,000 in, average price 15 (not weighted)
    voucher(Tipo::Egreso, dia(3), {{2, 200, 5}});
    trip(1, dia(4));
    load(1, 2, 120);
    load(1, 2, 180);
    load(1, 3, 7);
    load(77, 2, 1000);  // a load whose trip reading is gone does not count

    auto r = stock(2, 0, 0);
    EXPECT_DOUBLE_EQ(r.saldo, 500);
    EXPECT_DOUBLE_EQ(r.precio, 15);
    r = stock(2, 0, 0, {}, true);
    EXPECT_DOUBLE_EQ(r.saldo, 800);
    // The concentrate and mix slots give the same sums for a plain feed.
    EXPECT_DOUBLE_EQ(stock(0, 2, 0).saldo, 500);
    EXPECT_DOUBLE_EQ(stock(0, 0, 2).saldo, 500);
    EXPECT_DOUBLE_EQ(stock(3, 0, 0).saldo, 43);
}

// A mix made by turno 99 trips: the mix slot counts what was made, the
// concentrate slot does not; the feeds loaded into the making trip go out.
TEST_P(StockBalance, MixesMadeCountOnlyInTheMixSlot) {
    feed(2);
    feed(50, Clase::Mezcla);
    trip(1, dia(1), 99, 50, 250);
    trip(2, dia(2), 99, 50, 150);
    load(1, 2, 250);
    trip(3, dia(3), 1, 7, 0);
    load(3, 50, 100);
    trip(4, dia(4), 2, 7, 0);
    load(4, 50, 50);
    trip(5, dia(5), 1, 50, 999);  // another shift with the same recipe id: not a mix made

    EXPECT_DOUBLE_EQ(stock(0, 0, 50).saldo, 250);
    EXPECT_DOUBLE_EQ(stock(0, 50, 0).saldo, -150);
    EXPECT_DOUBLE_EQ(stock(2, 0, 0).saldo, -250);
}

// Only movements strictly before the bound day count, whatever their time.
TEST_P(StockBalance, DateBoundLeavesOutTheBoundDay) {
    feed(2);
    feed(50, Clase::Mezcla);
    voucher(Tipo::Compra, QDateTime(dia(9), QTime(23, 59)), "0001-00000001", {{2, 100, 10}});
    voucher(Tipo::Compra, QDateTime(dia(10), QTime(0, 0)), "0001-00000002", {{2, 1000, 30}});
    voucher(Tipo::Egreso, QDateTime(dia(10), QTime(8, 0)), "00000001", {{2, 40}});
    voucher(Tipo::Egreso, QDateTime(dia(8), QTime(8, 0)), "00000002", {{2, 10}});
    trip(1, QDateTime(dia(9), QTime(18, 0)), 99, 50, 70);
    load(1, 2, 5);
    trip(2, QDateTime(dia(10), QTime(6, 0)), 99, 50, 700);
    load(2, 2, 500);

    auto r = stock(2, 0, 0, QStringLiteral("10/03/2024"));
    EXPECT_DOUBLE_EQ(r.saldo, 85);
    EXPECT_DOUBLE_EQ(r.precio, 10);
    EXPECT_DOUBLE_EQ(stock(0, 0, 50, QStringLiteral("10/03/2024")).saldo, 70);
    EXPECT_DOUBLE_EQ(stock(2, 0, 0, QStringLiteral("11/03/2024")).saldo, 1100 - 50 - 505);
    EXPECT_DOUBLE_EQ(stock(2, 0, 0).saldo, 1100 - 50 - 505);
}

// Comprobar_Stock reports its own errors; the balance keeps what it held.
TEST(StockBalanceErrors, ErrorIsShownAndOutputsKeepTheirValues) {
    ui::ScopedScriptedMessages msgs;
    QTemporaryDir dir;
    auto conn = db::openSqlite(dir.filePath("vacia.mdb"), db::OpenMode::Create);
    double saldo = 123, precio = 4;
    stock::Comprobar_Stock(*conn, 2, 0, 0, saldo, {}, precio, false);
    EXPECT_EQ(saldo, 123);
    EXPECT_EQ(precio, 4);
    ASSERT_EQ(msgs->calls().size(), 1);
    const auto& c = msgs->calls().front();
    EXPECT_TRUE(c.text.endsWith(" en Procedimiento Comprobar_Stock")) << c.text.toStdString();
    EXPECT_TRUE(c.title.startsWith(" Error ")) << c.title.toStdString();
    EXPECT_EQ(c.icon, ui::Icon::Critical);
}

// The FIFO pass, through one call and through the all-feeds form.
class StockFifo : public StockDbTest {
protected:
    // Feed 2 with a balance now of saldo, a head lot (STK_FECHA 500, restante
    // 100, price 12) and a next lot (restante nextRestante, price 15).
    void scenario(double saldo, double nextRestante = 300) {
        feed(2);
        voucher(Tipo::Compra, dia(1), {{2, saldo, 11}});
        lot(2, 500, 100, 12);
        lot(2, 500, nextRestante, 15);
        G().Stock_Fifo = true;
    }
    // Runs the balance one way or the other; returns the price output.
    double run(bool todos) {
        if (!todos) return stock(2, 0, 0).precio;
        const auto all = stock::Comprobar_Stock_Todos(conn());
        const auto& s = all.at(2);
        QStringList fromBatch;
        for (const auto& l : s.lotes)
            fromBatch << QStringLiteral("%1/%2/%3").arg(l.stkFecha).arg(l.restante).arg(l.precioUni);
        EXPECT_EQ(fromBatch, lots(2));
        return s.precio;
    }
    std::optional<double> vigente() { return feeds::precioVigente(conn(), 2); }
};

struct FifoCase {
    const char* name;
    double saldo;
    double nextRestante;
    QStringList lotsAfter;
    double precio;                  // price output
    std::optional<double> vigente;  // current price afterwards
};

TEST_P(StockFifo, ThePassCases) {
    const FifoCase cases[] = {
        {"some older stock used", 450, 300, {"450/50/12", "500/300/15"}, 11, std::nullopt},
        {"older stock used up, overshoot 20", 380, 300, {"380/280/15"}, 12, 12},
        {"stock grew", 600, 300, {"600/100/12", "500/300/15"}, 11, std::nullopt},
        {"unchanged", 500, 300, {"500/100/12", "500/300/15"}, 11, std::nullopt},
        {"used up exactly", 400, 300, {"400/300/15"}, 12, 12},
        // The overshoot also exhausts the next lot: it goes, its price never applies.
        {"next lot exhausted", 380, 10, {}, 12, 12},
        // A next lot brought to exactly 0 stays, never selected again.
        {"next lot to zero", 380, 20, {"380/0/15"}, 12, 12},
    };
    for (bool todos : {false, true}) {
        for (const FifoCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (todos ? " (todos)" : " (uno)"));
            SetUp();
            scenario(c.saldo, c.nextRestante);
            EXPECT_DOUBLE_EQ(run(todos), c.precio);
            EXPECT_EQ(lots(2), c.lotsAfter);
            EXPECT_EQ(vigente(), c.vigente);
            if (c.vigente) {
                EXPECT_EQ(scalar("select fecha from precio_x_alimento where vigente <> 0 and id_ali = 2")
                              .toDateTime()
                              .date(),
                          QDate::currentDate());
            }
        }
    }
}

// A lot brought to exactly 0 is never picked again: the next pass works on the lot after it.
TEST_P(StockFifo, ZeroLotIsSkippedByLaterPasses) {
    scenario(380, 20);
    stock(2, 0, 0);
    lot(2, 380, 50, 17);
    voucher(Tipo::Egreso, dia(2), {{2, 30}});  // balance 350: 30 used of the 50
    stock(2, 0, 0);
    EXPECT_EQ(lots(2), (QStringList{"380/0/15", "350/20/17"}));
}

// FIFO off, a bounded call, or a concentrate or mix asked through its own
// slot: stock_compra is left alone and no price is recorded.
TEST_P(StockFifo, LotsLeftAloneOutsideTheFeedSlotPass) {
    scenario(380);
    feed(40, Clase::Concentrado);
    feed(50, Clase::Mezcla);
    voucher(Tipo::Compra, dia(1), {{40, 10, 1}, {50, 10, 1}});
    lot(40, 500, 100, 12);
    lot(50, 500, 100, 12);
    lot(2, 500, -5, 12);  // not even the clean-up runs

    const QStringList before = lots(2);
    EXPECT_DOUBLE_EQ(stock(0, 40, 0).saldo, 10);
    EXPECT_DOUBLE_EQ(stock(0, 0, 50).saldo, 10);
    const auto bounded = stock(2, 0, 0, QStringLiteral("01/01/2030"));
    EXPECT_DOUBLE_EQ(bounded.saldo, 380);
    EXPECT_DOUBLE_EQ(bounded.precio, 11);
    stock::Comprobar_Stock_Todos(conn(), QStringLiteral("01/01/2030"));
    G().Stock_Fifo = false;
    stock(2, 0, 0);
    stock::Comprobar_Stock_Todos(conn());
    EXPECT_EQ(lots(2), before);
    EXPECT_EQ(lots(40), QStringList{"500/100/12"});
    EXPECT_EQ(lots(50), QStringList{"500/100/12"});
    EXPECT_FALSE(vigente());

    // Concentrate and mix lots are not advanced by the all-feeds form either.
    G().Stock_Fifo = true;
    stock::Comprobar_Stock_Todos(conn());
    EXPECT_EQ(lots(40), QStringList{"500/100/12"});
    EXPECT_EQ(lots(50), QStringList{"500/100/12"});
    EXPECT_EQ(lots(2), QStringList{"380/280/15"});
}

// The all-feeds form gives every feed the numbers of one call through the
// slot of its kind, with and without a bound.
TEST_P(StockBalance, AllFeedsAgreeWithOneCallPerFeed) {
    feed(2);
    feed(3);
    feed(40, Clase::Concentrado);
    feed(50, Clase::Mezcla);
    feed(60, Clase::Ninguna);
    feed(70);  // nothing at all
    voucher(Tipo::Compra, dia(1), {{2, 1000, 10}, {3, 300, 4.5}, {40, 80, 2}, {50, 10, 1}, {60, 5, 3}});
    voucher(Tipo::Produccion, dia(5), {{2, 100, 12}, {40, 20, 3}});
    voucher(Tipo::Egreso, dia(6), {{3, 30}, {60, 1}});
    trip(1, dia(2), 99, 50, 400);
    load(1, 2, 150.5);
    load(1, 40, 60);
    trip(2, dia(7), 1, 9, 0);
    load(2, 50, 120);
    load(2, 2, 33.25);
    load(2, 3, 12);

    auto uno = [&](qint64 id, const QString& tope) {
        const auto clase = id == 50 ? 2 : (id == 40 || id == 60) ? 1 : 0;
        return stock(clase == 0 ? id : 0, clase == 1 ? id : 0, clase == 2 ? id : 0, tope);
    };
    for (const QString& tope : {QString(), QStringLiteral("06/03/2024")}) {
        SCOPED_TRACE(tope.toStdString());
        const auto todos = stock::Comprobar_Stock_Todos(conn(), tope);
        EXPECT_EQ(todos.size(), 6u);
        for (qint64 id : {2, 3, 40, 50, 60, 70}) {
            SCOPED_TRACE(id);
            const auto r = uno(id, tope);
            EXPECT_DOUBLE_EQ(todos.at(id).saldo, r.saldo);
            EXPECT_DOUBLE_EQ(todos.at(id).precio, r.precio);
        }
    }
    EXPECT_DOUBLE_EQ(stock::Comprobar_Stock_Todos(conn()).at(50).saldo, 400 + 10 - 120);
}

PELLAVO_BOTH_ENGINES(StockBalance);
PELLAVO_BOTH_ENGINES(StockFifo);
