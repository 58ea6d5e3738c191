// The programme's batches built from a trip list and the master data, with
// no peer involved: values, quoting, row order and the rows left out.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/db/TabletFold.h"
#include "core/vb/VbError.h"
#include "feeds/FeedsDb.h"
#include "trips/dispatch/program/ProgramRecords.h"
#include "users/UsersTables.h"

using namespace pellavo;
using namespace pellavo::program;
using planning::FilaDetalle;
using Bloque = planning::Seccion;
using planning::TipoFila;
using planning::ViajeListado;

namespace {

// Every test gets a new SQLite company in SetUp, so rows never carry over between tests. The
// static builders make trip lists in memory only; armarPrograma combines such a list with the
// master data read through conn().
class ProgramRecords : public ::testing::Test {
protected:
    void SetUp() override {
        m_db = test::CompanyDb::create(db::Engine::Sqlite);
    }
    db::Connection& conn() { return *m_db->conn; }

    // Builds a child row with its id in cell 1 and its name in cell 2, the others blank. The
    // sequence number is what later appears as "orden" in the leftover, unloading and recipe line
    // batches.
    static FilaDetalle hijo(TipoFila tipo, Bloque s, const QString& id, const QString& nombre, qint64 seq) {
        FilaDetalle f{tipo, s, {"", id, nombre, "", "", "", "", "", ""}};
        f.secuencia = seq;
        return f;
    }
    // A heading has no id, and its caption sits in the same cell as a child's name. Only the row
    // kind tells the two apart.
    static FilaDetalle encabezado(Bloque s, const QString& caption, qint64 seq) {
        FilaDetalle f{TipoFila::Encabezado, s, {"", "", caption, "", "", "", "", "", ""}};
        f.secuencia = seq;
        return f;
    }
    // A trip of recipe 3 with one food, one leftover, one pen and one operator.
    static ViajeListado viaje(qint64 id, qint64 seq, double kilos, double sobrante) {
        // Uses eight consecutive sequence numbers, seq to seq + 7, so a following trip has to
        // start at seq + 8: the tests pass 1, 9 and 17.
        ViajeListado v;
        v.id = id;
        // The weight cell reads "4.350" whatever kilos is passed, which lets a test see whether
        // the figure comes from the cell or from the typed field.
        v.celdas = {QString::number(id), "02/03/2024", "06:30", "Mañana", "Base", "Vacas", "4.350", "1", "3"};
        v.fecha = QDateTime(QDate(2024, 3, 2), QTime());
        // A time alone is held on the date 1899-12-30; the batches send just "06:30".
        v.hora = QDateTime(QDate(1899, 12, 30), QTime(6, 30));
        v.idReceta = 3;
        // More decimals than are sent: 48.456 goes out as 48.46, and the food share of 61.234
        // below as 61.23.
        v.ms = 48.456;
        v.kilos = kilos;
        v.hijos.push_back(encabezado(Bloque::Alimentos, "ALIMENTOS", seq));
        // Sorting rows by their text would take this food for the leftovers heading, so it must be
        // recognised by its kind.
        FilaDetalle food = hijo(TipoFila::Alimento, Bloque::Alimentos, "10", "SOBRANTES", seq + 1);  // a food so named
        food.porcentaje = 61.234;
        v.hijos.push_back(food);
        v.hijos.push_back(encabezado(Bloque::Sobrantes, "SOBRANTES", seq + 2));
        FilaDetalle left = hijo(TipoFila::Sobrante, Bloque::Sobrantes, "31", "Rechazo", seq + 3);
        left.porcentaje = sobrante;
        v.hijos.push_back(left);
        v.hijos.push_back(encabezado(Bloque::Rodeos, "RODEOS", seq + 4));
        FilaDetalle pen = hijo(TipoFila::Rodeo, Bloque::Rodeos, "7", "OPERARIOS", seq + 5);  // a pen so named
        // The weight is sent as it stands, but the share of 33 is not: the unloading batch is
        // expected to carry 0 in porcentaje.
        pen.kilos = 2175;
        pen.porcentaje = 33;
        v.hijos.push_back(pen);
        v.hijos.push_back(encabezado(Bloque::Operarios, "OPERARIOS", seq + 6));
        v.hijos.push_back(hijo(TipoFila::Operario, Bloque::Operarios, "5", "Perez, Juan", seq + 7));
        return v;
    }
    // Owns the database; the reference from conn() is valid only while this is set, from SetUp to
    // the end of the test.
    std::unique_ptr<test::CompanyDb> m_db;
};

}  // namespace

TEST_F(ProgramRecords, OneQuotingRuleForSqlAndTablet) {
    // Covers an ordinary value, a quote and a backslash; in memory the last one is C:\ración, with
    // a single backslash.
    const QStringList v{"17", "O'Brien", "C:\\ración"};
    // Both forms double the quote, but only the SQL form doubles the backslash as well. Each tuple
    // ends in a comma so that tuples can be strung together.
    EXPECT_EQ(tuplaSql(v), "('17','O''Brien','C:\\\\ración'),");
    EXPECT_EQ(tuplaTableta(v), "('17','O''Brien','C:\\ración'),");
    // Folding is limited to ñ, the acute vowels and ü in both cases; ç and à pass unchanged.
    EXPECT_EQ(db::plegarAcentos("ñÑáéíóúüÁÉÍÓÚÜ çà"), "nNaeiouuAEIOUU çà");
    // The tuple still holds "Peña" when it goes in; the accent is folded when the message is put
    // together.
    const QByteArray m = mensajeTableta({"rodeos", tuplaTableta({"17", "Vaquillonas de Peña"})});
    EXPECT_EQ(m, QByteArray("'VELNOR te pasa' 'rodeos' ('17','Vaquillonas de Pena'),"));
}

// Trips in reverse in each statement, in order on the stream; typed figures
// (4350 kg, 12.50 %), rows classified by kind, recipes once.
TEST_F(ProgramRecords, TripBatchesFromTheTypedList) {
    // Trip 844 takes sequence numbers 1 to 8 and trip 845 takes 9 to 16. Both use recipe 3 with
    // the same food, which is what puts the "once per recipe" rule to the test.
    std::vector<ViajeListado> vs{viaje(844, 1, 4350, 10), viaje(845, 9, 12480.4, 12.5)};
    vs[1].celdas[3] = "Tarde";
    // The first number is the place in the list and becomes the trip's "orden"; the gap between 0
    // and 2 shows it is taken as given, not recounted. The pointers refer into vs, so it must not
    // grow afterwards.
    const std::vector<FilaPrograma> filas{{0, &vs[0]}, {2, &vs[1]}};
    // 17 is sent as the client in every row, 55 as id_pres.
    const Programa p = armarPrograma(conn(), filas, {17, 55});

    // Leftover order is the row's sequence number: 9 + 3 = 12 for trip 845 and 1 + 3 = 4 for trip
    // 844. Shares always show two decimals, so 12.5 becomes 12.50.
    EXPECT_EQ(p.lote(Tabla::Sobrantes).sentencia(),
              "INSERT INTO sobrantes (cliente, id_viaje, id_sob, porc, orden) values "
              "('17','845','31','12.50','12'),('17','844','31','10.00','4')");
    // The load comes from the typed kilos, rounded to whole kilograms: 12480.4 gives 12480
    // although that trip's cell still reads "4.350".
    EXPECT_EQ(p.lote(Tabla::Viajes).sentencia(),
              "INSERT INTO prg_viajes_feed (cliente, id, fecha, turno, id_receta, tot_carga, orden, recal, hora, "
              "escenario, id_pres) values ('17','845','2024-03-02','Tarde','3','12480','2','1','06:30','Base','55'),"
              "('17','844','2024-03-02','Mañana','3','4350','0','1','06:30','Base','55')");
    // The pen named OPERARIOS appears here as pen 7, with sequence numbers 14 and 6.
    EXPECT_EQ(p.lote(Tabla::Descarga).sentencia(),
              "INSERT INTO prg_descarga_feed (cliente, id_viaje, fecha, turno, id_rodeo, porcentaje, kilos, orden) values "
              "('17','845','2024-03-02','Tarde','7','0','2175','14'),('17','844','2024-03-02','Mañana','7','0','2175','6')");
    EXPECT_EQ(p.lote(Tabla::OperariosViajes).sentencia(),
              "INSERT INTO operarios_viajes_feed (cliente, id_operario, id_viaje) values ('17','5','845'),('17','5','844')");
    // One recipe, its food line once (from the first trip), figures as listed.
    EXPECT_EQ(p.lote(Tabla::Recetas).sentencia(),
              "INSERT INTO recetas_feed (cliente, id, nombre, ms) values ('17','3','Vacas','48.46')");
    // Order 2 is the food's sequence number in trip 844, the first in the list; the same food in
    // trip 845 would have brought 10.
    EXPECT_EQ(p.lote(Tabla::DetalleReceta).sentencia(),
              "INSERT INTO detalle_receta_feed (cliente, id_receta, id_alimentos, alimento, porcentaje, orden) values "
              "('17','3','10','SOBRANTES','61.23','2')");
    QStringList tags;
    for (const RegistroTableta& r : p.flujo) tags << r.etiqueta;
    // Only the first six records are compared, the part that comes from the trips. Each trip is
    // sent whole before the next one, and its operator has no record in between.
    EXPECT_EQ(tags.mid(0, 6), QStringList({"viajes", "sobrantes", "descarga", "viajes", "sobrantes", "descarga"}));
    // Unlike the statements, the stream starts with trip 844. The accent is still present in the
    // tuple.
    EXPECT_EQ(p.flujo[0].tupla, "('17','844','2024-03-02','Mañana','3','4350','0','1','06:30','Base','55'),");
}

TEST_F(ProgramRecords, EmptyListSendsMasterDataOnly) {
    const Programa p = armarPrograma(conn(), {}, {17, 1});
    // These six tables are filled from trips alone, so without trips each yields an empty
    // statement, which stands for nothing to send.
    for (Tabla t : {Tabla::Viajes, Tabla::Descarga, Tabla::Sobrantes, Tabla::OperariosViajes, Tabla::Recetas,
                    Tabla::DetalleReceta})
        EXPECT_TRUE(p.lote(t).sentencia().isEmpty());
}

TEST_F(ProgramRecords, MasterDataRowsValuesAndGaps) {
    // Takes inactivo before total, while the statement wants Total before inactivo; the parameter
    // list below swaps them. Flags use -1 for yes and 0 for no.
    auto feed = [&](qint64 id, const QString& name, const QVariant& ms, int alimento, int concentrado, int mezcla,
                    int inactivo, const QVariant& total) {
        conn().execute("insert into alimentos (id, descripcion, ms, adicionado, alimento, concentrado, mezcla, sobrante, "
                       "rigurosidad, Total, inactivo) values (?, ?, ?, 0, ?, ?, ?, 0, 10, ?, ?)",
                       {id, name, ms, alimento, concentrado, mezcla, total, inactivo});
    };
    feed(101, "Maíz", 0.88, -1, 0, 0, 0, 0);
    feed(102, "Heno seco", QVariant(), -1, 0, 0, 0, 0);          // no dry matter: left out of feeds
    feed(103, "Núcleo", 0.9, 0, -1, 0, 0, 1500.5);
    feed(104, "Mezcla vieja", 0.9, 0, -1, -1, -1, 800);  // inactive: no concentrate row
    feed(105, "Premezcla", 0.9, 0, -1, -1, 0, QVariant());  // no batch total: left out
    conn().execute("insert into precio_x_alimento (id_ali, fecha, precio, vigente) values (101, ?, 12.5, -1)",
                   {QDate(2024, 1, 1)});
    conn().execute("insert into detalle_concentrado (id_con, id_ali, prop, orden, prop_ms) values (103, 101, 0.75, 1, 0)");
    // No food 99 exists, so this line has to survive with a substitute name.
    conn().execute("insert into detalle_concentrado (id_con, id_ali, prop, orden, prop_ms) values (103, 99, 0.25, 2, 0)");
    // Belongs to the inactive concentrate 104 and has no share either; the expected lines contain
    // neither.
    conn().execute("insert into detalle_concentrado (id_con, id_ali, prop, orden, prop_ms) values (104, 101, null, 1, 0)");
    // The id is text, and produce is stored as -1 but must be sent as 1.
    conn().execute("insert into rodeos (id, id_cat, descripcion, cabezas, Prioridad, actividad, corral, produce) "
                   "values ('A', 2, 'Vaca''s', 60, 1, 3, 4, -1)");
    conn().execute("insert into rodeos (id, id_cat, descripcion, cabezas, Prioridad, actividad, corral, produce) "
                   "values ('B', 2, 'Toros', 40, 1, 3, 4, 0)");
    conn().execute("insert into usuario (nombre, apellido, nick, clave, operario, defa) values (null, 'Pérez', 'jp', "
                   "'hash-de-login', -1, 0)");
    // Not an operator, so this user must be missing from the batch.
    conn().execute("insert into usuario (nombre, apellido, nick, clave, operario, defa) values ('Ana', 'Gil', 'ag', 'x', 0, 0)");
    // Runs after the insert because it looks up the id by nick.
    users::guardarClaveTableta(conn(), conn().scalar("select id from usuario where nick = 'jp'").toLongLong(), "mezcla1");
    conn().execute("insert into lectura_comederos values ('A', 1, 10.5, 95)");
    // A reading without kilograms; only pen A's reading is expected.
    conn().execute("insert into lectura_comederos values ('B', 1, null, 95)");

    const Programa p = armarPrograma(conn(), {}, {17, 55});
    // Master data also goes out in reverse: B is listed before A.
    EXPECT_EQ(p.lote(Tabla::Rodeos).sentencia(),
              "INSERT INTO rodeos_feed (cliente, id, descripcion, cabezas, categoria, actividad, corral, produce) values "
              "('17','B','Toros','40','2','3','4','0'),('17','A','Vaca''s','60','2','3','4','1')");
    // Compared with a count from the table instead of a fixed number, so rows the new database may
    // already hold do no harm. The inactive 104 and the 105 without a total count here, although
    // neither is sent as a concentrate.
    EXPECT_EQ(p.lote(Tabla::Alimentos).filas.size(), size_t(conn().scalar("select count(*) from alimentos where ms is not null").toInt()));
    EXPECT_TRUE(p.lote(Tabla::Alimentos).sentencia().startsWith("INSERT INTO alimentos (Cliente, Id, Descripcion, ms, precio) values "));
    // The last figure is the price in force, joined in from precio_x_alimento.
    EXPECT_TRUE(p.lote(Tabla::Alimentos).sentencia().contains("('17','101','Maíz','0.88','12.5')"));
    EXPECT_FALSE(p.lote(Tabla::Alimentos).sentencia().contains("Heno seco"));
    // Of the three concentrates only 103 remains, and its Total is sent as kg_a_preparar.
    EXPECT_EQ(p.lote(Tabla::Concentrados).sentencia(),
              "INSERT INTO concentrados (cliente, id, descripcion, mezcla, id_pres, kg_a_preparar) values "
              "('17','103','Núcleo','0','55','1500.5')");
    EXPECT_EQ(p.lote(Tabla::DetalleConcentrado).sentencia(),
              "INSERT INTO detalle_concentrado (cliente, id_con, id_alim, alim, porc, orden) values "
              "('17','103','99','No Existe','0.25','2'),('17','103','101','Maíz','0.75','1')");
    // The operator's peer password, never the login's; a missing first name.
    EXPECT_EQ(p.lote(Tabla::Operarios).sentencia(),
              QString("INSERT INTO operarios (Cliente, Id, Nick, Clave, Nom_Ape) values ('17','%1','jp','mezcla1','Pérez, ')")
                  .arg(conn().scalar("select id from usuario where nick = 'jp'").toLongLong()));
    EXPECT_EQ(p.lote(Tabla::LecturaComederos).sentencia(),
              "INSERT INTO lectura_comederos (cliente, id_rodeo, escenario, kg_cab, porc) values ('17','A','1','10.5','95')");
    // Activities and scenarios: nothing here, no statement.
    EXPECT_TRUE(p.lote(Tabla::Actividades).sentencia().isEmpty());
}

TEST_F(ProgramRecords, DeleteOrdersOfBothRoutes) {
    const QStringList base = borradosBaseDeDatos(17);
    const QStringList web = borradosWeb(17);
    // Asserted, not just expected, because the indexes below would run past the end of a shorter
    // list.
    ASSERT_EQ(base.size(), 14);
    ASSERT_EQ(web.size(), 14);
    // The routes differ in order: position 6 is recetas_feed for the database and actividades for
    // the web.
    EXPECT_EQ(base[6], "delete from recetas_feed where Cliente = 17");
    EXPECT_EQ(base[11], "delete from actividades where Cliente = 17");
    EXPECT_EQ(base[12], "delete from escenarios where Cliente = 17");
    EXPECT_EQ(web[6], "delete from actividades where Cliente = 17");
    // The text is compared exactly, including the lower case "cliente" of these last web
    // statements.
    EXPECT_EQ(web[11], "delete from sobrantes where cliente = 17");
    EXPECT_EQ(web[12], "delete from escenarios where cliente = 17");
    EXPECT_EQ(web[13], "delete from lectura_comederos where cliente = 17");
    // ordenBorradosWeb() must keep step with the statements: its entry 6 names the same table as
    // web[6].
    EXPECT_EQ(seccion(ordenBorradosWeb()[6]).nombre, "actividades");
}

TEST_F(ProgramRecords, TripWithoutKilosRefusedUnlessItsRecipeIsGone) {
    // Three cases: trip 1 has no kilos though its recipe exists, trip 2 has none because its
    // recipe is gone, and trip 3 has a real 0.
    std::vector<ViajeListado> vs{viaje(1, 1, 0, 10), viaje(2, 9, 0, 10), viaje(3, 17, 0, 10)};
    vs[0].kilos.reset();
    vs[1].kilos.reset();
    vs[1].recetaEliminada = true;
    vs[1].celdas[5] = "ELIMINADA";
    vs[1].ms.reset();
    const std::vector<FilaPrograma> filas{{0, &vs[0]}, {1, &vs[1]}, {2, &vs[2]}};
    // Only trip 1 is reported. An unset weight differs from zero, so trip 3 passes, and the
    // deleted recipe excuses trip 2.
    EXPECT_EQ(viajesSinCalculo(filas), std::vector<qint64>{1});
    // Trip 2 goes alone but keeps place 1.
    const std::vector<FilaPrograma> sinPrimero{{1, &vs[1]}};
    const Programa p = armarPrograma(conn(), sinPrimero, {17, 1});
    // The unset weight is sent as 0, followed by the place 1.
    EXPECT_TRUE(p.lote(Tabla::Viajes).sentencia().contains("('17','2','2024-03-02','Mañana','3','0','1'"));
    // No dry matter to send: the recipe is left out rather than sent empty.
    EXPECT_TRUE(p.lote(Tabla::Recetas).sentencia().isEmpty());
}
