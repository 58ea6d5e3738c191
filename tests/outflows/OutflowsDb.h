// A company database on each engine for the feeding outflows: one per test
// suite and engine, the feed, recipe, herd, reading, template and
// prescription tables emptied before each test, messages scripted.
#pragma once
#include <gtest/gtest.h>

#include <map>

#include "feeds/FeedsDb.h"

namespace pellavo::test {

// Suites derive from this fixture, seed rows through its helpers and then run code that reads its
// connection from G(). The databases outlive a single test, so a test may rely only on what
// SetUp() resets: the listed tables and three globals. The helpers are plain inserts with bound
// values, and each test chooses its own ids.
class OutflowsDbTest : public ::testing::TestWithParam<db::Engine> {
public:
    // The map is a function static, so without this the databases would stay open until the
    // program ends. A later suite starts with an empty map and creates its own.
    static void TearDownTestSuite() { databases().clear(); }

protected:
    void SetUp() override {
        // The first lookup for an engine inserts a null pointer, which the next line fills. Later
        // tests of the suite find the database ready.
        auto& slot = databases()[GetParam()];
        if (!slot) slot = CompanyDb::create(GetParam());
        m_conn = slot->conn;
        // Rows go, tables stay. Detail tables come before the tables their ids point to, such as
        // lectura_carga before lectura_viajes and detalle_dieta before dietas. A test that writes
        // to a table not listed here leaves its rows to the next test.
        for (const char* t :
             {"lectura_carga", "lectura_descarga", "lectura_viajes", "Cargas_Automaticos", "Descargas_Automaticos",
              "Viajes_Automaticos", "prescripcion_viajes", "prescripcion_detalle_alimentos", "prescripcion_descarga",
              "prescripcion_detalle_concentrado", "prescripcion_alimentos", "Prescripcion_Rodeos",
              "Prescripcion_lectura_Comederos", "prescripcion_operarios", "prescripcion", "rodeos",
              "lectura_comederos", "sobrantes_x_rodeos", "viajes_descarga", "viajes", "detalle_dieta", "dietas",
              "detalle_concentrado", "precio_x_alimento", "Precio_Leche", "Detalle_Produccion_Lactea",
              "Produccion_Lactea", "alimentos"})
            m_conn->execute(QStringLiteral("delete from ") + t);
        // These globals are process-wide, so they are set again for each test, whatever the one
        // before left in them.
        G().Conexion_Principal = m_conn;
        G().Separador_Decimal = QStringLiteral(",");
        G().MS_Alimento = 0;
    }
    // Drops the global's share of the connection. Otherwise it could outlive the database that
    // TearDownTestSuite() destroys.
    void TearDown() override { G().Conexion_Principal.reset(); }

    db::Connection& conn() { return *m_conn; }
    QVariant scalar(const QString& sql, const db::Params& p = {}) { return m_conn->scalar(sql, p); }
    // The table name is joined into the statement, not bound, so pass a plain identifier.
    int count(const QString& table) { return scalar("select count(*) from " + table).toInt(); }
    // The company of this suite and engine.
    const CompanyDb& companyDb() const { return *databases()[GetParam()]; }

    // A feed; kind: "A" plain, "C" concentrate, "M" mix, "S" leftover, "" none.
    void feed(qint64 id, const QString& name, const QVariant& ms, const QString& kind = "A",
              const QVariant& adicionado = 0.0, bool inactive = false) {
        // Flags are stored as -1 for yes and 0 for no. A mix also counts as a concentrate: "M"
        // binds alimento 0, concentrado -1, mezcla -1, sobrante 0, while "C" sets concentrado
        // alone.
        m_conn->execute(QStringLiteral("insert into alimentos (id, descripcion, ms, adicionado, alimento, concentrado, "
                                       "mezcla, sobrante, rigurosidad, Total, inactivo) "
                                       "values (?, ?, ?, ?, ?, ?, ?, ?, 10, 0, ?)"),
                        {id, name, ms, adicionado, kind == "A" ? -1 : 0, kind == "C" || kind == "M" ? -1 : 0,
                         kind == "M" ? -1 : 0, kind == "S" ? -1 : 0, inactive ? -1 : 0});
    }
    // Inserts a row marked current (vigente -1) and never retires an earlier one. The QVariant
    // lets a test store a null price.
    void price(qint64 id, const QVariant& precio) {
        m_conn->execute(QStringLiteral("insert into precio_x_alimento (id_ali, fecha, id_med, precio, vigente) "
                                       "values (?, ?, 1, ?, -1)"),
                        {id, QDateTime(QDate(2024, 1, 1), QTime(0, 0)), precio});
    }
    // Adds the line only; the feeds behind both ids need their own feed() calls.
    void comp(qint64 idCon, qint64 idAli, double prop, int orden) {
        m_conn->execute(QStringLiteral("insert into detalle_concentrado (id_con, id_ali, prop, orden, prop_ms) "
                                       "values (?, ?, ?, ?, 0)"),
                        {idCon, idAli, prop, orden});
    }
    void recipe(qint64 id, const QString& name, double nominal = 0) {
        m_conn->execute(QStringLiteral("insert into dietas (id_dieta, descripcion, fecha, ms, nominal, delpro) "
                                       "values (?, ?, ?, 0, ?, 0)"),
                        {id, name, QDate(2024, 3, 1), nominal});
    }
    // ctc is bound after orden, against the parameter order, because the columns run orden, CTC.
    // Both are numbers, so a swap would raise no error.
    void line(qint64 idDieta, qint64 idAlim, double cantidad, double ctc, int orden) {
        m_conn->execute(QStringLiteral("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, "
                                       "no_modif) values (?, ?, ?, 0, ?, ?, 0, 0)"),
                        {idDieta, idAlim, cantidad, orden, ctc});
    }
    // The defaults 1, 2 and 3 differ, so a mixed-up category, activity or pen shows in the result.
    void herd(const QString& id, const QString& name, int heads, int cat = 1, int act = 2, int pen = 3) {
        m_conn->execute(QStringLiteral("insert into rodeos (id, id_cat, descripcion, produce, consumo, entrega, "
                                       "cabezas, produccion, actividad, corral, Prioridad) "
                                       "values (?, ?, ?, 0, '', 0, ?, 0, ?, ?, 1)"),
                        {id, cat, name, heads, act, pen});
    }
    // Only the trip's header, with zero totals and no prescription (id_pres 0). Loads and unloads
    // are inserted separately.
    void reading(qint64 id) {
        m_conn->execute(QStringLiteral("insert into lectura_viajes (id, turno, id_receta, des_receta, fecha, cab_tot, "
                                       "kg_tot_sug, kg_tot_real, id_prg, id_pres, Kg_Tot_Pres) "
                                       "values (?, 1, 1, 'Receta', ?, 0, 0, 0, 0, 0, 0)"),
                        {id, QDateTime(QDate(2024, 5, 1), QTime(0, 0))});
    }

    QStringList messages() const { return m_msgs->messageTexts(); }

    ui::ScopedScriptedMessages m_msgs;
    // Null until SetUp() runs, so the helpers can't be used from a derived constructor.
    std::shared_ptr<db::Connection> m_conn;

private:
    // Built on first use and shared by all suites deriving from this class. companyDb()
    // dereferences its entry unchecked and relies on SetUp() having filled it.
    static std::map<db::Engine, std::unique_ptr<CompanyDb>>& databases() {
        static std::map<db::Engine, std::unique_ptr<CompanyDb>> d;
        return d;
    }
};

}  // namespace pellavo::test
