// The recipe save killed inside its transaction: the history copy, the
// header, the lines and the bunk readings stay as they were, on both engines.
#include <gtest/gtest.h>

#include "CrashCompany.h"
#include "recipes/RecipeSave.h"

using namespace pellavo;
using namespace pellavo::recipes;

namespace {

const QStringList kTables{"dietas", "detalle_dieta", "H_dietas", "Detalle_H_dieta", "lectura_comederos"};

// Maize and soy (water comes with the company), recipe 10 with two lines, a planned trip of it unloading at pen 7
// and the pen's reading.
void fill(db::Connection& c) {
    c.execute("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, sobrante, rigurosidad, "
              "Total, inactivo) values (2, 'Maiz', 0.5, -1, 0, 0, 0, 10, 0, 0), "
              "(3, 'Soja', 0.9, -1, 0, 0, 0, 10, 0, 0)");
    c.execute("insert into dietas (id_dieta, descripcion, fecha, ms, nominal, delpro) values (10, 'Engorde', ?, 0, 0, 0)",
              {QDate(2024, 3, 1)});
    c.execute("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, no_modif) values "
              "(10, 2, 6, 60, 1, 12, 70, 0), (10, 3, 4, 40, 2, 4.44, 30, 0)");
    c.execute("insert into escenarios (id, descripcion) values (1, 'Normal')");
    c.execute("insert into viajes (id, descripcion, fecha, hora, turno, receta, orden, escenario, libre) "
              "values (1, 'Viaje', ?, ?, 'Mañana', 10, 0, 1, 0)",
              {QDate(2024, 5, 1), QDateTime(QDate(2024, 5, 1), QTime(6, 0))});
    c.execute("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) values (1, '7', 100, 1, -1)");
    c.execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values ('7', 1, 0, 100)");
}

LineaReceta linea(const char* cod, const char* kgMs, const char* kgTc, int orden) {
    LineaReceta l;
    l.cod = QString::fromLatin1(cod);
    l.alimento = QStringLiteral("Alimento ") + l.cod;
    l.kgMs = QString::fromLatin1(kgMs);
    l.pctMs = QStringLiteral("0,00");
    l.kgTc = QString::fromLatin1(kgTc);
    l.pctTc = QStringLiteral("0,00");
    l.orden = QString::number(orden);
    return l;
}

// Recipe 10 rewritten with three lines, the readings following it.
std::function<void()> prepare(db::Connection& conn) {
    return [&conn] {
        RecetaEditada r;
        r.descripcion = QStringLiteral("Engorde final");
        r.nominal = QStringLiteral("0");
        r.lineas = {linea("2", "7", "14", 1), linea("3", "3", "3,33", 2), linea("1", "0", "5", 3)};
        Grabar_Receta(conn, r, 10, true);
    };
}

const test::ChildRoleRegistration desk("crash-recipe-save", [](const QStringList& args) {
    return test::crashDesk(args, test::deskSave(prepare));
});

class RecipeCrash : public ::testing::TestWithParam<db::Engine> {};

TEST_P(RecipeCrash, KilledSaveLeavesNoneOfItAndTheWholeSaveAllOfIt) {
    test::CrashCompany company(GetParam(), fill);
    const test::CrashRun run = test::killAtEveryPointThenSave(company, "crash-recipe-save", test::deskSave(prepare), kTables);
    EXPECT_GE(run.writes, 6);
    // All of it: the replaced version in the history, the new header and
    // lines, and the pen's reading from the new lines (10 kg of dry matter).
    EXPECT_EQ(run.after.at("H_dietas").size(), 1);
    EXPECT_EQ(run.after.at("Detalle_H_dieta").size(), 2);
    EXPECT_EQ(run.after.at("detalle_dieta").size(), 3);
    auto conn = company.connect();
    EXPECT_EQ(conn->scalar("select descripcion from dietas where id_dieta = 10").toString(), "Engorde final");
    EXPECT_DOUBLE_EQ(conn->scalar("select kgcab from lectura_comederos where id_cor = '7'").toDouble(), 10.0);
}

INSTANTIATE_TEST_SUITE_P(Engines, RecipeCrash, ::testing::Values(db::Engine::Sqlite, db::Engine::MySql),
                         test::crashEngineName);

}  // namespace
