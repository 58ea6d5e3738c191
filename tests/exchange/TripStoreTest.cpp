#include <gtest/gtest.h>

#include <QtCore/QMap>

#include "DownloadSupport.h"
#include "OtherDesk.h"
#include "core/ui/grid/ReportGrid.h"
#include "exchange/TripDownload.h"
#include "exchange/TripStore.h"
#include "feeds/FeedsDb.h"

using namespace pellavo;
using namespace pellavo::exchange;

namespace {

using Values = QMap<QString, QVariant>;

RowValue of(const Values& v) {
    return [v](const QString& k) { return v.value(k); };
}

// The store on each engine, on grids built as a download builds them.
class TripStoreTest : public test::FeedsDbTest {
protected:
    void SetUp() override {
        FeedsDbTest::SetUp();
        for (const char* t : {"lectura_carga_detalle_conc", "lectura_carga", "lectura_descarga", "lectura_viajes",
                              "rodeos", "prescripcion_alimentos", "prescripcion"})
            conn().execute(QStringLiteral("delete from ") + t);
        // The prescription's concentrate compositions, read where the table exists.
        // Made here as its owner declares it, less the reference to its prescription.
        if (conn().tableExists("prescripcion_detalle_concentrado"))
            conn().execute("drop table prescripcion_detalle_concentrado");
        conn().execute("create table prescripcion_detalle_concentrado (id_prescripcion integer, id_con integer, "
                       "id_ali integer, prop double, orden integer)");
        test::addOperators(conn());
        m_grid = std::make_unique<ui::ReportGrid>();
        prepararGrillaDescarga(*m_grid);
        m_names = std::make_unique<OperatorNames>(conn());
    }
    void TearDown() override {
        m_grid.reset();
        FeedsDbTest::TearDown();
    }

    ui::ReportRecord* trip(qint32 id, const QVariant& turno = 1, const QVariant& fecha = "2024-03-05",
                           const QVariant& pres = 44) {
        return addTripRow(*m_grid,
                          of({{"id_viaje", id},
                              {"fecha", fecha},
                              {"des_receta", "Vacas"},
                              {"cab_tot", 120},
                              {"kg_tot_sug", 9999},
                              {"kg_tot_real", 9999},
                              {"id_receta", 3},
                              {"turno", turno},
                              {"id_prg", 9},
                              {"id_pres", pres}}),
                          TripSource::Web);
    }
    void load(ui::ReportRecord* t, qint64 alim, const QVariant& sug, const QVariant& real) {
        addLoadRow(t,
                   of({{"hora", "06:00:00"}, {"des_alim", "Núcleo"}, {"operario", "7"}, {"kg_sug", sug},
                       {"kg_real", real}, {"id_tablet", "T1"}, {"nom_tablet", "Tablet"}, {"id_alim", alim},
                       {"suceso", "M"}}),
                   *m_names);
    }
    void unload(ui::ReportRecord* t, const QVariant& rodeo, int cabezas, const QString& hora = "07:00:00",
                const Values& otros = {}) {
        Values v = {{"hora", hora}, {"nom_rodeo", "Rodeo"}, {"operario", 7}, {"kg_sug", 100}, {"kg_real", 99},
                    {"categoria", 1}, {"actividad", 2}, {"corral", 3}, {"cabezas", cabezas}, {"id_tablet", "T1"},
                    {"nom_tablet", "Tablet"}, {"id_rodeo", rodeo}, {"gps", ","}, {"suceso", ""}};
        v.insert(otros);
        addUnloadRow(t, of(v), *m_names);
    }
    // Prescription 44: concentrate 1001 of feeds 2, 3, 4 (50, 30, 20 %); 20 a plain feed.
    void prescription() {
        for (int id : {44, 45})
            conn().execute("insert into prescripcion (id, fecha) values (?, ?)", {id, QDate(2024, 3, 4)});
        const QString a = "insert into prescripcion_alimentos (id_prescripcion, id_alim, nombre, Tipo) values (?, ?, ?, ?)";
        conn().execute(a, {44, 1001, "Núcleo", "Concentrado"});
        conn().execute(a, {44, 20, "Maíz", "Alimento"});
        conn().execute(a, {44, 2, "Urea", "Alimento"});
        conn().execute(a, {44, 3, "Soja", "Alimento"});
        conn().execute(a, {44, 4, "Sal", "Alimento"});
        conn().execute(a, {45, 1001, "Núcleo viejo", "Concentrado"});
        const QString d = "insert into prescripcion_detalle_concentrado (id_prescripcion, id_con, id_ali, prop, orden) "
                          "values (?, ?, ?, ?, ?)";
        conn().execute(d, {44, 1001, 2, 50.0, 1});
        conn().execute(d, {44, 1001, 3, 30.0, 2});
        conn().execute(d, {44, 1001, 4, 20.0, 3});
        conn().execute(d, {45, 1001, 2, 100.0, 1});
        conn().execute(d, {44, 20, 2, 100.0, 1});  // 20 is no concentrate in 44: no breakdown
    }
    qint64 count(const QString& table) { return scalar("select count(*) from " + table).toLongLong(); }
    QList<QVariantList> rows(const QString& sql) {
        QList<QVariantList> out;
        auto rs = conn().open(sql);
        for (; !rs->eof(); rs->moveNext()) {
            QVariantList r;
            for (int i = 0; i < rs->fieldCount(); ++i) r << rs->value(i);
            out << r;
        }
        return out;
    }

    std::unique_ptr<ui::ReportGrid> m_grid;
    std::unique_ptr<OperatorNames> m_names;
};

}  // namespace

// Breakdowns from the prescription's snapshot (halves away from zero, not
// balanced), sums of the loads as the trip's totals, own insert ids.
TEST_P(TripStoreTest, LoadsWithTheirBreakdownsAndTheTripTotals) {
    test::PlanningHookFake hooks;
    prescription();
    ui::ReportRecord* t = trip(501);
    load(t, 1001, 1005, 999);
    load(t, 20, "500.5", 498);
    unload(t, "007", 60);
    ui::ReportRecord* sinCargas = trip(502);
    unload(sinCargas, "8", 40);
    const StoreResult r = Grabar_Viajes(conn(), *m_grid, false);
    EXPECT_EQ(r.trips, 2);
    EXPECT_EQ(r.breakdownRows, 3);
    const qint64 idMod = scalar("select id_mod from lectura_carga where id_alim = 1001").toLongLong();
    EXPECT_EQ(rows("select Id_Mod, Id_Viaje, Id_conc, id_alim, Nom_Alim, porc, kg_sug, kg_real "
                   "from lectura_carga_detalle_conc order by id_alim"),
              (QList<QVariantList>{{idMod, 501, 1001, 2, "Urea", 50.0, 503, 500},
                                   {idMod, 501, 1001, 3, "Soja", 30.0, 302, 300},
                                   {idMod, 501, 1001, 4, "Sal", 20.0, 201, 200}}));
    EXPECT_EQ(rows("select kg_tot_sug, kg_tot_real, cab_tot from lectura_viajes order by id"),
              (QList<QVariantList>{{1505.5, 1497.0, 120.0}, {0.0, 0.0, 120.0}}));
    EXPECT_EQ(scalar("select id_rodeo from lectura_descarga where id_viaje = 501").toInt(), 7);
    EXPECT_EQ(hooks.cargarDescarga, (QList<QList<qint32>>{{501, 9, 44}, {502, 9, 44}}));
    EXPECT_TRUE(marcadoGuardado(m_grid->record(0)));
}

// Shift 99 and No_Incluir_Rodeos leave the planned herds out; the trips
// already stored, marked or repeated in the grid are skipped whole.
TEST_P(TripStoreTest, SkippedTripsAndThePlannedHerds) {
    test::PlanningHookFake hooks;
    conn().execute("insert into lectura_viajes (id, turno, fecha, id_prg, id_pres) values (600, 1, ?, 9, 44)",
                   {QDate(2024, 3, 1)});
    ui::ReportRecord* ya = trip(600);
    load(ya, 20, 10, 10);
    ui::ReportRecord* marcado = trip(601);
    load(marcado, 20, 10, 10);
    marcarGuardado(marcado);
    ui::ReportRecord* mezcla = trip(602, 99);
    load(mezcla, 20, 10, 10);
    ui::ReportRecord* repetido = trip(602);
    load(repetido, 20, 10, 10);
    ui::ReportRecord* otro = trip(603, "2");
    load(otro, 20, 10, 10);
    StoreResult r = Grabar_Viajes(conn(), *m_grid, false);
    EXPECT_EQ(r.trips, 2);
    EXPECT_EQ(r.skipped, 3);
    EXPECT_EQ(hooks.cargarDescarga, (QList<QList<qint32>>{{603, 9, 44}}));
    EXPECT_EQ(count("lectura_carga"), 2);

    hooks.cargarDescarga.clear();
    ui::ReportRecord* sinRodeos = trip(604);
    load(sinRodeos, 20, 10, 10);
    r = Grabar_Viajes(conn(), *m_grid, true);
    EXPECT_EQ(r.trips, 1);
    EXPECT_TRUE(hooks.cargarDescarga.isEmpty());
    // A second store of the same grid writes nothing.
    r = Grabar_Viajes(conn(), *m_grid, false);
    EXPECT_EQ(r.trips, 0);
    EXPECT_EQ(count("lectura_viajes"), 4);
}

// A value that cannot be read, an error of the planning service or of a
// breakdown: nothing of the store remains. The refusal names the trip and
// the value, its adjective agreeing with the noun.
TEST_P(TripStoreTest, AnyErrorRollsTheWholeStoreBack) {
    test::PlanningHookFake hooks;
    prescription();
    struct Case {
        const char* what;
        std::function<void()> build;
        QString inDescription;
    };
    const QList<Case> cases = {
        {"garbage date",
         [&] { load(trip(701), 20, 1, 1); load(trip(702, 1, "32/13/2024"), 20, 1, 1); },
         "El viaje 702 tiene una fecha no válida: \"32/13/2024\""},
        {"null id_pres", [&] { load(trip(703, 1, "2024-03-05", QVariant()), 20, 1, 1); },
         "El viaje 703 tiene un id pres no válido: \"\""},
        {"non-numeric herd", [&] { unload(trip(704), "A7", 1); }, "El viaje 704 tiene un rodeo no válido: \"A7\""},
        {"unreadable time", [&] { unload(trip(705), "7", 1, "25:99"); },
         "El viaje 705 tiene una hora no válida: \"25:99\""},
        {"kilograms with a comma", [&] { load(trip(706), 20, "1,5", 1); },
         "El viaje 706 tiene kg sugeridos no válidos: \"1,5\""},
        {"category", [&] { unload(trip(707), "7", 1, "07:00:00", {{"categoria", "vaca"}}); },
         "El viaje 707 tiene una categoría no válida: \"vaca\""},
        {"activity", [&] { unload(trip(708), "7", 1, "07:00:00", {{"actividad", "2.5"}}); },
         "El viaje 708 tiene una actividad no válida: \"2.5\""},
    };
    for (const Case& k : cases) {
        prepararGrillaDescarga(*m_grid);
        k.build();
        const int n = test::errorNumberOf([&] { Grabar_Viajes(conn(), *m_grid, false); });
        EXPECT_EQ(n, 13) << k.what;
        try {
            Grabar_Viajes(conn(), *m_grid, false);
        } catch (const VbError& e) {
            EXPECT_EQ(e.description(), k.inDescription) << k.what;
        }
        EXPECT_EQ(count("lectura_viajes"), 0) << k.what;
        EXPECT_EQ(count("lectura_carga"), 0) << k.what;
        EXPECT_FALSE(marcadoGuardado(m_grid->record(0))) << k.what;
    }

    prepararGrillaDescarga(*m_grid);
    load(trip(710), 1001, 100, 100);
    schema::upgradeHooks().Cargar_Descarga_Viaje = [](db::Connection&, qint32, qint32, qint32) {
        throw VbError(3021, "No hay registro actual");
    };
    EXPECT_EQ(test::errorNumberOf([&] { Grabar_Viajes(conn(), *m_grid, false); }), 3021);
    EXPECT_EQ(count("lectura_carga_detalle_conc"), 0);
    EXPECT_EQ(count("lectura_viajes"), 0);

    // A breakdown that the database refuses (a column missing).
    schema::upgradeHooks().Cargar_Descarga_Viaje = {};
    conn().execute("drop table prescripcion_detalle_concentrado");
    conn().execute("create table prescripcion_detalle_concentrado (id_prescripcion integer, id_con integer, "
                   "id_ali integer, orden integer)");
    try {
        Grabar_Viajes(conn(), *m_grid, false);
        ADD_FAILURE() << "no error";
    } catch (const VbError& e) {
        EXPECT_TRUE(e.description().endsWith(" en Procedimiento Inserta_Composicion_Concentrado"))
            << e.description().toStdString();
    }
    EXPECT_EQ(count("lectura_viajes"), 0);
    EXPECT_EQ(count("lectura_carga"), 0);
}

// Head counts from each herd's latest unload: the latest trip date, then
// the highest id_mod, "E" rows included; "007" finds herd 7.
TEST_P(TripStoreTest, SincroCabTakesEachHerdsLatestUnload) {
    const QString h = "insert into rodeos (id, descripcion, cabezas) values (?, ?, ?)";
    conn().execute(h, {"007", "Vacas 7", 10});
    conn().execute(h, {"8", "Vaquillonas", 20});
    conn().execute(h, {"9", "Sin lecturas", 30});
    SincroResult none = SincroCab(conn());
    EXPECT_EQ(none.report, "\r\n");
    EXPECT_EQ(none.herds, 0);

    const QString v = "insert into lectura_viajes (id, turno, fecha, id_prg, id_pres) values (?, 1, ?, 1, 1)";
    conn().execute(v, {1, QDate(2024, 3, 5)});
    conn().execute(v, {2, QDate(2024, 3, 6)});
    conn().execute(v, {3, QDate(2024, 3, 4)});
    const QString d = "insert into lectura_descarga (id_viaje, id_rodeo, Descripcion, Cabezas, Hora, estado) "
                      "values (?, ?, 'x', ?, ?, ?)";
    conn().execute(d, {2, 7, 61, QTime(6, 0), "M"});
    conn().execute(d, {2, 7, 62, QTime(5, 0), "E"});  // written last on the latest day
    conn().execute(d, {1, 7, 70, QTime(9, 0), "M"});
    conn().execute(d, {3, 8, 25, QTime(8, 30), "M"});
    const SincroResult r = SincroCab(conn());
    EXPECT_EQ(r.herds, 2);
    EXPECT_EQ(r.report, "\r\nVacas 7: 62 Cabezas / FechaHora: 06/03/2024 05:00:00\r\n"
                        "Vaquillonas: 25 Cabezas / FechaHora: 04/03/2024 08:30:00\r\n");
    EXPECT_EQ(rows("select id, cabezas from rodeos order by id"),
              (QList<QVariantList>{{"007", 62}, {"8", 25}, {"9", 30}}));
}

// Another desk keeps the store out once: on the file its long read holds the
// commit back, on the server it holds the table of the breakdowns, which
// the second trip writes into after the first trip is stored. The store
// runs again whole and stores what one undisturbed store stores (the
// server's ids apart: a rolled-back run does not give them back), and the
// trips are marked once it is committed.
TEST_P(TripStoreTest, StoreKeptOutOnceRunsAgainAndStoresWhatOneStoreStores) {
    test::PlanningHookFake hooks;
    prescription();
    const auto build = [&] {
        prepararGrillaDescarga(*m_grid);
        load(trip(501), 20, 500, 498);  // a plain feed: no breakdown
        ui::ReportRecord* t = trip(601);
        load(t, 1001, 1005, 999);  // the concentrate of feeds 2, 3 and 4
        unload(t, "007", 60);
    };
    // Every stored row as text, the ids the server gives apart.
    const auto stored = [&] {
        QStringList all;
        for (const QString& sql :
             {QStringLiteral("select id, turno, fecha, kg_tot_sug, kg_tot_real, id_prg, id_pres from lectura_viajes "
                             "order by id"),
              QStringLiteral("select id_viaje, id_alim, Kg_Sug, Kg_Real from lectura_carga order by id_viaje"),
              QStringLiteral("select id_viaje, id_rodeo, Cabezas, Kg_Real from lectura_descarga order by id_viaje"),
              // Each breakdown under its own load.
              QStringLiteral("select c.id_viaje, c.id_alim, d.Id_Viaje, d.Id_conc, d.id_alim, d.kg_sug, d.kg_real "
                             "from lectura_carga_detalle_conc d inner join lectura_carga c on c.id_mod = d.Id_Mod "
                             "order by d.id_alim")})
            for (const QVariantList& r : rows(sql)) {
                QStringList cells;
                for (const QVariant& v : r) cells << v.toString();
                all << cells.join(u'|');
            }
        return all;
    };
    build();
    const StoreResult once = Grabar_Viajes(conn(), *m_grid, false);
    const QStringList undisturbed = stored();
    ASSERT_EQ(undisturbed.size(), 2 + 2 + 1 + 3);
    for (const char* t : {"lectura_carga_detalle_conc", "lectura_carga", "lectura_descarga", "lectura_viajes"})
        conn().execute(QStringLiteral("delete from ") + t);

    build();
    test::KeptOutOnce desks(companyDb().openDesk(), companyDb().openDesk(false));
    desks.hold("select * from lectura_carga_detalle_conc for update");
    StoreResult r;
    const VbError e = test::errorOf([&] { r = Grabar_Viajes(desks.conn(), *m_grid, false); });
    EXPECT_EQ(e.number(), 0) << qPrintable(e.description());
    EXPECT_EQ(desks.runs(), 2) << "kept out once";
    EXPECT_EQ(stored(), undisturbed);
    EXPECT_EQ(r.trips, once.trips);
    EXPECT_EQ(r.loads, once.loads);
    EXPECT_EQ(r.unloads, once.unloads);
    EXPECT_EQ(r.breakdownRows, once.breakdownRows);
    EXPECT_EQ(r.skipped, 0);
    EXPECT_TRUE(marcadoGuardado(m_grid->record(0)));
    EXPECT_TRUE(marcadoGuardado(m_grid->record(1)));
}

// The herds' head counts kept out once (on the server the second herd's row
// is held): run again with a report started afresh, each herd in it once,
// and a progress started afresh with the run, never past its maximum.
TEST_P(TripStoreTest, SincroCabKeptOutOnceReportsEachHerdOnce) {
    const QString h = "insert into rodeos (id, descripcion, cabezas) values (?, ?, ?)";
    conn().execute(h, {"007", "Vacas 7", 10});
    conn().execute(h, {"8", "Vaquillonas", 20});
    conn().execute("insert into lectura_viajes (id, turno, fecha, id_prg, id_pres) values (1, 1, ?, 1, 1)",
                   {QDate(2024, 3, 5)});
    const QString d = "insert into lectura_descarga (id_viaje, id_rodeo, Descripcion, Cabezas, Hora, estado) "
                      "values (1, ?, 'x', ?, ?, 'M')";
    conn().execute(d, {7, 61, QTime(6, 0)});
    conn().execute(d, {8, 25, QTime(8, 30)});

    test::KeptOutOnce desks(companyDb().openDesk(), companyDb().openDesk(false));
    desks.hold("select * from rodeos where id = '8' for update");
    int maximum = -1, position = 0, passedMaximum = 0;
    SincroResult r;
    const VbError e = test::errorOf([&] {
        r = SincroCab(
            desks.conn(),
            [&](int max) {
                maximum = max;
                position = 0;
            },
            [&](const QString&) {
                if (++position > maximum) ++passedMaximum;
            });
    });
    EXPECT_EQ(e.number(), 0) << qPrintable(e.description());
    EXPECT_EQ(desks.runs(), 2) << "kept out once";
    EXPECT_EQ(r.herds, 2);
    EXPECT_EQ(r.report, "\r\nVacas 7: 61 Cabezas / FechaHora: 05/03/2024 06:00:00\r\n"
                        "Vaquillonas: 25 Cabezas / FechaHora: 05/03/2024 08:30:00\r\n");
    EXPECT_EQ(rows("select id, cabezas from rodeos order by id"), (QList<QVariantList>{{"007", 61}, {"8", 25}}));
    EXPECT_EQ(maximum, 2);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(passedMaximum, 0);
}

PELLAVO_BOTH_ENGINES(TripStoreTest);

// With the trip-planning services in place: the planned herd the tablet
// did not report is added as an "E" unload with its prescribed kilos;
// not for shift 99 nor when the company leaves them out.
TEST_P(TripStoreTest, PlannedHerdsTheTabletDidNotReportAreAddedAsE) {
    ASSERT_TRUE(schema::upgradeHooks().Cargar_Descarga_Viaje) << "the planning services are installed";
    conn().execute("delete from prescripcion_descarga");
    conn().execute("insert into prescripcion (id, fecha) values (44, ?)", {QDate(2024, 3, 4)});
    conn().execute("insert into rodeos (id, descripcion, cabezas, id_cat, actividad, corral) values "
                   "('007', 'Vacas 7', 60, 1, 2, 3), ('12', 'Vacas 12', 80, 1, 2, 4)");
    const QString d = "insert into prescripcion_descarga (id_prescripcion, id_viaje, id_corral, nom_corral, porc, kilos) "
                      "values (44, 9, ?, ?, 50, ?)";
    conn().execute(d, {"007", "Vacas 7", 500.0});
    conn().execute(d, {"12", "Vacas 12", 300.0});
    unload(trip(501), "007", 60);
    unload(trip(502, 99), "007", 60);
    Grabar_Viajes(conn(), *m_grid, false);
    unload(trip(503), "007", 60);
    Grabar_Viajes(conn(), *m_grid, true);
    EXPECT_EQ(rows("select id_viaje, id_rodeo, estado, Kg_Real, Kg_Prescriptos from lectura_descarga "
                   "where estado = 'E' order by id_viaje"),
              (QList<QVariantList>{{501, 12, "E", 0.0, 300.0}}));
    EXPECT_EQ(count("lectura_descarga"), 4);
    conn().execute("delete from prescripcion_descarga");
}
