// Several desks taking one feed in and out of stock at once, with FIFO lots
// on and the recount numbers given by the saves. Every voucher save reads
// the feed's balance to write its lots, and the sequence's last number to
// write its own: afterwards the lots are exactly what the committed saves
// give when run one after another in the order they were stored, and the
// numbers run 1, 2, 3... without a repeat or a gap.
#include <gtest/gtest.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <cstdio>
#include <map>
#include <set>

#include "Desks.h"
#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/ScriptedMessages.h"
#include "feeds/FeedsDb.h"
#include "stock/vouchers/Comprobantes.h"

using namespace pellavo;

namespace {

namespace sv = stock::vouchers;

constexpr qint64 kFeed = 10;

// The voucher of a desk's turn: two stock-ins, then a stock-out, each a
// recount of the one feed under the number the screen would propose.
struct Turno {
    bool egreso;
    double kg, precio;
};
Turno turno(int desk, int seq) {
    if (seq % 3 == 2) return {true, 7.0, 0.0};
    return {false, 10.0 + desk, 100.0 * (desk + 1) + seq};
}
QString markStockDesks(int desk, int seq) { return QStringLiteral("desk %1 seq %2").arg(desk).arg(seq); }

sv::Comprobante comprobante(const QString& descripcion, const Turno& t, const QString& numero) {
    sv::Comprobante c;
    c.descripcion = descripcion;
    c.clase = sv::Clase::Recuento;
    c.egreso = t.egreso;
    c.fecha = QDateTime(QDate(2024, 5, 1), QTime(0, 0));
    c.numero = numero;
    c.numeroAutomatico = true;
    sv::Linea l;
    l.idAlim = kFeed;
    l.nombre = QStringLiteral("Maíz");
    l.cantidad = t.kg;
    l.precio = t.precio;
    l.total = t.kg * t.precio;
    c.lineas = {l};
    return c;
}

void grabar(db::Connection& conn, const sv::Comprobante& c, QString* numero = nullptr) {
    if (c.egreso)
        sv::grabarEgreso(conn, c, numero);
    else
        sv::grabarIngreso(conn, c, numero);
}

void companyGlobals(const std::shared_ptr<db::Connection>& conn) {
    G() = Globals();
    G().Conexion_Principal = conn;
    G().Stock_Fifo = true;
    G().Separador_Decimal = QStringLiteral(",");
}

// A desk: "save <desk> <seq> ok|refused <ms> <number stored> <message>".
const test::ChildRoleRegistration stockDesk("stock-desk", [](const QStringList& args) {
    const QString where = args.value(0);
    const int desk = args.value(1).toInt(), ms = args.value(2).toInt();
    auto conn = test::openDesksCompany(where);
    companyGlobals(conn);
    ui::ScopedScriptedMessages messages;
    if (!test::readyThenWaitForGo()) return 4;
    const QDeadlineTimer end(ms);
    for (int seq = 0; seq < 500 && !end.hasExpired(); ++seq) {
        QElapsedTimer wait;
        wait.start();
        QString outcome = QStringLiteral("ok"), text, numero = QStringLiteral("-");
        try {
            const Turno t = turno(desk, seq);
            grabar(*conn, comprobante(markStockDesks(desk, seq), t, sv::siguienteNumero(*conn, true, false)), &numero);
        } catch (const VbError& e) {
            outcome = QStringLiteral("refused");
            text = e.description();
            text.replace(u'\n', u' ');
        }
        std::printf("save %d %d %s %lld %s %s\n", desk, seq, qPrintable(outcome), wait.elapsed(),
                    qPrintable(numero), text.toUtf8().constData());
        std::fflush(stdout);
    }
    if (!messages->calls().isEmpty())
        std::printf("messages shown: %s\n", qPrintable(messages->messageTexts().join(QStringLiteral(" | "))));
    G() = Globals();
    return 0;
});

void addFeed(db::Connection& conn) {
    conn.execute(QStringLiteral("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, sobrante, "
                                "rigurosidad, Total, inactivo) values (?, 'Maíz', 0.9, -1, 0, 0, 0, 10, 0, 0)"),
                 {kFeed});
}

// The feed's lots in the order they were made, each named by the rank of
// its voucher among the stored vouchers: "rank|bought|left|balance|price".
QStringList lots(db::Connection& conn) {
    std::map<qint64, int> rank;
    for (auto rs = conn.open(QStringLiteral("select id from Movimientos_Stock order by id")); !rs->eof(); rs->moveNext())
        rank.emplace(rs->value(0).toLongLong(), int(rank.size()));
    QStringList out;
    for (auto rs = conn.open(QStringLiteral("select id_compra, STOCK_COMPRA, restante, STK_FECHA, precio_uni "
                                            "from stock_compra where id_alim = ? order by id"),
                             {kFeed});
         !rs->eof(); rs->moveNext())
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(rank.count(rs->value(0).toLongLong()) ? rank[rs->value(0).toLongLong()] : -1)
                   .arg(rs->value(1).toDouble())
                   .arg(rs->value(2).toDouble())
                   .arg(rs->value(3).toDouble())
                   .arg(rs->value(4).toDouble());
    return out;
}

class StockDesks : public ::testing::TestWithParam<db::Engine> {};

TEST_P(StockDesks, InAndOutOfOneFeedKeepTheLotsAndNumbersOfOneDeskAfterAnother) {
    const int desks = GetParam() == db::Engine::Sqlite ? 4 : 6;
    const int ms = 1500;
    auto company = test::CompanyDb::create(GetParam());
    addFeed(*company->conn);
    const QString where = GetParam() == db::Engine::Sqlite
                              ? company->dir->filePath(QStringLiteral("empresa.mdb"))
                              : QStringLiteral("mysql:") + company->schema->params().database;
    const std::vector<QString> outputs =
        test::runDesksAtOnce("stock-desk", where, desks, {QString::number(ms)}, ms + 60000);
    ASSERT_EQ(int(outputs.size()), desks);

    // What each desk was told: committed with a number, or the clear message.
    std::map<QString, QString> numberOf;  // committed voucher -> its number
    int refused = 0;
    qint64 worst = 0;
    for (const QString& output : outputs) {
        EXPECT_FALSE(output.contains(QLatin1String("messages shown"))) << qPrintable(output.right(2000));
        for (const QString& line : output.split(u'\n')) {
            if (!line.startsWith(QLatin1String("save "))) continue;
            const QStringList f = line.split(u' ');
            ASSERT_GE(f.size(), 6) << qPrintable(line);
            worst = std::max(worst, f[4].toLongLong());
            if (f[3] == QLatin1String("ok")) {
                numberOf[markStockDesks(f[1].toInt(), f[2].toInt())] = f[5];
            } else {
                ++refused;
                EXPECT_TRUE(f.mid(6).join(u' ').startsWith(QStringLiteral("La base de datos está ocupada por otro puesto")))
                    << qPrintable(line);
            }
        }
    }
    ASSERT_GT(numberOf.size(), size_t(desks));

    // Stored: exactly the committed vouchers, each under the number its desk
    // was told, the numbers 1..n.
    db::Connection& conn = *company->conn;
    std::map<QString, QString> stored;
    std::set<QString> numbers;
    std::vector<std::pair<QString, QString>> inOrder;  // (voucher, number) by id
    for (auto rs = conn.open(QStringLiteral("select Descripcion, N_Operacion from Movimientos_Stock order by id"));
         !rs->eof(); rs->moveNext()) {
        stored[rs->value(0).toString()] = rs->value(1).toString();
        numbers.insert(rs->value(1).toString());
        inOrder.emplace_back(rs->value(0).toString(), rs->value(1).toString());
    }
    EXPECT_EQ(stored, numberOf);
    std::set<QString> expected;
    for (int n = 1; n <= int(numberOf.size()); ++n) expected.insert(QStringLiteral("%1").arg(n, 8, 10, QChar(u'0')));
    EXPECT_EQ(numbers, expected) << "numbers repeated or skipped";

    // The lots: what the same saves leave when made one after another, in
    // the order they were stored, on a company file of their own.
    auto reference = test::CompanyDb::create(db::Engine::Sqlite);
    addFeed(*reference->conn);
    companyGlobals(reference->conn);
    for (const auto& [voucher, number] : inOrder) {
        const QStringList f = voucher.split(u' ');
        grabar(*reference->conn, comprobante(voucher, turno(f[1].toInt(), f[3].toInt()), QString()));
    }
    G() = Globals();
    EXPECT_EQ(lots(conn), lots(*reference->conn));
    EXPECT_DOUBLE_EQ(conn.scalar(QStringLiteral("select sum(case when m.Ingreso = -1 then d.Cantidad else -d.Cantidad "
                                                "end) from Movimientos_Stock m, detalle_Movimiento_Stock d "
                                                "where m.id = d.id"))
                         .toDouble(),
                     reference->conn
                         ->scalar(QStringLiteral("select sum(case when m.Ingreso = -1 then d.Cantidad else "
                                                 "-d.Cantidad end) from Movimientos_Stock m, "
                                                 "detalle_Movimiento_Stock d where m.id = d.id"))
                         .toDouble());
    std::printf("[stock desks] %s, %d desks: %zu vouchers committed, %d refused in %.1f s; worst wait %lld ms\n",
                GetParam() == db::Engine::Sqlite ? "SQLite" : "MariaDB", desks, numberOf.size(), refused, ms / 1000.0,
                worst);
}

PELLAVO_BOTH_ENGINES(StockDesks);

}  // namespace
