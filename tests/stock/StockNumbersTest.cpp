#include <gtest/gtest.h>

#include "StockDb.h"
#include "core/schema/CompanyDatabase.h"
#include "core/schema/Upgrade.h"
#include "stock/StockNumbers.h"

using namespace pellavo;
using namespace pellavo::test;

namespace {

class StockNumbers : public StockDbTest {
protected:
    QString siguiente(bool recuento, bool produccion) {
        QString n;
        stock::Buscar_Numeros_Stock(conn(), n, recuento, produccion);
        return n;
    }
    bool existe(const QString& numero, bool compra, bool recuento, bool produccion) {
        bool e = true;
        stock::Comprobar_Numeros_Stock(conn(), numero, compra, recuento, produccion, e);
        return e;
    }
    QDateTime hace(int dias) { return QDateTime(QDate::currentDate().addDays(-dias), QTime(9, 0)); }
};

}  // namespace

TEST_P(StockNumbers, NextNumberFollowsTheNewestDate) {
    EXPECT_EQ(siguiente(true, false), "1");
    EXPECT_EQ(siguiente(false, true), "1");

    voucher(Tipo::Recuento, hace(0), "00000041");
    voucher(Tipo::Recuento, hace(7), "00000057");
    voucher(Tipo::Produccion, hace(3), "00000009");
    voucher(Tipo::Compra, hace(-1), "0001-00000777");
    EXPECT_EQ(siguiente(true, false), "42");
    EXPECT_EQ(siguiente(false, true), "10");
    // No kind: the newest voucher of all (here the purchase, read up to the dash).
    EXPECT_EQ(siguiente(false, false), "2");

    // In- and out-recounts share one sequence.
    voucher(Tipo::Egreso, hace(-2), "00000005");
    EXPECT_EQ(siguiente(true, false), "6");

    // A newest number without a leading number reads as 0.
    voucher(Tipo::Produccion, hace(-3), "ABC");
    EXPECT_EQ(siguiente(false, true), "1");
    voucher(Tipo::Produccion, hace(-4), "  12x");
    EXPECT_EQ(siguiente(false, true), "13");
    EXPECT_TRUE(m_msgs->calls().isEmpty());
}

// Of vouchers of one date the last entered is the newest; a next number a
// back-dated voucher of the sequence already carries is passed over for the
// highest + 1 (other sequences do not count).
TEST_P(StockNumbers, NextNumberNeverRepeatsOneOfItsSequence) {
    voucher(Tipo::Recuento, hace(0), "00000003");
    voucher(Tipo::Recuento, hace(0), "00000004");
    EXPECT_EQ(siguiente(true, false), "5");
    voucher(Tipo::Recuento, hace(5), "00000005");
    EXPECT_EQ(siguiente(true, false), "6");
    voucher(Tipo::Produccion, hace(9), "00000006");
    EXPECT_EQ(siguiente(true, false), "6");
    EXPECT_TRUE(m_msgs->calls().isEmpty());
}

TEST_P(StockNumbers, NextNumberOverflowIsReported) {
    voucher(Tipo::Recuento, hace(0), "2147483647");
    QString n;
    stock::Buscar_Numeros_Stock(conn(), n, true, false);
    EXPECT_EQ(n, "");
    ASSERT_EQ(m_msgs->calls().size(), 1);
    const auto& c = m_msgs->calls().front();
    EXPECT_EQ(c.title, "Error en Buscar_Numeros_Stock ");
    EXPECT_TRUE(c.text.startsWith("Error 6 (")) << c.text.toStdString();
    EXPECT_TRUE(c.text.endsWith(") en procedimiento Buscar_Numeros_Stock de Módulo Module1")) << c.text.toStdString();
    EXPECT_EQ(c.icon, ui::Icon::Critical);
}

TEST_P(StockNumbers, DuplicateCheckLooksOnlyAtItsKind) {
    voucher(Tipo::Produccion, hace(0), "0001-00000023");
    voucher(Tipo::Egreso, hace(0), "00000007");
    voucher(Tipo::Compra, hace(0), "0001-0000'9");

    EXPECT_FALSE(existe("0001-00000023", true, false, false));
    EXPECT_TRUE(m_msgs->calls().isEmpty());

    struct Caso {
        QString numero;
        bool compra, recuento, produccion;
        QString texto;
    };
    const Caso casos[] = {
        {"0001-00000023", false, false, true, "Ya existe una produccion con el mismo numero"},
        {"00000007", false, true, false, "Ya existe un recuento con el mismo numero"},  // a stock-out recount
        {"0001-0000'9", true, false, false, "Ya existe una compra con el mismo numero"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        m_msgs->clear();
        EXPECT_TRUE(existe(c.numero, c.compra, c.recuento, c.produccion));
        ASSERT_EQ(m_msgs->calls().size(), 1);
        EXPECT_EQ(m_msgs->calls().front().text, c.texto);
        EXPECT_EQ(m_msgs->calls().front().title, "ya existe esta numeracion");
        EXPECT_EQ(m_msgs->calls().front().icon, ui::Icon::Exclamation);
    }
    // Compared as text, not as a number.
    m_msgs->clear();
    EXPECT_FALSE(existe("7", false, true, false));
    EXPECT_TRUE(m_msgs->calls().isEmpty());
}

TEST_P(StockNumbers, LinesAndCascade) {
    feed(2);
    const qint64 a = voucher(Tipo::Compra, hace(0), "0001-00000001", {{2, 10, 1}, {2, 20, 1}});
    const qint64 b = voucher(Tipo::Compra, hace(0), "0001-00000002", {{2, 5, 1}});
    EXPECT_EQ(scalar("select count(*) from detalle_Movimiento_Stock where id = ?", {a}).toInt(), 2);
    conn().execute("delete from Movimientos_Stock where id = ?", {a});
    EXPECT_EQ(scalar("select count(*) from detalle_Movimiento_Stock").toInt(), 1);
    EXPECT_EQ(scalar("select id from detalle_Movimiento_Stock").toLongLong(), b);
}

// Column positions are a format; the upgrade replaces an old voucher layout
// and drops the two obsolete line columns.
TEST_P(StockNumbers, TablesAndUpgrade) {
    EXPECT_EQ(conn().columnNames("Movimientos_Stock"),
              (QStringList{"id", "Descripcion", "N_Operacion", "Fecha", "Ingreso", "Egreso", "Compra", "Produccion",
                           "Recuento", "TotKg", "TotPre"}));
    EXPECT_EQ(conn().columnNames("detalle_Movimiento_Stock"),
              (QStringList{"id", "Id_Alim", "Cantidad", "Precio_Uni", "Total", "Nombre", "id_linea"}));
    const QStringList lote = conn().columnNames("stock_compra");
    ASSERT_EQ(lote.size(), 9);
    EXPECT_EQ(lote.mid(4), (QStringList{"fecha_compra", "STK_FECHA", "STOCK_COMPRA", "restante", "precio_uni"}));
    EXPECT_EQ(conn().columnNames("lectura_viajes").value(10), "Kg_Tot_Pres");
    EXPECT_EQ(conn().columnNames("lectura_carga").value(11), "id_mod");
    EXPECT_EQ(conn().columnNames("lectura_carga").mid(10), (QStringList{"Kg_Prescriptos", "id_mod", "estado"}));
    EXPECT_EQ(conn().columnNames("lectura_descarga").value(13), "gps");
    EXPECT_EQ(conn().columnNames("lectura_descarga").size(), 17);
    EXPECT_EQ(conn().columnNames("prescripcion"), (QStringList{"id", "fecha", "hora", "precio_leche"}));
    EXPECT_EQ(conn().columnNames("prescripcion_alimentos"),
              (QStringList{"id_prescripcion", "id_alim", "nombre", "Tipo", "precio", "MS"}));

    // An older layout: no Compra, and lines with id_conc and id_mezc.
    conn().execute("drop table detalle_Movimiento_Stock");
    conn().execute("drop table Movimientos_Stock");
    conn().execute("create table Movimientos_Stock (id integer, Descripcion varchar(255), Fecha date)");
    conn().execute("insert into Movimientos_Stock (id, Descripcion) values (1, 'vieja')");
    conn().execute("create table detalle_Movimiento_Stock (id integer, Id_Alim integer, id_conc integer, "
                   "id_mezc integer)");
    schema::Comprobar_Tablas(conn(), schema::companyCatalog(), true);
    EXPECT_EQ(conn().columnNames("Movimientos_Stock").value(6), "Compra");
    EXPECT_EQ(scalar("select count(*) from Movimientos_Stock").toInt(), 0);
    EXPECT_EQ(conn().columnNames("detalle_Movimiento_Stock").size(), 7);

    // Lines of a current layout lose only the obsolete columns.
    conn().execute("alter table detalle_Movimiento_Stock add id_conc integer");
    conn().execute("alter table detalle_Movimiento_Stock add id_mezc integer");
    schema::Comprobar_Tablas(conn(), schema::companyCatalog(), true);
    EXPECT_EQ(conn().columnNames("detalle_Movimiento_Stock"),
              (QStringList{"id", "Id_Alim", "Cantidad", "Precio_Uni", "Total", "Nombre", "id_linea"}));
    // The relation is in place again: lines go with their header.
    feed(2);
    const qint64 a = voucher(Tipo::Compra, hace(0), "0001-00000001", {{2, 10, 1}});
    conn().execute("delete from Movimientos_Stock where id = ?", {a});
    EXPECT_EQ(scalar("select count(*) from detalle_Movimiento_Stock").toInt(), 0);
}

// An older database: lines without a key of their own, and purchase lots
// whose position 3 was the unused "libre". The upgrade numbers the stored
// lines, keeps numbering new ones, and renames the lots' column in place.
TEST_P(StockNumbers, LineKeyUpgrade) {
    const bool mysql = GetParam() == db::Engine::MySql;
    conn().execute("drop table detalle_Movimiento_Stock");
    conn().execute("drop table stock_compra");
    conn().execute(QStringLiteral("create table detalle_Movimiento_Stock (id integer, Id_Alim integer, "
                                  "Cantidad decimal(19,4), Precio_Uni decimal(19,4), Total decimal(19,4), "
                                  "Nombre varchar(255))"));
    conn().execute(QStringLiteral("create table stock_compra (id integer primary key %1, id_compra integer, "
                                  "id_alim integer, libre integer, fecha_compra datetime, STK_FECHA double, "
                                  "STOCK_COMPRA double, restante double, precio_uni double)")
                       .arg(mysql ? "auto_increment" : "autoincrement"));
    feed(2);
    const qint64 a = voucher(Tipo::Compra, hace(0), "0001-00000001", {{2, 10.5, 1}, {2, 20, 1}});
    lot(2, 100, 100, 2.5, 10.5, a);
    // An old version stamp: the upgrade runs as it would at start-up.
    schema::writeVersion(conn(), QStringLiteral("3.2.4"));
    schema::Comprobar_Tablas(conn(), schema::companyCatalog(), false);

    EXPECT_EQ(conn().columnNames("detalle_Movimiento_Stock"),
              (QStringList{"id", "Id_Alim", "Cantidad", "Precio_Uni", "Total", "Nombre", "id_linea"}));
    EXPECT_EQ(scalar("select count(distinct id_linea) from detalle_Movimiento_Stock where id_linea is not null")
                  .toInt(),
              2);
    EXPECT_DOUBLE_EQ(scalar("select sum(Cantidad) from detalle_Movimiento_Stock").toDouble(), 30.5);
    const qint64 mayor = scalar("select max(id_linea) from detalle_Movimiento_Stock").toLongLong();
    conn().execute("insert into detalle_Movimiento_Stock (id, Id_Alim, Cantidad, Precio_Uni, Total, Nombre) "
                   "values (?, 2, 1, 1, 1, 'x')",
                   {a});
    EXPECT_GT(conn().lastInsertId(), mayor);
    EXPECT_EQ(scalar("select count(distinct id_linea) from detalle_Movimiento_Stock").toInt(), 3);
    // The relation came back with the rebuilt table: lines go with their header.
    conn().execute("delete from Movimientos_Stock where id = ?", {a});
    EXPECT_EQ(scalar("select count(*) from detalle_Movimiento_Stock").toInt(), 0);

    const QStringList lote = conn().columnNames("stock_compra");
    ASSERT_EQ(lote.size(), 9);
    EXPECT_EQ(lote.value(3), "id_linea");
    EXPECT_EQ(lots(2), QStringList{"100/100/2.5"});
    // A second pass finds everything in place.
    schema::Comprobar_Tablas(conn(), schema::companyCatalog(), true);
    EXPECT_EQ(conn().columnNames("stock_compra").size(), 9);
    EXPECT_EQ(conn().columnNames("detalle_Movimiento_Stock").size(), 7);
}

// An older trip-reading table gets its appended columns after the base ones;
// the loads already stored get their own id_mod.
TEST_P(StockNumbers, TripReadingsUpgradeAppendsInOrder) {
    const schema::Catalog& catalog = schema::companyCatalog();
    // A database older than the concentrate breakdowns, which refer to the loads.
    conn().execute(QStringLiteral("drop table lectura_carga_detalle_conc"));
    for (const char* t : {"lectura_carga", "lectura_descarga", "lectura_viajes"}) {
        conn().execute(QStringLiteral("drop table ") + t);
        schema::createBaseTable(conn(), catalog, *catalog.find(t));
    }
    EXPECT_EQ(conn().columnNames("lectura_viajes").size(), 10);
    EXPECT_EQ(conn().columnNames("lectura_carga").size(), 10);
    EXPECT_EQ(conn().columnNames("lectura_descarga").size(), 13);
    conn().execute("insert into lectura_carga (id_viaje, id_alim, Kg_Real) values (1, 2, 10), (1, 3, 20)");
    schema::Comprobar_Tablas(conn(), catalog, true);
    EXPECT_EQ(conn().columnNames("lectura_viajes").mid(9), (QStringList{"id_pres", "Kg_Tot_Pres"}));
    EXPECT_EQ(conn().columnNames("lectura_carga").mid(9),
              (QStringList{"nom_tablet", "Kg_Prescriptos", "id_mod", "estado"}));
    EXPECT_EQ(conn().columnNames("lectura_descarga").mid(12),
              (QStringList{"nom_tablet", "gps", "Kg_Prescriptos", "id_mod", "estado"}));
    EXPECT_EQ(scalar("select count(distinct id_mod) from lectura_carga where id_mod is not null").toInt(), 2);
    EXPECT_DOUBLE_EQ(scalar("select sum(Kg_Real) from lectura_carga").toDouble(), 30);
}

PELLAVO_BOTH_ENGINES(StockNumbers);
