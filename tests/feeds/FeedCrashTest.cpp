// The feed catalogue's save and the concentrate save, each killed inside its
// transaction: the feeds, their prices, the recipes and concentrates they
// recompute stay as they were, on both engines. The desks drive the screens
// as the user does and press "Grabar".
#include <gtest/gtest.h>

#include "CrashCompany.h"
#include <QtWidgets/QLineEdit>

#include "core/ui/grid/ReportGrid.h"
#include "feeds/FrmAlimentos.h"
#include "feeds/FrmConcentrados.h"

using namespace pellavo;
using feeds::FrmAlimentos;
using feeds::FrmConcentrados;

namespace {

const QStringList kTables{"alimentos", "precio_x_alimento", "detalle_concentrado", "dietas", "detalle_dieta",
                          "H_dietas",  "Detalle_H_dieta"};

// Maize, soy (water comes with the company), concentrate 5 of maize and soy, recipe 1 with maize;
// every feed priced.
void fill(db::Connection& c) {
    c.execute("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, sobrante, rigurosidad, "
              "Total, inactivo, adicionado) values (2, 'Maiz', 0.88, -1, 0, 0, 0, 10, 0, 0, 0), (3, 'Soja', 0.9, -1, 0, 0, 0, 10, 0, 0, 0), "
              "(5, 'Nucleo', 0.89, 0, -1, 0, 0, 10, 0, 0, 0)");
    for (const char* col : {"pb", "pb_deg", "pb_by", "fda", "fdn", "ee", "tnd", "ed", "em", "eni", "enm", "ca", "p",
                            "mg", "cod_mixer"})
        c.execute(QStringLiteral("update alimentos set %1 = 0").arg(QLatin1String(col)));
    c.execute("insert into precio_x_alimento (id_ali, fecha, id_med, precio, vigente) values (2, ?, 3, 100, -1), "
              "(3, ?, 3, 80, -1)",
              {QDate(2026, 1, 1), QDate(2026, 1, 1)});
    c.execute("insert into detalle_concentrado (id_con, id_ali, prop, orden, prop_ms) values (5, 2, 50, 1, 44), "
              "(5, 3, 50, 2, 45)");
    c.execute("insert into dietas (id_dieta, descripcion, fecha, ms, nominal, delpro) values (1, 'Engorde', ?, 0, 0, 0)",
              {QDate(2026, 1, 1)});
    c.execute("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, no_modif) values "
              "(1, 2, 4.4, 80, 1, 5, 80, 0), (1, 3, 1.1, 20, 2, 1.22, 20, 0)");
}

int rowOf(ui::ReportGrid& g, const QString& desc, int col) {
    for (int i = 0; i < g.rowCount(); ++i)
        if (g.row(i).text(col) == desc) return i;
    ADD_FAILURE() << "no row " << qPrintable(desc);
    return 0;
}

// The catalogue: maize gets a new dry matter (its recipe and concentrate are
// recomputed) and a new price, and a new feed is added with its price.
std::function<void()> catalogo(db::Connection&) {
    auto s = std::make_shared<FrmAlimentos>();
    s->Form_Load();
    const int maiz = rowOf(*s->Report, "Maiz", FrmAlimentos::ColDescripcion);
    EXPECT_TRUE(s->Report->applyEdit(maiz, FrmAlimentos::ColMs, "80"));
    EXPECT_TRUE(s->Report->applyEdit(maiz, FrmAlimentos::ColPrecio, "120,5"));
    s->CmdAgregar_Click();
    const int nuevo = s->Report->rowCount() - 1;
    EXPECT_TRUE(s->Report->applyEdit(nuevo, FrmAlimentos::ColDescripcion, "Afrechillo"));
    EXPECT_TRUE(s->Report->applyEdit(nuevo, FrmAlimentos::ColMs, "50"));
    EXPECT_TRUE(s->Report->applyEdit(nuevo, FrmAlimentos::ColPrecio, "60"));
    return [s] { s->CmdGrabar_Click(); };
}

// Concentrate 5 modified: a new name and shares of 60 and 40.
std::function<void()> concentrado(db::Connection&) {
    auto s = std::make_shared<FrmConcentrados>();
    s->Form_Load();
    s->Report->clearSelection();
    s->Report->row(rowOf(*s->Report, "Nucleo", FrmConcentrados::ColDescripcion)).setSelected(true);
    s->Mostrar_Detalles();
    s->CmdModificar_Click();
    s->TxtDes->setText("Nucleo 60/40");
    EXPECT_TRUE(s->ReportA->applyEdit(0, FrmConcentrados::AProp, "60"));
    EXPECT_TRUE(s->ReportA->applyEdit(1, FrmConcentrados::AProp, "40"));
    return [s] { s->CmdGrabar_Click(); };
}

const test::ChildRoleRegistration deskFeed("crash-feed-save", [](const QStringList& a) {
    return test::crashDesk(a, test::deskSave(catalogo));
});
const test::ChildRoleRegistration deskConcentrate("crash-concentrate-save", [](const QStringList& a) {
    return test::crashDesk(a, test::deskSave(concentrado));
});

class FeedCrash : public ::testing::TestWithParam<db::Engine> {};

TEST_P(FeedCrash, KilledFeedSaveLeavesNoneOfItAndTheWholeSaveAllOfIt) {
    test::CrashCompany company(GetParam(), fill);
    const test::CrashRun run = test::killAtEveryPointThenSave(company, "crash-feed-save", test::deskSave(catalogo), kTables);
    EXPECT_GE(run.writes, 6);
    auto c = company.connect();
    EXPECT_NEAR(c->scalar("select ms from alimentos where id = 2").toDouble(), 0.8, 1e-9);
    EXPECT_DOUBLE_EQ(c->scalar("select precio from precio_x_alimento where id_ali = 2 and vigente <> 0").toDouble(),
                     120.5);
    EXPECT_EQ(c->scalar("select count(*) from precio_x_alimento where id_ali = 2").toInt(), 2);
    const qint64 nuevo = c->scalar("select id from alimentos where descripcion = 'Afrechillo'").toLongLong();
    EXPECT_GT(nuevo, 5);
    EXPECT_DOUBLE_EQ(c->scalar("select precio from precio_x_alimento where id_ali = ?", {nuevo}).toDouble(), 60);
    // The recipe's maize line and the concentrate follow the new dry matter.
    EXPECT_NE(addedRows(run, "detalle_dieta").size(), 0);
    EXPECT_NE(addedRows(run, "detalle_concentrado").size(), 0);
}

TEST_P(FeedCrash, KilledConcentrateSaveLeavesNoneOfItAndTheWholeSaveAllOfIt) {
    test::CrashCompany company(GetParam(), fill);
    const test::CrashRun run =
        test::killAtEveryPointThenSave(company, "crash-concentrate-save", test::deskSave(concentrado), kTables);
    EXPECT_GE(run.writes, 4);
    auto c = company.connect();
    EXPECT_EQ(c->scalar("select descripcion from alimentos where id = 5").toString(), "Nucleo 60/40");
    EXPECT_DOUBLE_EQ(c->scalar("select prop from detalle_concentrado where id_con = 5 and id_ali = 2").toDouble(), 60);
    EXPECT_DOUBLE_EQ(c->scalar("select prop from detalle_concentrado where id_con = 5 and id_ali = 3").toDouble(), 40);
}

INSTANTIATE_TEST_SUITE_P(Engines, FeedCrash, ::testing::Values(db::Engine::Sqlite, db::Engine::MySql),
                         test::crashEngineName);

}  // namespace
