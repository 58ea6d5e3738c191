// A company database on each engine for the reading procedures: one per
// test suite and engine, readings, prescriptions, herds and templates
// emptied before each test, messages scripted, Conexion_Principal set.
#pragma once
#include <gtest/gtest.h>

#include <map>

#include "feeds/FeedsDb.h"

namespace pellavo::test {

// Derived suites run once per engine: SetUp finds or creates that engine's database and points the
// global state at it, and the helpers then insert the rows a test needs through the same
// connection. The helpers only insert, so a test picks its own ids and links rows by passing the
// same prescription, trip or reading id to several of them. The databases live in a static map
// that outlasts each test, while the connection pointer and scripted messages belong to the
// fixture object, which gtest builds anew per test.
class ReadingsDbTest : public ::testing::TestWithParam<db::Engine> {
public:
    // Every suite derived from this class shares the one map, so clearing it here makes the next
    // suite start with newly created databases.
    static void TearDownTestSuite() { databases().clear(); }

protected:
    void SetUp() override {
        // Must stay a reference: the new database is assigned through it into the map, where the
        // suite's later tests find it.
        auto& slot = databases()[GetParam()];
        if (!slot) slot = CompanyDb::create(GetParam());
        m_conn = slot->conn;
        // Detail tables come before the tables whose ids they carry. Tables not listed keep their
        // rows from one test to the next, so a suite writing to others must empty them itself.
        for (const char* t : {"lectura_carga", "lectura_descarga", "lectura_viajes", "Cargas_Automaticos",
                              "Descargas_Automaticos", "Viajes_Automaticos", "prescripcion_viajes",
                              "prescripcion_detalle_alimentos", "prescripcion_descarga", "Prescripcion_Rodeos",
                              "prescripcion", "rodeos"})
            m_conn->execute(QStringLiteral("delete from ") + t);
        G().Conexion_Principal = m_conn;
        G().Separador_Decimal = QStringLiteral(",");
    }
    // Drops only the global's share of the connection; the database stays in the map for the next
    // test.
    void TearDown() override { G().Conexion_Principal.reset(); }

    db::Connection& conn() { return *m_conn; }
    QVariant scalar(const QString& sql, const db::Params& p = {}) { return m_conn->scalar(sql, p); }

    void prescription(int id) {
        m_conn->execute(QStringLiteral("insert into prescripcion (id, fecha, hora, precio_leche) values (?, ?, ?, 0)"),
                        {id, QDateTime(QDate(2024, 5, 1), QTime(0, 0)), QTime(8, 0)});
    }
    void herd(const QString& id, const QString& name, int heads, int cat = 1, int act = 2, int pen = 3) {
        // Values are bound in column order, not argument order: cat goes before name, and heads
        // before act and pen.
        m_conn->execute(QStringLiteral("insert into rodeos (id, id_cat, descripcion, produce, consumo, entrega, "
                                       "cabezas, produccion, actividad, corral, Prioridad) "
                                       "values (?, ?, ?, 0, '', 0, ?, 0, ?, ?, 1)"),
                        {id, cat, name, heads, act, pen});
    }
    // The herd as copied under a prescription; give it figures other than herd()'s to tell which
    // of the two a procedure read.
    void snapshotHerd(int pres, const QString& id, int heads, int cat, int act, int pen) {
        m_conn->execute(QStringLiteral("insert into Prescripcion_Rodeos (Id_Prescripcion, Id, Id_Cat, Descripcion, "
                                       "produce, consumo, entrega, cabezas, produccion, actividad, corral) "
                                       "values (?, ?, ?, 'x', 0, '', 0, ?, 0, ?, ?)"),
                        {pres, id, cat, heads, act, pen});
    }
    void prescribedTrip(int pres, int trip, const QVariant& kilos) {
        m_conn->execute(QStringLiteral("insert into prescripcion_viajes (id_prescripcion, id_viaje, descripcion, "
                                       "kilos, ms_receta) values (?, ?, 'Receta', ?, 100)"),
                        {pres, trip, kilos});
    }
    void prescribedFeed(int pres, int trip, int feed, const QVariant& kilos) {
        m_conn->execute(QStringLiteral("insert into prescripcion_detalle_alimentos (id_prescripcion, id_viaje, "
                                       "id_alimento, Alimento, porcentaje, kilos) values (?, ?, ?, 'A', 10, ?)"),
                        {pres, trip, feed, kilos});
    }
    // The herd's id goes into id_corral, as text here, whereas unload() takes it as a number for
    // id_rodeo.
    void prescribedUnload(int pres, int trip, const QString& herd, const QString& name, const QVariant& kilos) {
        m_conn->execute(QStringLiteral("insert into prescripcion_descarga (id_prescripcion, id_viaje, id_corral, "
                                       "nom_corral, porc, kilos) values (?, ?, ?, ?, 50, ?)"),
                        {pres, trip, herd, name, kilos});
    }
    // The arguments take pres before prg, but the columns run id_prg, id_pres, so the bound list
    // swaps them.
    void reading(int id, int shift, const QVariant& pres, const QVariant& prg, const QVariant& kgTotPres = {}) {
        m_conn->execute(QStringLiteral("insert into lectura_viajes (id, turno, id_receta, des_receta, fecha, cab_tot, "
                                       "kg_tot_sug, kg_tot_real, id_prg, id_pres, Kg_Tot_Pres) "
                                       "values (?, ?, 1, 'Receta', ?, 0, 0, 0, ?, ?, ?)"),
                        {id, shift, QDateTime(QDate(2024, 5, 1), QTime(0, 0)), prg, pres, kgTotPres});
    }
    // The first argument is the id given to reading(), stored as id_viaje, not a prescribed trip's
    // number.
    void load(int reading, int feed, const QVariant& kgPres) {
        m_conn->execute(QStringLiteral("insert into lectura_carga (id_viaje, id_alim, Descripcion, Porcentaje, Kg_Sug, "
                                       "Kg_Real, Operario, Kg_Prescriptos) values (?, ?, 'A', 10, 1, 1, 0, ?)"),
                        {reading, feed, kgPres});
    }
    void unload(int reading, int herd, const QVariant& kgPres) {
        m_conn->execute(QStringLiteral("insert into lectura_descarga (id_viaje, id_rodeo, Descripcion, Cabezas, "
                                       "Kg_Sug, Kg_Real, Operario, Kg_Prescriptos) values (?, ?, 'R', 1, 1, 1, 0, ?)"),
                        {reading, herd, kgPres});
    }

    QStringList messages() const { return m_msgs->messageTexts(); }

    ui::ScopedScriptedMessages m_msgs;
    std::shared_ptr<db::Connection> m_conn;

private:
    // Static because TearDownTestSuite runs without a fixture object; the map is built on first
    // use.
    static std::map<db::Engine, std::unique_ptr<CompanyDb>>& databases() {
        static std::map<db::Engine, std::unique_ptr<CompanyDb>> d;
        return d;
    }
};

}  // namespace pellavo::test
