// The herd-side screens at 1024x768 with rows in them: no control hides
// another and no cell is cut. PELLAVO_SHOTS_DIR, when set, receives a
// picture of each.
#include <QtCore/QCoreApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>

#include "core/ui/grid/ReportGrid.h"
#include "feeds/ScreenFixture.h"
#include "herds/FrmAgregar.h"
#include "herds/FrmCategorias.h"
#include "herds/FrmComederos.h"
#include "herds/FrmCorrales.h"
#include "herds/FrmRodeos.h"
#include "shell/CatalogueScreens.h"
#include "shell/HerdScreen.h"
#include "shell/TripHelpers.h"
#include "support/CellFit.h"
#include "support/Desktop.h"
#include "trips/planning/FrmSobrantes.h"

using namespace pellavo;

namespace {

class HerdScreensFit : public test::FeedScreenTest {
protected:
    void SetUp() override {
        FeedScreenTest::SetUp();
        shell::registerCatalogueScreens();
        shell::registerHerdScreen();
        shell::installTripHelpers();
        conn().execute("insert into categorias_hacienda (id_cat, categoria, engorde_diario) values (1, 'Vaquillonas de reposición', 0.85)");
        conn().execute("insert into actividad (id, descripcion) values (1, 'Tambo'), (2, 'Recría')");
        conn().execute("insert into corral (id_corral, descripcion, id_actividad) values (1, 'Corral del molino', 1)");
        conn().execute("insert into escenarios (id, descripcion) values (1, 'Verano')");
        conn().execute("insert into turnos (id, descripcion) values (1, 'Mañana'), (2, 'Tarde')");
        conn().execute("insert into dietas (id_dieta, descripcion, ms, nominal, delpro) values (10, 'Engorde', 0, 0, 0)");
        for (int h = 1; h <= 12; ++h) {
            conn().execute("insert into rodeos (id, id_cat, descripcion, cabezas, Prioridad, actividad, corral, produce) "
                           "values (?, 1, ?, ?, ?, 1 + ? % 2, 1, -1)",
                           {QString::number(h), QStringLiteral("Rodeo de vacas en ordeñe %1").arg(h), 100 + h, h, h});
            conn().execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values (?, 1, 18.5, 100)",
                           {QString::number(h)});
        }
    }

    template <class Screen>
    void fits(const QString& key, const QString& shot) {
        openModal<Screen>(key, [&](Screen& s) {
            s.resize(1024, 768);
            QCoreApplication::processEvents();
            test::saveShot(&s, shot);
            EXPECT_EQ(test::overlappingControls(&s), QStringList()) << shot.toStdString();
            // Texts whole; in a grid whose columns fit its room with names
            // cut in their middle (the herds list), cut apart.
            for (ui::ReportGrid* g : s.template findChildren<ui::ReportGrid*>()) {
                if (!g->isVisible()) continue;
                if (g->fitColumnsToWidth() && g->textElideMode() == Qt::ElideMiddle)
                    EXPECT_EQ(test::cutTextsAlike(*g), QStringList()) << shot.toStdString();
                else
                    EXPECT_EQ(test::cutCells(*g), QStringList()) << shot.toStdString();
            }
        });
    }
};

}  // namespace

TEST_F(HerdScreensFit, EveryScreenShowsWholeAt1024x768) {
    fits<herds::FrmRodeos>(QStringLiteral("hac"), QStringLiteral("FrmRodeos"));
    fits<herds::FrmComederos>(QStringLiteral("lec"), QStringLiteral("FrmComederos"));
    fits<herds::FrmCategorias>(QStringLiteral("categorias"), QStringLiteral("FrmCategorias"));
    fits<herds::FrmAgregar>(QStringLiteral("turnos"), QStringLiteral("FrmAgregar"));
    fits<herds::FrmCorrales>(QStringLiteral("corrales"), QStringLiteral("FrmCorrales"));
    fits<planning::FrmSobrantes>(QStringLiteral("sobrantes"), QStringLiteral("FrmSobrantes"));
}

// The categories editor, a window of fixed size, with two categories whose
// names are longer than the room and differ only at their end:
// "Engorde/dia" and the row buttons stay in sight with no sideways scroll
// bar, the names are cut in their middle and read apart; the same on both
// of the offices' desktops, in both looks.
TEST_F(HerdScreensFit, CategoriesEditorKeepsEveryHeadingInSightWithALongName) {
    const QString campo = QStringLiteral("Vaquillonas de reposición preñadas de segundo servicio a campo");
    const QString corral = QStringLiteral("Vaquillonas de reposición preñadas de segundo servicio a corral");
    conn().execute("insert into categorias_hacienda (id_cat, categoria, engorde_diario) values (2, ?, 1.25), (3, ?, 1.1)",
                   {campo, corral});
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect&, const QString& donde) {
        openModal<herds::FrmCategorias>(QStringLiteral("categorias"), [&](herds::FrmCategorias& s) {
            test::settleLayouts();
            EXPECT_EQ(test::columnsNotInside(*s.Report), QStringList());
            EXPECT_EQ(test::cutCells(*s.Report), (QStringList{"1/Descripción: " + campo, "2/Descripción: " + corral}));
            EXPECT_EQ(test::cutTextsAlike(*s.Report), QStringList());
            EXPECT_TRUE(s.Report->cellShownText(1, 1).endsWith(QStringLiteral("campo")))
                << s.Report->cellShownText(1, 1).toStdString();
            test::saveShot(&s, QStringLiteral("FrmCategorias-nombre-largo-") + donde);
        });
    });
}

// The pens editor with pens whose names differ only at their end and an
// activity of a long name: both names cut, the name's column takes twice
// the activity's, the pens read apart, and every button stays in sight.
TEST_F(HerdScreensFit, PensEditorGivesTheNameTwiceTheActivitysRoom) {
    conn().execute("update actividad set descripcion = 'Vacas en ordeñe de alta producción del tambo norte' where id = 1");
    conn().execute("insert into corral (id_corral, descripcion, id_actividad) values "
                   "(2, 'Corral del sector norte del tambo grande número 12', 1), "
                   "(3, 'Corral del sector norte del tambo grande número 14', 1)");
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect&, const QString& donde) {
        openModal<herds::FrmCorrales>(QStringLiteral("corrales"), [&](herds::FrmCorrales& s) {
            test::settleLayouts();
            test::saveShot(&s, QStringLiteral("FrmCorrales-nombres-largos-") + donde);
            EXPECT_EQ(test::columnsNotInside(*s.Report), QStringList());
            EXPECT_EQ(test::cutTextsAlike(*s.Report), QStringList());
            const QHeaderView* h = s.Report->view()->header();
            const int nombre = h->sectionSize(herds::FrmCorrales::ColDescripcion);
            const int actividad = h->sectionSize(herds::FrmCorrales::ColActividad);
            EXPECT_NEAR(nombre, 2 * actividad, 2) << nombre << " : " << actividad;
        });
    });
}
