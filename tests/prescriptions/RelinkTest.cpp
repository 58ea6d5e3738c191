#include <gtest/gtest.h>

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include "PrescriptionsDb.h"
#include "core/ui/WaitFrame.h"
#include "prescriptions/FrmVerPres.h"
#include "prescriptions/Relink.h"

using namespace pellavo;
using db::Engine;
using prescriptions::FrmVerPres;
using ui::Answer;

namespace {

QVariantList asNumbers(const QVariantList& r) {
    QVariantList out;
    for (const QVariant& v : r) out << (v.isNull() ? QVariant() : QVariant(v.toDouble()));
    return out;
}

// Readings 1 and 2 under prescription 10; prescription 20 holds a planned
// trip 7 for the recipe "Receta D'Angelo" (reading 1's) with its feed and
// herd kilograms, and none for "Otra" (reading 2's). Reading 3 is not
// re-linked.
class Relink : public test::PrescriptionsDbTest {
protected:
    void SetUp() override {
        PrescriptionsDbTest::SetUp();
        const QDate d(2024, 5, 1);
        prescription(10, d, QTime(8, 0));
        trip(10, 1, QStringLiteral("Receta D'Angelo"), 100);
        trip(10, 2, QStringLiteral("Otra"), 200);
        prescription(20, d, QTime(9, 0));
        trip(20, 7, QStringLiteral("Receta D'Angelo"), 700);
        feed(20, 7, 5, QStringLiteral("Maiz"), 100, 650);
        unload(20, 7, QStringLiteral("8"), QStringLiteral("Vacas"), 100, 640);
        trip(20, 9, QStringLiteral("Receta D'Angelo"), 900);  // a second one: the lowest id is taken
        trip(20, 1, QStringLiteral("Vieja"), 150);
        reading(1, QStringLiteral("Receta D'Angelo"), 10, 1);
        readingLoad(1, 5);
        readingUnload(1, 8);
        reading(2, QStringLiteral("Otra"), 10, 1);
        readingLoad(2, 5);
        reading(3, QStringLiteral("Otra"), 10, 2);
        readingLoad(3, 5);
    }
    QVariantList trip(int id) {
        return test::firstRow(conn(), QStringLiteral("select id_pres, id_prg, kg_tot_pres from lectura_viajes where id = ")
                                          + QString::number(id));
    }
    double loadKg(int reading) {
        return scalar(QStringLiteral("select kg_prescriptos from lectura_carga where id_viaje = ?"), {reading}).toDouble();
    }
    double unloadKg(int reading) {
        return scalar(QStringLiteral("select kg_prescriptos from lectura_descarga where id_viaje = ?"), {reading}).toDouble();
    }
    using PrescriptionsDbTest::trip;
    void expectUntouched() {
        EXPECT_EQ(asNumbers(trip(1)), (QVariantList{10.0, 1.0, 111.0}));
        EXPECT_EQ(asNumbers(trip(2)), (QVariantList{10.0, 1.0, 111.0}));
        EXPECT_DOUBLE_EQ(loadKg(1), 222);
        EXPECT_DOUBLE_EQ(unloadKg(1), 333);
    }
};

}  // namespace

// The trips of the selection, each once: the planned trip is the one of
// the trip's own recipe (an apostrophe in it), kept when the new
// prescription has none; the prescribed kilograms are filled again from
// the new links. Other trips keep theirs.
TEST_P(Relink, PointsTheTripsAtTheNewPrescriptionAndRefillsTheirKilos) {
    EXPECT_EQ(prescriptions::viajesDeTextos({"1", "TITULOS", "2", "1", "TOTAL GRUPAL", "", "CARGA"}),
              (QList<qint32>{1, 2}));
    prescriptions::Guardar_Modif(conn(), {1, 2, 1}, 20);
    EXPECT_EQ(asNumbers(trip(1)), (QVariantList{20.0, 7.0, 700.0}));
    EXPECT_EQ(asNumbers(trip(2)), (QVariantList{20.0, 1.0, 150.0}));
    EXPECT_EQ(asNumbers(trip(3)), (QVariantList{10.0, 2.0, 111.0}));
    EXPECT_DOUBLE_EQ(loadKg(1), 650);
    EXPECT_DOUBLE_EQ(unloadKg(1), 640);
    EXPECT_DOUBLE_EQ(loadKg(2), 0);  // no feed 5 on planned trip 1 of prescription 20
    EXPECT_DOUBLE_EQ(loadKg(3), 222);
}

// A failure anywhere, the kilogram completion included, takes all of it
// back; the audit's command reports it in its words and hides the frame.
// A trip the tablet sent back with its recipe's accents folded is linked to
// the planned trip of the accented recipe.
TEST_P(Relink, TheTabletsSpellingOfARecipeFindsItsPlannedTrip) {
    trip(20, 11, QStringLiteral("Engorde terminación"), 1100);
    reading(4, QStringLiteral("Engorde terminacion"), 10, 1);
    prescriptions::Guardar_Modif(conn(), {4}, 20);
    EXPECT_EQ(asNumbers(trip(4)), (QVariantList{20.0, 11.0, 1100.0}));
}

TEST_P(Relink, AFailureChangesNothing) {
    if (GetParam() == Engine::Sqlite)
        conn().execute(QStringLiteral("create trigger falla before update on lectura_descarga "
                                      "begin select raise(abort, 'descarga bloqueada'); end"));
    else
        conn().execute(QStringLiteral("create trigger falla before update on lectura_descarga for each row "
                                      "signal sqlstate '45000' set message_text = 'descarga bloqueada'"));
    EXPECT_NE(test::errorNumberOf([&] { prescriptions::Guardar_Modif(conn(), {1, 2}, 20); }), 0);
    expectUntouched();

    ui::WaitFrame espera;
    prescriptions::mostrarVerPres() = [](FrmVerPres& w) {
        w.show();
        w.TxtPres->setText(QStringLiteral("20"));
        w.cmdsalir->click();
    };
    m_msgs->pushAnswer(Answer::Yes);
    EXPECT_TRUE(prescriptions::verModificarPrescripcion(nullptr, {1, 2}, &espera));
    conn().execute(QStringLiteral("drop trigger falla"));
    expectUntouched();
    EXPECT_FALSE(espera.isVisible());
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages().last().contains(QStringLiteral("descarga bloqueada")));
    EXPECT_TRUE(messages().last().endsWith(QStringLiteral("in procedure Guardar_Modif of Formulario FrmAuditoria")));
    EXPECT_EQ(m_msgs->calls().last().icon, ui::Icon::Critical);
    prescriptions::mostrarVerPres() = [](FrmVerPres&) {};
}

// The command through a scripted viewer: it opens on the first trip's
// prescription; a confirmed id re-links every trip and says so; closing
// without a change, or a refused id, changes nothing.
TEST_P(Relink, CommandThroughTheViewer) {
    qint32 opened = -1;
    QString typed;
    prescriptions::mostrarVerPres() = [&](FrmVerPres& w) {
        w.show();
        opened = w.Id_Prescripcion;
        if (!typed.isEmpty()) w.TxtPres->setText(typed);
        w.cmdsalir->click();
    };
    ui::WaitFrame espera;
    EXPECT_FALSE(prescriptions::verModificarPrescripcion(nullptr, {1, 2}, &espera));
    EXPECT_EQ(opened, 10);
    typed = QStringLiteral("99");  // no such prescription
    EXPECT_FALSE(prescriptions::verModificarPrescripcion(nullptr, {1, 2}, &espera));
    EXPECT_EQ(messages(), QStringList{FrmVerPres::textoNoExiste(99)});
    expectUntouched();
    EXPECT_FALSE(prescriptions::verModificarPrescripcion(nullptr, {42}, &espera));  // no such trip: no viewer
    m_msgs->clear();

    typed = QStringLiteral("20");
    m_msgs->pushAnswer(Answer::Yes);
    EXPECT_TRUE(prescriptions::verModificarPrescripcion(nullptr, {2, 1}, &espera));
    EXPECT_EQ(messages(), (QStringList{FrmVerPres::textoPregunta(), QStringLiteral("Proceso ejecutado correctamente")}));
    EXPECT_EQ(asNumbers(trip(1)), (QVariantList{20.0, 7.0, 700.0}));
    EXPECT_EQ(asNumbers(trip(2)), (QVariantList{20.0, 1.0, 150.0}));
    EXPECT_FALSE(espera.isVisible());
    prescriptions::mostrarVerPres() = [](FrmVerPres&) {};
}

INSTANTIATE_TEST_SUITE_P(Engines, Relink, ::testing::Values(Engine::Sqlite, Engine::MySql), test::engineName);
