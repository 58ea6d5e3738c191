// A desk killed inside the report definition save: the report keeps its old
// name and all four kinds of detail rows, on both engines.
#include <gtest/gtest.h>

#include "CrashCompany.h"
#include "reports/designer/ReportsDb.h"

using namespace pellavo;
using namespace pellavo::reports;

namespace {

struct Sample : test::ReportsDbTest {
    using ReportsDbTest::sample;
};

// Report 1 rewritten: a new name, option 0's grids as the sample's, option 1
// added, option 2 emptied.
void changeReport(db::Connection& conn) {
    ReportDefinition d = Sample::sample(QStringLiteral("Consumo mensual"));
    d.id = 1;
    d.opciones[1].nombre = QStringLiteral("Segunda");
    d.opciones[1].sql = QStringLiteral("select 2 as Dos");
    d.opciones[2] = Opcion{};
    if (guardarReporte(conn, d, ModoEdicion::Modificar) != Guardado::Guardado)
        throw std::runtime_error("the report was not saved");
}

const test::ChildRoleRegistration desk("crash-report", [](const QStringList& args) {
    return test::crashDesk(args, test::plainSave(changeReport));
});

class ReportCrash : public ::testing::TestWithParam<db::Engine> {};

}  // namespace

TEST_P(ReportCrash, KilledChangeLeavesTheStoredDefinition) {
    test::CrashCompany co(GetParam());
    {
        auto c = co.connect();
        ReportDefinition d = Sample::sample();
        d.opciones[0].columnas[1].seleccion = true;
        ASSERT_EQ(guardarReporte(*c, d, ModoEdicion::Agregar), Guardado::Guardado);
        ASSERT_EQ(d.id, 1);
    }
    co.keep();
    const test::CrashRun run = test::killAtEveryPointThenSave(co, "crash-report", test::plainSave(changeReport));
    EXPECT_GE(run.writes, 6);
    EXPECT_EQ(run.changed,
              (test::Tables{"detalle_reporte", "detalle_reporte_agrupa", "detalle_reporte_grafico", "reportes"}));
    auto c = co.connect();
    EXPECT_EQ(c->scalar("select Nombre from reportes where Id = 1").toString(), "Consumo mensual");
    EXPECT_EQ(c->scalar("select count(*) from detalle_reporte where Id = 1").toInt(), 2);
}

PELLAVO_BOTH_ENGINES(ReportCrash);
