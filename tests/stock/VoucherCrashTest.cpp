// The stock voucher saves killed inside their transaction: the header, the
// lines, the FIFO lots, the feed price and the concentrate it recomputes
// stay as they were, on both engines.
#include <gtest/gtest.h>

#include "CrashCompany.h"
#include "stock/vouchers/Comprobantes.h"

using namespace pellavo;
using namespace pellavo::stock::vouchers;

namespace {

// Handed to both kill runs as the tables to compare. They are the six that fill() seeds, so each
// starts with rows that a half-done save could alter.
const QStringList kTables{"Movimientos_Stock", "detalle_Movimiento_Stock", "stock_compra",
                          "precio_x_alimento", "alimentos",            "detalle_concentrado"};

// Seeds a stock-in header. The flags use -1 for yes and 0 for no, and recuento decides which one
// of Compra and Recuento is set, so a voucher has a single kind. Both headers get the number
// 00000001, which lets the test see that the save wrote its own number over it.
void header(db::Connection& c, qint64 id, bool recuento) {
    c.execute("insert into Movimientos_Stock (id, Descripcion, N_Operacion, Fecha, Ingreso, Egreso, Compra, "
              "Produccion, Recuento, TotKg, TotPre) values (?, 'x', '00000001', ?, -1, 0, ?, 0, ?, '', '')",
              {id, QDateTime(QDate(2026, 1, 5), QTime(0, 0)), recuento ? 0 : -1, recuento ? -1 : 0});
}

// Maize (2) with 500 kg counted, soy (3) in concentrate 5, both priced;
// purchase voucher 20 of soy with its lot.
void fill(db::Connection& c) {
    c.execute("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, sobrante, rigurosidad, "
              "Total, inactivo) values (2, 'Maiz', 0.88, -1, 0, 0, 0, 10, 0, 0), "
              "(3, 'Soja', 0.9, -1, 0, 0, 0, 10, 0, 0), (4, 'Urea', 0.5, -1, 0, 0, 0, 10, 0, 0), "
              "(5, 'Nucleo', 0.7, 0, -1, 0, 0, 10, 0, 0)");
    // Equal parts of soy and urea agree with the ms given to feed 5 above: 0.5 x 0.9 + 0.5 x 0.5 =
    // 0.7.
    c.execute("insert into detalle_concentrado (id_con, id_ali, prop, orden, prop_ms) values (5, 3, 50, 1, 0), "
              "(5, 4, 50, 2, 0)");
    // One current price of 1 for each simple feed. Soy's row is the one the stock-in save has to
    // supersede with its price of 3.
    for (qint64 ali : {2, 3, 4})
        c.execute("insert into precio_x_alimento (id_ali, fecha, id_med, precio, vigente) values (?, ?, 3, 1, -1)",
                  {ali, QDate(2026, 1, 1)});
    header(c, 10, true);
    // Maize's 500 kg belong to voucher 10, which the save does not correct, so they stay in stock
    // while voucher 20 is rewritten.
    c.execute("insert into detalle_Movimiento_Stock (id, Id_Alim, Cantidad, Precio_Uni, Total, Nombre) "
              "values (10, 2, 500, 1, 500, 'Maiz')");
    header(c, 20, false);
    c.execute("insert into detalle_Movimiento_Stock (id, Id_Alim, Cantidad, Precio_Uni, Total, Nombre) "
              "values (20, 3, 300, 2, 600, 'Soja')");
    // The lot mirrors the voucher line, 300 kg at 2, with nothing drawn from it yet: restante
    // equals STOCK_COMPRA.
    c.execute("insert into stock_compra (id_compra, id_alim, id_linea, fecha_compra, STK_FECHA, STOCK_COMPRA, "
              "restante, precio_uni) values (20, 3, 0, ?, 0, 300, 300, 2)",
              {QDate(2026, 1, 6)});
}

Linea linea(qint64 idAlim, double cantidad, double precio) {
    Linea l;
    l.idAlim = idAlim;
    l.nombre = QStringLiteral("Alimento %1").arg(idAlim);
    l.cantidad = cantidad;
    l.precio = precio;
    // Has to come after quantity and price are set, because the total is worked out from the line
    // as filled so far.
    l.total = calcularTotal(l);
    return l;
}

// The id tells a correction from a new voucher: ingreso() passes 20, the seeded purchase, and
// egreso() passes 0.
Comprobante comprobante(qint64 id, std::vector<Linea> lineas) {
    Comprobante c;
    c.id = id;
    c.clase = Clase::Compra;
    c.descripcion = QStringLiteral("Compra de maíz");
    c.numero = QStringLiteral("0001-00000002");
    c.fecha = QDateTime(QDate(2026, 3, 10), QTime(0, 0));
    c.lineas = std::move(lineas);
    return c;
}

// Purchase 20 corrected with FIFO lots: maize has stock (a lot), soy has
// none once the voucher's old line is gone (its price becomes current and
// concentrate 5 is recomputed).
std::function<void()> ingreso(db::Connection& conn) {
    // The flag is set when the closure is built, before any save runs. The closure holds the
    // connection by reference, so the connection must outlive it.
    G().Stock_Fifo = true;
    return [&conn] { grabarIngreso(conn, comprobante(20, {linea(2, 1000, 2.5), linea(3, 400, 3)})); };
}
// A new stock-out recount of two lines.
std::function<void()> egreso(db::Connection& conn) {
    return [&conn] { grabarEgreso(conn, comprobante(0, {linea(2, 100, 1), linea(3, 50, 2)})); };
}

// Registered during static initialisation, so the role is known before main starts. The name must
// match the one the test passes to killAtEveryPointThenSave, and both sides use the same save
// factory, so the killed save and the whole one are the same work.
const test::ChildRoleRegistration deskIn("crash-voucher-in", [](const QStringList& a) {
    return test::crashDesk(a, test::deskSave(ingreso));
});
const test::ChildRoleRegistration deskOut("crash-voucher-out", [](const QStringList& a) {
    return test::crashDesk(a, test::deskSave(egreso));
});

class VoucherCrash : public ::testing::TestWithParam<db::Engine> {};

TEST_P(VoucherCrash, KilledSaveLeavesNoneOfItAndTheWholeSaveAllOfIt) {
    // One company serves both blocks, so the stock-out part starts from what the finished stock-in
    // save left.
    test::CrashCompany company(GetParam(), fill);
    {
        SCOPED_TRACE("stock in");
        const test::CrashRun run = test::killAtEveryPointThenSave(company, "crash-voucher-in", test::deskSave(ingreso), kTables);
        EXPECT_GE(run.writes, 8);
        auto c = company.connect();
        EXPECT_EQ(c->scalar("select N_Operacion from Movimientos_Stock where id = 20").toString(), "0001-00000002");
        EXPECT_EQ(c->scalar("select count(*) from detalle_Movimiento_Stock where id = 20").toInt(), 2);
        // The maize lot of 1000 kg takes the place of soy's seeded lot of 300 kg; the soy line
        // gets no lot although it is in the same voucher.
        EXPECT_EQ(c->scalar("select count(*) from stock_compra where id_compra = 20").toInt(), 1);
        EXPECT_DOUBLE_EQ(c->scalar("select STOCK_COMPRA from stock_compra where id_compra = 20").toDouble(), 1000);
        EXPECT_DOUBLE_EQ(c->scalar("select precio from precio_x_alimento where id_ali = 3 and vigente <> 0").toDouble(),
                         3.0);
        // The seeded price of 1 is kept as history beside the new current price of 3.
        EXPECT_EQ(c->scalar("select count(*) from precio_x_alimento where id_ali = 3").toInt(), 2);
    }
    {
        SCOPED_TRACE("stock out");
        const test::CrashRun run = test::killAtEveryPointThenSave(company, "crash-voucher-out", test::deskSave(egreso), kTables);
        // One header and two lines make the three writes, which the added rows below confirm table
        // by table.
        EXPECT_EQ(run.writes, 3);
        EXPECT_EQ(test::addedRows(run, "Movimientos_Stock").size(), 1);
        EXPECT_EQ(test::addedRows(run, "detalle_Movimiento_Stock").size(), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, VoucherCrash, ::testing::Values(db::Engine::Sqlite, db::Engine::MySql),
                         test::crashEngineName);

}  // namespace
