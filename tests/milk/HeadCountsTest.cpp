#include <gtest/gtest.h>

#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include "MilkDb.h"
#include "core/ui/WaitFrame.h"
#include "exchange/MilkSync.h"
#include "milk/HeadCounts.h"

using namespace pellavo;
using namespace pellavo::milk;

namespace {

class HeadCounts : public test::MilkDbTest {
protected:
    void SetUp() override {
        MilkDbTest::SetUp();
        herd("7", "Vacas 1", true, 1);
        herd("8", "Vacas 2", true, 1);
        herd("9", "Secas", false, 1);
        conn().execute(QStringLiteral("update rodeos set cabezas = 50"));
    }
    QStringList heads() {
        QStringList out;
        auto rs = conn().open(QStringLiteral("select id, cabezas from rodeos order by id"), {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) out << rs->value(0).toString() + "=" + rs->value(1).toString();
        return out;
    }
    ui::ScriptedMessages::Call lastBox() { return m_msgs->calls().last(); }
};

}  // namespace

// The newest milking that has lines gives the counts: a line for "07" counts
// for herd 7, a 0 is written, a herd without a line keeps its count though an
// older milking has one, and a later milking without lines is passed over.
// The report names each herd changed, in herd order.
TEST_P(HeadCounts, TakeTheNewestMilkingWithLines) {
    stored(QDate(2024, 5, 1), "Mañana", 0, "AGREGAR", QVariant(), {{"7", 90, 900}, {"9", 30, 0}});
    stored(QDate(2024, 5, 3), "Mañana", 0, "AGREGAR", QVariant(), {{"07", 120, 2400}, {"8", 0, 0}});
    stored(QDate(2024, 5, 9), "Mañana", 0, "AGREGAR", QVariant());

    ui::WaitFrame frame;
    const herds::Sincronizacion s = SincroCab(conn(), &frame);
    EXPECT_TRUE(s.hayDatos);
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(heads(), (QStringList{"7=120", "8=0", "9=50"}));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(lastBox().icon, ui::Icon::Information);
    EXPECT_EQ(lastBox().text, "Se Actualizaron las cabezas correctamente con la fecha de lectura " + s.fecha +
                                  " los siguientes rodeos: \r\nVacas 1: 120 Cabezas\r\nVacas 2: 0 Cabezas\r\n");
    EXPECT_TRUE(s.fecha.startsWith("03/05/2024")) << s.fecha.toStdString();
}

// Without a milking that has lines nothing changes and the warning shows; a
// failing write rolls every herd back and reports the error.
TEST_P(HeadCounts, NoDataWarnsAndAFailureChangesNothing) {
    stored(QDate(2024, 5, 9), "Mañana", 0, "AGREGAR", QVariant());
    SincroCab(conn());
    EXPECT_EQ(messages(), QStringList{kNoHeadData});
    EXPECT_EQ(lastBox().icon, ui::Icon::Exclamation);

    stored(QDate(2024, 5, 10), "Mañana", 0, "AGREGAR", QVariant(), {{"7", 120, 2400}, {"8", 60, 900}});
    if (GetParam() == db::Engine::Sqlite)
        conn().execute("CREATE TRIGGER falla BEFORE UPDATE ON rodeos WHEN NEW.id = '8' "
                       "BEGIN SELECT RAISE(ABORT, 'rodeo rechazado'); END");
    else
        conn().execute("CREATE TRIGGER falla BEFORE UPDATE ON rodeos FOR EACH ROW BEGIN "
                       "IF NEW.id = '8' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'rodeo rechazado'; "
                       "END IF; END");
    const auto drop = qScopeGuard([this] { conn().execute(QStringLiteral("DROP TRIGGER falla")); });
    const herds::Sincronizacion s = SincroCab(conn());
    EXPECT_FALSE(s.hayDatos);
    EXPECT_EQ(heads(), (QStringList{"7=50", "8=50", "9=50"}));
    EXPECT_EQ(lastBox().title, "Error en SincroCab ");
    EXPECT_EQ(lastBox().icon, ui::Icon::Critical);
    EXPECT_TRUE(lastBox().text.contains("rodeo rechazado"));
    EXPECT_TRUE(lastBox().text.endsWith(") en procedimiento SincroCab de Formulario FrmCabProd"))
        << lastBox().text.toStdString();
}

// The wait frame goes herd by herd: its maximum is the herd count, it steps
// once for every herd and names each herd that takes a count. It repaints
// inside the sync's transaction; a timer firing then (as the main window's
// start-up tick may) can start neither a second head-count sync nor the
// milk-production sync (unconfigured here: it would say so), and once the
// first has ended a sync runs again.
TEST_P(HeadCounts, TheFrameFollowsEachHerdAndNothingElseStartsMeanwhile) {
    stored(QDate(2024, 5, 3), "Mañana", 0, "AGREGAR", QVariant(), {{"7", 120, 2400}, {"9", 30, 0}});
    G().Id_Cliente_Nube.clear();

    ui::WaitFrame frame;
    frame.setMaximum(77);
    QStringList captions;
    QList<int> levels;
    int refused = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Slower than the frame's repaints, so that every change repaints.
        QThread::msleep(40);
        if (captions.isEmpty() || captions.last() != frame.caption()) captions << frame.caption();
        levels << conn().transactionLevel();
        if (SincroCab(conn(), &frame).ocupada) ++refused;
        exchange::Sincronizar_Produccion(true);
    });
    tick.start();
    const herds::Sincronizacion s = SincroCab(conn(), &frame);
    tick.stop();

    EXPECT_FALSE(s.ocupada);
    EXPECT_EQ(heads(), (QStringList{"7=120", "8=50", "9=30"}));
    EXPECT_EQ(frame.maximum(), 3);
    EXPECT_EQ(frame.value(), 3);
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(captions, (QStringList{"Espere...Actualizando Cabezas de Rodeos",
                                     "Espere...Sincronizando con la ultima lectura de Cabezas",
                                     "Sincronizando rodeo Vacas 1 con la ultima lectura de Cabezas",
                                     "Sincronizando rodeo Secas con la ultima lectura de Cabezas"}));
    ASSERT_FALSE(levels.isEmpty());
    for (int level : levels) EXPECT_GT(level, 0);
    EXPECT_EQ(refused, levels.size());
    EXPECT_EQ(messages().size(), 1) << messages().join('\n').toStdString();
    EXPECT_EQ(lastBox().icon, ui::Icon::Information);

    conn().execute(QStringLiteral("update rodeos set cabezas = 1"));
    EXPECT_FALSE(SincroCab(conn()).ocupada);
    EXPECT_EQ(heads(), (QStringList{"7=120", "8=1", "9=30"}));
    EXPECT_EQ(messages().size(), 2);
}

PELLAVO_BOTH_ENGINES(HeadCounts);
