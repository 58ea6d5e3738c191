// The trip saves of "Viajes a registrar" killed inside their transaction:
// new trips and a rewritten trip leave no trip, unload, leftover or
// operator row behind, on both engines.
#include <gtest/gtest.h>

#include "CrashCompany.h"
#include "trips/planning/TripSave.h"

using namespace pellavo;
using namespace pellavo::planning;

namespace {

const QStringList kTables{"viajes", "viajes_descarga", "viajes_sobrantes", "viajes_operarios"};

// Trip 5 with an unload, a leftover and an operator, another trip beside it.
void fill(db::Connection& c) {
    // The order column takes id - 5, so trip 5 gets 0 and trip 6 gets 1. The hour is stored as a
    // time on 30 December 1899, the zero day of such dates.
    for (qint64 id : {5, 6})
        c.execute("insert into viajes (id, descripcion, fecha, hora, turno, receta, orden, escenario, libre) "
                  "values (?, 'Vacas', ?, ?, 'Tarde', 3, ?, 1, 0)",
                  {id, QDate(2024, 5, 1), QDateTime(QDate(1899, 12, 30), QTime(16, 0)), id - 5});
    c.execute("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) values (5, '7', 100, 1, -1), "
              "(6, '8', 100, 1, -1)");
    c.execute("insert into viajes_sobrantes (id_viaje, id_sobrante, porc) values (5, 40, 10)");
    c.execute("insert into viajes_operarios (id_viaje, ID_OPE) values (5, 5), (6, 5)");
}

// Figures are text as the editor holds them, with a decimal comma and a thousands point. They
// agree with each other: 60 % and 40 % of 1.500 kg are the 900 and 600 of the two unloads.
ViajeARegistrar viaje(const QString& hora) {
    ViajeARegistrar v;
    v.fecha = QDate(2024, 5, 2);
    v.hora = hora;
    v.turno = QStringLiteral("Mañana");
    v.escenario = QStringLiteral("Base");
    v.receta = QStringLiteral("Vacas");
    v.kilos = QStringLiteral("1.500");
    v.idEscenario = 1;
    v.idReceta = 3;
    v.sobrantes = {{"40", "Rechazo", "12,5"}};
    v.descargas = {{"7", "Vacas", "60,00", "900", "1"}, {"8", "Toros", "40,00", "600", "2"}};
    v.operarios = {{"5", "Perez, Juan"}, {"6", "Gomez, Ana"}};
    return v;
}

// Two new trips ("agregar").
std::function<void()> nuevos(db::Connection& conn) {
    // The closure keeps a reference to the connection, so it must not outlive it.
    return [&conn] { grabarViajesNuevos(conn, {viaje("08:30"), viaje("10:00")}); };
}
// Trip 5 rewritten in place ("modificar").
std::function<void()> modificado(db::Connection& conn) {
    return [&conn] { grabarViajeModificado(conn, 5, viaje("09:15")); };
}

// The role name must be the same text the test passes to killAtEveryPointThenSave, and both sides
// must wrap the same save. Registration happens while globals are built, before any test runs.
const test::ChildRoleRegistration deskNew("crash-trips-new", [](const QStringList& a) {
    return test::crashDesk(a, test::deskSave(nuevos));
});
const test::ChildRoleRegistration deskModified("crash-trip-modified", [](const QStringList& a) {
    return test::crashDesk(a, test::deskSave(modificado));
});

class TripCrash : public ::testing::TestWithParam<db::Engine> {};

TEST_P(TripCrash, KilledSaveLeavesNoneOfItAndTheWholeSaveAllOfIt) {
    test::CrashCompany company(GetParam(), fill);
    {
        SCOPED_TRACE("new trips");
        const test::CrashRun run = test::killAtEveryPointThenSave(company, "crash-trips-new", test::deskSave(nuevos), kTables);
        // Each new trip writes one trip row, two unloads, one leftover and two operators: 6 rows,
        // 12 for the two trips. A change to what viaje() holds changes this number and the row
        // counts below.
        EXPECT_EQ(run.writes, 12);
        EXPECT_EQ(test::addedRows(run, "viajes").size(), 2);
        EXPECT_EQ(test::addedRows(run, "viajes_descarga").size(), 4);
        EXPECT_EQ(test::addedRows(run, "viajes_sobrantes").size(), 2);
        EXPECT_EQ(test::addedRows(run, "viajes_operarios").size(), 4);
    }
    {
        SCOPED_TRACE("modified trip");
        const test::CrashRun run = test::killAtEveryPointThenSave(company, "crash-trip-modified", test::deskSave(modificado), kTables);
        // A lower bound, where the new trips have an exact count: further writes are accepted.
        EXPECT_GE(run.writes, 9);
        auto conn = company.connect();
        EXPECT_EQ(conn->scalar("select turno from viajes where id = 5").toString(), "Mañana");
        // Trip 5 began with one unload, one leftover and one operator. Rows added to the old ones
        // would give 3, 2 and 3, so 2, 1 and 2 show that they were replaced.
        EXPECT_EQ(conn->scalar("select count(*) from viajes_descarga where id_via = 5").toInt(), 2);
        EXPECT_EQ(conn->scalar("select count(*) from viajes_sobrantes where id_viaje = 5").toInt(), 1);
        EXPECT_EQ(conn->scalar("select count(*) from viajes_operarios where id_viaje = 5").toInt(), 2);
        // Trip 6 keeps its own unload, so the rewrite is limited to trip 5.
        EXPECT_EQ(conn->scalar("select count(*) from viajes_descarga where id_via = 6").toInt(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, TripCrash, ::testing::Values(db::Engine::Sqlite, db::Engine::MySql),
                         test::crashEngineName);

}  // namespace
