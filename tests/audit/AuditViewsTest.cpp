#include <gtest/gtest.h>

#include <functional>

#include "AuditDb.h"
#include "audit/AuditData.h"

using namespace pellavo;
using namespace pellavo::audit;
using pellavo::test::AuditDbTest;

namespace {

class AuditViews : public AuditDbTest {
protected:
    AuditFilters range() const {
        AuditFilters f;
        f.desde = day(1);
        f.hasta = day(31);
        return f;
    }
    static std::vector<qint64> ids(const TripsView& v) {
        std::vector<qint64> out;
        for (const auto& t : v.trips) out.push_back(t.id);
        return out;
    }
};

}  // namespace

TEST_P(AuditViews, TripsViewScoresEachLineAndGradesEachTripByItsLowestLine) {
    fixture();
    const TripsView v = loadTripsView(conn(), range());
    ASSERT_EQ(ids(v), (std::vector<qint64>{101, 102, 103, 104}));

    const AuditTrip& t = v.trips[0];
    EXPECT_EQ(t.turno, "Mañana");
    EXPECT_EQ(t.escenario, "Invierno");
    EXPECT_EQ(t.receta.toString(), kReceta);
    ASSERT_EQ(t.cargas.size(), 4u);
    ASSERT_EQ(t.descargas.size(), 3u);
    const double loads[] = {10, 5, 0, 9};
    const double strict[] = {10, 5, 0, 10};
    const char* names[] = {"Juan de la planilla", "Juan de la planilla", "Gomez, Pedro", "Anonimo"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(t.cargas[i].puntaje, loads[i], 1e-9);
        EXPECT_EQ(t.cargas[i].rigurosidad, strict[i]);
        EXPECT_EQ(t.cargas[i].operario, names[i]);
    }
    EXPECT_EQ(t.cargas[2].grade, Grade::Mal);
    EXPECT_EQ(t.cargas[1].grade, Grade::Regular);
    EXPECT_NEAR(t.descargas[1].puntaje, 9.0, 1e-9);
    EXPECT_EQ(t.descargas[2].diferenciaPct, 100.0);  // nothing suggested
    EXPECT_EQ(t.descargas[2].puntaje, 0.0);
    EXPECT_EQ(t.kgCarga, 1265.0);
    EXPECT_EQ(t.kgDescarga, 970.0);
    EXPECT_EQ(t.diferencia, -295.0);
    EXPECT_NEAR(t.puntaje, 43.0 / 7.0, 1e-9);
    EXPECT_EQ(t.grade, Grade::Mal);

    EXPECT_EQ(v.trips[1].turno, "-");  // shift 99
    EXPECT_EQ(v.trips[1].escenario, "-");
    EXPECT_EQ(v.trips[1].cargas[0].operario, "Gomez, Pedro");
    EXPECT_EQ(v.trips[2].turno, "");  // prescription trip missing
    EXPECT_EQ(v.trips[2].diferenciaPct, 0.0);  // nothing loaded
    // No listed line: score 0, graded as a 10.
    EXPECT_EQ(v.trips[3].puntaje, 0.0);
    EXPECT_EQ(v.trips[3].grade, Grade::Bien);

    EXPECT_EQ(v.totals.count, 4);
    EXPECT_EQ(v.totals.kgPrescriptos, 3500.0);
    EXPECT_EQ(v.totals.kgSug, 1455.0);
    EXPECT_EQ(v.totals.kgReal, 1270.0);
    EXPECT_EQ(v.totals.diferencia(), -185.0);
}

TEST_P(AuditViews, TripsViewFiltersByHerdOnceRecipeShiftScenarioAndOperator) {
    fixture();
    struct Case {
        const char* name;
        std::function<void(AuditFilters&)> set;
        std::vector<qint64> trips;
        double prescribed;
    };
    const Case cases[] = {
        {"herd unloaded twice is listed once", [](AuditFilters& f) { f.rodeo = 5; }, {101}, 3000},
        {"herd in two trips", [](AuditFilters& f) { f.rodeo = 6; }, {101, 103}, 3000},
        {"recipe with an apostrophe", [](AuditFilters& f) { f.receta = kReceta; }, {101}, 3000},
        {"shift: 99 and missing prescriptions out", [](AuditFilters& f) { f.turno = QStringLiteral("Mañana"); },
         {101}, 3000},
        {"scenario", [](AuditFilters& f) { f.escenario = QStringLiteral("Verano"); }, {104}, 500},
        {"operator: idle trips out, their prescription counted", [](AuditFilters& f) { f.operario = 2; },
         {101, 102, 103}, 3500},
        {"one day", [](AuditFilters& f) { f.desde = f.hasta = QDate(2024, 5, 4); }, {102, 103}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuditFilters f = range();
        c.set(f);
        const TripsView v = loadTripsView(conn(), f);
        EXPECT_EQ(ids(v), c.trips);
        EXPECT_EQ(v.totals.count, static_cast<qint64>(c.trips.size()));
        EXPECT_EQ(v.totals.kgPrescriptos, c.prescribed);
    }
    // The operator's own lines only.
    AuditFilters f = range();
    f.operario = 2;
    const TripsView v = loadTripsView(conn(), f);
    ASSERT_EQ(v.trips[0].cargas.size(), 1u);
    EXPECT_EQ(v.trips[0].cargas[0].descripcion.toString(), "Sal");
    EXPECT_TRUE(v.trips[0].descargas.empty());
    EXPECT_EQ(v.totals.kgSug, 50.0 + 190.0);
}

TEST_P(AuditViews, LoadsViewListsLinesInOrderWithStrictnessAndFilters) {
    fixture();
    LinesView v = loadLoadsView(conn(), range());
    ASSERT_EQ(v.lines.size(), 5u);
    QStringList feeds;
    for (const auto& l : v.lines) feeds << l.descripcion.toString();
    EXPECT_EQ(feeds, (QStringList{"Maiz", "Silo", "Sal", "Nucleo", "Maiz"}));
    EXPECT_EQ(v.lines[3].rigurosidad, 10.0);
    EXPECT_EQ(v.lines[2].rigurosidad, 0.0);
    EXPECT_EQ(v.lines[4].turno, "-");
    EXPECT_EQ(v.lines[1].diferencia, 25.0);
    EXPECT_EQ(v.lines[1].diferenciaPct, 25.0);
    EXPECT_EQ(v.totals.count, 5);
    EXPECT_EQ(v.totals.kgSug, 1450.0);
    EXPECT_EQ(v.totals.kgReal, 1455.0);
    EXPECT_EQ(v.totals.kgPrescriptos, 1000.0);

    AuditFilters f = range();
    f.alimento = QStringLiteral("Maiz");
    EXPECT_EQ(loadLoadsView(conn(), f).lines.size(), 2u);
    f.turno = QStringLiteral("Mañana");
    v = loadLoadsView(conn(), f);
    ASSERT_EQ(v.lines.size(), 1u);
    EXPECT_EQ(v.totals.kgSug, 1000.0);  // skipped lines count nowhere
    f = range();
    f.alimento = QStringLiteral("Maiz d'Oro");  // bound, no error
    EXPECT_TRUE(loadLoadsView(conn(), f).lines.empty());
    // The feed as the catalogue names it meets the lines the tablet sent
    // back without its accent, which keep the name as read.
    f = range();
    f.alimento = QStringLiteral("Maíz");
    v = loadLoadsView(conn(), f);
    ASSERT_EQ(v.lines.size(), 2u);
    EXPECT_EQ(v.lines[0].descripcion.toString(), "Maiz");
    f.alimento = QStringLiteral("Silo de maíz");
    EXPECT_TRUE(loadLoadsView(conn(), f).lines.empty());
}

TEST_P(AuditViews, UnloadsViewNamesCataloguesAndAveragesHeads) {
    fixture();
    LinesView v = loadUnloadsView(conn(), range());
    ASSERT_EQ(v.lines.size(), 4u);
    EXPECT_EQ(v.lines[0].categoria, "Novillos");
    EXPECT_EQ(v.lines[0].actividad, "Engorde");
    EXPECT_EQ(v.lines[2].corral, "Sin Asignar");
    EXPECT_EQ(v.lines[2].diferenciaPct, 0.0);
    EXPECT_EQ(v.lines[2].grade, Grade::Mal);
    EXPECT_EQ(v.totals.cabezas, 381.0);
    EXPECT_EQ(v.totals.count, 4);
    EXPECT_EQ(v.totals.kgPrescriptos, 500.0);

    AuditFilters f = range();
    f.rodeo = 0;  // a herd name with no herd row
    EXPECT_TRUE(loadUnloadsView(conn(), f).lines.empty());
    f.rodeo = 6;
    EXPECT_EQ(loadUnloadsView(conn(), f).lines.size(), 2u);
}

TEST(AuditIcons, StateAndGpsIcons) {
    struct C {
        QVariant estado;
        int load, unload;
    };
    const C cases[] = {{QStringLiteral("modif"), 2, 2}, {QStringLiteral("M"), 10, 10}, {QStringLiteral("S"), 11, 11},
                       {QStringLiteral("I"), 12, 12},   {QStringLiteral("L"), 9, 13},  {QStringLiteral("X"), 14, 14},
                       {QStringLiteral("E"), 15, 15},   {QStringLiteral("m"), 9, 9},   {QVariant(), 9, 9}};
    for (const C& c : cases) {
        EXPECT_EQ(stateIcon(c.estado, LineKind::Carga), c.load) << c.estado.toString().toStdString();
        EXPECT_EQ(stateIcon(c.estado, LineKind::Descarga), c.unload) << c.estado.toString().toStdString();
    }
    EXPECT_EQ(gpsIcon(QStringLiteral("-34.6,-58.4")), 7);
    EXPECT_EQ(gpsIcon(QStringLiteral(",")), 8);
    EXPECT_EQ(gpsIcon(QString()), 8);
    EXPECT_EQ(gpsIcon(QVariant()), 8);
}

PELLAVO_BOTH_ENGINES(AuditViews);
