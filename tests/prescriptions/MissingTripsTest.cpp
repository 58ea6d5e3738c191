#include <gtest/gtest.h>

#include "MissingTripsDb.h"
#include "prescriptions/MissingTrips.h"

using namespace pellavo;
using db::Engine;
using prescriptions::FiltroFaltantes;

namespace {

// "pres/trip recipe kilos carga descarga" per trip, "-" for no sum.
QStringList viajes(const prescriptions::DiaFaltantes& d) {
    QStringList out;
    auto suma = [](const std::optional<double>& s) { return s ? QString::number(*s) : QStringLiteral("-"); };
    for (const auto& v : d.viajes)
        out << QStringLiteral("%1/%2 %3 %4 %5 %6")
                   .arg(v.prescripcion)
                   .arg(v.viaje.toLongLong())
                   .arg(v.receta.toString())
                   .arg(v.kilos)
                   .arg(suma(v.carga), suma(v.descarga));
    return out;
}

class MissingTrips : public test::MissingTripsDbTest {};

// Each day lists the trips of every prescription its readings name, with
// that day's sums only; a trip without readings that day has none.
TEST_P(MissingTrips, DaysTripsAndTheDaysSums) {
    empresa();
    FiltroFaltantes f{QDate(2024, 4, 29), QDate(2024, 5, 2)};
    const auto dias = prescriptions::leerViajesFaltantes(conn(), f);
    ASSERT_EQ(dias.size(), 4u);
    EXPECT_EQ(dias[0].dia, QDate(2024, 4, 29));
    EXPECT_TRUE(dias[0].viajes.empty());
    EXPECT_EQ(viajes(dias[1]), QStringList{QStringLiteral("9/7 Vacas 900.4 880.5 870")});
    EXPECT_EQ(viajes(dias[2]), (QStringList{QStringLiteral("9/7 Vacas 900.4 100 -"),
                                            QStringLiteral("10/1 Vacas 1000 - -"),
                                            QStringLiteral("10/2 Receta D'Angelo 500 480 470"),
                                            QStringLiteral("10/3 VACAS 250 - -"),
                                            QStringLiteral("11/1 Vacas 1000 1010.4 590")}));
    EXPECT_EQ(dias[2].viajes[2].turno.toString(), QStringLiteral("Tarde"));
    EXPECT_EQ(dias[2].viajes[2].escenario.toString(), QStringLiteral("Verano"));
    EXPECT_EQ(dias[2].viajes[2].idEscenario.toInt(), 2);
    EXPECT_TRUE(dias[3].viajes.empty());

    // A reversed range has no days; one day has one.
    EXPECT_TRUE(prescriptions::leerViajesFaltantes(conn(), {QDate(2024, 5, 2), QDate(2024, 5, 1)}).empty());
    EXPECT_EQ(prescriptions::leerViajesFaltantes(conn(), {QDate(2024, 5, 1), QDate(2024, 5, 1)}).size(), 1u);
}

// Scenario, shift and recipe keep only equal trips; texts are bound, compare
// exactly (case counts) and may hold an apostrophe.
TEST_P(MissingTrips, FiltersCompareExactly) {
    empresa();
    struct Case {
        qint64 escenario;
        QString turno, receta;
        QStringList esperado;  // trips of 1 May
    };
    const Case cases[] = {
        {2, {}, {}, {QStringLiteral("10/2 Receta D'Angelo 500 480 470")}},
        {1, QStringLiteral("Tarde"), {}, {QStringLiteral("10/3 VACAS 250 - -")}},
        {0, {}, QStringLiteral("Receta D'Angelo"), {QStringLiteral("10/2 Receta D'Angelo 500 480 470")}},
        {0, {}, QStringLiteral("VACAS"), {QStringLiteral("10/3 VACAS 250 - -")}},
        {0, QStringLiteral("tarde"), {}, {}},
        {0, QStringLiteral("Mañana"), QStringLiteral("Vacas"),
         {QStringLiteral("9/7 Vacas 900.4 100 -"), QStringLiteral("10/1 Vacas 1000 - -"),
          QStringLiteral("11/1 Vacas 1000 1010.4 590")}},
        {3, {}, {}, {}},
    };
    for (const Case& c : cases) {
        FiltroFaltantes f{QDate(2024, 5, 1), QDate(2024, 5, 1), c.escenario, c.turno, c.receta};
        const auto dias = prescriptions::leerViajesFaltantes(conn(), f);
        ASSERT_EQ(dias.size(), 1u);
        EXPECT_EQ(viajes(dias[0]), c.esperado) << c.escenario << c.turno.toStdString() << c.receta.toStdString();
    }
}

// A reading of the range without a prescription stops the load with 94.
TEST_P(MissingTrips, ReadingWithoutPrescriptionRaises94) {
    empresa();
    lectura(20, QDate(2024, 5, 1), QVariant(), 1);
    try {
        prescriptions::leerViajesFaltantes(conn(), {QDate(2024, 5, 1), QDate(2024, 5, 1)});
        FAIL() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), 94);
    }
    // Outside the range it does not matter.
    EXPECT_EQ(prescriptions::leerViajesFaltantes(conn(), {QDate(2024, 4, 30), QDate(2024, 4, 30)}).size(), 1u);
}

// The drill-down statement runs on each engine with the same rows: per
// activity and herd, heads and the shares of load x unload kilograms over
// the readings' totals, the difference from the sums; with a scenario only
// readings of its trips count.
TEST_P(MissingTrips, DrillDownStatementRows) {
    catalogo(QStringLiteral("actividad"), 1, QStringLiteral("Tambo"));
    catalogo(QStringLiteral("actividad"), 2, QStringLiteral("Recría"));
    catalogo(QStringLiteral("categorias_hacienda"), 1, QStringLiteral("Vacas"));
    const QDate d(2024, 5, 1);
    prescription(10, d, QTime(8, 0));
    viaje(10, 1, QStringLiteral("Vacas"), 1000, QStringLiteral("Mañana"), QStringLiteral("Base"), 1);
    viaje(10, 2, QStringLiteral("Toros"), 1000, QStringLiteral("Mañana"), QStringLiteral("Verano"), 2);
    // Reading 1 (scenario 1): 1000 prescribed, 2000 real; one load, two unloads.
    lectura(1, d, 10, 1, 1000, 2000);
    carga(1, 2000, 1000);
    descarga(1, QStringLiteral("Vaca's"), 1500, 600, 100, 1, 1);
    descarga(1, QStringLiteral("Terneras"), 500, 400, 40, 2, 1);
    // Reading 2 (scenario 2) unloads the same herd.
    lectura(2, d, 10, 2, 1000, 1000);
    carga(2, 1000, 1000);
    descarga(2, QStringLiteral("Vaca's"), 1000, 1000, 120, 1, 1);
    // Left out: a zero real total, another day, an unknown activity.
    lectura(3, d, 10, 1, 1000, 0);
    carga(3, 0, 1000);
    descarga(3, QStringLiteral("Vaca's"), 0, 1000);
    lectura(4, d.addDays(1), 10, 1);
    carga(4, 1000, 1000);
    descarga(4, QStringLiteral("Vaca's"), 1000, 1000);
    lectura(5, d, 10, 1, 1000, 1000);
    carga(5, 1000, 1000);
    descarga(5, QStringLiteral("Perdido"), 1000, 1000, 1, 9, 1);

    auto filas = [&](qint64 escenario) {
        QStringList out;
        auto rs = conn().open(prescriptions::sqlDescargaRealVsSugerida(d, escenario));
        EXPECT_EQ(rs->fieldName(3), QStringLiteral("Prescripto'"));
        EXPECT_EQ(rs->fieldName(4), QStringLiteral("Real'"));
        EXPECT_EQ(rs->fieldName(5), QStringLiteral("Diferencia'"));
        for (; !rs->eof(); rs->moveNext()) {
            QStringList f;
            for (int i = 0; i < rs->fieldCount(); ++i) f << rs->value(i).toString();
            out << f.join(u'|');
        }
        return out;
    };
    // Vaca's: prescribed 1000*600/1000 + 1000*1000/1000 = 1600, real
    // 2000*1500/2000 + 1000*1000/1000 = 2500; heads (100 + 120) / 2.
    EXPECT_EQ(filas(0), (QStringList{QStringLiteral("Recría|Terneras|40|400|500|100"),
                                     QStringLiteral("Tambo|Vaca's|110|1.600|2.500|900")}));
    EXPECT_EQ(filas(1), (QStringList{QStringLiteral("Recría|Terneras|40|400|500|100"),
                                     QStringLiteral("Tambo|Vaca's|100|600|1.500|900")}));
    EXPECT_EQ(filas(2), QStringList{QStringLiteral("Tambo|Vaca's|120|1.000|1.000|0")});
}

// Kilograms are whole in the local file, and each reading's share divides
// to a decimal before it is summed: 10 x 137 / 3 is 456,67 (shown 457), two
// such loads 913,33 (913), where dividing whole numbers would have kept 456
// and 912. The difference is that of the figures shown: equal sums, worked
// out by a server once as decimals and once as doubles, give 0.
TEST_P(MissingTrips, DrillDownSharesAreDecimal) {
    catalogo(QStringLiteral("actividad"), 1, QStringLiteral("Tambo"));
    catalogo(QStringLiteral("categorias_hacienda"), 1, QStringLiteral("Vacas"));
    const QDate d(2024, 5, 1);
    prescription(10, d, QTime(8, 0));
    viaje(10, 1, QStringLiteral("Vacas"), 1000, QStringLiteral("Mañana"), QStringLiteral("Base"), 1);
    lectura(1, d, 10, 1, 3, 3);
    carga(1, 10, 10);
    descarga(1, QStringLiteral("Vacas"), 137, 137, 5, 1, 1);
    lectura(2, d, 10, 1, 3, 7);
    carga(2, 10, 10);
    descarga(2, QStringLiteral("Toros"), 35, 137, 5, 1, 1);
    carga(2, 11, 10);
    auto rs = conn().open(prescriptions::sqlDescargaRealVsSugerida(d, 0));
    QStringList filas;
    for (; !rs->eof(); rs->moveNext()) {
        QStringList f;
        for (int i = 0; i < rs->fieldCount(); ++i) f << rs->value(i).toString();
        filas << f.join(u'|');
    }
    // Toros: prescribed 2 x 10 x 137 / 3, real (10 + 11) x 35 / 7 = 105.
    EXPECT_EQ(filas.join(u'\n').toStdString(), "Tambo|Toros|5|913|105|-808\nTambo|Vacas|5|457|457|0");
}

INSTANTIATE_TEST_SUITE_P(Engines, MissingTrips, ::testing::Values(Engine::Sqlite, Engine::MySql),
                         test::engineName);

}  // namespace
