// A company database on each engine for the feed and recipe tests: one per
// test suite and engine, its feed and recipe tables emptied before each test
// (water put back), message boxes scripted, Conexion_Principal set to it.
#pragma once
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <map>
#include <memory>

#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "core/ui/ScriptedMessages.h"
#include "shell/CompanyCatalog.h"

namespace pellavo::test {

// Becomes the end of each test's name, where GoogleTest accepts only letters, digits and
// underscores and wants no duplicates.
inline std::string engineName(const ::testing::TestParamInfo<db::Engine>& info) {
    return info.param == db::Engine::Sqlite ? "Sqlite" : "MySql";
}

// A company database built from the catalog on the engine.
struct CompanyDb {
    // One of dir and schema is set, according to the engine. Members are destroyed in reverse
    // order, so conn is let go before the folder or schema it works on; keep it declared last.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<MySqlSchema> schema;
    std::shared_ptr<db::Connection> conn;

    // With build false the database is left without the catalog's tables, though the catalog
    // itself is installed.
    static std::unique_ptr<CompanyDb> create(db::Engine engine, bool build = true) {
        shell::installCompanyCatalog();
        auto d = std::make_unique<CompanyDb>();
        if (engine == db::Engine::Sqlite) {
            d->dir = std::make_unique<QTemporaryDir>();
            d->conn = db::openSqlite(d->dir->filePath(QStringLiteral("empresa.mdb")), db::OpenMode::Create);
            // A scratch file: no syncs.
            d->conn->execute(QStringLiteral("PRAGMA synchronous = OFF"));
        } else {
            d->schema = std::make_unique<MySqlSchema>();
            d->conn = d->schema->connect();
        }
        if (build) schema::buildCompanySchema(*d->conn, schema::companyCatalog());
        return d;
    }

    // A connection of another desk to the same company: with Access SQL as
    // the program's own, or without (plain statements for the server).
    std::shared_ptr<db::Connection> openDesk(bool accessSql = true) const {
        // A set dir means SQLite, where accessSql has no effect. The file exists by now, so it is
        // opened without the Create mode.
        if (dir) return db::openSqlite(dir->filePath(QStringLiteral("empresa.mdb")));
        db::MySqlParams p = schema->params();
        p.accessSql = accessSql;
        return db::openMySql(p);
    }
};

// Building a company is slow work to repeat, so tests share one for each engine and start from
// emptied tables. A test that writes to tables outside the list in SetUp has to clean them itself.
class FeedsDbTest : public ::testing::TestWithParam<db::Engine> {
public:
    // Runs after the suite's last test and drops the databases of both engines, so the next suite
    // builds its own.
    static void TearDownTestSuite() { databases().clear(); }

protected:
    void SetUp() override {
        // A reference into the map: the first test on an engine finds an empty slot and fills it,
        // and later ones reuse it.
        auto& slot = databases()[GetParam()];
        if (!slot) slot = CompanyDb::create(GetParam());
        m_conn = slot->conn;
        // Detail tables come before their headers and alimentos goes last, so no row is left
        // pointing at one already deleted.
        for (const char* t : {"Detalle_H_dieta", "H_dietas", "detalle_dieta", "dietas", "detalle_concentrado",
                              "precio_x_alimento", "Precio_Leche", "alimentos"})
            m_conn->execute(QStringLiteral("delete from ") + t);
        // Water takes id 1, the one recipes use for their water line, so the feeds of a test start
        // at 2.
        feed(1, "Agua", 0.0);
        G().Conexion_Principal = m_conn;
        G().Separador_Decimal = QStringLiteral(",");
        G().MS_Alimento = 0;
    }
    // Lets go of the global's share only; the map still keeps the database open for the next test.
    void TearDown() override { G().Conexion_Principal.reset(); }

    db::Connection& conn() { return *m_conn; }
    QVariant scalar(const QString& sql, const db::Params& p = {}) { return m_conn->scalar(sql, p); }

    // A plain feed (or with flags a concentrate or mix).
    void feed(qint64 id, const QString& name, const QVariant& ms, bool concentrado = false, bool mezcla = false,
              const QVariant& adicionado = 0.0) {
        // Flags are stored as -1 for true and 0 for false. A mix is made by passing both flags as
        // true.
        m_conn->execute(QStringLiteral("insert into alimentos (id, descripcion, ms, adicionado, alimento, concentrado, "
                                       "mezcla, sobrante, rigurosidad, Total, inactivo) "
                                       "values (?, ?, ?, ?, ?, ?, ?, 0, 10, 0, 0)"),
                        {id, name, ms, adicionado, concentrado ? 0 : -1, concentrado ? -1 : 0, mezcla ? -1 : 0});
    }
    // With propMs left at 0 the recalculation keeps prop; with amounts given it rebuilds prop from
    // them. For example 60 and 40 at dry matters 0.5 and 0.9 are 120 and 44.44 as fed, so 72.97
    // and 27.03 %.
    void comp(qint64 idCon, qint64 idAli, double prop, int orden, double propMs = 0) {
        m_conn->execute(QStringLiteral("insert into detalle_concentrado (id_con, id_ali, prop, orden, prop_ms) "
                                       "values (?, ?, ?, ?, ?)"),
                        {idCon, idAli, prop, orden, propMs});
    }
    void recipe(qint64 id, const QString& name, bool ms, double nominal, const QDate& fecha = QDate(2024, 3, 1)) {
        m_conn->execute(QStringLiteral("insert into dietas (id_dieta, descripcion, fecha, ms, nominal, delpro) "
                                       "values (?, ?, ?, ?, ?, 0)"),
                        {id, name, fecha, ms ? -1 : 0, nominal});
    }
    // The arguments follow another order than the columns: ctc comes before orden, and porc is
    // last. Cantidad is the dry-matter amount, ctc the as-fed one: 20 at a dry matter of 0.35 is
    // 7.
    void line(qint64 idDieta, qint64 idAlim, const QVariant& cantidad, const QVariant& ctc, int orden,
              const QVariant& porc = 0.0) {
        m_conn->execute(QStringLiteral("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, "
                                       "no_modif) values (?, ?, ?, ?, ?, ?, 0, 0)"),
                        {idDieta, idAlim, cantidad, porc, orden, ctc});
    }
    // Reads a single value, so it suits recipes that have the feed on one line.
    double ctc(qint64 idDieta, qint64 idAlim) {
        return scalar(QStringLiteral("select CTC from detalle_dieta where id_dieta = ? and id_alim = ?"),
                      {idDieta, idAlim})
            .toDouble();
    }
    double ms(qint64 id) { return scalar(QStringLiteral("select ms from alimentos where id = ?"), {id}).toDouble(); }

    QStringList messages() const { return m_msgs->messageTexts(); }
    // The company of this suite and engine.
    const CompanyDb& companyDb() const { return *databases()[GetParam()]; }

    ui::ScopedScriptedMessages m_msgs;
    std::shared_ptr<db::Connection> m_conn;

private:
    // A static inside the function is created on first use and is the same map for every suite in
    // the program, which is why each suite clears it when it ends.
    static std::map<db::Engine, std::unique_ptr<CompanyDb>>& databases() {
        static std::map<db::Engine, std::unique_ptr<CompanyDb>> d;
        return d;
    }
};

#define PELLAVO_BOTH_ENGINES(Suite)                                                                    \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(db::Engine::Sqlite, db::Engine::MySql), \
                             ::pellavo::test::engineName)

}  // namespace pellavo::test
