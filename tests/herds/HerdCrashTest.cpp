// The herd save killed inside its transaction: the herd row, its bunk
// readings and the planned trips it joins, creates, leaves and purges stay
// as they were, on both engines.
#include <gtest/gtest.h>

#include "CrashCompany.h"
#include "herds/HerdSave.h"

using namespace pellavo;
using namespace pellavo::herds;

namespace {

const QStringList kTables{"rodeos",           "lectura_comederos", "viajes",
                          "viajes_descarga",  "viajes_sobrantes",  "viajes_operarios"};

QDateTime hora(int h) { return QDateTime(QDate(1899, 12, 30), QTime(h, 0)); }

// Herds 7 and 8; trip 1 of herd 8 at 10:00 (7 joins it), trip 2 of herd 7
// alone at 06:00 with a leftover (7 moves to 07:00), trip 3 of herd 7 that no
// row lists, trip 4 without unloads; two mixer operators.
void fill(db::Connection& c) {
    c.execute("insert into rodeos (id, id_cat, descripcion, cabezas, Prioridad, actividad, corral) values "
              "('7', 1, 'Vacas', 50, 3, 1, 1), ('8', 1, 'Toros', 20, 5, 1, 1)");
    c.execute("insert into escenarios (id, descripcion) values (1, 'Normal')");
    c.execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values ('7', 1, 8, 100)");
    for (auto [id, h] : {std::pair{1, 10}, {2, 6}, {3, 14}, {4, 16}})
        c.execute("insert into viajes (id, descripcion, fecha, hora, turno, receta, orden, escenario, libre) "
                  "values (?, 'x', ?, ?, 'Mañana', 10, 1, 1, 0)",
                  {id, QDate(2026, 1, 1), hora(h)});
    c.execute("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) values (1, '8', 50, 1, 0), "
              "(2, '7', 30, 1, 0), (3, '7', 15, 1, 0)");
    c.execute("insert into viajes_sobrantes (id_viaje, id_sobrante, porc) values (2, 4, 10)");
    c.execute("insert into usuario (nombre, operario, defa) values ('Ana', -1, 0), ('Beto', -1, 0)");
}

FilaDistribucion fila(const QString& h, const QString& porc, const QString& idVia = {}) {
    FilaDistribucion f;
    f.hora = h;
    f.escenario = QStringLiteral("Normal");
    f.turno = QStringLiteral("Mañana");
    f.receta = QStringLiteral("Engorde");
    f.porc = porc;
    f.idVia = idVia;
    return f;
}

// Herd 7 renamed, with a new reading, joining trip 1 and moving to 07:00.
std::function<void()> prepare(db::Connection& conn) {
    return [&conn] {
        RodeoEditado r;
        r.idAnterior = r.id = QStringLiteral("7");
        r.descripcion = QStringLiteral("Vacas O'Hara");
        r.cabezas = QStringLiteral("55");
        r.prioridad = QStringLiteral("3");
        r.idCategoria = 1;
        ListaRecetas lista;
        lista.recetas = {{10, "Engorde", 50.0}};
        Grabar(conn, r, {{"7", "Normal", "12,00", "100,00", "12,00", "1"}},
               {fila("10:00", "50,00"), fila("07:00", "30,00", "2")}, lista, QDate(2026, 5, 4));
    };
}

const test::ChildRoleRegistration desk("crash-herd-save", [](const QStringList& args) {
    return test::crashDesk(args, test::deskSave(prepare));
});

class HerdCrash : public ::testing::TestWithParam<db::Engine> {};

TEST_P(HerdCrash, KilledSaveLeavesNoneOfItAndTheWholeSaveAllOfIt) {
    test::CrashCompany company(GetParam(), fill);
    const test::CrashRun run = test::killAtEveryPointThenSave(company, "crash-herd-save", test::deskSave(prepare), kTables);
    EXPECT_GE(run.writes, 8);
    auto c = company.connect();
    EXPECT_EQ(c->scalar("select descripcion from rodeos where id = '7'").toString(), "Vacas O'Hara");
    EXPECT_EQ(c->scalar("select cabezas from rodeos where id = '7'").toInt(), 55);
    EXPECT_DOUBLE_EQ(c->scalar("select kgcab from lectura_comederos where id_cor = '7'").toDouble(), 12.0);
    EXPECT_EQ(c->scalar("select count(*) from viajes_descarga where id_via = 1").toInt(), 2);
    // Trips 2 (left), 3 (no row) and 4 (empty) are gone; the new 07:00 trip
    // has the herd's unload, the leftover and both operators.
    EXPECT_EQ(c->scalar("select count(*) from viajes where id in (2, 3, 4)").toInt(), 0);
    const qint64 nuevo = c->scalar("select max(id) from viajes").toLongLong();
    EXPECT_GT(nuevo, 4);
    EXPECT_EQ(c->scalar("select count(*) from viajes_descarga where id_via = ? and id_corral = '7'", {nuevo}).toInt(), 1);
    EXPECT_EQ(c->scalar("select count(*) from viajes_sobrantes where id_viaje = ?", {nuevo}).toInt(), 1);
    EXPECT_EQ(c->scalar("select count(*) from viajes_operarios where id_viaje = ?", {nuevo}).toInt(), 2);
    EXPECT_EQ(run.after.at("viajes").size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, HerdCrash, ::testing::Values(db::Engine::Sqlite, db::Engine::MySql),
                         test::crashEngineName);

}  // namespace
