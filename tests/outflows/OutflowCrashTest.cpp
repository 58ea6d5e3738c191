// A desk killed inside the outflow save: no reading, template or
// prescription snapshot is left without the rest, on both engines.
#include <gtest/gtest.h>

#include "CrashCompany.h"
#include "feeds/FeedsDb.h"
#include "outflows/Outflows.h"
#include "trips/planning/TripInputs.h"

using namespace pellavo;
using namespace pellavo::outflows;

namespace {

// A manual outflow and a template of recipe 5 for both herds, in one save
// that also replaces the stored template 1.
void saveOutflows(db::Connection& conn) {
    // The separator is global to the process, and this function serves both the desk that gets
    // killed and the complete save after it, so it is set here.
    G().Separador_Decimal = QStringLiteral(",");
    const std::vector<planning::RecetaEditor> recetas = leerRecetasEgreso(conn);
    std::vector<RodeoEgreso> rodeos = leerRodeosEgreso(conn);
    for (RodeoEgreso& r : rodeos) {
        r.marcado = true;
        // 2.5 kg per head gives 40 x 2.5 = 100 kg and 30 x 2.5 = 75 kg, 175 kg in each outflow.
        ponerKgCab(r, 2.5);
    }
    std::vector<Egreso> egresos;
    for (bool automatizado : {false, true}) {
        const Composicion c =
            componerEgreso(&recetas.at(0), rodeos, QDate(2024, 6, 15), QTime(6, 30), automatizado);
        // A refusal is thrown, since carrying on without an outflow would let a save that stores
        // too little pass for a run.
        if (!c.egreso) throw std::runtime_error(c.rechazo.toStdString());
        egresos.push_back(*c.egreso);
    }
    OpcionesGrabado o;
    o.momento = QDateTime(QDate(2024, 6, 15), QTime(9, 10, 11));
    // The 1 names the stored template to replace, so the save deletes as well as inserts.
    const ResultadoGrabado r = grabarEgresos(conn, egresos, qint64(1), o);
    if (!r.grabado) throw std::runtime_error(r.error->text.toStdString());
}

// Registered during static initialisation, before main, so a process started in this role finds
// it. The name has to match the one handed to killAtEveryPointThenSave, and both wrap the same
// saveOutflows.
const test::ChildRoleRegistration desk("crash-outflow", [](const QStringList& args) {
    return test::crashDesk(args, test::plainSave(saveOutflows));
});

class OutflowCrash : public ::testing::TestWithParam<db::Engine> {};

// ms is the dry fraction (0.35 is 35 %); exactly one of alimento and concentrado is -1, the stored
// form of true.
void feed(db::Connection& c, qint64 id, const QString& name, double ms, bool concentrado) {
    c.execute("insert into alimentos (id, descripcion, ms, adicionado, alimento, concentrado, mezcla, sobrante, "
              "rigurosidad, Total, inactivo) values (?, ?, ?, 0, ?, ?, 0, 0, 10, 0, 0)",
              {id, name, ms, concentrado ? 0 : -1, concentrado ? -1 : 0});
}

}  // namespace

TEST_P(OutflowCrash, KilledSaveLeavesNoHalfOutflow) {
    test::CrashCompany co(GetParam());
    {
        auto c = co.connect();
        // Water (feed 1) comes with the schema.
        feed(*c, 10, "Silo", 0.35, false);
        feed(*c, 11, "Maíz", 0.88, false);
        feed(*c, 20, "Núcleo", 0.9, true);
        c->execute("insert into precio_x_alimento (id_ali, fecha, id_med, precio, vigente) values (10, ?, 1, 10, -1)",
                   {QDateTime(QDate(2024, 1, 1), QTime(0, 0))});
        c->execute("insert into detalle_concentrado (id_con, id_ali, prop, orden, prop_ms) values (20, 10, 60, 1, 0)");
        c->execute("insert into detalle_concentrado (id_con, id_ali, prop, orden, prop_ms) values (20, 11, 40, 2, 0)");
        c->execute("insert into Precio_Leche (fecha, precio) values (?, 0.35)", {QDate(2024, 6, 1)});
        for (const auto& [id, name, heads] : {std::tuple{"1", "Vacas", 40}, std::tuple{"2", "Vaquillonas", 30}})
            c->execute("insert into rodeos (id, id_cat, descripcion, produce, consumo, entrega, cabezas, produccion, "
                       "actividad, corral, Prioridad) values (?, 1, ?, 0, '', 0, ?, 0, 2, 3, 1)",
                       {QString(id), QString(name), heads});
        c->execute("insert into dietas (id_dieta, descripcion, fecha, ms, nominal, delpro) values (5, 'Engorde', ?, 0, "
                   "0, 0)",
                   {QDate(2024, 3, 1)});
        int orden = 0;
        // 20 + 5 + 25 = 50 kg as fed, so the feeds take 40, 10 and 50 % of each outflow: 70, 17.5
        // and 87.5 of its 175 kg.
        for (const auto& [alim, ctc] : {std::pair{10, 20.0}, std::pair{20, 5.0}, std::pair{1, 25.0}})
            c->execute("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, no_modif) "
                       "values (5, ?, 1, 0, ?, ?, 0, 0)",
                       {alim, ++orden, ctc});
        // The template the save replaces.
        c->execute("insert into Viajes_Automaticos (turno, id_receta, des_receta, fecha, cab_tot, kg_tot_sug, "
                   "kg_tot_real, id_prg, id_pres, Kg_Tot_Pres, Actualizado) values (0, 5, 'Engorde', ?, 70, 100, "
                   "100, 1, 0, 100, ?)",
                   {QDateTime(QDate(2024, 6, 1), QTime(0, 0)), QDateTime(QDate(2024, 6, 10), QTime(0, 0))});
        // saveOutflows replaces the template by the fixed id 1, so the database must have numbered
        // this row 1.
        ASSERT_EQ(c->scalar("select max(Id) from Viajes_Automaticos").toInt(), 1);
    }
    co.keep();
    const test::CrashRun run = test::killAtEveryPointThenSave(co, "crash-outflow", test::plainSave(saveOutflows));
    // The ten tables listed below each need a write of their own, so a smaller count means the
    // save was not followed to its end.
    EXPECT_GE(run.writes, 10);
    const test::Tables& changed = run.changed;
    for (const char* t : {"lectura_viajes", "lectura_carga", "lectura_descarga", "viajes_automaticos",
                          "cargas_automaticos", "descargas_automaticos", "prescripcion", "prescripcion_viajes",
                          "prescripcion_detalle_alimentos", "prescripcion_descarga"})
        EXPECT_TRUE(changed.count(t)) << t;
    auto c = co.connect();
    // The replacement gets a new id, so no row is left under 1.
    EXPECT_EQ(c->scalar("select count(*) from Viajes_Automaticos where Id = 1").toInt(), 0);
    // One reading with one unload per herd: rows left by a killed run would raise the count above
    // 2.
    EXPECT_EQ(c->scalar("select count(*) from lectura_descarga").toInt(), 2);
}

PELLAVO_BOTH_ENGINES(OutflowCrash);
