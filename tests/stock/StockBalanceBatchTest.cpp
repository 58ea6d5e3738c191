// The all-feeds balance (the feed catalogue's): the same numbers as one
// Comprobar_Stock per feed whatever state the trip readings are in, reads
// that scale with the loads, and no writes when no lot has to move.
#include <gtest/gtest.h>

#include "RecordingConnection.h"
#include "StockDb.h"
#include "core/db/Connection.h"
#include "stock/ReleaseRecount.h"
#include "stock/StockBalance.h"

#include <QtCore/QRegularExpression>
#include <cmath>
#include <functional>

using namespace pellavo;
using namespace pellavo::test;

namespace {

QDate diaStockBalanceBatch(int d, int m = 3) { return QDate(2024, m, d); }

class StockBalanceBatch : public StockDbTest {
protected:
    // Plain feeds 2 to 5, concentrate 40, mix 50, a row of no kind 60 and a
    // feed with nothing at all 70; vouchers of every kind, a mix made and
    // loads on trips of both sides of 6 March.
    void company() {
        for (qint64 id : {2, 3, 4, 5, 70}) feed(id);
        feed(40, Clase::Concentrado);
        feed(50, Clase::Mezcla);
        feed(60, Clase::Ninguna);
        voucher(Tipo::Compra, diaStockBalanceBatch(1), {{2, 1000, 10}, {3, 300, 4.5}, {4, 200, 2}, {5, 90, 1.25}, {40, 80, 2},
                                       {50, 10, 1}, {60, 5, 3}});
        voucher(Tipo::Produccion, diaStockBalanceBatch(5), {{2, 100, 12}, {40, 20, 3}});
        voucher(Tipo::Egreso, diaStockBalanceBatch(6), {{3, 30}, {60, 1}});
        trip(1, diaStockBalanceBatch(2), 99, 50, 400);
        load(1, 2, 150.5);
        load(1, 40, 60);
        trip(2, diaStockBalanceBatch(7), 1, 9, 0);
        load(2, 50, 120);
        load(2, 2, 33.25);
        load(2, 3, 12);
        trip(3, diaStockBalanceBatch(4), 2, 9, 0);
        load(3, 4, 20.5);
        load(3, 5, 7.75);
        load(3, 3, 1);
    }

    // Many rows in one statement each.
    struct Carga {
        QVariant viaje;
        qint64 idAlim;
        double kg;
    };
    void cargas(const std::vector<Carga>& c) {
        QStringList filas;
        db::Params p;
        for (const Carga& x : c) {
            filas << QStringLiteral("(?, ?, ?)");
            p << x.viaje << x.idAlim << x.kg;
        }
        conn().execute(QStringLiteral("insert into lectura_carga (id_viaje, id_alim, Kg_Real) values ") +
                           filas.join(u','),
                       p);
    }
    void viajes(const std::vector<qint64>& ids) {
        QStringList filas;
        db::Params p;
        for (qint64 id : ids) {
            filas << QStringLiteral("(?, 1, 9, ?, 0)");
            p << id << QDateTime(diaStockBalanceBatch(3), QTime(0, 0));
        }
        conn().execute(QStringLiteral("insert into lectura_viajes (id, turno, id_receta, fecha, kg_tot_real) values ") +
                           filas.join(u','),
                       p);
    }
    void alimentos(const std::vector<qint64>& ids) {
        QStringList filas;
        db::Params p;
        for (qint64 id : ids) {
            filas << QStringLiteral("(?, 'x', 0.9, -1, 0, 0, 0, 10, 0, 0)");
            p << id;
        }
        conn().execute(QStringLiteral("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, "
                                      "sobrante, rigurosidad, Total, inactivo) values ") +
                           filas.join(u','),
                       p);
    }

    // The slot of its kind, as the catalogues choose it.
    Resultado uno(qint64 id, const QString& tope) {
        if (id == 50) return stock(0, 0, double(id), tope);
        if (id == 40 || id == 60) return stock(0, double(id), 0, tope);
        return stock(double(id), 0, 0, tope);
    }

    // The feeds of company() and a few of the others; with a bound too on request.
    void expectAgreement(bool conTope) {
        std::vector<qint64> ids;
        for (auto rs = conn().open(QStringLiteral("select id from alimentos where id < 100 or id in (100, 159) "),
                                   {}, db::LockType::ReadOnly);
             !rs->eof(); rs->moveNext())
            ids.push_back(rs->value(0).toLongLong());
        const qint64 filas = scalar(QStringLiteral("select count(*) from alimentos")).toLongLong();
        for (const QString& tope : {QString(), QStringLiteral("06/03/2024")}) {
            if (!tope.isEmpty() && !conTope) continue;
            SCOPED_TRACE(tope.toStdString());
            const auto todos = stock::Comprobar_Stock_Todos(conn(), tope);
            EXPECT_EQ(qint64(todos.size()), filas);
            for (qint64 id : ids) {
                SCOPED_TRACE(id);
                const auto r = uno(id, tope);
                ASSERT_TRUE(todos.count(id));
                EXPECT_EQ(todos.at(id).saldo, r.saldo);
                EXPECT_EQ(todos.at(id).precio, r.precio);
            }
        }
        EXPECT_TRUE(m_msgs->calls().isEmpty());
    }
};

}  // namespace

// Loads count through their trip reading: a load whose reading is gone or
// that names no trip does not count, and a reading stored twice counts its
// loads twice. However many trips or feeds that touches, every feed gets the
// numbers of its own call.
TEST_P(StockBalanceBatch, AgreesWithOneCallPerFeedWhateverTheTripReadings) {
    struct Case {
        const char* name;
        std::function<void()> add;
        bool conTope = false;
    };
    const Case cases[] = {
        {"every load has its reading", [] {}, true},
        {"readings deleted, their loads left",
         [this] {
             trip(6, diaStockBalanceBatch(4), 1, 9, 0);
             load(6, 2, 10);
             load(5, 3, 1000);  // between two readings
             load(5, 40, 5);
             load(77, 4, 8);  // after the last one
             load(-3, 5, 2);  // before the first one
         }},
        {"a load with no trip id", [this] { cargas({{QVariant(), 4, 300}}); }},
        // Only SQLite keeps such an id; the server rounds it to a whole one.
        {"a load whose trip id is not a whole number", [this] { cargas({{2.5, 3, 64}}); }},
        {"a reading whose id is not a whole number",
         [this] {
             conn().execute(QStringLiteral("insert into lectura_viajes (id, turno, id_receta, fecha, kg_tot_real) "
                                           "values (7.5, 1, 9, ?, 0)"),
                            {QDateTime(diaStockBalanceBatch(4), QTime(0, 0))});
             cargas({{7.5, 2, 3}});
         }},
        {"no readings at all", [this] { conn().execute(QStringLiteral("delete from lectura_viajes")); }},
        {"a reading stored twice", [this] { trip(3, diaStockBalanceBatch(4), 2, 9, 0); }},
        {"a repeated reading after the bound", [this] { trip(2, diaStockBalanceBatch(8), 1, 9, 0); }, true},
        {"many runs of trip ids",
         [this] {
             std::vector<Carga> c;
             std::vector<qint64> v;
             for (qint64 id = 100; id < 240; id += 2) {
                 v.push_back(id);
                 c.push_back({id, 2 + id % 4, 2.5});
                 c.push_back({id + 1, 3, 1});  // reading gone
             }
             viajes(v);
             cargas(c);
         }},
        {"many readings stored twice",
         [this] {
             std::vector<Carga> c;
             std::vector<qint64> v;
             for (qint64 id = 100; id < 160; ++id) {
                 v.insert(v.end(), {id, id});
                 c.push_back({id, 2 + id % 4, 0.5});
             }
             viajes(v);
             cargas(c);
         }},
        {"a reading stored twice with many feeds",
         [this] {
             std::vector<Carga> c{{88, 5, 4}};
             std::vector<qint64> f;
             for (qint64 id = 100; id < 160; ++id) {
                 f.push_back(id);
                 c.push_back({88, id, 1.5});
             }
             alimentos(f);
             viajes({88, 88});
             cargas(c);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        company();
        c.add();
        expectAgreement(c.conTope);
    }
}

// With FIFO lots on and every lot already at its feed's balance (the
// catalogue opened again), nothing is written and no transaction is begun;
// once a feed's balance moves, its lots are written in one transaction.
TEST_P(StockBalanceBatch, LotsAtTheirBalanceAreNotWritten) {
    company();
    lot(2, 1000 + 100 - 150.5 - 33.25, 400, 12);
    lot(2, 900, 300, 15);
    lot(3, 300 - 30 - 12 - 1, 0, 7);  // used up, never a head again
    lot(4, 200 - 20.5, 50, 3);
    G().Stock_Fifo = true;
    const QStringList antes = lots(2) + lots(3) + lots(4);

    RecordingConnection rec(conn());
    const auto todos = stock::Comprobar_Stock_Todos(rec);
    EXPECT_EQ(todos.at(2).lotes.size(), 2u);
    EXPECT_EQ(rec.transactionsBegun, 0);
    EXPECT_EQ(rec.writes(), 0);
    EXPECT_EQ(lots(2) + lots(3) + lots(4), antes);

    trip(4, diaStockBalanceBatch(9), 1, 9, 0);
    load(4, 2, 16.25);
    RecordingConnection despues(conn());
    stock::Comprobar_Stock_Todos(despues);
    EXPECT_EQ(despues.transactionsBegun, 1);
    EXPECT_EQ(despues.writes(), 1);
    EXPECT_EQ(lots(2), (QStringList{"900/383.75/12", "900/300/15"}));
    EXPECT_EQ(lots(3) + lots(4), QStringList(antes.mid(2)));
    EXPECT_TRUE(m_msgs->calls().isEmpty());
}

// A balance is kept to four decimals, as the vouchers keep their
// quantities: 0,3 in and 0,1 + 0,2 out is 0 on both engines, in the batch
// and for one feed (not -5,55e-17, shown as "-0"), also where the loads'
// weights (Doubles) drift below it, and the space release's recount writes
// no line for it.
TEST_P(StockBalanceBatch, ABalanceIsTheExactSumOfItsQuantities) {
    feed(2);
    feed(3);
    feed(4);
    voucher(Tipo::Compra, diaStockBalanceBatch(1), {{2, 0.3, 10}, {3, 1.1, 10}, {4, 0.3, 10}});
    voucher(Tipo::Egreso, diaStockBalanceBatch(2), {{2, 0.1}, {3, 1.0}});
    voucher(Tipo::Egreso, diaStockBalanceBatch(3), {{2, 0.2}});
    trip(50, diaStockBalanceBatch(2));
    load(50, 4, 0.1);
    load(50, 4, 0.2);
    const auto todos = stock::Comprobar_Stock_Todos(conn());
    for (const auto& [id, saldo] :
         {std::pair{qint64(2), 0.0}, std::pair{qint64(3), 0.1}, std::pair{qint64(4), 0.0}}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(todos.at(id).saldo, saldo);
        EXPECT_FALSE(std::signbit(todos.at(id).saldo));
        EXPECT_EQ(uno(id, {}).saldo, saldo);
        EXPECT_FALSE(std::signbit(uno(id, {}).saldo));
    }
    const qint64 antes = scalar(QStringLiteral("select count(*) from detalle_movimiento_stock")).toLongLong();
    const qint64 recuento = stock::recuentoDeLiberacion(conn(), diaStockBalanceBatch(10));
    EXPECT_NE(recuento, 0);  // the feed holding 0,1
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from detalle_movimiento_stock")).toLongLong(), antes + 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from detalle_movimiento_stock where id_alim = 2 and id = ?"),
                     {recuento})
                  .toLongLong(),
              0);
    EXPECT_TRUE(m_msgs->calls().isEmpty());
}

PELLAVO_BOTH_ENGINES(StockBalanceBatch);

namespace {

class StockBalancePlan : public StockBalanceBatch {};

// One step of a query plan.
struct Paso {
    int id, padre;
    QString detalle;
};

}  // namespace

// The catalogue's balance reads the loads and the voucher lines from
// covering indexes, and never looks a load's trip reading up load by load:
// its cost grows with one pass over the loads, not with a search per load.
TEST_P(StockBalancePlan, ReadsLoadsOnceFromCoveringIndexes) {
    company();
    lot(2, 500, 100, 12);
    G().Stock_Fifo = true;
    RecordingConnection rec(conn());
    stock::Comprobar_Stock_Todos(rec);

    static const QRegularExpression tablaEntera(QStringLiteral("^SCAN (\\w+)$"));
    static const QRegularExpression subconsulta(QStringLiteral("^(CO-ROUTINE|MATERIALIZE) (\\w+)"));
    static const QRegularExpression indice(QStringLiteral("^(SCAN|SEARCH) \\w+ USING (COVERING )?INDEX (\\w+)"));
    int consultas = 0;
    for (const auto& s : rec.statements) {
        if (!s.opened) continue;
        ++consultas;
        SCOPED_TRACE(s.sql.toStdString());
        std::vector<Paso> plan;
        auto rs = conn().open(QStringLiteral("EXPLAIN QUERY PLAN ") + s.sql, s.params, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            plan.push_back({rs->value(0).toInt(), rs->value(1).toInt(), rs->value(3).toString()});
        QStringList enteras{QStringLiteral("stock_compra"), QStringLiteral("alimentos")};
        for (const Paso& p : plan)
            if (const auto m = subconsulta.match(p.detalle); m.hasMatch()) enteras << m.captured(2);
        for (size_t i = 0; i < plan.size(); ++i) {
            const QString& d = plan[i].detalle;
            SCOPED_TRACE(d.toStdString());
            // Whole tables are read only where every row is wanted.
            if (const auto t = tablaEntera.match(d); t.hasMatch()) {
                EXPECT_TRUE(enteras.contains(t.captured(1)));
            }
            const auto x = indice.match(d);
            if (!x.hasMatch()) continue;
            const QString idx = x.captured(3);
            if (idx.startsWith("lectura_carga") || idx.startsWith("detalle_Movimiento_Stock")) {
                EXPECT_FALSE(x.captured(2).isEmpty()) << "index without the columns summed";
            }
            // A scan of the loads with a search beside it is a search per load;
            // loads grouped by feed come in feed order, never sorted again.
            if (idx.startsWith("lectura_carga")) {
                for (const Paso& p : plan) EXPECT_NE(p.detalle, "USE TEMP B-TREE FOR GROUP BY");
            }
            if (x.captured(1) == "SCAN" && idx.startsWith("lectura_carga")) {
                for (size_t j = i + 1; j < plan.size(); ++j) {
                    if (plan[j].padre == plan[i].padre) {
                        EXPECT_FALSE(plan[j].detalle.startsWith("SEARCH"));
                    }
                }
            }
        }
    }
    EXPECT_GT(consultas, 3);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, StockBalancePlan, ::testing::Values(db::Engine::Sqlite), engineName);
