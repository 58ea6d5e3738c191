// The company of the missing-trips tests: catalogues, prescriptions with
// their trips and the trip readings of a few days, on each engine.
#pragma once
#include "PrescriptionsDb.h"

namespace pellavo::test {

// Test fixture that gives the missing-trips tests a small database with known contents on
// whichever engine the test parameter names. Set-up empties the tables involved and makes the
// connection kind agree with that engine; tear-down puts the kind back. The insert helpers then
// build a chain: a reading points to a prescribed trip by prescription and trip number, and loads
// and unloads point to the reading by its id. Tests either call empresa() for a ready set of rows
// or combine the helpers themselves.
class MissingTripsDbTest : public PrescriptionsDbTest {
protected:
    void SetUp() override {
        PrescriptionsDbTest::SetUp();
        // Emptied so that the fixed ids and row counts of a test do not mix with rows already
        // present. A table name cannot be a bound parameter, hence the joined text.
        for (const char* t : {"actividad", "categorias_hacienda", "escenarios", "turnos", "viajes",
                              "prescripcion_alimentos"})
            m_conn->execute(QStringLiteral("delete from ") + t);
        // Any engine other than MySql counts as "Acces". The global and setConnectionKind get the
        // same text, so the two agree.
        G().Tipo_Conexion = GetParam() == db::Engine::MySql ? QStringLiteral("Mysql") : QStringLiteral("Acces");
        setConnectionKind(G().Tipo_Conexion);
    }
    void TearDown() override {
        // Without this a MySql run would leave its kind set for the tests that follow.
        setConnectionKind(QStringLiteral("Acces"));
        PrescriptionsDbTest::TearDown();
    }

    // The recipe name goes into descripcion, while the receta column is always '1'. The date is
    // fixed at 1 May 2024 whatever the prescription's day, so trip 7 of prescription 9 carries it
    // too.
    void viaje(int pres, int id, const QString& receta, double kilos, const QString& turno, const QString& escenario,
               int idEscenario) {
        m_conn->execute(QStringLiteral("insert into prescripcion_viajes (id_prescripcion, id_viaje, descripcion, fecha, "
                                       "turno, receta, escenario, id_escenario, kilos, ms_receta) "
                                       "values (?, ?, ?, ?, ?, '1', ?, ?, ?, 100)"),
                        {pres, id, receta, QDate(2024, 5, 1), turno, escenario, idEscenario, kilos});
    }
    // pres is a QVariant so that a reading can be stored with a null prescription. The two totals
    // are stored as given and not worked out from the loads and unloads.
    void lectura(int id, const QDate& dia, const QVariant& pres, int prg, double kgPres = 1000, double kgReal = 1000) {
        m_conn->execute(QStringLiteral("insert into lectura_viajes (id, turno, id_receta, des_receta, fecha, cab_tot, "
                                       "kg_tot_sug, kg_tot_real, id_prg, id_pres, Kg_Tot_Pres) "
                                       "values (?, 1, 1, 'R', ?, 0, 0, ?, ?, ?, ?)"),
                        {id, dia, kgReal, prg, pres, kgPres});
    }
    // lectura is the id of the reading, stored in id_viaje, not the planned trip's number. Each
    // call adds a row, so repeated loads of a reading accumulate.
    void carga(int lectura, double real, double prescripto = 0) {
        m_conn->execute(QStringLiteral("insert into lectura_carga (id_viaje, id_alim, Descripcion, Porcentaje, Kg_Sug, "
                                       "Kg_Real, Operario, Kg_Prescriptos) values (?, 1, 'Maiz', 10, 1, ?, 0, ?)"),
                        {lectura, real, prescripto});
    }
    // Takes real before prescribed kilograms, the reverse of lectura(). Every row has id_rodeo 1,
    // so only the description tells herds apart.
    void descarga(int lectura, const QString& rodeo, double real, double prescripto = 0, double cabezas = 10,
                  int actividad = 1, int categoria = 1) {
        m_conn->execute(QStringLiteral("insert into lectura_descarga (id_viaje, id_rodeo, Descripcion, Cabezas, "
                                       "Categoria, Actividad, Kg_Sug, Kg_Real, Operario, Kg_Prescriptos) "
                                       "values (?, 1, ?, ?, ?, ?, 1, ?, 0, ?)"),
                        {lectura, rodeo, cabezas, categoria, actividad, real, prescripto});
    }
    // categorias_hacienda names its key and text columns differently from the other catalogues.
    void catalogo(const QString& tabla, int id, const QString& descripcion) {
        const QString idCol = tabla == QStringLiteral("categorias_hacienda") ? QStringLiteral("id_cat") : QStringLiteral("id");
        const QString desc = tabla == QStringLiteral("categorias_hacienda") ? QStringLiteral("categoria")
                                                                            : QStringLiteral("descripcion");
        m_conn->execute(QStringLiteral("insert into %1 (%2, %3) values (?, ?)").arg(tabla, idCol, desc), {id, descripcion});
    }
    void planificado(const QString& receta) {
        m_conn->execute(QStringLiteral("insert into viajes (descripcion, fecha) values (?, ?)"), {receta, QDate(2024, 5, 1)});
    }

    // Day 1 May 2024: prescriptions 10 and 11 (both listing planned trip 1,
    // the copy under 10 not loaded, the copy under 11 loaded), trips 2
    // (scenario 2, with an apostrophe) and 3 (recipe differing only in case)
    // under 10; prescription 9 of 30 April, read on both days.
    void empresa() {
        const QDate d0(2024, 4, 30), d1(2024, 5, 1);
        prescription(9, d0, QTime(8, 0));
        prescription(10, d1, QTime(8, 0));
        prescription(11, d1, QTime(14, 0));
        viaje(9, 7, QStringLiteral("Vacas"), 900.4, QStringLiteral("Mañana"), QStringLiteral("Base"), 1);
        viaje(10, 1, QStringLiteral("Vacas"), 1000, QStringLiteral("Mañana"), QStringLiteral("Base"), 1);
        viaje(10, 2, QStringLiteral("Receta D'Angelo"), 500, QStringLiteral("Tarde"), QStringLiteral("Verano"), 2);
        viaje(10, 3, QStringLiteral("VACAS"), 250, QStringLiteral("Tarde"), QStringLiteral("Base"), 1);
        viaje(11, 1, QStringLiteral("Vacas"), 1000, QStringLiteral("Mañana"), QStringLiteral("Base"), 1);
        // 30 April: prescription 9, trip 7 loaded 880.5 and unloaded 870.
        lectura(1, d0, 9, 7);
        carga(1, 500.25);
        carga(1, 380.25);
        descarga(1, QStringLiteral("Vaquillonas"), 870);
        // 1 May: trip 1 under 11 (two readings), trip 2 under 10, and a
        // reading of 9's trip 7 that day.
        lectura(2, d1, 11, 1);
        carga(2, 600);
        descarga(2, QStringLiteral("Vaquillonas"), 590);
        // Loads add up over both readings, 600 + 410.4 = 1010.4, while the unload stays at 590.
        lectura(3, d1, 11, 1);
        carga(3, 410.4);
        lectura(4, d1, 10, 2);
        carga(4, 480);
        descarga(4, QStringLiteral("Toros"), 470);
        // No unload follows, so the trip has no unload sum that day, which the tests tell apart
        // from zero.
        lectura(5, d1, 9, 7);
        carga(5, 100);
    }
};

}  // namespace pellavo::test
