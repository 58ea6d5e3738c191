/*
 * Checks on both engines that the copies of a prescription stay tied to it, in a new database and
 * after an upgrade, and that the outflow templates mirror the reading tables. The first two tests
 * are driven by kCopies: copies() fills the tables in it and counts() reads them back in the same
 * order. The upgrade test lays out old tables, plants orphans and an incomplete reading, runs
 * Comprobar_Tablas, then checks both what was dropped and what was filled in. The template test
 * uses neither prescriptions nor these helpers.
 */
#include <gtest/gtest.h>

#include "core/schema/Ddl.h"
#include "core/schema/Upgrade.h"
#include "core/vb/VbError.h"
#include "feeds/FeedsDb.h"

using namespace pellavo;
using namespace pellavo::schema;
using db::Engine;

namespace {

// The order matters, as expected counts are compared by position. Positions 5, 7 and 8, counted
// from 0, are the tables the upgrade test leaves for Comprobar_Tablas to create.
const QStringList kCopies = {"prescripcion_viajes",           "prescripcion_detalle_alimentos",
                             "prescripcion_sobrantes",        "prescripcion_descarga",
                             "prescripcion_operarios",        "prescripcion_detalle_concentrado",
                             "prescripcion_alimentos",        "Prescripcion_Rodeos",
                             "Prescripcion_lectura_Comederos"};

class PrescriptionTables : public ::testing::TestWithParam<Engine> {
protected:
    static void prescription(db::Connection& c, int id) {
        c.execute("insert into prescripcion (id, fecha, hora, precio_leche) values (?, ?, ?, 1.5)",
                  {id, QDateTime(QDate(2024, 5, 1), QTime(0, 0)), QTime(8, 0)});
    }
    // One row in each copy that exists, of the prescription given.
    static void copies(db::Connection& c, const QVariant& pres) {
        // Fills just the first column, whatever its spelling, so that column must be the
        // prescription's id and the others must accept being left out. The existence check lets
        // the same helper serve the older database, where three of the tables are not there yet.
        for (const QString& t : kCopies)
            if (c.tableExists(t)) c.execute("insert into " + t + " (" + c.columnNames(t).first() + ") values (?)", {pres});
    }
    // Unlike copies(), this does not skip absent tables, so call it only once all of kCopies
    // exist.
    static QList<int> counts(db::Connection& c) {
        QList<int> out;
        for (const QString& t : kCopies) out << c.scalar("select count(*) from " + t).toInt();
        return out;
    }
};

}  // namespace

// Every copy starts with the prescription's id and goes with its
// prescription, also when the id changes.
TEST_P(PrescriptionTables, NewDatabaseCopiesFollowTheirPrescription) {
    auto d = test::CompanyDb::create(GetParam());
    db::Connection& c = *d->conn;
    // The lists are compared in order: copies() and the checks below take the first column for the
    // prescription's id.
    EXPECT_EQ(c.columnNames("prescripcion_viajes"),
              (QStringList{"id_prescripcion", "id_viaje", "descripcion", "fecha", "hora", "turno", "receta",
                           "escenario", "id_escenario", "kilos", "ms_receta"}));
    EXPECT_EQ(c.columnNames("Prescripcion_Rodeos"),
              (QStringList{"Id_Prescripcion", "Id", "Id_Cat", "Descripcion", "produce", "consumo", "entrega",
                           "cabezas", "produccion", "actividad", "corral"}));
    EXPECT_EQ(c.columnNames("Prescripcion_lectura_Comederos"),
              (QStringList{"Id_Prescripcion", "Id_Rod", "Id_Esc", "Kgcab", "Porc", "Lectura"}));
    EXPECT_EQ(c.columnNames("prescripcion_detalle_concentrado"),
              (QStringList{"id_prescripcion", "id_con", "id_ali", "prop", "orden"}));
    EXPECT_EQ(c.columnNames("prescripcion_descarga"),
              (QStringList{"id_prescripcion", "id_viaje", "id_corral", "nom_corral", "porc", "kilos"}));

    prescription(c, 1);
    prescription(c, 2);
    copies(c, 1);
    copies(c, 2);
    for (const QString& t : kCopies)
        EXPECT_THROW(c.execute("insert into " + t + " (" + c.columnNames(t).first() + ") values (9)"), VbError) << t.toStdString();
    c.execute("delete from prescripcion where id = 1");
    // Each table held two rows, one per prescription, so exactly one must be left in each of the
    // nine.
    EXPECT_EQ(counts(c), QList<int>(kCopies.size(), 1));
    c.execute("update prescripcion set id = 3 where id = 2");
    for (const QString& t : kCopies)
        EXPECT_EQ(c.scalar("select count(*) from " + t + " where " + c.columnNames(t).first() + " = 3").toInt(), 1)
            << t.toStdString();
}

// An old database: the three later copies are created, ms_receta comes
// with 100, copies of prescriptions purged long ago go before the
// relations; a reading without unloads gets its prescribed herds, and the
// readings their prescribed kilos, once the columns are there.
TEST_P(PrescriptionTables, UpgradeDropsOrphanCopiesAndCompletesTheReadings) {
    auto d = test::CompanyDb::create(GetParam(), false);
    db::Connection& c = *d->conn;
    const Catalog& cat = companyCatalog();
    // Besides the old copies, the upgrade needs the reading tables to complete and rodeos to take
    // the herd's figures from.
    for (const char* t : {"prescripcion", "prescripcion_viajes", "prescripcion_detalle_alimentos",
                          "prescripcion_sobrantes", "prescripcion_descarga", "prescripcion_operarios",
                          "prescripcion_alimentos", "lectura_viajes", "lectura_carga", "lectura_descarga", "rodeos"}) {
        const Table* old = cat.find(t);
        ASSERT_TRUE(old) << t;
        c.execute(createTableSql(*old, GetParam(), old->columnsAt(0), {}));
    }
    prescription(c, 1);
    copies(c, 1);
    // Prescription 2 is never inserted, so its rows are orphans; the empty relation list above
    // lets them in.
    copies(c, 2);        // purged
    copies(c, QVariant());
    // There is no where clause, so the orphans get trip 5 as well. After the upgrade only the row
    // of prescription 1 is left to answer for that trip.
    c.execute("update prescripcion_viajes set id_viaje = 5, kilos = 900.5");
    // A second row for prescription 1, beside the one from copies() that has no trip or feed;
    // hence the 2 expected for this table, and likewise for prescripcion_descarga.
    c.execute("insert into prescripcion_detalle_alimentos (id_prescripcion, id_viaje, id_alimento, kilos) "
              "values (1, 5, 10, 300.25)");
    c.execute("insert into prescripcion_descarga (id_prescripcion, id_viaje, id_corral, nom_corral, kilos) "
              "values (1, 5, '07', 'Vacas', 450.5)");
    c.execute("insert into rodeos (id, id_cat, descripcion, cabezas, actividad, corral) values ('07', 2, 'Vacas', 80, 3, 4)");
    // The reading points to trip 5 of prescription 1, which is how the prescribed kilos are found.
    // It gets no row in lectura_descarga, so the herd's line has to come from the upgrade.
    c.execute("insert into lectura_viajes (id, turno, id_prg, id_pres) values (1, 1, 5, 1)");
    c.execute("insert into lectura_carga (id_viaje, id_alim) values (1, 10)");

    Comprobar_Tablas(c, cat, true);

    // In the order of kCopies: rows of prescription 2 and of null are gone, the 2s are the tables
    // given an extra row, and the 0s are the three tables just created.
    EXPECT_EQ(counts(c), (QList<int>{1, 2, 1, 2, 1, 0, 1, 0, 0}));
    EXPECT_DOUBLE_EQ(c.scalar("select ms_receta from prescripcion_viajes where id_viaje = 5").toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(c.scalar("select Kg_Tot_Pres from lectura_viajes").toDouble(), 900.5);
    EXPECT_DOUBLE_EQ(c.scalar("select Kg_Prescriptos from lectura_carga where id_alim = 10").toDouble(), 300.25);
    // Herd '07' becomes the number 7. Prescripcion_Rodeos is empty, so heads 80, category 2,
    // activity 3 and pen 4 come from rodeos, while 450.5 comes from the prescribed unload. State
    // "E" marks the line as added.
    EXPECT_EQ(test::firstRow(c, "select id_rodeo, Cabezas, Categoria, Actividad, Corral, Kg_Prescriptos, estado "
                                "from lectura_descarga where id_viaje = 1"),
              (QVariantList{7, 80, 2, 3, 4, 450.5, "E"}));

    // The herd now has its line, so a second run must not add another.
    Comprobar_Tablas(c, cat, true);
    EXPECT_EQ(c.scalar("select count(*) from lectura_descarga").toInt(), 1);
    c.execute("delete from prescripcion where id = 1");
    EXPECT_EQ(counts(c), QList<int>(kCopies.size(), 0));
}

// The outflow templates: the reading tables' columns in their order, an
// autonumber Id, Actualizado twelfth; lines go with their template.
TEST_P(PrescriptionTables, OutflowTemplatesCopyTheReadingTables) {
    auto d = test::CompanyDb::create(GetParam());
    db::Connection& c = *d->conn;
    // The expected list is built from lectura_viajes itself, so a column added to only one of the
    // two tables fails here.
    QStringList head = c.columnNames("lectura_viajes");
    head[0] = "Id";
    EXPECT_EQ(c.columnNames("Viajes_Automaticos"), head + QStringList{"Actualizado"});
    // indexOf counts from 0, so 11 is the twelfth place. As it is also the last, lectura_viajes
    // must have eleven columns.
    EXPECT_EQ(c.columnNames("Viajes_Automaticos").indexOf("Actualizado"), 11);
    EXPECT_EQ(c.columnNames("Cargas_Automaticos"), c.columnNames("lectura_carga"));
    EXPECT_EQ(c.columnNames("Descargas_Automaticos"), c.columnNames("lectura_descarga"));

    c.execute("insert into Viajes_Automaticos (fecha) values (?)", {QDateTime(QDate(2024, 1, 1), QTime(0, 0))});
    // Read before the next insert, which would replace the value.
    const qint64 a = c.lastInsertId();
    c.execute("insert into Viajes_Automaticos (fecha) values (?)", {QDateTime(QDate(2024, 1, 1), QTime(0, 0))});
    const qint64 b = c.lastInsertId();
    EXPECT_GT(a, 0);
    EXPECT_NE(a, b);
    for (qint64 t : {a, b}) {
        c.execute("insert into Cargas_Automaticos (id_viaje, id_alim) values (?, 1)", {t});
        c.execute("insert into Descargas_Automaticos (id_viaje, id_rodeo) values (?, 1)", {t});
    }
    // No template was inserted with id b + 100, so the relation must refuse the line.
    EXPECT_THROW(c.execute("insert into Cargas_Automaticos (id_viaje, id_alim) values (?, 1)", {b + 100}), VbError);
    EXPECT_THROW(c.execute("insert into Descargas_Automaticos (id_viaje, id_rodeo) values (?, 1)", {b + 100}), VbError);
    // Each line table held one line for a and one for b; only b's may remain.
    c.execute("delete from Viajes_Automaticos where Id = ?", {a});
    EXPECT_EQ(c.scalar("select count(*) from Cargas_Automaticos").toInt(), 1);
    EXPECT_EQ(c.scalar("select count(*) from Descargas_Automaticos").toInt(), 1);
}

PELLAVO_BOTH_ENGINES(PrescriptionTables);
