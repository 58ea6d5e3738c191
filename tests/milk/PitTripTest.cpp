/*
 * Checks how imported milking rows become a pit trip in the database: one head in lectura_viajes,
 * one unload per row in lectura_descarga and one load in lectura_carga. Two tests call
 * Dar_Viaje_Fosa with ready arguments; the others go through recordPitRation, which first has to
 * find the pit recipe, its latest prescription and its food among the rows stored by pitRecipe.
 * SetUp empties these tables and adds two herds, so expected ids and row counts start from
 * nothing. The tests read the stored rows back with plain SQL.
 */
#include <gtest/gtest.h>

#include <QtCore/QScopeGuard>

#include "MilkDb.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "milk/PitTrip.h"

using namespace pellavo;
using namespace pellavo::milk;

namespace {

class PitTrip : public test::MilkDbTest {
protected:
    void SetUp() override {
        MilkDbTest::SetUp();
        // Rows that point at a trip or a prescription go before the row they point at, so a
        // foreign key between them cannot refuse the delete.
        for (const char* t : {"lectura_carga", "lectura_descarga", "lectura_viajes", "dietas",
                              "prescripcion_detalle_alimentos", "prescripcion_viajes", "prescripcion"})
            conn().execute(QStringLiteral("delete from ") + t);
        conn().execute(QStringLiteral("insert into rodeos (id, id_cat, descripcion, actividad, corral, cabezas) "
                                      "values ('7', 3, 'Vacas 1', 1, 4, 0)"));
        conn().execute(QStringLiteral("insert into rodeos (id, id_cat, descripcion, actividad, corral, cabezas) "
                                      "values ('8', 2, 'Falla', 1, 5, 0)"));
    }
    void reading(qint64 id) {
        conn().execute(QStringLiteral("insert into lectura_viajes (id, turno, fecha) values (?, 0, ?)"),
                       {id, QDateTime(QDate(2024, 1, 1), QTime(0, 0))});
    }
    // The pit recipe, a prescription holding it (optionally) and its food.
    void pitRecipe(bool prescribed, bool food) {
        // A recipe with delpro 0 is stored first, so a look-up that took any recipe instead of the
        // one with delpro -1 would pick the wrong id.
        conn().execute(QStringLiteral("insert into dietas (descripcion, delpro) values ('Otra', 0)"));
        conn().execute(QStringLiteral("insert into dietas (descripcion, delpro) values ('Fosa', -1)"));
        const QString recipe =
            scalar(QStringLiteral("select id_dieta from dietas where delpro = -1")).toString();
        if (!prescribed) return;
        // Both prescriptions hold trip 11 and differ in id and date: pres is also the day in May,
        // so 4 is the later one.
        for (int pres : {3, 4}) {
            conn().execute(QStringLiteral("insert into prescripcion (id, fecha) values (?, ?)"),
                           {pres, QDateTime(QDate(2024, 5, pres), QTime(0, 0))});
            // Day 1899-12-30 is the zero date of a time-only value; the 15 seconds and the
            // fraction in '2.5 Tarde' are there to be dropped, leaving 06:30:00 and shift 2.
            conn().execute(QStringLiteral("insert into prescripcion_viajes (id_prescripcion, id_viaje, descripcion, "
                                          "hora, turno, receta) values (?, 11, 'Fosa tambo', ?, '2.5 Tarde', ?)"),
                           {pres, QDateTime(QDate(1899, 12, 30), QTime(6, 30, 15)), recipe});
        }
        // The food hangs on prescription 4 alone, so a look-up that settled on 3 would end in
        // NoFood instead of Found.
        if (food)
            conn().execute(QStringLiteral("insert into prescripcion_detalle_alimentos (id_prescripcion, id_viaje, "
                                          "id_alimento, Alimento) values (4, 11, 21, 'Balanceado')"));
    }
    // Ready-made answers for a direct Dar_Viaje_Fosa call. The tests that use them store no recipe
    // or prescription, so the trip has to be written from these values alone.
    static PitTripArgs args() {
        PitTripArgs a;
        a.date = QDate(2024, 5, 6);
        a.recipeId = 9;
        a.foodId = 21;
        a.prescriptionId = 4;
        a.tripId = 11;
        a.foodDescription = QStringLiteral("Balanceado");
        a.shift = 2;
        a.recipeDescription = QStringLiteral("Fosa tambo");
        a.startTime = QStringLiteral("6:30");
        return a;
    }
    // Gives the first result row as text, with a null as the word "null" so it differs from an
    // empty text; no row gives an empty list, which fails a comparison with expected values.
    QStringList row(const QString& sql, const db::Params& p = {}) {
        QStringList out;
        auto rs = conn().open(sql, p, db::LockType::ReadOnly);
        if (rs->eof()) return out;
        for (int i = 0; i < rs->fieldCount(); ++i) {
            const QVariant v = rs->value(i);
            out << (v.isNull() ? QStringLiteral("null") : v.toString());
        }
        return out;
    }
    QString hora(const QString& table, qint64 id) {
        return CDate(scalar("select max(Hora) from " + table + " where id_viaje = ?", {id}))
            .time()
            .toString(QStringLiteral("HH:mm:ss"));
    }
};

}  // namespace

// Ids count down from one below the lowest negative id in use, whichever
// kind of program-made reading holds it; downloaded (positive) ids do not
// count.
TEST_P(PitTrip, TakesTheIdBelowTheLowestNegativeOne) {
    reading(15);
    // Reading 15 is positive, so counting starts at -1; that trip stays stored and is joined by -2
    // to -7 below, which makes -8 the next.
    EXPECT_EQ(Dar_Viaje_Fosa(conn(), {}, args()), -1);
    for (int id = -2; id >= -7; --id) reading(id);
    EXPECT_EQ(Dar_Viaje_Fosa(conn(), {}, args()), -8);
    EXPECT_EQ(Dar_Viaje_Fosa(conn(), {}, args()), -9);
    // No row: a head with nothing and one load of 0 kilograms.
    EXPECT_EQ(row("select cab_tot, kg_tot_sug, kg_tot_real from lectura_viajes where id = -9"),
              (QStringList{"0", "0", "0"}));
    EXPECT_EQ(count("lectura_descarga"), 0);
    EXPECT_EQ(scalar("select count(*) from lectura_carga where id_viaje = -9 and Kg_Real = 0").toInt(), 1);
}

// The head, one unload per row in row order and the load: 2.5 + 2.5 kg give
// a running total of 2, then 4 (halves to even) while each unload writes 3
// (halves away from zero); a row with no herd or an unknown one is
// "sin descripcion" with 0 category, activity and pen; 6:30 is 06:30.
TEST_P(PitTrip, WritesHeadUnloadsAndLoad) {
    // Heads add up to 10 + 5.5 + 2 + 1 = 18.5, the cab_tot expected below. The last value is the
    // herd as text: "07" has to reach herd 7, while "99" matches none.
    const std::vector<ImportRow> rows{{"A", 10, 300, 2.5, "7"},
                                      {"B", 5.5, 100, 2.5, ""},
                                      {"C", 2, 40, 0, "99"},
                                      {"D", 1, 10, 0, "07"}};
    const qint64 id = Dar_Viaje_Fosa(conn(), rows, args());
    ASSERT_EQ(id, -1);
    EXPECT_EQ(row("select turno, id_receta, des_receta, cab_tot, kg_tot_sug, kg_tot_real, id_prg, id_pres, "
                  "Kg_Tot_Pres from lectura_viajes"),
              (QStringList{"2", "9", "Fosa tambo", "18.5", "4", "4", "11", "4", "0"}));
    EXPECT_EQ(CDate(scalar("select fecha from lectura_viajes")).date(), QDate(2024, 5, 6));

    QList<QStringList> unloads;
    auto rs = conn().open(QStringLiteral("select id_rodeo, Descripcion, Cabezas, Categoria, Actividad, Corral, "
                                         "Kg_Sug, Kg_Real, Operario, id_tablet, nom_tablet, Kg_Prescriptos "
                                         "from lectura_descarga where id_viaje = -1 order by id_mod"),
                          {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        QStringList r;
        for (int i = 0; i < 12; ++i) r << (rs->value(i).isNull() ? QStringLiteral("null") : rs->value(i).toString());
        unloads << r;
    }
    const QStringList tail{"0", "Fosa Delpro", "Fosa Delpro", "0"};
    // An unknown herd keeps its id 99 while an empty one becomes null; each 2.5 kg row shows 3,
    // rounded on its own.
    EXPECT_EQ(unloads, (QList<QStringList>{QStringList{"7", "Vacas 1", "10", "3", "1", "4", "3", "3"} + tail,
                                           QStringList{"null", "sin descripcion", "5.5", "0", "0", "0", "3", "3"} + tail,
                                           QStringList{"99", "sin descripcion", "2", "0", "0", "0", "0", "0"} + tail,
                                           QStringList{"7", "Vacas 1", "1", "3", "1", "4", "0", "0"} + tail}));
    // The load takes the head's total of 4, not the 3 + 3 = 6 of the unloads.
    EXPECT_EQ(row("select id_alim, Descripcion, Porcentaje, Kg_Sug, Kg_Real, Operario, id_tablet, nom_tablet, "
                  "Kg_Prescriptos from lectura_carga where id_viaje = -1"),
              (QStringList{"21", "Balanceado", "0", "4", "4", "0", "Fosa Delpro", "Fosa Delpro", "0"}));
    EXPECT_EQ(hora("lectura_descarga", -1), "06:30:00");
    EXPECT_EQ(hora("lectura_carga", -1), "06:30:00");
}

// The look-up behind an import's pit ration: no pit recipe is silent, a
// recipe no prescription holds and a prescribed trip without its food each
// give their warning; nothing is written in those cases. Found, the trip
// copies the latest prescription's trip (shift "2.5 Tarde" is 2, the start
// time loses its seconds).
TEST_P(PitTrip, FindsThePrescribedTripOrWarns) {
    struct Case {
        bool recipe, prescribed, food;
        PitSource source;
        QString warning;
    };
    // Each case stores one piece more than the one before, so the look-up gets one step further
    // and stops at the first piece it lacks.
    const Case cases[] = {{false, false, false, PitSource::NoRecipe, {}},
                          {true, false, false, PitSource::NoPrescription, kPitNoPrescription},
                          {true, true, false, PitSource::NoFood, kPitNoFood},
                          {true, true, true, PitSource::Found, {}}};
    const std::vector<ImportRow> rows{{"A", 4, 80, 2.5, "7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.source));
        // The cases share one database, so each starts by clearing what the previous one stored.
        // Nothing is cleared after the last, whose trip the checks below the loop read.
        for (const char* t : {"lectura_carga", "lectura_descarga", "lectura_viajes", "dietas",
                              "prescripcion_detalle_alimentos", "prescripcion_viajes", "prescripcion"})
            conn().execute(QStringLiteral("delete from ") + t);
        if (c.recipe) pitRecipe(c.prescribed, c.food);
        const PitOutcome out = recordPitRation(conn(), QDate(2024, 5, 6), rows);
        EXPECT_EQ(out.source, c.source);
        EXPECT_EQ(out.warning, c.warning);
        EXPECT_EQ(count("lectura_viajes"), c.source == PitSource::Found ? 1 : 0);
    }
    const QString recipe = scalar(QStringLiteral("select id_dieta from dietas where delpro = -1")).toString();
    EXPECT_EQ(row("select id, turno, id_receta, des_receta, id_prg, id_pres, kg_tot_real from lectura_viajes"),
              (QStringList{"-1", "2", recipe, "Fosa tambo", "11", "4", "2"}));
    EXPECT_EQ(row("select id_alim, Descripcion, Kg_Real from lectura_carga"),
              (QStringList{"21", "Balanceado", "2"}));
    EXPECT_EQ(hora("lectura_carga", -1), "06:30:00");
}

// A failure at the third unload leaves no trace of the trip and reaches the
// caller, whose own transaction (the milking) still commits.
TEST_P(PitTrip, FailureRollsBackOnlyTheTripAndIsReported) {
    // SQLite tests the name in WHEN and aborts, MySQL tests it in the body and signals; both carry
    // the same text, which the message check looks for.
    if (GetParam() == db::Engine::Sqlite)
        conn().execute("CREATE TRIGGER falla BEFORE INSERT ON lectura_descarga WHEN NEW.Descripcion = 'Falla' "
                       "BEGIN SELECT RAISE(ABORT, 'descarga rechazada'); END");
    else
        conn().execute("CREATE TRIGGER falla BEFORE INSERT ON lectura_descarga FOR EACH ROW BEGIN "
                       "IF NEW.Descripcion = 'Falla' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                       "'descarga rechazada'; END IF; END");
    // Runs on each way out of the test, a failed assertion included, so the trigger is not left in
    // the database.
    const auto drop = qScopeGuard([this] { conn().execute(QStringLiteral("DROP TRIGGER falla")); });
    pitRecipe(true, true);
    // A and B go to herd 7 and are accepted; C goes to herd 8, so two unloads are already written
    // when the trigger refuses the third.
    const std::vector<ImportRow> rows{{"A", 4, 80, 1, "7"}, {"B", 4, 80, 1, "7"}, {"C", 4, 80, 1, "8"}};

    QString reported;
    {
        db::Transaction t(conn());
        stored(QDate(2024, 5, 6), "Delpro", 0, "AGREGAR", QVariant(), {{"7", 12, 240}});
        // The error is caught inside the outer transaction's block; let out of it, it would skip
        // the commit that the milking needs.
        try {
            recordPitRation(conn(), QDate(2024, 5, 6), rows);
        } catch (const VbError& e) {
            reported = pitTripError(e).text;
        }
        t.commit();
    }
    EXPECT_TRUE(reported.startsWith("Error ")) << reported.toStdString();
    EXPECT_TRUE(reported.contains("descarga rechazada")) << reported.toStdString();
    EXPECT_TRUE(reported.endsWith(") in procedure Dar_Viaje_Fosa of Formulario FrmCabProd")) << reported.toStdString();
    EXPECT_EQ(count("Produccion_Lactea"), 1);
    EXPECT_EQ(count("Detalle_Produccion_Lactea"), 1);
    for (const char* t : {"lectura_viajes", "lectura_descarga", "lectura_carga"}) EXPECT_EQ(count(t), 0) << t;
}

PELLAVO_BOTH_ENGINES(PitTrip);
