// A desk killed inside the store of downloaded trips: no trip reading is
// left without its loads, unloads, concentrate breakdowns or planned herds,
// on both engines.
#include <gtest/gtest.h>

#include <QtCore/QMap>

#include "CrashCompany.h"
#include "DownloadSupport.h"
#include "core/ui/grid/ReportGrid.h"
#include "exchange/TripDownload.h"
#include "exchange/TripStore.h"
#include "feeds/FeedsDb.h"

using namespace pellavo;
using namespace pellavo::exchange;

namespace {

using Values = QMap<QString, QVariant>;
// The row builders ask for each column by name. The map is captured by copy, so the reader
// outlives the temporary passed in, and a column left out of the map reads as an invalid QVariant.
RowValue ofTripStoreCrash(const Values& v) {
    return [v](const QString& k) { return v.value(k); };
}

// The download grid of two trips of prescription 44 (program trip 9): a
// concentrate and a feed loaded, herd 7 unloaded (herd 8, planned, is added
// by the store); then the store.
void storeTrips(db::Connection& conn) {
    ui::ReportGrid grid;
    prepararGrillaDescarga(grid);
    const OperatorNames names(conn);
    for (int id : {501, 502}) {
        ui::ReportRecord* t = addTripRow(grid,
                                         ofTripStoreCrash({{"id_viaje", id}, {"fecha", "2024-03-05"}, {"des_receta", "Vacas"},
                                             {"cab_tot", 120}, {"kg_tot_sug", 9999}, {"kg_tot_real", 9999},
                                             {"id_receta", 3}, {"turno", 1}, {"id_prg", 9}, {"id_pres", 44}}),
                                         TripSource::Web);
        // Only 1001 is a concentrate in the prescription, so each trip gets breakdown rows from
        // its first load and none from feed 20.
        for (const auto& [alim, real] : {std::pair{1001, 999}, std::pair{20, 498}})
            addLoadRow(t,
                       ofTripStoreCrash({{"hora", "06:00:00"}, {"des_alim", "Núcleo"}, {"operario", "7"}, {"kg_sug", 1000},
                           {"kg_real", real}, {"id_tablet", "T1"}, {"nom_tablet", "Tablet"}, {"id_alim", alim},
                           {"suceso", "M"}}),
                       names);
        addUnloadRow(t,
                     ofTripStoreCrash({{"hora", "07:00:00"}, {"nom_rodeo", "Rodeo"}, {"operario", 7}, {"kg_sug", 100},
                         {"kg_real", 99}, {"categoria", 1}, {"actividad", 2}, {"corral", 3}, {"cabezas", 60},
                         {"id_tablet", "T1"}, {"nom_tablet", "Tablet"}, {"id_rodeo", "7"}, {"gps", ","},
                         {"suceso", ""}}),
                     names);
    }
    // Herd 8 is added only because the last argument is false and the shift is 1: true, or shift
    // 99, leaves the planned herds out.
    const StoreResult r = Grabar_Viajes(conn, grid, false);
    // Grabar_Viajes skips a trip it finds already stored without raising an error, so a short
    // count has to be turned into a failure here.
    if (r.trips != 2) throw std::runtime_error("the trips were not stored");
}

// Registered during static initialization. The role name must match the one given to
// killAtEveryPointThenSave, and both wrap the same storeTrips.
const test::ChildRoleRegistration desk("crash-trip-store", [](const QStringList& args) {
    shell::installCompanyCatalog();  // the planning services the store calls
    return test::crashDesk(args, test::plainSave(storeTrips));
});

class TripStoreCrash : public ::testing::TestWithParam<db::Engine> {};

}  // namespace

TEST_P(TripStoreCrash, KilledStoreLeavesNoHalfTrip) {
    test::CrashCompany co(GetParam());
    {
        auto c = co.connect();
        test::addOperators(*c);
        c->execute("insert into prescripcion (id, fecha) values (44, ?)", {QDate(2024, 3, 4)});
        const QString a =
            "insert into prescripcion_alimentos (id_prescripcion, id_alim, nombre, Tipo) values (44, ?, ?, ?)";
        c->execute(a, {1001, "Núcleo", "Concentrado"});
        c->execute(a, {20, "Maíz", "Alimento"});
        c->execute(a, {2, "Urea", "Alimento"});
        c->execute(a, {3, "Soja", "Alimento"});
        // The parts are percentages of the load: 999 kg real at 60 and 40 gives 599.4 and 399.6,
        // stored as 599 and 400.
        const QString d = "insert into prescripcion_detalle_concentrado (id_prescripcion, id_con, id_ali, prop, orden) "
                          "values (44, 1001, ?, ?, ?)";
        c->execute(d, {2, 60.0, 1});
        c->execute(d, {3, 40.0, 2});
        for (const char* h : {"7", "8"})
            c->execute("insert into rodeos (id, id_cat, descripcion, produce, consumo, entrega, cabezas, produccion, "
                       "actividad, corral, Prioridad) values (?, 1, ?, 0, '', 0, 50, 0, 2, 3, 1)",
                       {QString(h), QString("Rodeo %1").arg(h)});
        // Here id_viaje is the program trip, matched by the grid's id_prg of 9 and not by 501 or
        // 502, so both trips draw on this one plan.
        for (const char* h : {"7", "8"})
            c->execute("insert into prescripcion_descarga (id_prescripcion, id_viaje, id_corral, nom_corral, porc, "
                       "kilos) values (44, 9, ?, ?, 50, 100)",
                       {QString(h), QString("Rodeo %1").arg(h)});
    }
    co.keep();
    const test::CrashRun run = test::killAtEveryPointThenSave(co, "crash-trip-store", test::plainSave(storeTrips));
    // One whole store leaves 14 rows: 2 trips, 4 loads, 4 unloads and 4 breakdown rows. The floor
    // fails a run that saw too few writes to have exercised the store.
    EXPECT_GE(run.writes, 12);
    const test::Tables& changed = run.changed;
    // A table missing from the changes would mean that the store never wrote to it, and the kills
    // would prove nothing about it.
    for (const char* t : {"lectura_viajes", "lectura_carga", "lectura_descarga", "lectura_carga_detalle_conc"})
        EXPECT_TRUE(changed.count(t)) << t;
    auto c = co.connect();
    EXPECT_EQ(c->scalar("select count(*) from lectura_descarga").toInt(), 4);  // herd 8 added to each trip
    // Two trips times feeds 2 and 3 of concentrate 1001. Rows left over from a killed run would
    // push the count past 4.
    EXPECT_EQ(c->scalar("select count(*) from lectura_carga_detalle_conc").toInt(), 4);
}

PELLAVO_BOTH_ENGINES(TripStoreCrash);
