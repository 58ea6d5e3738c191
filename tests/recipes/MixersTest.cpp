// The mixer register's and the change viewer's reads and writes, on both engines.
#include <gtest/gtest.h>

#include "feeds/FeedsDb.h"
#include "recipes/HistorialModif.h"
#include "recipes/Mixers.h"

using namespace pellavo;
using namespace pellavo::recipes;

namespace {

// Checks the mixer register and the change history by writing rows and reading them back through
// the recipe functions. The fixture runs the base set-up, then empties both tables, so the exact
// row counts and positions expected below depend only on what each test inserts. Mixers are
// written through the register's own functions, while history rows go in by direct SQL and only
// their reader is exercised.
class MixersDb : public test::FeedsDbTest {
protected:
    void SetUp() override {
        FeedsDbTest::SetUp();
        conn().execute(QStringLiteral("delete from mixers"));
        conn().execute(QStringLiteral("delete from historial_modificaciones"));
    }
};

// Texts are stored as typed, quotes and backslashes included.
TEST_P(MixersDb, AddEditAndDeleteKeepTextsLiterally) {
    const QString raro = QStringLiteral("Mixer d'Juan \\ \"2\" 100%_");
    const qint64 a = Agregar_Mixer(conn(), {0, raro, QStringLiteral("00:11"), QStringLiteral("1.5"),
                                            QStringLiteral("1"), QStringLiteral("8000")});
    const qint64 b = Agregar_Mixer(conn(), {0, QStringLiteral("Norte"), QStringLiteral("00:22"), QStringLiteral("2"),
                                            QStringLiteral("10"), QStringLiteral("7000")});
    EXPECT_GT(a, 0);
    EXPECT_GT(b, a);
    std::vector<Mixer> m = Leer_Mixers(conn());
    // Stops the test here on a wrong count, since the lines below index m[0] and m[1].
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].id, a);
    EXPECT_EQ(m[0].nombre, raro);
    EXPECT_EQ(m[1].tara, QStringLiteral("7000"));

    Modificar_Mixer(conn(), b, CampoMixer::Nombre, raro + QStringLiteral("'"));
    Modificar_Mixer(conn(), b, CampoMixer::Calibracion, QStringLiteral("1.25"));
    m = Leer_Mixers(conn());
    EXPECT_EQ(m[1].nombre, raro + QStringLiteral("'"));
    EXPECT_EQ(m[1].calibracion, QStringLiteral("1.25"));
    // The edits were addressed to b, so a must keep its 1.5.
    EXPECT_EQ(m[0].calibracion, QStringLiteral("1.5"));

    Eliminar_Mixer(conn(), a);
    m = Leer_Mixers(conn());
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, b);
}

TEST_P(MixersDb, HistoryOfOneLineNewestDayFirst) {
    // Only table, line id, date and new value vary; val_act doubles as the label that identifies
    // each row in the result.
    const auto cambio = [&](const char* tabla, qint64 id, const QDate& d, const char* act) {
        conn().execute(QStringLiteral("insert into historial_modificaciones (Tabla, Id_Tabla, fecha, usuario, "
                                      "descripcion, val_ant, val_act, hora) values (?, ?, ?, 'P', 'd', '0', ?, '')"),
                       {QString::fromLatin1(tabla), id, d, QString::fromLatin1(act)});
    };
    cambio("lectura_carga", 5, QDate(2024, 1, 1), "a");
    cambio("lectura_carga", 5, QDate(2024, 1, 3), "b");
    cambio("lectura_carga", 5, QDate(2024, 1, 3), "c");
    // The x and y rows carry the latest date, so a reader that ignored the line id or the table
    // would list them first.
    cambio("lectura_carga", 6, QDate(2024, 1, 9), "x");
    cambio("lectura_descarga", 5, QDate(2024, 1, 9), "y");
    QStringList vistos;
    for (const Modificacion& h : Leer_Historial(conn(), QStringLiteral("lectura_carga"), QStringLiteral("5")))
        vistos << h.valAct;
    // b and c share 3 January and come out in insertion order, ahead of a from 1 January.
    EXPECT_EQ(vistos, (QStringList{"b", "c", "a"}));
    // The trailing space stays because hora was stored empty after the date.
    EXPECT_EQ(Leer_Historial(conn(), QStringLiteral("lectura_carga"), QStringLiteral("5"))[0].fechaHora(),
              QStringLiteral("03/01/2024 "));
    EXPECT_TRUE(Leer_Historial(conn(), QStringLiteral("lectura_carga"), QStringLiteral("5 or 1=1")).empty());
    EXPECT_TRUE(Leer_Historial(conn(), QStringLiteral("LECTURA_CARGA' --"), QStringLiteral("5")).empty());
}

PELLAVO_BOTH_ENGINES(MixersDb);

}  // namespace
