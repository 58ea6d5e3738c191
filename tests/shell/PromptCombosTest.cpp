// The editable combo boxes that show the prompt "Seleccione...": a click in
// the box and the keys typed after it replace the prompt whole, as a person
// types them, and a report filter takes what was typed as its value.
#include <gtest/gtest.h>

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <functional>

#include "RealInput.h"
#include "core/ui/controls/ComboPrompt.h"
#include "core/ui/grid/ReportGrid.h"
#include "feeds/FrmHistorialAlim.h"
#include "feeds/ScreenFixture.h"
#include "herds/FrmRodeos.h"
#include "reports/viewer/FrmReportes.h"
#include "shell/HerdScreen.h"

namespace pellavo::test {
namespace {

const QString kPrompt = QStringLiteral("Seleccione...");

class PromptCombosTest : public FeedScreenTest {
protected:
    // The base fixture goes first because it provides the database that conn() writes to.
    void SetUp() override {
        FeedScreenTest::SetUp();
        shell::registerHerdScreen();
        // The hooks are shared state that outlives a test, so TearDown() empties this one again.
        // Until then the call does nothing.
        herds::herdScreenHooks().Sincronizar_Produccion = [](bool) {};
        // None of the names added here starts with "abc", so the text typed later matches none of
        // these rows.
        conn().execute("insert into alimentos (id, descripcion, ms, alimento, concentrado) values "
                       "(2, 'Maiz', 0.88, -1, 0), (3, 'Silo', 0.35, -1, 0)");
        conn().execute("insert into categorias_hacienda (id_cat, categoria, engorde_diario) values (1, 'Vacas', 0)");
        conn().execute("insert into actividad (id, descripcion) values (1, 'Tambo')");
        conn().execute("insert into corral (id_corral, descripcion, id_actividad) values (1, 'C1', 1)");
        // A report whose text filter lists the feeds.
        conn().execute("insert into reportes (Nombre, Icono, Hijo) values ('Por alimento', '3', null)");
        const qint64 id = conn().scalar("select max(Id) from reportes").toLongLong();
        // The text in reemplazo1 must occur word for word in the report's SQL, because the filter
        // swaps that piece. The doubled quotes store descripcion like 'Maiz', which becomes
        // descripcion like 'abc' once "abc" is typed.
        conn().execute("insert into detalle_reporte (id, Opcion, Nombre, SQLdb, Filtro1, Tipo1, reemplazo1, SQL1) "
                       "values (?, '0', 'Unica', ?, 'Alimento', 'Texto', 'descripcion like ''Maiz''', "
                       "'select descripcion from alimentos order by descripcion')",
                       {id, QStringLiteral("select descripcion as Alimento, ms as [MS'] from alimentos "
                                           "where descripcion like 'Maiz'")});
    }
    void TearDown() override {
        herds::herdScreenHooks().Sincronizar_Produccion = nullptr;
        FeedScreenTest::TearDown();
    }

    // Clicks into the box after the prompt's last dot, the focus coming from
    // elsewhere, and types "abc".
    static void clickAndType(QComboBox* box) {
        // A failed ASSERT returns from this helper alone; the caller still goes on to run its
        // follow-up check.
        ASSERT_TRUE(box->isVisible());
        ASSERT_EQ(box->currentText(), kPrompt);
        ASSERT_TRUE(ui::showsPrompt(box));
        box->window()->setFocus();
        QLineEdit* edit = box->lineEdit();
        // In an edit 120 wide and 20 high this is the point (116, 10), near the right end and
        // halfway down.
        test::clickAt(edit, QPoint(edit->width() - 4, edit->height() / 2));
        ASSERT_TRUE(box->hasFocus());
        test::typeText(QStringLiteral("abc"));
        // A prompt left in place would show here as "Seleccione...abc".
        EXPECT_EQ(box->currentText().toStdString(), "abc");
        EXPECT_FALSE(ui::showsPrompt(box));
    }
};

TEST_F(PromptCombosTest, TypingAfterAClickReplacesThePrompt) {
    // Each screen opens, shows its boxes and hands them over one by one;
    // after each box, what the screen does with the typed text.
    using Box = std::function<void(QComboBox*, const std::function<void()>&)>;
    // Each open() must call box while its screen is still alive, since the combo belongs to that
    // screen.
    const struct {
        const char* where;
        std::function<void(const Box&)> open;
    } screens[] = {
        {"rodeos: categoria, actividad y corral",
         [&](const Box& box) {
             openModal<herds::FrmRodeos>(QStringLiteral("hac"), [&](herds::FrmRodeos& s) {
                 s.cmdagregar_Click();
                 // Typed text that names no category must leave the chosen id at 0.
                 box(s.CmbCat, [&] { EXPECT_EQ(s.Id_Categoria_Elegida, 0); });
                 box(s.CmbAct, [] {});
                 // The box was left holding "abc". An entry is picked by index and the click
                 // handler run by hand before the pens are tried, as pen C1 is stored under
                 // activity 1.
                 s.CmbAct->setCurrentIndex(0);
                 s.CmbAct_Click();
                 box(s.CmbCorral, [] {});
             });
         }},
        {"historial de precios: alimento",
         [&](const Box& box) {
             // Global state: cleared so the screen does not start from a feed chosen elsewhere.
             G().Id_Alimento_Historial = 0;
             openModal<feeds::FrmHistorialAlim>(QStringLiteral("hispre"), [&](feeds::FrmHistorialAlim& s) {
                 box(s.CmbAlim, [&] { EXPECT_EQ(s.Id_Alimento_Seleccionado, 0); });
             });
         }},
        {"reporte: filtro de texto",
         [&](const Box& box) {
             // This screen is built on the stack and shown without openModal(), so the lambda also
             // closes it.
             reports::FrmReportes f;
             f.resize(1024, 768);
             f.show();
             f.abrir(QStringLiteral("Por alimento"));
             test::showActive(&f);
             box(f.CmbFiltro(0), [&] {
                 // The SQL is checked before it runs, so a filter that was not replaced is told
                 // apart from a query that finds nothing.
                 const QString sql = f.sqlFinal();
                 EXPECT_TRUE(sql.contains(QLatin1String("descripcion like 'abc'"))) << qPrintable(sql);
                 f.CmdVer_Click();
                 EXPECT_EQ(f.Report()->recordCount(), 0) << "no feed is named abc";
                 EXPECT_FALSE(f.LblCortado()->isVisible());
             });
             f.close();
         }},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.where);
        // Counts the boxes handed over; a screen that never called back would otherwise pass
        // without testing anything.
        int boxes = 0;
        screen.open([&](QComboBox* combo, const std::function<void()>& then) {
            SCOPED_TRACE(combo->objectName().toStdString());
            ++boxes;
            clickAndType(combo);
            then();
        });
        EXPECT_GT(boxes, 0);
        EXPECT_EQ(messages->messageTexts(), QStringList());
    }
}

}  // namespace
}  // namespace pellavo::test
