// The voucher saves and loading without their screens, on both engines.
#include <gtest/gtest.h>

#include "StockDb.h"
#include "core/vb/VbError.h"
#include "stock/vouchers/Comprobantes.h"

using namespace pellavo;
using namespace pellavo::test;
using namespace pellavo::stock::vouchers;
using VLinea = pellavo::stock::vouchers::Linea;
using VClase = pellavo::stock::vouchers::Clase;

namespace {

// Builds vouchers in memory and reads single columns straight from the tables, so a test can check
// the stored rows apart from what cargarComprobante makes of them.
class Vouchers : public StockDbTest {
protected:
    void SetUp() override {
        StockDbTest::SetUp();
        // Must follow the base set-up, and leaves no concentrate with components: a price change
        // then has nothing to recompute unless the test inserts its own composition.
        conn().execute("delete from detalle_concentrado");
    }
    static VLinea linea(qint64 idAlim, const QVariant& cantidad, const QVariant& precio, const QString& nombre = {}) {
        VLinea l;
        l.idAlim = idAlim;
        l.cantidad = cantidad;
        l.precio = precio;
        l.nombre = nombre.isEmpty() ? QStringLiteral("Alimento %1").arg(idAlim) : nombre;
        // Comes last because it reads the quantity and price set above. A quantity that is no
        // number, such as "diez", is kept as it is and gives a total of 0, so bad lines can be
        // built here too.
        l.total = calcularTotal(l);
        return l;
    }
    // An id of 0 makes a new voucher; a stored id makes the save a correction of that one. The
    // stock-out test hands the same struct to grabarEgreso.
    static Comprobante ingreso(VClase clase, const std::vector<VLinea>& lineas, qint64 id = 0) {
        Comprobante c;
        c.id = id;
        c.clase = clase;
        c.descripcion = QStringLiteral("Compra de maíz");
        c.numero = QStringLiteral("0001-00000001");
        c.fecha = QDateTime(QDate(2026, 3, 10), QTime(0, 0));
        c.lineas = lineas;
        return c;
    }
    // A vigente of -1 marks the feed's current price. It is dated 1 January, before the 10 March
    // of the vouchers built by ingreso.
    void price(qint64 idAli, double precio) {
        conn().execute("insert into precio_x_alimento (id_ali, fecha, id_med, precio, vigente) values (?, ?, 3, ?, -1)",
                       {idAli, QDate(2026, 1, 1), precio});
    }
    double currentPrice(qint64 idAli) {
        return scalar("select precio from precio_x_alimento where id_ali = ? and vigente = -1", {idAli}).toDouble();
    }
    // The table's name is joined into the text because SQL takes no bound parameter there.
    int count(const QString& table) { return scalar("select count(*) from " + table).toInt(); }
    // The header's flags as "Ingreso Egreso Compra Produccion Recuento" (1/0).
    QString flags(qint64 id) {
        auto rs = conn().open("select Ingreso, Egreso, Compra, Produccion, Recuento from Movimientos_Stock where id = ?",
                              {id}, db::LockType::ReadOnly);
        QString out;
        // Digits follow the order of the select, so a purchase reads "10100". Comparing with zero
        // lets a flag stored as 1 or as -1 read alike. The id must exist, since the row is read
        // without a check.
        for (int i = 0; i < 5; ++i) out += rs->value(i).toInt() != 0 ? u'1' : u'0';
        return out;
    }
};

}  // namespace

TEST(VoucherArithmetic, CellsReadInTheLocaleAndNonNumbersCountZero) {
    // A plain TEST does not run the fixture's set-up, so the separator these texts depend on is
    // set here.
    G().Separador_Decimal = QStringLiteral(",");
    // An empty cell reads as 0, while text that is no number gives an empty optional, so callers
    // can tell the two apart. With a decimal comma, "2.5" still reads as 2.5, but in "1.234,5" the
    // point groups thousands.
    struct Caso {
        QVariant valor;
        std::optional<double> leido;
    } casos[] = {{QVariant(), 0.0},           {QString(), 0.0},           {QStringLiteral("2,5"), 2.5},
                 {QStringLiteral("2.5"), 2.5}, {QStringLiteral("1.234,5"), 1234.5}, {12.4, 12.4},
                 {QStringLiteral("abc"), std::nullopt}, {QStringLiteral("1,2,3"), std::nullopt}};
    for (const Caso& c : casos) EXPECT_EQ(numeroDeCelda(c.valor), c.leido) << c.valor.toString().toStdString();

    VLinea l;
    l.cantidad = QStringLiteral("2,5");
    l.precio = 10;
    EXPECT_DOUBLE_EQ(calcularTotal(l), 25);
    // The arithmetic takes a bad number as 0 and goes on; refusing it is the work of
    // revisarLineas.
    l.cantidad = QStringLiteral("abc");
    EXPECT_DOUBLE_EQ(calcularTotal(l), 0);
    VLinea a, b;
    a.cantidad = 1;
    a.precio = 10;
    a.total = 10;
    b.cantidad = QStringLiteral("x");
    b.precio = 20;
    // The unreadable "x" adds no kilos, yet its line's price still counts: 10 + 20 = 30. The blank
    // line adds nothing to any of the three sums.
    const Totales t = totalizar({a, b, VLinea{}});
    EXPECT_DOUBLE_EQ(t.kg, 1);
    EXPECT_DOUBLE_EQ(t.precios, 30);  // the plain sum of the unit prices
    EXPECT_DOUBLE_EQ(t.total, 10);
    EXPECT_EQ(piePesos(t.precios), QStringLiteral("$ 30,00"));
    EXPECT_EQ(pieKg(1234.5), QStringLiteral("1.234,50 Kg"));
}

TEST(VoucherArithmetic, RefusalsNameTheLine) {
    VLinea bien;
    bien.idAlim = 2;
    bien.cantidad = 10;
    bien.precio = 1;
    bien.total = 10;
    // An empty result means the lines are accepted.
    EXPECT_FALSE(revisarLineas({bien}));
    VLinea sinAlimento = bien;
    sinAlimento.idAlim = 0;
    auto r = revisarLineas({bien, sinAlimento});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->linea, 2);
    EXPECT_TRUE(r->texto.contains("línea 2")) << r->texto.toStdString();
    VLinea malNumero = bien;
    malNumero.nombre = QStringLiteral("Maíz");
    // The message must quote the cell's text as typed and the feed's name, which lets the user
    // find the cell.
    malNumero.precio = QStringLiteral("doce");
    r = revisarLineas({bien, bien, malNumero});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->linea, 3);
    EXPECT_TRUE(r->texto.contains("\"doce\"")) << r->texto.toStdString();
    EXPECT_TRUE(r->texto.contains("Maíz"));
}

// A purchase without FIFO lots: header with exactly its kind, lines in order
// with their own keys, fractions kept; loading gives it back as stored.
TEST_P(Vouchers, StockInStoresAndLoadsBack) {
    feed(2);
    // The apostrophe and the accent have to survive the trip into the database and back.
    feed(3, Clase::Alimento, QStringLiteral("O'Higgins maíz"));
    const qint64 id =
        grabarIngreso(conn(), ingreso(VClase::Compra, {linea(2, 12.4, 2.5), linea(3, 100, 1, QStringLiteral("O'Higgins maíz")), linea(2, 5, 2)}));
    EXPECT_EQ(flags(id), "10100");
    EXPECT_EQ(scalar("select TotKg from Movimientos_Stock where id = ?", {id}).toString(), "117,40 Kg");
    // The header's amount is the sum of the line totals, 12.4 × 2.5 + 100 × 1 + 5 × 2 = 141, not
    // the sum of unit prices, which would be 5.5.
    EXPECT_EQ(scalar("select TotPre from Movimientos_Stock where id = ?", {id}).toString(), "$ 141,00");
    EXPECT_EQ(count("detalle_Movimiento_Stock"), 3);
    EXPECT_EQ(count("stock_compra"), 0);

    const auto c = cargarComprobante(conn(), id);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->clase, VClase::Compra);
    EXPECT_FALSE(c->egreso);
    EXPECT_EQ(c->numero, "0001-00000001");
    EXPECT_EQ(c->fecha.date(), QDate(2026, 3, 10));
    ASSERT_EQ(c->lineas.size(), 3u);
    EXPECT_DOUBLE_EQ(c->lineas[0].cantidad.toDouble(), 12.4);
    EXPECT_EQ(c->lineas[1].nombre, "O'Higgins maíz");
    EXPECT_EQ(c->lineas[2].idAlim, 2);
    // Feed 2 stands on two lines, so a line is told apart by its own key and not by its feed.
    EXPECT_NE(c->lineas[0].idLinea, c->lineas[2].idLinea);
    EXPECT_EQ(esEgreso(conn(), id), false);
    // An unknown id gives an empty result, not an error.
    EXPECT_FALSE(cargarComprobante(conn(), id + 1000));

    // Saved again as loaded: 12.4 stays 12.4.
    grabarIngreso(conn(), *c);
    EXPECT_DOUBLE_EQ(scalar("select sum(Cantidad) from detalle_Movimiento_Stock").toDouble(), 117.4);
    EXPECT_EQ(count("Movimientos_Stock"), 1);
}

// A corrected voucher whose kind changed carries the new kind only, and its
// old lines and lots are replaced.
TEST_P(Vouchers, CorrectionReplacesLinesLotsAndKind) {
    G().Stock_Fifo = true;
    feed(2);
    // These 500 kg on hand make the purchase open a lot; without stock its price would become
    // current at once.
    voucher(Tipo::Recuento, QDate(2026, 1, 5), {{2, 500, 1}});
    const qint64 id = grabarIngreso(conn(), ingreso(VClase::Compra, {linea(2, 1000, 2.5)}));
    EXPECT_EQ(lots(2), QStringList{"500/500/2.5"});
    auto c = cargarComprobante(conn(), id);
    ASSERT_TRUE(c);
    c->clase = VClase::Produccion;
    c->lineas = {linea(2, 300, 3), linea(2, 200, 4)};
    EXPECT_EQ(grabarIngreso(conn(), *c), id);
    EXPECT_EQ(flags(id), "10010");
    // Each line's balance excludes the voucher's old lines and counts the earlier new one.
    EXPECT_EQ(lots(2), (QStringList{"800/500/3", "800/800/4"}));
    // The join counts only lots whose id_linea belongs to a line the voucher has now.
    EXPECT_EQ(scalar("select count(*) from stock_compra s, detalle_Movimiento_Stock d "
                     "where s.id_linea = d.id_linea and d.id = ?",
                     {id})
                  .toInt(),
              2);
    // The recount's one line and the two new ones; the replaced line is gone.
    EXPECT_EQ(count("detalle_Movimiento_Stock"), 3);
}

// FIFO: stock on hand opens a lot and keeps the price; no stock makes the
// line's price current from the voucher's date and recomputes concentrates.
TEST_P(Vouchers, FifoLotOrImmediatePrice) {
    G().Stock_Fifo = true;
    feed(2);
    feed(3);
    price(2, 1.0);
    price(3, 1.0);
    voucher(Tipo::Recuento, QDate(2026, 1, 5), {{2, 500, 1}});
    // Both lines have the same quantity and price, so the stock on hand, 500 of feed 2 and none of
    // feed 3, is all that sets them apart.
    const qint64 id = grabarIngreso(conn(), ingreso(VClase::Compra, {linea(2, 1000, 2.5), linea(3, 1000, 2.5)}));
    EXPECT_EQ(lots(2), QStringList{"500/500/2.5"});
    EXPECT_DOUBLE_EQ(scalar("select STOCK_COMPRA from stock_compra where id_alim = 2").toDouble(), 1000);
    EXPECT_EQ(scalar("select id_compra from stock_compra where id_alim = 2").toLongLong(), id);
    EXPECT_DOUBLE_EQ(currentPrice(2), 1.0);
    EXPECT_TRUE(lots(3).isEmpty());
    EXPECT_DOUBLE_EQ(currentPrice(3), 2.5);
    EXPECT_EQ(scalar("select fecha from precio_x_alimento where id_ali = 3 and vigente = -1").toDate(),
              QDate(2026, 3, 10));

    // FIFO off: neither lots nor prices.
    G().Stock_Fifo = false;
    // The price of 9 differs from those before it, so it would show if this save touched prices.
    grabarIngreso(conn(), ingreso(VClase::Recuento, {linea(2, 10, 9), linea(3, 10, 9)}));
    EXPECT_EQ(count("stock_compra"), 1);
    EXPECT_DOUBLE_EQ(currentPrice(3), 2.5);
}

// A balance that fails, or a concentrate that cannot be recomputed, rolls the
// whole save back and reaches the caller.
TEST_P(Vouchers, BalanceOrRecomputationErrorRollsBackWhole) {
    G().Stock_Fifo = true;
    feed(2);
    // With the table away the save fails partway. It is renamed back before the second half, which
    // needs it to get as far as the concentrate.
    conn().execute("alter table stock_compra rename to stock_compra_aparte");
    EXPECT_THROW(grabarIngreso(conn(), ingreso(VClase::Compra, {linea(2, 10, 2)})), VbError);
    conn().execute("alter table stock_compra_aparte rename to stock_compra");
    EXPECT_EQ(count("Movimientos_Stock"), 0);
    EXPECT_EQ(count("detalle_Movimiento_Stock"), 0);
    EXPECT_EQ(count("precio_x_alimento"), 0);
    // The failure arrives as an exception only, with no message shown.
    EXPECT_TRUE(m_msgs->calls().isEmpty());

    // A concentrate of the feed with a component of no dry matter.
    conn().execute("update alimentos set ms = 0.5 where id = 2");
    feed(5);
    conn().execute("update alimentos set ms = 0 where id = 5");
    // Feed 2 has no stock, so its purchase sets a current price and leads to the recomputation of
    // concentrate 24, half of which is feed 5 with ms at 0. The new price must be undone along
    // with the voucher.
    feed(24, Clase::Concentrado, QStringLiteral("Malo"));
    conn().execute("insert into detalle_concentrado (id_con, id_ali, prop, orden, prop_ms) values "
                   "(24, 2, 50, 1, 50), (24, 5, 50, 2, 50)");
    EXPECT_THROW(grabarIngreso(conn(), ingreso(VClase::Compra, {linea(2, 10, 2)})), VbError);
    EXPECT_EQ(count("Movimientos_Stock"), 0);
    EXPECT_EQ(count("precio_x_alimento"), 0);
}

// Bad lines are refused before anything is written.
TEST_P(Vouchers, BadLinesStoreNothing) {
    feed(2);
    VLinea sinAlimento = linea(0, 10, 1);
    // The first line is good, which shows that one bad line refuses the whole voucher.
    EXPECT_THROW(grabarIngreso(conn(), ingreso(VClase::Compra, {linea(2, 1, 1), sinAlimento})), VbError);
    Comprobante out = ingreso(VClase::Recuento, {linea(2, QStringLiteral("diez"), 1)});
    try {
        grabarEgreso(conn(), out);
        // Without this the test would pass if nothing were thrown. The try block is used because
        // the message is checked as well.
        ADD_FAILURE() << "no error";
    } catch (const VbError& e) {
        EXPECT_TRUE(e.description().contains("línea 1")) << e.description().toStdString();
    }
    EXPECT_EQ(count("Movimientos_Stock"), 0);
    EXPECT_EQ(count("detalle_Movimiento_Stock"), 0);
}

// Stock-out: Egreso and Recuento, lines lower the balance; a correction keeps
// the id and rewrites both flags; a header gone raises and rolls back.
TEST_P(Vouchers, StockOutSaveAndCorrection) {
    feed(2);
    voucher(Tipo::Compra, QDate(2026, 1, 5), {{2, 500, 1}});
    // The kind given is Compra, yet the flags below come out as Egreso and Recuento: grabarEgreso
    // does not take them from clase.
    Comprobante c = ingreso(VClase::Compra, {linea(2, 120.5, 1)});
    c.numero = QStringLiteral("00000007");
    const qint64 id = grabarEgreso(conn(), c);
    EXPECT_EQ(flags(id), "01001");
    EXPECT_EQ(esEgreso(conn(), id), true);
    EXPECT_DOUBLE_EQ(stock(2, 0, 0).saldo, 379.5);
    c.id = id;
    c.lineas = {linea(2, 100, 1)};
    EXPECT_EQ(grabarEgreso(conn(), c), id);
    EXPECT_EQ(flags(id), "01001");
    // 500 - 100 = 400; had the earlier 120.5 stayed, it would be 279.5.
    EXPECT_DOUBLE_EQ(stock(2, 0, 0).saldo, 400);

    c.id = id + 1000;
    EXPECT_THROW(grabarEgreso(conn(), c), VbError);
    // The purchase and the one stock-out: the failed correction neither adds a header nor moves
    // the balance.
    EXPECT_EQ(count("Movimientos_Stock"), 2);
    EXPECT_DOUBLE_EQ(stock(2, 0, 0).saldo, 400);
}

// The space release's recount: next recount number, no window, no question.
TEST_P(Vouchers, SilentRecount) {
    G().Stock_Fifo = true;
    feed(2);
    feed(3);
    // A voucher without lines, there only for its number: the recount must take the next one,
    // 00000042, with its leading zeros.
    voucher(Tipo::Egreso, QDateTime(QDate(2026, 1, 1), QTime(0, 0)), "00000041", {});
    const qint64 id = grabarRecuentoSilencioso(conn(), QDate(2026, 3, 1), QStringLiteral("Ajuste por Backup al 01/03/2026"),
                                               {linea(2, 300, 2), linea(3, 40.25, 1)});
    ASSERT_NE(id, 0);
    EXPECT_EQ(flags(id), "10001");
    EXPECT_EQ(scalar("select N_Operacion from Movimientos_Stock where id = ?", {id}).toString(), "00000042");
    EXPECT_DOUBLE_EQ(stock(3, 0, 0).saldo, 40.25);
    EXPECT_DOUBLE_EQ(currentPrice(2), 2);  // no stock before: the price is current
    EXPECT_TRUE(m_msgs->calls().isEmpty());
    // With no lines nothing is stored and 0 comes back in place of an id, so the headers stay at
    // two.
    EXPECT_EQ(grabarRecuentoSilencioso(conn(), QDate(2026, 3, 1), QStringLiteral("x"), {}), 0);
    EXPECT_EQ(count("Movimientos_Stock"), 2);
}

// TEST_P bodies run only once instantiated; the two VoucherArithmetic tests need no database and
// stay outside this.
PELLAVO_BOTH_ENGINES(Vouchers);
