#include <gtest/gtest.h>

#include "OtherDesk.h"
#include "OutflowsDb.h"
#include "core/schema/CompanyDatabase.h"
#include "core/schema/Schema.h"
#include "core/vb/Format.h"
#include "outflows/Outflows.h"
#include "trips/planning/AutomaticTrips.h"
#include "trips/planning/TripInputs.h"

using namespace pellavo;
using namespace pellavo::outflows;

namespace {

planning::FilaAlimentoReceta lineaDe(qint64 id, const QString& nombre, double ctc, double ms) {
    planning::FilaAlimentoReceta f;
    f.id = id;
    f.nombre = nombre;
    f.ctc = ctc;
    f.ms = ms;
    f.tipo = planning::kAlimento;
    return f;
}

RodeoEgreso rodeo(const QString& id, double cabezas, std::optional<double> kgTotal, bool marcado = true) {
    RodeoEgreso r;
    r.id = id;
    r.nombre = "Rodeo " + id;
    r.cabezas = cabezas;
    r.marcado = marcado;
    if (kgTotal) ponerKgTotal(r, *kgTotal);
    return r;
}

// The worked example: lines of 20, 5 and 25 kg as fed per head (water
// last), herds of 500 and 300 kg.
planning::RecetaEditor ejemplo() {
    planning::RecetaEditor r;
    r.id = 70000;  // above 16 bits
    r.descripcion = "Engorde";
    r.ms = 41.5;
    r.lineas = {lineaDe(10, "Silo", 20, 0.35), lineaDe(11, "Maíz", 5, 0.88), lineaDe(1, "Agua", 25, 0)};
    return r;
}

}  // namespace

TEST(OutflowComposition, WorkedExampleSharesAndKilos) {
    const planning::RecetaEditor r = ejemplo();
    // A ticked herd without kilos (cancelled input box) counts for nothing
    // and gets no unload; an unticked herd with kilos neither.
    const std::vector<RodeoEgreso> rodeos = {rodeo("1", 50, 500), rodeo("2", 7, std::nullopt), rodeo("3", 30, 300),
                                             rodeo("4", 10, 90, false)};
    const Totales t = totalizar(rodeos);
    EXPECT_EQ(t.kg, 800);
    EXPECT_EQ(t.cabezas, 80);
    const Composicion c = componerEgreso(&r, rodeos, QDate(2024, 6, 1), QTime(7, 45, 30), true);
    ASSERT_TRUE(c.egreso) << c.rechazo.toStdString();
    const Egreso& e = *c.egreso;
    EXPECT_EQ(e.escenario(), kEgresoAutomatizado);
    EXPECT_EQ(e.hora, QTime(7, 45));
    EXPECT_EQ(e.kgTotal, 800);
    EXPECT_EQ(e.cabTot, 80);
    EXPECT_EQ(e.idReceta, 70000);
    ASSERT_EQ(e.cargas.size(), 3u);
    const double pct[] = {40, 10, 50}, kgtc[] = {320, 80, 400}, kgms[] = {112, 70, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(e.cargas[size_t(i)].porcentaje, pct[i]);
        EXPECT_DOUBLE_EQ(e.cargas[size_t(i)].kgTc, kgtc[i]);
        EXPECT_DOUBLE_EQ(e.cargas[size_t(i)].kgMs, kgms[i]);
    }
    ASSERT_EQ(e.descargas.size(), 2u);
    EXPECT_EQ(e.descargas[0].kgTotal, 500);
    EXPECT_EQ(e.descargas[0].kgCab, 10);
    EXPECT_EQ(e.descargas[1].idRodeo, "3");
    EXPECT_EQ(e.descargas[1].kgTotal, 300);
}

TEST(OutflowComposition, Refusals) {
    planning::RecetaEditor r = ejemplo();
    const std::vector<RodeoEgreso> conKilos = {rodeo("1", 40, 100)};
    EXPECT_EQ(componerEgreso(nullptr, conKilos, {}, {}, false).rechazo, kSinReceta);
    EXPECT_EQ(componerEgreso(&r, {rodeo("1", 40, std::nullopt)}, {}, {}, false).rechazo, kSinRodeo);
    EXPECT_EQ(componerEgreso(&r, {rodeo("1", 40, 0)}, {}, {}, false).rechazo, kSinRodeo);
    // Lines adding up to 0 kg as fed: refused with a message, no division.
    for (auto& l : r.lineas) l.ctc = 0.0;
    const Composicion c = componerEgreso(&r, conKilos, {}, {}, false);
    EXPECT_FALSE(c.egreso);
    EXPECT_EQ(c.rechazo, kRecetaSinKilos);
    // A recipe without lines: unloads only.
    r.lineas.clear();
    const Composicion v = componerEgreso(&r, conKilos, {}, {}, false);
    ASSERT_TRUE(v.egreso);
    EXPECT_TRUE(v.egreso->cargas.empty());
    EXPECT_EQ(v.egreso->descargas.size(), 1u);
}

TEST(OutflowComposition, HerdKilosBothWays) {
    G().Separador_Decimal = ",";
    RodeoEgreso r = rodeo("1", 40, std::nullopt);
    ponerKgCab(r, *readTypedNumber("2.5"));
    EXPECT_EQ(Format(*r.kgCab, "0.00"), "2,50");
    EXPECT_EQ(*r.kgTotal, 100);
    ASSERT_TRUE(ponerKgTotal(r, 1000));
    EXPECT_EQ(Format(*r.kgCab, "#,##0.00"), "25,00");
    RodeoEgreso vacio = rodeo("2", 0, std::nullopt);
    EXPECT_FALSE(ponerKgTotal(vacio, 1000));
    EXPECT_FALSE(vacio.kgCab);
}

namespace {

class OutflowSave : public test::OutflowsDbTest {
protected:
    const QDateTime ahora = QDateTime(QDate(2024, 6, 15), QTime(9, 10, 11));

    // Feeds, prices, compositions, herds, bunk readings and a recipe.
    void company() {
        feed(1, "Agua", 0.0);
        feed(10, "Silo", 0.35);
        feed(11, "Maíz", 0.88);
        feed(12, "Soja", 0.9, "A", 0.0, true);  // inactive
        feed(20, "Núcleo", 0.9, "C", 5.0);
        feed(21, "Núcleo sin adicionado", 0.9, "C", QVariant());
        feed(22, "Premezcla", 0.9, "M");
        m_conn->execute("update alimentos set concentrado = -1 where id = 22");
        feed(23, "Balanceado propio", 0.9, "C");
        feed(24, "Sin proporciones", 0.9, "C");
        feed(30, "Rechazo", 0.3, "S");
        feed(40, "Sin tipo", 0.5, "");
        price(10, 10.0);
        price(11, 20.0);
        price(23, 7.25);
        for (qint64 c : {20, 21, 22}) {
            comp(c, 10, 60, 1);
            comp(c, 11, 40, 2);
        }
        comp(24, 10, 0, 1);
        m_conn->execute("insert into Precio_Leche (fecha, precio) values (?, 0.31)", {QDate(2024, 5, 1)});
        m_conn->execute("insert into Precio_Leche (fecha, precio) values (?, 0.35)", {QDate(2024, 6, 1)});
        herd("1", "Vacas", 40);
        herd("2", "Vaquillonas", 30);
        m_conn->execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values ('1', 1, 10, 90)");
        recipe(5, "Engorde");
        line(5, 10, 7, 20, 1);
        line(5, 20, 4.4, 5, 2);
        line(5, 1, 0, 25, 3);
    }
    Egreso outflow(bool automatizado, double kgCab1, const QDate& fecha = QDate(2024, 6, 15)) {
        const std::vector<planning::RecetaEditor> recetas = leerRecetasEgreso(conn());
        std::vector<RodeoEgreso> rodeos = leerRodeosEgreso(conn());
        rodeos[0].marcado = true;
        ponerKgCab(rodeos[0], kgCab1);
        rodeos[1].marcado = true;
        ponerKgCab(rodeos[1], 2);
        const Composicion c = componerEgreso(&recetas.at(0), rodeos, fecha, QTime(6, 30), automatizado);
        EXPECT_TRUE(c.egreso) << c.rechazo.toStdString();
        return *c.egreso;
    }
    OpcionesGrabado opciones() {
        OpcionesGrabado o;
        o.momento = ahora;
        return o;
    }
};

}  // namespace

// Two manual outflows with a template between them: ids -8 and -9 under
// the lowest (-7), the template takes none; id_prg by grid position; one
// prescription with trips 1…3, its copies and prices; the new template
// becomes today's reading at the next daily run.
TEST_P(OutflowSave, ManualIdsTemplateAndOneSnapshot) {
    company();
    reading(-7);
    reading(-3);
    const std::vector<Egreso> egresos = {outflow(false, 2.5), outflow(true, 2.55), outflow(false, 3)};
    ASSERT_EQ(egresos[0].cargas.size(), 3u) << "a concentrate is one load";
    const ResultadoGrabado r = grabarEgresos(conn(), egresos, std::nullopt, opciones());
    ASSERT_TRUE(r.grabado) << (r.error ? r.error->text.toStdString() : "");
    ASSERT_EQ(r.ids.size(), 3u);
    EXPECT_EQ(r.ids[0], -8);
    EXPECT_EQ(r.ids[2], -9);
    EXPECT_DOUBLE_EQ(r.precioLeche, 0.35);

    // Readings: prescription link and position, loads and unloads.
    for (int i : {0, 2}) {
        EXPECT_EQ(scalar("select id_pres from lectura_viajes where id = ?", {r.ids[size_t(i)]}).toLongLong(),
                  r.idPrescripcion);
        EXPECT_EQ(scalar("select id_prg from lectura_viajes where id = ?", {r.ids[size_t(i)]}).toInt(), i + 1);
    }
    EXPECT_EQ(scalar("select kg_tot_real from lectura_viajes where id = -8").toDouble(), 160);  // 100 + 60
    EXPECT_EQ(scalar("select cab_tot from lectura_viajes where id = -8").toDouble(), 70);
    EXPECT_EQ(scalar("select count(*) from lectura_carga where id_viaje = -8").toInt(), 3);
    EXPECT_EQ(scalar("select Kg_Sug from lectura_descarga where id_viaje = -8 and id_rodeo = 1").toDouble(), 100);
    EXPECT_EQ(scalar("select Porcentaje from lectura_carga where id_viaje = -8 and id_alim = 20").toDouble(), 10);
    // The template: position 2, kilos per head in Kg_Sug, yesterday done.
    const qint64 t = r.ids[1];
    EXPECT_EQ(scalar("select id_prg from Viajes_Automaticos where Id = ?", {t}).toInt(), 2);
    EXPECT_EQ(scalar("select id_pres from Viajes_Automaticos where Id = ?", {t}).toLongLong(), r.idPrescripcion);
    EXPECT_EQ(scalar("select Actualizado from Viajes_Automaticos where Id = ?", {t}).toDate(), QDate(2024, 6, 14));
    EXPECT_DOUBLE_EQ(scalar("select Kg_Sug from Descargas_Automaticos where id_viaje = ? and id_rodeo = 1", {t})
                         .toDouble(),
                     2.55);
    EXPECT_DOUBLE_EQ(scalar("select Kg_Real from Descargas_Automaticos where id_viaje = ? and id_rodeo = 1", {t})
                         .toDouble(),
                     102);

    // One snapshot, trips 1…3 by position.
    EXPECT_EQ(count("prescripcion"), 1);
    EXPECT_EQ(scalar("select precio_leche from prescripcion").toDouble(), 0.35);
    EXPECT_EQ(scalar("select count(*) from prescripcion_viajes where id_prescripcion = ?", {r.idPrescripcion}).toInt(), 3);
    EXPECT_EQ(scalar("select escenario from prescripcion_viajes where id_viaje = 2").toString(), kEgresoAutomatizado);
    EXPECT_EQ(scalar("select turno from prescripcion_viajes where id_viaje = 3").toString(), kTurnoEgreso);
    EXPECT_EQ(scalar("select id_escenario from prescripcion_viajes where id_viaje = 1").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from prescripcion_detalle_alimentos").toInt(), 9);
    EXPECT_DOUBLE_EQ(scalar("select porc from prescripcion_descarga where id_viaje = 2 and id_corral = '1'").toDouble(),
                     2.55);
    EXPECT_EQ(count("prescripcion_operarios"), 0);
    EXPECT_EQ(count("prescripcion_sobrantes"), 0);

    // Copies: every feed (the inactive one too), a mix before a
    // concentrate, the prices of the rules, no kind: empty and 0.
    EXPECT_EQ(scalar("select count(*) from prescripcion_alimentos").toInt(), count("alimentos"));
    const auto tipo = [&](int id) {
        return scalar("select Tipo from prescripcion_alimentos where id_alim = ?", {id}).toString();
    };
    const auto precio = [&](int id) {
        return scalar("select precio from prescripcion_alimentos where id_alim = ?", {id}).toDouble();
    };
    EXPECT_EQ(tipo(12), "Alimento");
    EXPECT_EQ(tipo(22), "Mezcla");
    EXPECT_EQ(tipo(20), "Concentrado");
    EXPECT_EQ(tipo(30), "Sobrante");
    EXPECT_EQ(tipo(40), "");
    EXPECT_DOUBLE_EQ(precio(20), 14.7);
    EXPECT_DOUBLE_EQ(precio(21), 14.0);
    EXPECT_DOUBLE_EQ(precio(23), 7.25);
    EXPECT_DOUBLE_EQ(precio(24), 0.0);  // proportions adding up to 0: 0, no failure
    EXPECT_DOUBLE_EQ(precio(30), 0.0);
    EXPECT_DOUBLE_EQ(precio(40), 0.0);
    EXPECT_EQ(scalar("select count(*) from prescripcion_detalle_concentrado").toInt(), 7);
    EXPECT_EQ(count("Prescripcion_Rodeos"), 2);
    EXPECT_DOUBLE_EQ(scalar("select Lectura from Prescripcion_lectura_Comederos").toDouble(), 9);

    // The daily run turns the new template into today's reading.
    EXPECT_EQ(planning::makeAutomaticTrips(conn(), QDate(2024, 6, 15)), 1);
    EXPECT_EQ(scalar("select fecha from lectura_viajes where id = -10").toDate(), QDate(2024, 6, 15));
    EXPECT_EQ(scalar("select id_pres from lectura_viajes where id = -10").toLongLong(), r.idPrescripcion);
    EXPECT_EQ(scalar("select kg_tot_real from lectura_viajes where id = -10").toDouble(), 162);  // 102 + 60
}

// The first manual outflow ever gets -1; a template dated later starts the
// day before its date; an empty save still stores its snapshot.
TEST_P(OutflowSave, FirstIdFutureTemplateAndEmptySave) {
    company();
    const ResultadoGrabado r =
        grabarEgresos(conn(), {outflow(false, 1), outflow(true, 1, QDate(2024, 7, 1))}, std::nullopt, opciones());
    ASSERT_TRUE(r.grabado);
    EXPECT_EQ(r.ids[0], -1);
    EXPECT_EQ(scalar("select Actualizado from Viajes_Automaticos").toDate(), QDate(2024, 6, 30));
    EXPECT_EQ(planning::makeAutomaticTrips(conn(), QDate(2024, 6, 20)), 0);
    EXPECT_EQ(planning::makeAutomaticTrips(conn(), QDate(2024, 7, 1)), 1);
    EXPECT_EQ(scalar("select min(fecha) from lectura_viajes where id_receta = 5 and id < -1").toDate(),
              QDate(2024, 7, 1));

    const ResultadoGrabado vacio = grabarEgresos(conn(), {}, std::nullopt, opciones());
    ASSERT_TRUE(vacio.grabado);
    EXPECT_EQ(count("prescripcion"), 2);
    EXPECT_GT(scalar("select count(*) from prescripcion_alimentos where id_prescripcion = ?", {vacio.idPrescripcion})
                  .toInt(),
              0);
    EXPECT_EQ(scalar("select count(*) from prescripcion_viajes where id_prescripcion = ?", {vacio.idPrescripcion})
                  .toInt(),
              0);
}

// Modify: the template comes back under a new id with its Actualizado and
// the new save's prescription; the per-head kilos come from Kg_Sug.
TEST_P(OutflowSave, ReplaceKeepsActualizadoAndKilosPerHead) {
    company();
    const ResultadoGrabado r = grabarEgresos(conn(), {outflow(true, 2.55)}, std::nullopt, opciones());
    ASSERT_TRUE(r.grabado);
    const qint64 viejo = r.ids[0];
    m_conn->execute("update Viajes_Automaticos set Actualizado = ? where Id = ?",
                    {QDateTime(QDate(2024, 6, 15), QTime(0, 0)), viejo});

    // A stored unload of 0 heads loads back without a division.
    m_conn->execute("update Descargas_Automaticos set Cabezas = 0 where id_viaje = ? and id_rodeo = 2", {viejo});
    const PlantillaEdicion p = leerPlantilla(conn(), viejo);
    ASSERT_TRUE(p.existe);
    EXPECT_DOUBLE_EQ(p.descargas.at(1).kgCab, 2);
    EXPECT_EQ(p.idReceta, 5);
    ASSERT_EQ(p.descargas.size(), 2u);
    EXPECT_DOUBLE_EQ(p.descargas[0].kgCab, 2.55);
    EXPECT_EQ(p.descargas[0].hora, QTime(6, 30));

    const ResultadoGrabado n = grabarEgresos(conn(), {outflow(true, 3)}, viejo, opciones());
    ASSERT_TRUE(n.grabado);
    EXPECT_NE(n.ids[0], viejo);
    EXPECT_EQ(count("Viajes_Automaticos"), 1);
    EXPECT_EQ(scalar("select Actualizado from Viajes_Automaticos").toDate(), QDate(2024, 6, 15));
    EXPECT_EQ(scalar("select id_pres from Viajes_Automaticos").toLongLong(), n.idPrescripcion);
    EXPECT_EQ(scalar("select count(*) from Descargas_Automaticos where id_viaje = ?", {viejo}).toInt(), 0);
    EXPECT_FALSE(leerPlantilla(conn(), viejo).existe);

    // A template gone by save time: the default Actualizado, a new template.
    const ResultadoGrabado otro = grabarEgresos(conn(), {outflow(true, 3)}, 999999, opciones());
    ASSERT_TRUE(otro.grabado);
    EXPECT_EQ(count("Viajes_Automaticos"), 2);

    // Delete: one transaction, rows without an id skipped, lines cascaded.
    EXPECT_EQ(eliminarPlantillas(conn(), {0, n.ids[0], 0, otro.ids[0]}), 2);
    EXPECT_EQ(count("Viajes_Automaticos"), 0);
    EXPECT_EQ(count("Cargas_Automaticos"), 0);
    EXPECT_EQ(count("Descargas_Automaticos"), 0);
}

// A snapshot that fails (a price rule's database error) ends the whole
// save: nothing stays, the replaced template included, and the message is
// the snapshot's. A failure after the snapshot takes the snapshot with it.
TEST_P(OutflowSave, FailedSnapshotRollsBackTheWholeSave) {
    company();
    const ResultadoGrabado r = grabarEgresos(conn(), {outflow(true, 2)}, std::nullopt, opciones());
    ASSERT_TRUE(r.grabado);
    reading(-4);
    const int prescripciones = count("prescripcion");
    const int alimentos = count("prescripcion_alimentos");

    m_conn->execute("update precio_x_alimento set precio = null where id_ali = 11");
    const ResultadoGrabado f = grabarEgresos(conn(), {outflow(false, 2), outflow(true, 2)}, r.ids[0], opciones());
    EXPECT_FALSE(f.grabado);
    ASSERT_TRUE(f.error);
    EXPECT_TRUE(f.error->text.contains("en procedimiento Guardar_Prescripciones de Formulario FrmViajes"))
        << f.error->text.toStdString();
    EXPECT_EQ(f.error->title, "Error en Guardar_Prescripciones ");
    EXPECT_EQ(count("prescripcion"), prescripciones);
    EXPECT_EQ(count("prescripcion_alimentos"), alimentos);
    EXPECT_EQ(scalar("select count(*) from lectura_viajes where id < -4").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from Viajes_Automaticos where Id = ?", {r.ids[0]}).toInt(), 1);
    EXPECT_EQ(count("Viajes_Automaticos"), 1);
    EXPECT_GT(scalar("select count(*) from Descargas_Automaticos where id_viaje = ?", {r.ids[0]}).toInt(), 0);

    m_conn->execute("update precio_x_alimento set precio = 20 where id_ali = 11");
    OpcionesGrabado o = opciones();
    o.trasInstantanea = [](db::Connection&) { raise(err::AdoProvider, "disco lleno"); };
    const ResultadoGrabado g = grabarEgresos(conn(), {outflow(false, 2)}, std::nullopt, o);
    EXPECT_FALSE(g.grabado);
    ASSERT_TRUE(g.error);
    EXPECT_TRUE(g.error->text.contains("in procedure cmdgrabar_Click of Formulario FrmEgresoxAlim"));
    EXPECT_EQ(count("prescripcion"), prescripciones);
    EXPECT_EQ(scalar("select count(*) from lectura_viajes where id < -4").toInt(), 0);
}

// The template tables: the readings' columns in their positions and types,
// Actualizado twelfth, an autonumber Id, loads and unloads cascading.
TEST_P(OutflowSave, TemplateTablesFollowTheReadings) {
    const schema::Catalog& c = schema::companyCatalog();
    const std::pair<const char*, const char*> pares[] = {{"Viajes_Automaticos", "lectura_viajes"},
                                                         {"Cargas_Automaticos", "lectura_carga"},
                                                         {"Descargas_Automaticos", "lectura_descarga"}};
    for (const auto& [plantilla, lectura] : pares) {
        const schema::Table* t = c.find(plantilla);
        const schema::Table* l = c.find(lectura);
        ASSERT_TRUE(t && l);
        const QStringList nt = conn().columnNames(plantilla), nl = conn().columnNames(lectura);
        for (qsizetype i = 0; i < nl.size(); ++i) {
            EXPECT_EQ(nt.value(i).toLower(), nl[i].toLower()) << plantilla << " " << i;
            if (i > 0 || QString(plantilla) != "Viajes_Automaticos")
                EXPECT_EQ(int(t->columns[size_t(i)].type), int(l->columns[size_t(i)].type)) << plantilla << " " << i;
        }
    }
    EXPECT_EQ(conn().columnNames("Viajes_Automaticos").indexOf("Actualizado"), 11);
    EXPECT_EQ(c.find("Viajes_Automaticos")->columns[0].type, schema::Type::AutoId);
    EXPECT_TRUE(c.find("Cargas_Automaticos")->foreignKeys.at(0).cascade);
    EXPECT_EQ(c.find("Descargas_Automaticos")->foreignKeys.at(0).name, "Relation16");
}

// A concentrate that contains itself through another: the recipe grid's
// walk stops at the repeat; its line is still one load.
TEST_P(OutflowSave, SelfContainingConcentrateEndsTheWalk) {
    company();
    comp(20, 21, 10, 3);
    comp(21, 20, 10, 3);
    const std::vector<planning::RecetaEditor> recetas = leerRecetasEgreso(conn());
    ASSERT_EQ(recetas.size(), 1u);
    const planning::FilaAlimentoReceta& nucleo = recetas[0].lineas.at(1);
    EXPECT_EQ(nucleo.id, 20);
    ASSERT_EQ(nucleo.componentes.size(), 3u);
    const planning::FilaAlimentoReceta& otro = nucleo.componentes[2];
    EXPECT_EQ(otro.id, 21);
    ASSERT_EQ(otro.componentes.size(), 3u);
    EXPECT_TRUE(otro.componentes[2].componentes.empty()) << "20 is not entered again";
    EXPECT_EQ(outflow(false, 1).cargas.size(), 3u);
}

PELLAVO_BOTH_ENGINES(OutflowSave);

namespace {

// On the server a read waits when another desk holds its table.
class OutflowSaveOnServer : public OutflowSave {};

}  // namespace

// The milk price read kept waiting by another desk past its wait, inside
// the save's snapshot, is another desk's lock, not an error of the
// snapshot: the whole save runs again once the other desk lets go, and
// stores the outflow under a prescription of the latest milk price.
TEST_P(OutflowSaveOnServer, AMilkPriceReadKeptWaitingRunsTheSaveAgain) {
    company();
    test::KeptOutOnce desks(companyDb().openDesk(), companyDb().openDesk(false));
    desks.hold(QStringLiteral("lock tables Precio_Leche write"));
    const ResultadoGrabado r = grabarEgresos(desks.conn(), {outflow(false, 2)}, std::nullopt, opciones());
    ASSERT_TRUE(r.grabado) << (r.error ? r.error->text.toStdString() : "");
    EXPECT_EQ(desks.runs(), 2) << "kept out once";
    EXPECT_DOUBLE_EQ(r.precioLeche, 0.35);
    EXPECT_EQ(count("prescripcion"), 1);
    EXPECT_DOUBLE_EQ(scalar("select precio_leche from prescripcion").toDouble(), 0.35);
    EXPECT_EQ(scalar("select id_pres from lectura_viajes where id = ?", {r.ids.at(0)}).toLongLong(), r.idPrescripcion);
}

INSTANTIATE_TEST_SUITE_P(Engines, OutflowSaveOnServer, ::testing::Values(db::Engine::MySql), test::engineName);
