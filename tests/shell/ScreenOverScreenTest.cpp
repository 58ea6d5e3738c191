// A screen opened over another of the same colour: the shifts editor the
// herd screen's "Turnos" opens. The desktop of the tests, like a VNC one,
// draws no frame around windows; the editor then draws an edge of its own,
// and its background and margins, so that the herd screen below does not
// seem to go on beside and under its grid.
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include "feeds/ScreenFixture.h"
#include "core/ui/ScreenWatch.h"
#include "herds/FrmAgregar.h"
#include "herds/FrmRodeos.h"
#include "shell/CatalogueScreens.h"
#include "shell/HerdScreen.h"

using namespace pellavo;

namespace {

class ScreenOverScreen : public test::FeedScreenTest {
protected:
    void SetUp() override {
        FeedScreenTest::SetUp();
        shell::registerHerdScreen();
        shell::registerCatalogueScreens();
        herds::herdScreenHooks().Sincronizar_Produccion = [](bool) {};
        conn().execute("insert into turnos (id, descripcion) values (1, 'Mañana'), (2, 'Tarde')");
    }
    void TearDown() override {
        herds::herdScreenHooks().Sincronizar_Produccion = nullptr;
        FeedScreenTest::TearDown();
    }
};

}  // namespace

TEST_F(ScreenOverScreen, TheShiftsEditorOverTheHerdScreenShowsItsEdgeAndBackground) {
    openModal<herds::FrmRodeos>("hac", [&](herds::FrmRodeos& herd) {
        herd.cmdagregar->click();
        QImage editor;
        QPalette colours;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* e = qobject_cast<herds::FrmAgregar*>(QApplication::activeModalWidget());
            if (!e || !e->isVisible()) return;
            poll.stop();
            QCoreApplication::processEvents();
            EXPECT_TRUE(e->isWindow());
            EXPECT_EQ(e->windowTitle(), QStringLiteral("Agregar turnos"));
            EXPECT_TRUE(ui::drawsOwnEdge(e));
            editor = e->grab().toImage();
            colours = e->palette();
            e->close();
        });
        poll.start();
        herd.cMDtURNOS->click();
        poll.stop();
        ASSERT_FALSE(editor.isNull()) << "the shifts editor did not open";
        const QRgb edge = colours.color(QPalette::Dark).rgb();
        const QRgb background = colours.color(QPalette::Window).rgb();
        // Its edge all round, then its own background: its margins.
        for (int x : {0, editor.width() / 2, editor.width() - 1})
            for (int y : {0, editor.height() - 1}) EXPECT_EQ(editor.pixel(x, y), edge) << x << "," << y;
        const int y = editor.height() / 2;
        EXPECT_EQ(editor.pixel(0, y), edge);
        EXPECT_EQ(editor.pixel(editor.width() - 1, y), edge);
        EXPECT_EQ(editor.pixel(3, y), background);
        EXPECT_EQ(editor.pixel(editor.width() - 4, y), background);
        EXPECT_EQ(editor.pixel(editor.width() / 2, editor.height() - 4), background);
        // The herd screen below is of the same colour: the edge is what tells them apart.
        EXPECT_EQ(herd.palette().color(QPalette::Window).rgb(), background);
    });
}
