// A company database on each engine for the prescription windows: one per
// test suite and engine, the prescription copies and the trip readings
// emptied before each test, messages scripted, Conexion_Principal set.
#pragma once
#include <gtest/gtest.h>

#include <map>

#include "feeds/FeedsDb.h"

namespace pellavo::test {

// Rows outlive a test, because the database is kept for the whole suite; tests are isolated only
// by the deletes in SetUp. A helper that writes to another table needs that table added to the
// list there. The helpers insert directly and check nothing, so a test can build incomplete data,
// such as a herd unloaded without a copy.
class PrescriptionsDbTest : public ::testing::TestWithParam<db::Engine> {
public:
    // Runs once after both engines' tests of a suite. Emptying the map destroys its databases, and
    // the next suite that uses this fixture creates its own.
    static void TearDownTestSuite() { databases().clear(); }

protected:
    void SetUp() override {
        // Indexing the map inserts a null pointer on an engine's first test; the reference lets
        // the next line fill that same entry.
        auto& slot = databases()[GetParam()];
        if (!slot) slot = CompanyDb::create(GetParam());
        m_conn = slot->conn;
        // The rows that carry a prescription's id are emptied before prescripcion itself, and the
        // reading details before lectura_viajes.
        for (const char* t : {"lectura_carga", "lectura_descarga", "lectura_viajes", "prescripcion_viajes",
                              "prescripcion_detalle_alimentos", "prescripcion_sobrantes", "prescripcion_descarga",
                              "prescripcion_operarios", "Prescripcion_Rodeos", "prescripcion"})
            m_conn->execute(QStringLiteral("delete from ") + t);
        // The windows are built without a connection argument, so they are given one here. It is
        // set for each test because a test may have put another connection in its place.
        G().Conexion_Principal = m_conn;
        // Expected texts such as "0,35" and "60,50" rely on this comma.
        G().Separador_Decimal = QStringLiteral(",");
    }
    // Drops only the global reference; the suite's database stays in the map for the next test.
    void TearDown() override { G().Conexion_Principal.reset(); }

    db::Connection& conn() { return *m_conn; }
    QVariant scalar(const QString& sql, const db::Params& p = {}) { return m_conn->scalar(sql, p); }

    // Day and time are stored apart: fecha holds the day at midnight, hora the time on 30/12/1899,
    // the zero day of Access dates.
    void prescription(int id, const QDate& day, const QTime& time, double milk = 0.35) {
        m_conn->execute(QStringLiteral("insert into prescripcion (id, fecha, hora, precio_leche) values (?, ?, ?, ?)"),
                        {id, QDateTime(day, QTime(0, 0)), QDateTime(QDate(1899, 12, 30), time), milk});
    }
    // The recipe's name goes to descripcion, while receta is '1' for every trip, so only the
    // description tells two recipes apart.
    void trip(int pres, int trip, const QString& recipe, double kilos, const QString& shift = QStringLiteral("Mañana"),
              const QString& scenario = QStringLiteral("Base")) {
        m_conn->execute(QStringLiteral("insert into prescripcion_viajes (id_prescripcion, id_viaje, descripcion, fecha, "
                                       "turno, receta, escenario, id_escenario, kilos, ms_receta) "
                                       "values (?, ?, ?, ?, ?, '1', ?, 1, ?, 100)"),
                        {pres, trip, recipe, QDateTime(QDate(2024, 5, 1), QTime(0, 0)), shift, scenario, kilos});
    }
    void feed(int pres, int trip, int feed, const QString& name, double porc, double kilos) {
        m_conn->execute(QStringLiteral("insert into prescripcion_detalle_alimentos (id_prescripcion, id_viaje, "
                                       "id_alimento, Alimento, porcentaje, kilos) values (?, ?, ?, ?, ?, ?)"),
                        {pres, trip, feed, name, porc, kilos});
    }
    void leftover(int pres, int trip, int id, const QString& name, double porc) {
        m_conn->execute(QStringLiteral("insert into prescripcion_sobrantes (id_prescripcion, id_viaje, id_sobrante, "
                                       "sobrante, porc) values (?, ?, ?, ?, ?)"),
                        {pres, trip, id, name, porc});
    }
    // The herd id is text: "07" keeps its zero and has to be written the same way in herdCopy to
    // match.
    void unload(int pres, int trip, const QString& herd, const QString& name, double porc, double kilos) {
        m_conn->execute(QStringLiteral("insert into prescripcion_descarga (id_prescripcion, id_viaje, id_corral, "
                                       "nom_corral, porc, kilos) values (?, ?, ?, ?, ?, ?)"),
                        {pres, trip, herd, name, porc, kilos});
    }
    // The copy carries no trip id, so one row serves all trips of its prescription that unload the
    // herd.
    void herdCopy(int pres, const QString& id, int heads) {
        m_conn->execute(QStringLiteral("insert into Prescripcion_Rodeos (Id_Prescripcion, Id, Id_Cat, Descripcion, "
                                       "produce, consumo, entrega, cabezas, produccion, actividad, corral) "
                                       "values (?, ?, 1, 'x', 0, '', 0, ?, 0, 1, 1)"),
                        {pres, id, heads});
    }
    void operatorOf(int pres, int trip, int id, const QString& name) {
        m_conn->execute(QStringLiteral("insert into prescripcion_operarios (id_prescripcion, id_viaje, id_ope, Nom_ope) "
                                       "values (?, ?, ?, ?)"),
                        {pres, trip, id, name});
    }
    // The fixed 111 here, 222 in readingLoad and 333 in readingUnload differ, so a test can tell
    // which prescribed kilograms were left untouched.
    void reading(int id, const QString& recipe, int pres, int prg, int shift = 1) {
        m_conn->execute(QStringLiteral("insert into lectura_viajes (id, turno, id_receta, des_receta, fecha, cab_tot, "
                                       "kg_tot_sug, kg_tot_real, id_prg, id_pres, Kg_Tot_Pres) "
                                       "values (?, ?, 1, ?, ?, 0, 0, 0, ?, ?, 111)"),
                        {id, shift, recipe, QDateTime(QDate(2024, 5, 1), QTime(0, 0)), prg, pres});
    }
    // The id_viaje written here is the reading's own id, not that of a planned trip.
    void readingLoad(int reading, int feed) {
        m_conn->execute(QStringLiteral("insert into lectura_carga (id_viaje, id_alim, Descripcion, Porcentaje, Kg_Sug, "
                                       "Kg_Real, Operario, Kg_Prescriptos) values (?, ?, 'A', 10, 1, 1, 0, 222)"),
                        {reading, feed});
    }
    void readingUnload(int reading, int herd) {
        m_conn->execute(QStringLiteral("insert into lectura_descarga (id_viaje, id_rodeo, Descripcion, Cabezas, "
                                       "Kg_Sug, Kg_Real, Operario, Kg_Prescriptos) values (?, ?, 'R', 1, 1, 1, 0, 333)"),
                        {reading, herd});
    }

    QStringList messages() const { return m_msgs->messageTexts(); }

    ui::ScopedScriptedMessages m_msgs;
    std::shared_ptr<db::Connection> m_conn;

private:
    // A local static of an inline member is one object for the whole program, so the test files
    // that include this header share the map.
    static std::map<db::Engine, std::unique_ptr<CompanyDb>>& databases() {
        static std::map<db::Engine, std::unique_ptr<CompanyDb>> d;
        return d;
    }
};

}  // namespace pellavo::test
