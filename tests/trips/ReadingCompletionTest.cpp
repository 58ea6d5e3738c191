#include <gtest/gtest.h>

#include "ReadingsDb.h"
#include "core/schema/Upgrade.h"
#include "core/vb/VbError.h"
#include "trips/planning/ReadingCompletion.h"

using namespace pellavo;
using db::Engine;

namespace {

class ReadingCompletion : public test::ReadingsDbTest {
protected:
    // The unload lines of a reading: herd, heads, category, activity, pen,
    // kilos suggested and real, prescribed, state; by herd.
    QList<QVariantList> unloads(int reading) {
        QList<QVariantList> out;
        auto rs = conn().open(QStringLiteral("select id_rodeo, Cabezas, Categoria, Actividad, Corral, Kg_Sug, Kg_Real, "
                                             "Kg_Prescriptos, estado, Descripcion from lectura_descarga "
                                             "where id_viaje = ? order by id_rodeo"),
                              {reading});
        for (; !rs->eof(); rs->moveNext()) {
            QVariantList row;
            for (int i = 0; i < 10; ++i) row << (i == 8 || i == 9 ? rs->value(i).toString() : QVariant(rs->value(i).toDouble()));
            out << row;
        }
        return out;
    }
    QVariant kgTotPres(int reading) {
        return scalar(QStringLiteral("select Kg_Tot_Pres from lectura_viajes where id = ?"), {reading});
    }
    QVariant loadKg(int reading, int feed) {
        return scalar(QStringLiteral("select Kg_Prescriptos from lectura_carga where id_viaje = ? and id_alim = ?"),
                      {reading, feed});
    }
    QVariant unloadKg(int reading, int herd) {
        return scalar(QStringLiteral("select Kg_Prescriptos from lectura_descarga where id_viaje = ? and id_rodeo = ?"),
                      {reading, herd});
    }
    static QVariantList line(double herd, double heads, double cat, double act, double pen, double pres,
                             const QString& name) {
        return {herd, heads, cat, act, pen, 0.0, 0.0, pres, QStringLiteral("E"), name};
    }
};

}  // namespace

// The herds the prescription unloads and the reading lacks get an "E" line
// with the snapshot's figures; "07" is herd 7, already there; a second call
// adds nothing. Through the upgrade's procedure, as the download store calls it.
TEST_P(ReadingCompletion, MissingPrescribedHerdsGetAnELineFromTheSnapshotFirst) {
    prescription(10);
    prescription(11);
    herd("07", "Vaquillonas", 500, 9, 9, 9);
    herd("8", "Novillos", 600, 9, 9, 9);
    herd("A12", "Terneros", 700, 9, 9, 9);
    snapshotHerd(10, "07", 100, 1, 2, 3);
    snapshotHerd(10, "8", 60, 4, 5, 6);
    prescribedUnload(10, 3, "07", "Vaquillonas", 700.5);
    prescribedUnload(10, 3, "8", "Novillos", 300.25);
    prescribedUnload(10, 4, "9", "Otro viaje", 1.0);   // another trip
    prescribedUnload(11, 3, "9", "Otra prescripcion", 1.0);
    reading(1, 1, 10, 3);
    unload(1, 7, 650.0);

    schema::hooks::Cargar_Descarga_Viaje(conn(), 1, 3, 10);
    const QList<QVariantList> expected = {{7.0, 1.0, 0.0, 0.0, 0.0, 1.0, 1.0, 650.0, QString(), QStringLiteral("R")},
                                          line(8, 60, 4, 5, 6, 300.25, "Novillos")};
    EXPECT_EQ(unloads(1), expected);
    planning::Cargar_Descarga_Viaje(1, 3, 10);
    EXPECT_EQ(unloads(1), expected);
}

// No herd of the trip in the snapshot: the figures come from the herds as
// they are now, for the whole trip. Herd ids without a number read as 0.
TEST_P(ReadingCompletion, WithoutSnapshotRowsTheLiveHerdsGiveTheFigures) {
    prescription(10);
    herd("07", "Vaquillonas", 500, 1, 2, 3);
    herd("A12", "Terneros", 700, 4, 5, 6);
    herd("", "Sin id", 800, 7, 8, 9);
    snapshotHerd(10, "99", 1, 1, 1, 1);  // a herd of another trip
    prescribedUnload(10, 3, "07", "Vaquillonas", 10.0);
    prescribedUnload(10, 3, "A12", "Terneros", 20.0);
    prescribedUnload(10, 3, "", "Sin id", 30.0);  // herd 0 again: no second line
    reading(1, 1, 10, 3);

    planning::Cargar_Descarga_Viaje(conn(), 1, 3, 10);
    const QList<QVariantList> got = unloads(1);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[1], line(7, 500, 1, 2, 3, 10, "Vaquillonas"));
    EXPECT_TRUE(got[0] == line(0, 700, 4, 5, 6, 20, "Terneros") || got[0] == line(0, 800, 7, 8, 9, 30, "Sin id"));

    // A trip the prescription does not unload adds nothing.
    reading(2, 1, 10, 5);
    planning::Cargar_Descarga_Viaje(conn(), 2, 5, 10);
    EXPECT_TRUE(unloads(2).isEmpty());
}

// The four passes: totals, shift 99, loads by feed, unloads by the herd's
// number; values not 0 are kept; readings without prescription or trip are
// left alone; kilos keep their decimals whatever the locale.
TEST_P(ReadingCompletion, FourPassesFillWhatIsMissingAndZeroWhereNothingMatches) {
    prescription(1);
    prescribedTrip(1, 5, 1000.5);
    prescribedFeed(1, 5, 10, 600.25);
    prescribedFeed(1, 5, 11, 400.0);
    prescribedUnload(1, 5, "07", "Vaquillonas", 700.75);
    prescribedUnload(1, 5, "8", "Novillos", 300.5);
    prescribedUnload(1, 5, "A12", "Terneros", 12.0);

    reading(1, 1, 1, 5);  // Kg_Tot_Pres null
    load(1, 10, 0.0);
    load(1, 11, 55.0);    // kept
    load(1, 12, {});      // no such feed: 0
    unload(1, 7, 0.0);
    unload(1, 8, {});
    unload(1, 0, {});     // "A12"
    unload(1, 9, {});     // no such herd: 0
    reading(2, 99, 1, 5);         // shift 99, null total: 0, lines untouched
    load(2, 10, {});
    unload(2, 7, {});
    reading(3, 99, 1, 5, 0.0);    // shift 99, 0: stays
    reading(4, 1, {}, 5);         // no prescription: skipped
    load(4, 10, {});
    unload(4, 7, {});
    reading(5, 1, 1, {});         // no planned trip: skipped
    load(5, 10, 0.0);
    reading(6, 1, 1, 6, 0.0);     // a trip the prescription lacks: 0
    load(6, 10, {});
    reading(7, 1, 1, 5, 900.0);   // a total not 0 is kept

    schema::hooks::Completar_Kg_Prescriptos(conn());

    EXPECT_DOUBLE_EQ(kgTotPres(1).toDouble(), 1000.5);
    EXPECT_DOUBLE_EQ(loadKg(1, 10).toDouble(), 600.25);
    EXPECT_DOUBLE_EQ(loadKg(1, 11).toDouble(), 55.0);
    EXPECT_FALSE(loadKg(1, 12).isNull());
    EXPECT_DOUBLE_EQ(loadKg(1, 12).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(unloadKg(1, 7).toDouble(), 700.75);
    EXPECT_DOUBLE_EQ(unloadKg(1, 8).toDouble(), 300.5);
    EXPECT_DOUBLE_EQ(unloadKg(1, 0).toDouble(), 12.0);
    EXPECT_FALSE(unloadKg(1, 9).isNull());
    EXPECT_DOUBLE_EQ(unloadKg(1, 9).toDouble(), 0.0);

    EXPECT_FALSE(kgTotPres(2).isNull());
    EXPECT_DOUBLE_EQ(kgTotPres(2).toDouble(), 0.0);
    EXPECT_TRUE(loadKg(2, 10).isNull());
    EXPECT_TRUE(unloadKg(2, 7).isNull());
    EXPECT_DOUBLE_EQ(kgTotPres(3).toDouble(), 0.0);

    EXPECT_TRUE(kgTotPres(4).isNull());
    EXPECT_TRUE(loadKg(4, 10).isNull());
    EXPECT_TRUE(unloadKg(4, 7).isNull());
    EXPECT_TRUE(kgTotPres(5).isNull());
    EXPECT_DOUBLE_EQ(loadKg(5, 10).toDouble(), 0.0);

    EXPECT_FALSE(kgTotPres(6).isNull());
    EXPECT_DOUBLE_EQ(kgTotPres(6).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(loadKg(6, 10).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(kgTotPres(7).toDouble(), 900.0);

    // The audit's change of prescription: reset to 0, then completed again.
    prescription(2);
    prescribedTrip(2, 5, 42.0);
    conn().execute(QStringLiteral("update lectura_viajes set id_pres = 2, Kg_Tot_Pres = 0 where id = 1"));
    planning::Completar_Kg_Prescriptos();
    EXPECT_DOUBLE_EQ(kgTotPres(1).toDouble(), 42.0);
    EXPECT_DOUBLE_EQ(loadKg(1, 10).toDouble(), 600.25);  // not reset: kept
}

// A failing pass undoes the passes before it: the call is one transaction.
TEST_P(ReadingCompletion, AFailureLeavesEveryReadingAsItWas) {
    prescription(1);
    prescribedTrip(1, 5, 1000.0);
    prescribedFeed(1, 5, 10, 600.0);
    reading(1, 1, 1, 5);
    load(1, 10, {});
    unload(1, 7, {});
    conn().execute(QStringLiteral("ALTER TABLE prescripcion_descarga RENAME TO prescripcion_descarga_x"));
    EXPECT_THROW(planning::Completar_Kg_Prescriptos(conn()), VbError);
    conn().execute(QStringLiteral("ALTER TABLE prescripcion_descarga_x RENAME TO prescripcion_descarga"));
    EXPECT_TRUE(kgTotPres(1).isNull());
    EXPECT_TRUE(loadKg(1, 10).isNull());
    EXPECT_EQ(conn().transactionLevel(), 0);
}

// The lines still missing their kilos are found through an index of their
// own (on SQLite holding just those lines), on both reading tables.
TEST_P(ReadingCompletion, MissingLinesHaveTheirIndex) {
    for (const char* t : {"lectura_carga", "lectura_descarga"}) {
        const QString name = QString::fromLatin1(t) + "_kg_faltante";
        if (GetParam() == Engine::Sqlite)
            EXPECT_TRUE(scalar("select sql from sqlite_master where type = 'index' and name = ?", {name})
                            .toString()
                            .contains("WHERE Kg_Prescriptos = 0 OR Kg_Prescriptos IS NULL"))
                << t;
        else
            EXPECT_GT(scalar("select count(*) from information_schema.STATISTICS where TABLE_SCHEMA = DATABASE() "
                             "and INDEX_NAME = ?",
                             {name})
                          .toInt(),
                      0)
                << t;
    }
}

PELLAVO_BOTH_ENGINES(ReadingCompletion);
