#include <gtest/gtest.h>

#include "ReadingsDb.h"
#include "core/vb/VbError.h"
#include "trips/planning/AutomaticTrips.h"

using namespace pellavo;
using db::Engine;

namespace {

class AutomaticTrips : public test::ReadingsDbTest {
protected:
    const QDate today = QDate(2024, 6, 15);

    static QDateTime at(const QDate& d) { return QDateTime(d, QTime(0, 0)); }

    qint64 templ(const QDate& fecha, const QDate& actualizado, double kgTotPres = 77) {
        conn().execute(QStringLiteral("insert into Viajes_Automaticos (turno, id_receta, des_receta, fecha, cab_tot, "
                                      "kg_tot_sug, kg_tot_real, id_prg, id_pres, Kg_Tot_Pres, Actualizado) "
                                      "values (0, 4, 'Silo', ?, 99, 999, 999, 2, 31, ?, ?)"),
                       {at(fecha), kgTotPres, at(actualizado)});
        return conn().lastInsertId();
    }
    void templUnload(qint64 t, int herd, double kgPerHead, double kgPres = 5) {
        conn().execute(QStringLiteral("insert into Descargas_Automaticos (id_viaje, id_rodeo, Descripcion, Cabezas, "
                                      "Categoria, Actividad, Corral, Kg_Sug, Kg_Real, Hora, Kg_Prescriptos) "
                                      "values (?, ?, 'Rodeo', 1, 4, 5, 6, ?, 0, ?, ?)"),
                       {t, herd, kgPerHead, QTime(7, 30, 45), kgPres});
    }
    void templLoad(qint64 t, int feed, double percent, double kgPres = 8) {
        conn().execute(QStringLiteral("insert into Cargas_Automaticos (id_viaje, id_alim, Descripcion, Porcentaje, "
                                      "Kg_Sug, Kg_Real, Hora, Kg_Prescriptos) values (?, ?, 'Maiz', ?, 0, 0, ?, ?)"),
                       {t, feed, percent, QTime(7, 30, 45), kgPres});
    }
    QDate actualizado(qint64 t) {
        return scalar(QStringLiteral("select Actualizado from Viajes_Automaticos where Id = ?"), {t}).toDate();
    }
    // id, fecha, shift, heads, kilos sug and real, planned trip, prescription, prescribed total.
    QList<QVariantList> heads() {
        QList<QVariantList> out;
        auto rs = conn().open(QStringLiteral("select id, fecha, turno, cab_tot, kg_tot_sug, kg_tot_real, id_prg, "
                                             "id_pres, Kg_Tot_Pres, id_receta, des_receta from lectura_viajes "
                                             "where id < 0 order by id desc"));
        for (; !rs->eof(); rs->moveNext())
            out << QVariantList{rs->value(0).toInt(),         rs->value(1).toDate(),   rs->value(2).toInt(),
                                rs->value(3).toDouble(),      rs->value(4).toDouble(), rs->value(5).toDouble(),
                                rs->value(6).toInt(),         rs->value(7).toInt(),    rs->value(8).toDouble(),
                                rs->value(9).toInt(),         rs->value(10).toString()};
        return out;
    }
    // Per line: herd or feed, heads or percent, kilos sug and real, hour, prescribed.
    QList<QVariantList> lines(const QString& table, const QString& key, const QString& amount, int reading) {
        QList<QVariantList> out;
        auto rs = conn().open("select " + key + ", " + amount + ", Kg_Sug, Kg_Real, Hora, Kg_Prescriptos, Operario from " +
                                  table + " where id_viaje = ? order by id_mod",
                              {reading});
        for (; !rs->eof(); rs->moveNext())
            out << QVariantList{rs->value(0).toInt(), rs->value(1).toDouble(), rs->value(2).toDouble(),
                                rs->value(3).toDouble(), rs->value(4).toDateTime().time().toString("HH:mm:ss"),
                                rs->value(5).toDouble(), rs->value(6).toInt()};
        return out;
    }
};

}  // namespace

// Ids go on from the lowest (-7): -8, -9, -10 for the three days of the
// first template, -11 for the next. Two unloads of 10.5 kilos store 11
// each; the trip's kilos are 20 (10.5 to 10, then 20.5 to 20) and the
// loads are shares of 20. Due templates only; a second run makes nothing.
TEST_P(AutomaticTrips, CatchesUpEveryDayOfEachDueTemplate) {
    reading(-7, 1, {}, {});
    reading(-3, 1, {}, {});
    herd("07", "Vaquillonas", 3);
    herd("8", "Novillos", 3);
    herd("A12", "Terneros", 40);
    const qint64 t1 = templ(today.addDays(-10), today.addDays(-3));
    templUnload(t1, 7, 3.5, 5);
    templUnload(t1, 8, 3.5, 6);
    templLoad(t1, 10, 60, 8);
    templLoad(t1, 11, 40.5, 9);
    const qint64 later = templ(today.addDays(1), today.addDays(-3));  // not begun yet
    const qint64 done = templ(today, today);                           // already made today
    const qint64 gone = templ(today.addDays(-1), today.addDays(-1), 12);  // its herd was deleted
    templUnload(gone, 55, 2.0);
    templLoad(gone, 10, 100);

    EXPECT_EQ(planning::makeAutomaticTrips(conn(), today), 4);

    const QList<QVariantList> made = heads();
    ASSERT_EQ(made.size(), 6);
    EXPECT_EQ(made[0][0].toInt(), -3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(made[i + 2], (QVariantList{-8 - i, today.addDays(i - 2), 0, 6.0, 20.0, 20.0, 2, 31, 77.0, 4,
                                             QStringLiteral("Silo")}))
            << i;
    EXPECT_EQ(made[1][0].toInt(), -7);
    EXPECT_EQ(scalar("select count(*) from lectura_viajes where id = -11").toInt(), 1);
    EXPECT_EQ(scalar("select fecha from lectura_viajes where id = -11").toDate(), today);
    EXPECT_DOUBLE_EQ(scalar("select kg_tot_real from lectura_viajes where id = -11").toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(scalar("select Kg_Tot_Pres from lectura_viajes where id = -11").toDouble(), 12.0);

    for (int id : {-8, -9, -10}) {
        EXPECT_EQ(lines("lectura_descarga", "id_rodeo", "Cabezas", id),
                  (QList<QVariantList>{{7, 3.0, 11.0, 11.0, "07:30:00", 5.0, 0}, {8, 3.0, 11.0, 11.0, "07:30:00", 6.0, 0}}))
            << id;
        EXPECT_EQ(lines("lectura_carga", "id_alim", "Porcentaje", id),
                  (QList<QVariantList>{{10, 60.0, 12.0, 12.0, "07:30:00", 8.0, 0}, {11, 40.5, 8.0, 8.0, "07:30:00", 9.0, 0}}))
            << id;
    }
    EXPECT_EQ(lines("lectura_descarga", "id_rodeo", "Cabezas", -11),
              (QList<QVariantList>{{55, 0.0, 0.0, 0.0, "07:30:00", 5.0, 0}}));
    EXPECT_EQ(lines("lectura_carga", "id_alim", "Porcentaje", -11),
              (QList<QVariantList>{{10, 100.0, 0.0, 0.0, "07:30:00", 8.0, 0}}));

    EXPECT_EQ(actualizado(t1), today);
    EXPECT_EQ(actualizado(gone), today);
    EXPECT_EQ(actualizado(later), today.addDays(-3));
    EXPECT_EQ(actualizado(done), today);

    EXPECT_EQ(planning::makeAutomaticTrips(conn(), today), 0);
    EXPECT_EQ(heads().size(), 6);
    // The next day, with the heads of that day: one more of each template
    // made so far, and the one that begins then catches up from its
    // Actualizado (days before its fecha included). Templates by Id: t1 first.
    conn().execute("update rodeos set cabezas = 4 where id = '8'");
    EXPECT_EQ(planning::makeAutomaticTrips(conn(), today.addDays(1)), 1 + 4 + 1 + 1);
    EXPECT_EQ(scalar("select cab_tot from lectura_viajes where id = -12").toInt(), 7);
    EXPECT_EQ(scalar("select kg_tot_real from lectura_viajes where id = -12").toInt(), 24);  // 10.5 to 10, then 10 + 14
}

// Without negative readings the first is -1. A failure reports itself and
// leaves no reading of the run and every template as it was.
TEST_P(AutomaticTrips, FirstIdIsMinusOneAndAFailureUndoesTheWholeRun) {
    reading(5, 1, {}, {});
    herd("7", "Vacas", 10);
    const qint64 t = templ(today.addDays(-5), today.addDays(-2));
    templUnload(t, 7, 1.0);
    templLoad(t, 10, 100);

    conn().execute(QStringLiteral("ALTER TABLE lectura_carga RENAME TO lectura_carga_x"));
    planning::dar_viajes_automaticos();  // today's date: the template is due as well
    conn().execute(QStringLiteral("ALTER TABLE lectura_carga_x RENAME TO lectura_carga"));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith("Error ")) << messages()[0].toStdString();
    EXPECT_TRUE(messages()[0].endsWith(") in procedure dar_viajes_automaticos of Formulario MdiPrincipal"))
        << messages()[0].toStdString();
    EXPECT_EQ(scalar("select count(*) from lectura_viajes").toInt(), 1);
    EXPECT_EQ(scalar("select count(*) from lectura_descarga").toInt(), 0);
    EXPECT_EQ(actualizado(t), today.addDays(-2));
    EXPECT_EQ(conn().transactionLevel(), 0);

    EXPECT_EQ(planning::makeAutomaticTrips(conn(), today), 2);
    EXPECT_EQ(heads().at(0).at(0).toInt(), -1);
    EXPECT_EQ(heads().at(1).at(0).toInt(), -2);
    EXPECT_DOUBLE_EQ(heads().at(0).at(4).toDouble(), 10.0);
}

// Buscar_Cab: the herd whose id reads as the number; "0" when none.
TEST_P(AutomaticTrips, HeadCountLookUpReadsHerdIdsAsNumbers) {
    herd("07", "Vacas", 33);
    for (const auto& [in, out] : std::vector<std::pair<QString, QString>>{{"7", "33"}, {"07", "33"}, {"8", "0"}}) {
        QString id = in;
        planning::Buscar_Cab(id);
        EXPECT_EQ(id, out) << in.toStdString();
    }
}

PELLAVO_BOTH_ENGINES(AutomaticTrips);
