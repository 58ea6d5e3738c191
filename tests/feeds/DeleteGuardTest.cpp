/*
 * Checks, on SQLite and MySQL, which records keep a feed or a concentrate from being deleted. Each
 * test fills the tables with rows that hold a feed and compares the text Verificar_Eliminar gives
 * back: an empty one lets the delete go ahead, any other names a holder. Eliminar_Alimento is run
 * only after such an empty answer. The database outlives each test, so the fixture notes which
 * stock and reading tables it made or found and undoes both in TearDown.
 */
#include <gtest/gtest.h>

#include "FeedsDb.h"
#include "feeds/DeleteGuard.h"
#include "feeds/Prices.h"

using namespace pellavo;
using namespace pellavo::feeds;

namespace {

class DeleteGuard : public test::FeedsDbTest {
protected:
    // The base SetUp empties only the feed and recipe tables, so rows left here would still hold
    // feeds in a later test. Tables made are dropped, newest first; tables found keep their
    // structure and lose all their rows, not just those of the test.
    void TearDown() override {
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) conn().execute("drop table " + *it);
        for (const QString& t : m_used) conn().execute("delete from " + t);
        FeedsDbTest::TearDown();
    }
    // A table of a later subsystem with the columns the guard reads; made
    // here when the database does not have it yet.
    void table(const QString& name, const QString& columns) {
        // A table already there keeps its own columns and the list given is ignored, so the
        // inserts of a test must name columns that both forms have.
        if (conn().tableExists(name)) {
            m_used << name;
            return;
        }
        conn().execute("create table " + name + " (" + columns + ")");
        m_made << name;
    }
    // Call table() once for each name in a test: a second call would find the table just made and
    // list it in both, and TearDown would then delete from a table it had dropped.
    QStringList m_made, m_used;
};

// The wording is written out here instead of being taken from the guard, so a changed message
// fails the tests. The holder's name is appended to each.
const QString kFeedRecipe = "No se puede eliminar el alimento por que pertenece a la Receta: ";
const QString kFeedConc = "No se puede eliminar el alimento por que pertenece al Concentrado: ";
const QString kConcRecipe = "No se puede eliminar el Concentrado por que pertenece a la Receta: ";
const QString kConcConc = "No se puede eliminar el Concentrado por que pertenece a otro Concentrado: ";

}  // namespace

TEST_P(DeleteGuard, RecipesThenConcentratesByKind) {
    feed(2, "Maiz", 0.88);
    feed(3, "Soja", 0.9);
    feed(4, "Libre", 0.5);
    feed(20, "Balanceado", 0.9, true);
    feed(21, "Nucleo", 0.9, true);
    feed(30, "Mezcla", 0.9, true, true);
    // Soja is used by no recipe line, only by concentrate 20, which recipe 10 uses. Its message
    // names the concentrate, so a recipe counts only through its own lines.
    comp(20, 2, 50, 1);
    comp(20, 3, 50, 2);
    comp(30, 21, 100, 1);
    recipe(10, "Vacas en ordeñe", true, 0);
    line(10, 2, 5.0, 6.0, 1);
    line(10, 20, 1.0, 1.1, 2);

    // Feed 2 comes back under other kinds: it is held by a recipe, so the empty answer there is
    // due to the kind and not to the id.
    const struct {
        qint64 id;
        const char* tipo;
        QString mensaje;
    } cases[] = {
        {2, "Alimento", kFeedRecipe + "Vacas en ordeñe"},  // in a recipe and a concentrate: the recipe
        {3, "Alimento", kFeedConc + "Balanceado"},
        {4, "Alimento", ""},
        {20, "Concentrado", kConcRecipe + "Vacas en ordeñe"},
        {21, "Concentrado", kConcConc + "Mezcla"},
        {30, "Concentrado", ""},
        {2, "alimento", ""},  // kinds are compared exactly
        {2, "Dieta", ""},
        {2, "Rodeo", ""},
        {20, "CONCENTRADO", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.tipo);
        EXPECT_EQ(Verificar_Eliminar(conn(), c.id, c.tipo), c.mensaje);
    }
    // This overload takes no connection; SetUp has pointed Conexion_Principal at the same
    // database.
    EXPECT_EQ(Verificar_Eliminar(3, "Alimento"), kFeedConc + "Balanceado");  // main connection
}

// A feed with only prices may go, and its prices go with it.
TEST_P(DeleteGuard, PricesGoWithTheFeed) {
    feed(4, "Libre", 0.5);
    feed(5, "Otro", 0.5);
    // Two prices, so that the delete has to take more than one row; the price of feed 5 shows that
    // it takes no other feed's.
    Grabar_Precio_Alimento(conn(), 4, 10, QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    Grabar_Precio_Alimento(conn(), 4, 11, QDateTime(QDate(2024, 3, 2), QTime(0, 0)));
    Grabar_Precio_Alimento(conn(), 5, 12, QDateTime(QDate(2024, 3, 2), QTime(0, 0)));
    ASSERT_EQ(Verificar_Eliminar(conn(), 4, "Alimento"), "");
    Eliminar_Alimento(conn(), 4);
    EXPECT_EQ(scalar("select count(*) from alimentos where id = 4").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from precio_x_alimento where id_ali = 4").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from precio_x_alimento where id_ali = 5").toInt(), 1);
}

// Stock movements, purchase lots and trip readings hold a feed too, named
// in the message; a table not in the database yet is passed over.
TEST_P(DeleteGuard, StockLotsAndReadingsHoldTheFeed) {
    feed(6, "Expeller", 0.9);
    feed(7, "Afrechillo", 0.9);
    feed(8, "Semilla", 0.9);
    feed(9, "Premezcla", 0.9, true);
    // Asked before the tables below are made: where the database lacks them, the guard must answer
    // without failing.
    EXPECT_EQ(Verificar_Eliminar(conn(), 6, "Alimento"), "");

    table("Movimientos_Stock", "id int, Descripcion varchar(255), N_Operacion varchar(255), Fecha datetime");
    table("detalle_Movimiento_Stock", "id int, Id_Alim int, Cantidad double, Precio_Uni double, Total double, "
                                      "Nombre varchar(255)");
    table("stock_compra", "id int, id_compra int, id_alim int, x int, fecha_compra datetime, STK_FECHA double, "
                          "STOCK_COMPRA double, restante double, precio_uni double");
    table("lectura_viajes", "id int, turno int, id_receta int, des_receta varchar(255), fecha datetime");
    table("lectura_carga", "id_viaje int, id_alim int, Descripcion varchar(255)");
    // The message joins N_Operacion and Descripcion of this header, reached from the detail line
    // by the shared id 4.
    conn().execute("insert into Movimientos_Stock (id, Descripcion, N_Operacion, Fecha) values (4, 'Compra Acopio', "
                   "'I-00000004', ?)",
                   {QDate(2024, 2, 1)});
    conn().execute("insert into detalle_Movimiento_Stock (id, Id_Alim, Cantidad, Precio_Uni, Total, Nombre) "
                   "values (4, 6, 1000, 1, 1000, 'Expeller')");
    conn().execute("insert into detalle_Movimiento_Stock (id, Id_Alim, Cantidad, Precio_Uni, Total, Nombre) "
                   "values (4, 9, 100, 1, 100, 'Premezcla')");
    conn().execute("insert into stock_compra (id, id_compra, id_alim, fecha_compra, restante) values (1, 4, 7, ?, 50)",
                   {QDate(2024, 2, 3)});
    // The reading line names the feed, but the date comes from this trip row. The id is negative
    // and must keep its sign in the message: -12.
    conn().execute("insert into lectura_viajes (id, turno, id_receta, des_receta, fecha) values (-12, 1, 10, 'Vacas', ?)",
                   {QDate(2024, 2, 5)});
    conn().execute("insert into lectura_carga (id_viaje, id_alim, Descripcion) values (-12, 8, 'Semilla')");

    EXPECT_EQ(Verificar_Eliminar(conn(), 6, "Alimento"),
              "No se puede eliminar el alimento por que pertenece al Movimiento de Stock: I-00000004 Compra Acopio");
    EXPECT_EQ(Verificar_Eliminar(conn(), 7, "Alimento"),
              "No se puede eliminar el alimento por que tiene un Lote de Compra del: 03/02/2024");
    EXPECT_EQ(Verificar_Eliminar(conn(), 8, "Alimento"),
              "No se puede eliminar el alimento por que pertenece a la Lectura del Viaje: -12 del 05/02/2024");
    EXPECT_EQ(Verificar_Eliminar(conn(), 9, "Concentrado"),
              "No se puede eliminar el Concentrado por que pertenece al Movimiento de Stock: I-00000004 Compra Acopio");
    // Feed 9 is held by a movement, yet a kind other than the two gives an empty text here as
    // well.
    EXPECT_EQ(Verificar_Eliminar(conn(), 9, "Rodeo"), "");
}

PELLAVO_BOTH_ENGINES(DeleteGuard);
