// A desk killed inside the milking save: the milking stays as it was, its
// header and lines together, on both engines.
#include <gtest/gtest.h>

#include "CrashCompany.h"
#include "feeds/FeedsDb.h"
#include "milk/MilkRecords.h"

using namespace pellavo;

namespace {

// The stored milking 1 (two lines) changed: new shift and figures, the
// second herd's line dropped, a third herd's added.
void changeMilking(db::Connection& conn) {
    milk::Milking m;
    m.id = 1;
    m.date = QDate(2024, 3, 2);
    m.shift = QStringLiteral("Tarde");
    m.totalHeads = QStringLiteral("90");
    m.totalLitres = QStringLiteral("1.800");
    m.lines = {{"7", "Vacas 1", 1, "50", "1.000"}, {"8", "Vacas 2", 1, "", ""}, {"9", "Vacas 3", 1, "40", "800"}};
    const milk::SaveResult r = milk::saveMilking(conn, m, QStringLiteral("Perez, Juan"));
    if (r.outcome != milk::SaveOutcome::Saved) throw std::runtime_error(r.message.toStdString());
}

const test::ChildRoleRegistration desk("crash-milking", [](const QStringList& args) {
    return test::crashDesk(args, changeMilking);
});

class MilkCrash : public ::testing::TestWithParam<db::Engine> {};

}  // namespace

TEST_P(MilkCrash, KilledChangeLeavesTheMilkingAsItWas) {
    test::CrashCompany co(GetParam());
    {
        auto c = co.connect();
        c->execute("insert into actividad (id, descripcion) values (1, 'Tambo')");
        for (const char* h : {"7", "8", "9"})
            c->execute("insert into rodeos (id, descripcion, produce, actividad, cabezas) values (?, ?, -1, 1, 0)",
                       {QString(h), QString("Vacas %1").arg(h)});
        c->execute("insert into Produccion_Lactea (Id, Fecha, Usuario, Turno, Total_Cabezas, Total_Litros, "
                   "Actualizado, Proceso, Id_Remoto) values (1, ?, 'Importado', 'Mañana', 60, 1200, -1, "
                   "'DESCARGADO', 40)",
                   {QDateTime(QDate(2024, 3, 1), QTime(0, 0))});
        c->execute("insert into Detalle_Produccion_Lactea values (1, '7', 30, 600)");
        c->execute("insert into Detalle_Produccion_Lactea values (1, '8', 30, 600)");
    }
    co.keep();
    const int writes = test::countWritesOf(co, changeMilking);
    EXPECT_EQ(writes, 4);  // header, old lines, two new lines
    EXPECT_EQ(test::killEverywhereThenSave(co, "crash-milking", writes, changeMilking),
              (test::Tables{"detalle_produccion_lactea", "produccion_lactea"}));
    auto c = co.connect();
    EXPECT_EQ(c->scalar("select Proceso from Produccion_Lactea where Id = 1").toString(), "MODIFICAR");
    EXPECT_EQ(c->scalar("select sum(Litros) from Detalle_Produccion_Lactea where Id = 1").toInt(), 1800);
}

PELLAVO_BOTH_ENGINES(MilkCrash);
