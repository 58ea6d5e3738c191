// A company database on each engine with a small audit fixture: five trip
// readings of May 2024 (a planned one with every kind of line, a shift-99
// one, one whose prescription trip is missing, one without lines and one
// outside the range), the prescription trips, operators, feeds of
// strictness 10, 5, 0 and null, herds and the catalogues.
#pragma once
#include <gtest/gtest.h>

#include <map>

#include "core/schema/Schema.h"
#include "feeds/FeedsDb.h"

namespace pellavo::test {

// Base for tests that need audit data. Creating a database is done once for each engine and shared
// by the tests of a suite; what separates the tests is that SetUp empties the tables. Tables stay
// empty until the derived class calls fixture() or the insert helpers.
class AuditDbTest : public ::testing::TestWithParam<db::Engine> {
public:
    // Runs once after the last test of a suite, when no test object holds a connection any more.
    // Clearing the map makes the next suite create its databases anew.
    static void TearDownTestSuite() { databases().clear(); }

protected:
    void SetUp() override {
        // A reference into the map, so the database created on first use is stored there for the
        // following tests on that engine.
        auto& slot = databases()[GetParam()];
        if (!slot) slot = CompanyDb::create(GetParam());
        m_conn = slot->conn;
        // A table that a helper or the tested code writes to must be in this list, or its rows
        // leak into the next test. Generated ids need not restart, which is why tests look lines
        // up or keep the id returned.
        for (const char* t : {"lectura_carga", "lectura_descarga", "lectura_viajes", "prescripcion_viajes",
                              "prescripcion_operarios", "alimentos", "usuario", "rodeos", "categorias_hacienda",
                              "actividad", "corral", "turnos", "escenarios", "historial_modificaciones", "prescripcion"})
            m_conn->execute(QStringLiteral("delete from ") + t);
        G().Conexion_Principal = m_conn;
        G().Separador_Decimal = QStringLiteral(",");
        // Copied before the score limits are changed, so that TearDown can put back those four and
        // the chart setting.
        m_saved = G();
        // The limits meet at one decimal: 9.0 and up, 5.0 to 8.9, and 4.9 and below. The fixture's
        // scores of 9.0 and 5.0 fall exactly on the lower edges.
        G().Puntaje_Bien = 9.0;
        G().Puntaje_Regular_Desde = 5.0;
        G().Puntaje_Regular_Hasta = 8.9;
        G().Puntaje_Mal = 4.9;
        G().Mostrar_Grafico = true;
    }
    void TearDown() override {
        G().Puntaje_Bien = m_saved.Puntaje_Bien;
        G().Puntaje_Regular_Desde = m_saved.Puntaje_Regular_Desde;
        G().Puntaje_Regular_Hasta = m_saved.Puntaje_Regular_Hasta;
        G().Puntaje_Mal = m_saved.Puntaje_Mal;
        G().Mostrar_Grafico = m_saved.Mostrar_Grafico;
        // The global reference is dropped, while the map still owns the database for the next
        // test.
        G().Conexion_Principal.reset();
    }

    db::Connection& conn() { return *m_conn; }
    QVariant scalar(const QString& sql, const db::Params& p = {}) { return m_conn->scalar(sql, p); }

    static QDate day(int d) { return QDate(2024, 5, d); }
    // A time of day on 30 December 1899, the zero date of Visual Basic dates, so the value carries
    // a time and no real day.
    static QDateTime at(int h, int m) { return QDateTime(QDate(1899, 12, 30), QTime(h, m)); }

    // Adds a trip with its three totals at 0, whatever lines follow, so tests can tell whether a
    // correction recomputed them. Note the order: the arguments are pres, prg, but the columns are
    // id_prg, id_pres, so prg is bound first. Without kgPres the prescribed kilograms are null.
    void reading(int id, const QDate& fecha, int turno, int pres, int prg, const QString& receta,
                 const QVariant& kgPres = {}) {
        m_conn->execute(QStringLiteral("insert into lectura_viajes (id, turno, id_receta, des_receta, fecha, cab_tot, "
                                       "kg_tot_sug, kg_tot_real, id_prg, id_pres, Kg_Tot_Pres) "
                                       "values (?, ?, 1, ?, ?, 0, 0, 0, ?, ?, ?)"),
                        {id, turno, receta, QDateTime(fecha, QTime(0, 0)), prg, pres, kgPres});
    }
    // Returns the new line's id_mod, which must be read right after the insert on the same
    // connection. The trip's totals are not touched, and an omitted kgPres or estado is stored as
    // null.
    qint64 load(int trip, int feed, const QString& name, double sug, double real, const QDateTime& hora, int ope,
                const QVariant& kgPres = {}, const QVariant& estado = {}) {
        m_conn->execute(QStringLiteral("insert into lectura_carga (id_viaje, id_alim, Descripcion, Porcentaje, Kg_Sug, "
                                       "Kg_Real, Hora, Operario, Kg_Prescriptos, estado) "
                                       "values (?, ?, ?, 0, ?, ?, ?, ?, ?, ?)"),
                        {trip, feed, name, sug, real, hora, ope, kgPres, estado});
        return m_conn->lastInsertId();
    }
    // Like load(), with herd, heads and place as well. The suggested kilograms come before the
    // real ones, and gps, estado and kgPres are null unless given.
    qint64 unload(int trip, int herd, const QString& name, double heads, int cat, int act, int pen, double sug,
                  double real, const QDateTime& hora, int ope, const QVariant& gps = {}, const QVariant& estado = {},
                  const QVariant& kgPres = {}) {
        m_conn->execute(QStringLiteral("insert into lectura_descarga (id_viaje, id_rodeo, Descripcion, Cabezas, "
                                       "Categoria, Actividad, Corral, Kg_Sug, Kg_Real, Hora, Operario, gps, estado, "
                                       "Kg_Prescriptos) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {trip, herd, name, heads, cat, act, pen, sug, real, hora, ope, gps, estado, kgPres});
        return m_conn->lastInsertId();
    }
    // Strictness is a QVariant so that null can be stored, which is a different case from 0.
    void feed(int id, const QString& name, const QVariant& strictness) {
        m_conn->execute(QStringLiteral("insert into alimentos (id, descripcion, ms, adicionado, alimento, concentrado, "
                                       "mezcla, sobrante, rigurosidad, Total, inactivo) "
                                       "values (?, ?, 50, 0, -1, 0, 0, 0, ?, 0, 0)"),
                        {id, name, strictness});
    }
    void user(int id, const QString& nombre, const QString& apellido) {
        m_conn->execute(QStringLiteral("insert into usuario (Id_Tipo_Usuario, nombre, apellido, dni, direccion, "
                                       "telefono, clave, nick, operario, defa, id) "
                                       "values (1, ?, ?, 0, '', '', '', '', -1, 0, ?)"),
                        {nombre, apellido, id});
    }
    void prescription(int id) {
        m_conn->execute(QStringLiteral("insert into prescripcion (id, fecha, hora, precio_leche) values (?, ?, ?, 0)"),
                        {id, QDateTime(QDate(2024, 5, 1), QTime(0, 0)), QDateTime(QDate(1899, 12, 30), QTime(8, 0))});
    }
    // A reading finds its prescribed trip by both numbers: pres matches id_prescripcion and prg
    // matches id_viaje. Shift and scenario are stored as text, not as catalogue ids.
    void prescribedTrip(int pres, int trip, const QString& turno, const QString& escenario) {
        m_conn->execute(QStringLiteral("insert into prescripcion_viajes (id_prescripcion, id_viaje, descripcion, turno, "
                                       "escenario, kilos) values (?, ?, 'Receta', ?, ?, 0)"),
                        {pres, trip, turno, escenario});
    }
    void prescribedOperator(int pres, int trip, int ope, const QString& name) {
        m_conn->execute(QStringLiteral("insert into prescripcion_operarios (id_prescripcion, id_viaje, id_ope, "
                                       "Nom_ope) values (?, ?, ?, ?)"),
                        {pres, trip, ope, name});
    }
    // Table and column names cannot be bound as parameters, so they are placed in the text and
    // must be constants; id and name are bound.
    void named(const QString& table, const QString& idCol, const QString& nameCol, int id, const QString& name) {
        m_conn->execute(QStringLiteral("insert into %1 (%2, %3) values (?, ?)").arg(table, idCol, nameCol), {id, name});
    }
    void herd(const QString& id, const QString& name) {
        m_conn->execute(QStringLiteral("insert into rodeos (id, id_cat, descripcion, produce, consumo, entrega, "
                                       "cabezas, produccion, actividad, corral, Prioridad) "
                                       "values (?, 1, ?, 0, '', 0, 100, 0, 1, 1, 1)"),
                        {id, name});
    }

    // The audit fixture. Trip 101 (planned, "Mañana"/"Invierno", recipe with
    // an apostrophe, prescribed 3,000 kg):
    //   loads  Maiz     1000/1000 strictness 10 -> 10    by Juan (prescription name)
    //          Silo     100/125   strictness 5  -> 5.0   by Juan
    //          Sal      50/50     strictness 0  -> 0     by Pedro (user name)
    //          Nucleo   100/90    strictness null -> 9.0 by 7 (nobody: "Anonimo")
    //   unloads Rodeo A 500/500 herd 5, 100 heads, GPS, state "L"      -> 10
    //           Rodeo A 500/450 herd 5, 101 heads, GPS ",", no state   -> 9.0
    //           Rodeo B 0/20    herd 6, 100 heads, GPS null, "modif", unknown pen -> 0
    // Trip 102: shift 99, one load 200/190 of Maiz by Pedro, "Otra".
    // Trip 103: prescription 77 missing, one unload 300/300 herd 6 by Pedro.
    // Trip 104: no lines, prescribed 500.
    // Trip 105: 10 June, outside the range.
    void fixture() {
        feed(1, QStringLiteral("Maiz"), 10);
        feed(2, QStringLiteral("Silo"), 5);
        feed(3, QStringLiteral("Sal"), 0);
        feed(4, QStringLiteral("Nucleo"), QVariant());
        user(1, QStringLiteral("Juan"), QStringLiteral("Perez"));
        user(2, QStringLiteral("Pedro"), QStringLiteral("Gomez"));
        named(QStringLiteral("categorias_hacienda"), QStringLiteral("id_cat"), QStringLiteral("categoria"), 1,
              QStringLiteral("Novillos"));
        named(QStringLiteral("actividad"), QStringLiteral("id"), QStringLiteral("descripcion"), 1,
              QStringLiteral("Engorde"));
        named(QStringLiteral("corral"), QStringLiteral("id_corral"), QStringLiteral("descripcion"), 1,
              QStringLiteral("Corral 1"));
        named(QStringLiteral("turnos"), QStringLiteral("id"), QStringLiteral("descripcion"), 1,
              QStringLiteral("Mañana"));
        named(QStringLiteral("escenarios"), QStringLiteral("id"), QStringLiteral("descripcion"), 1,
              QStringLiteral("Invierno"));
        herd(QStringLiteral("5"), QStringLiteral("Rodeo A"));
        herd(QStringLiteral("6"), QStringLiteral("Rodeo B"));
        prescription(10);
        prescribedTrip(10, 1, QStringLiteral("Mañana"), QStringLiteral("Invierno"));
        prescribedTrip(10, 2, QStringLiteral("Tarde"), QStringLiteral("Verano"));
        // Only operator 1 has a name in the prescription, and it differs from the user table's
        // "Juan", so a test can tell which source was used. Operator 2 must come from the user
        // table, and 7 is in neither.
        prescribedOperator(10, 1, 1, QStringLiteral("Juan de la planilla"));

        reading(101, day(3), 1, 10, 1, kReceta, 3000);
        load(101, 1, QStringLiteral("Maiz"), 1000, 1000, at(8, 0), 1, 1000, QStringLiteral("M"));
        load(101, 2, QStringLiteral("Silo"), 100, 125, at(8, 5), 1);
        load(101, 3, QStringLiteral("Sal"), 50, 50, at(8, 10), 2);
        load(101, 4, QStringLiteral("Nucleo"), 100, 90, at(8, 15), 7);
        unload(101, 5, QStringLiteral("Rodeo A"), 100, 1, 1, 1, 500, 500, at(9, 0), 1, QStringLiteral("-34.6,-58.4"),
               QStringLiteral("L"), 500);
        unload(101, 5, QStringLiteral("Rodeo A"), 101, 1, 1, 1, 500, 450, at(9, 5), 1, QStringLiteral(","));
        // Pen 9 has no row in corral, where only pen 1 exists. The suggested 0 kg makes this the
        // line without a percentage.
        unload(101, 6, QStringLiteral("Rodeo B"), 100, 1, 1, 9, 0, 20, at(9, 10), 1, QVariant(),
               QStringLiteral("modif"));
        // Prescription 0 and trip 0 match no prescribed trip, so this reading has no scenario and
        // drops out when one is chosen as a filter.
        reading(102, day(4), 99, 0, 0, QStringLiteral("Otra"));
        load(102, 1, QStringLiteral("Maiz"), 200, 190, at(7, 0), 2);
        reading(103, day(4), 2, 77, 1, QStringLiteral("Otra"));
        unload(103, 6, QStringLiteral("Rodeo B"), 80, 1, 1, 1, 300, 300, at(7, 30), 2);
        reading(104, day(5), 1, 10, 2, QStringLiteral("Otra"), 500);
        // Points to the same prescribed trip as 101, so the date alone keeps it out of a May view.
        reading(105, QDate(2024, 6, 10), 1, 10, 1, QStringLiteral("Otra"));
    }

    // Inline, so that the header can be included in several sources with a single definition. The
    // apostrophe tests quoting in statements that use the recipe name.
    inline static const QString kReceta = QStringLiteral("Novillos d'Ana");

    QStringList messages() const { return m_msgs->messageTexts(); }

    // Lives as long as the test object, which GoogleTest builds anew for each test, so messages()
    // starts empty every time.
    ui::ScopedScriptedMessages m_msgs;
    std::shared_ptr<db::Connection> m_conn;
    Globals m_saved;

private:
    // A static inside the function is built on first use, so no order of initialization between
    // source files matters. All suites in the program that derive from this class share the map.
    static std::map<db::Engine, std::unique_ptr<CompanyDb>>& databases() {
        static std::map<db::Engine, std::unique_ptr<CompanyDb>> d;
        return d;
    }
};

}  // namespace pellavo::test
