// The catalogue, category, pen and reading statements on both engines.
#include <gtest/gtest.h>

#include "core/ui/SmallEditor.h"
#include "feeds/FeedsDb.h"
#include "herds/Catalogos.h"
#include "herds/Categorias.h"
#include "herds/Corrales.h"
#include "herds/LecturaComederos.h"

using namespace pellavo;
using db::Engine;

namespace {

// One company database per engine for the suite, its herd tables emptied
// before each test.
class HerdCatalogues : public ::testing::TestWithParam<Engine> {
public:
    // Runs once after the last test of the suite, so the databases go while the program is still
    // running and not during static destruction.
    static void TearDownTestSuite() { databases().clear(); }

protected:
    // Held in a function-local static because GoogleTest builds a new fixture object per test; the
    // map is what lets later tests on the same engine reuse its database.
    static std::map<Engine, std::unique_ptr<test::CompanyDb>>& databases() {
        static std::map<Engine, std::unique_ptr<test::CompanyDb>> dbs;
        return dbs;
    }
    void SetUp() override {
        auto& slot = databases()[GetParam()];
        if (!slot) slot = test::CompanyDb::create(GetParam());
        c = slot->conn.get();
        // Trips are emptied too, since saving shifts also rewrites the shift name stored in them.
        for (const char* t : {"actividad", "turnos", "categorias_hacienda", "corral", "rodeos", "lectura_comederos",
                              "viajes"})
            c->execute(QStringLiteral("delete from ") + t);
    }
    // Joins the fields of each row with '|', so a null shows as nothing: a category without a
    // daily gain reads "Terneros|".
    QStringList rows(const QString& sql) {
        QStringList out;
        auto rs = c->open(sql);
        for (; !rs->eof(); rs->moveNext()) {
            QStringList r;
            for (int i = 0; i < rs->fieldCount(); ++i) r << rs->value(i).toString();
            out << r.join('|');
        }
        return out;
    }
    // Borrowed from the database in the map, which owns it; set anew by SetUp.
    db::Connection* c = nullptr;
};

}  // namespace

TEST_P(HerdCatalogues, ReadingsComeInNumericOrderWithTheirHerdAndAreWrittenBound) {
    c->execute("insert into actividad (id, descripcion) values (1, 'Tambo')");
    c->execute("insert into rodeos (id, id_cat, descripcion, cabezas, actividad) values ('10', 1, 'Diez', 5, 1)");
    // Activity 2 has no row in actividad, which is what makes this herd read "Sin Actividad".
    c->execute("insert into rodeos (id, id_cat, descripcion, cabezas, actividad) values ('9', 1, 'Nueve', 5, 2)");
    // 100 and x'y have no herd row and must still be listed, as "Inexistente". The quote in x'y
    // would end a literal early if an id were spliced into the SQL.
    for (const char* id : {"100", "10", "9", "x'y"})
        c->execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values (?, 3, 20, 90)",
                   {QString::fromLatin1(id)});
    // The same pen in another scenario: it must stay out of the list for scenario 3 and keep its 1
    // and 1 through the updates below.
    c->execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values ('9', 4, 1, 1)");
    const auto ls = herds::Leer_Lecturas(*c, 3);
    QStringList got;
    for (const auto& l : ls) got << l.idRodeo + "|" + l.rodeo + "|" + l.actividad;
    // A text id that is no number comes first as 0 on both engines.
    EXPECT_EQ(got, (QStringList{"x'y|Inexistente|Sin Actividad", "9|Nueve|Sin Actividad", "10|Diez|Tambo",
                                "100|Inexistente|Sin Actividad"}));

    herds::Grabar_Lectura(*c, QStringLiteral("x'y"), 3, 12.35, 50);
    // Sets the kilos and puts porc back to 100, so pen 9 goes from 20 and 90 to 18 and 100. Pen
    // 100 isn't in the list and keeps 20 and 90.
    herds::Actualizar_Kgms(*c, {{QStringLiteral("9"), 3, 18}, {QStringLiteral("10"), 3, 6.17}});
    EXPECT_EQ(rows("select id_cor, escenario, kgcab, porc from lectura_comederos order by escenario, kgcab"),
              (QStringList{"10|3|6.17|100", "x'y|3|12.35|50", "9|3|18|100", "100|3|20|90", "9|4|1|1"}));
}

TEST_P(HerdCatalogues, SavesSwapShiftsStoreA99AndRefuseAPenWithoutActivity) {
    c->execute("insert into turnos (id, descripcion) values (1, 'Mañana')");
    c->execute("insert into turnos (id, descripcion) values (99, 'Tarde')");
    // Trips hold the shift by name, not by id, so a rename has to reach them.
    c->execute("insert into viajes (id, turno, escenario) values (1, 'Mañana', 1)");
    c->execute("insert into viajes (id, turno, escenario) values (2, 'Tarde', 1)");
    ui::EditorRows t;
    herds::Leer_Catalogo(*c, QStringLiteral("Turnos"), t);
    ASSERT_EQ(t.size(), 2);
    // Swapping two names is the hard case: renaming trips one shift after the other would turn
    // Mañana into Tarde and then both trips into Mañana.
    t.rows()[0].setValue(0, QStringLiteral("Tarde"));
    t.rows()[1].setValue(0, QStringLiteral("Mañana"));
    t.addNew({QStringLiteral("Noche")});
    herds::Grabar_Catalogo(*c, QStringLiteral("turnos"), t);
    // The stored 99 is renamed, not added again.
    EXPECT_EQ(rows("select id, descripcion from turnos where id <= 99 order by id"),
              (QStringList{"1|Tarde", "99|Mañana"}));
    // The id given to the new shift isn't pinned, only that it lies above 99.
    EXPECT_EQ(rows("select descripcion from turnos where id > 99"), QStringList{"Noche"});
    EXPECT_EQ(rows("select id, turno from viajes order by id"), (QStringList{"1|Tarde", "2|Mañana"}));
    // A real table that isn't an editable catalogue gives an empty name.
    EXPECT_EQ(herds::Tabla_De_Catalogo(QStringLiteral("rodeos")), QString());

    c->execute("insert into categorias_hacienda (id_cat, categoria, engorde_diario) values (99, 'Toros', 1.5)");
    ui::EditorRows cats;
    herds::Leer_Categorias(*c, cats);
    cats.rows()[0].setValue(herds::CatNombre, QStringLiteral("Toros 'viejos'"));
    cats.addNew({QStringLiteral("Terneros"), QVariant()});
    herds::Grabar_Categorias(*c, cats);
    // Two rows, not three, show that the category stored under 99 was updated in place.
    EXPECT_EQ(rows("select categoria, engorde_diario from categorias_hacienda order by categoria"),
              (QStringList{"Terneros|", "Toros 'viejos'|1.5"}));

    c->execute("insert into corral (id_corral, descripcion, id_actividad) values (99, 'Norte', 2)");
    ui::EditorRows pens;
    herds::Leer_Corrales(*c, pens);
    pens.addNew({QStringLiteral("Sur"), QVariant()});
    // The refused save must leave nothing behind: Norte is still the only pen.
    EXPECT_NE(test::errorNumberOf([&] { herds::Grabar_Corrales(*c, pens); }), 0);
    EXPECT_EQ(rows("select id_corral, descripcion, id_actividad from corral"), QStringList{"99|Norte|2"});
    // Row 1 is the added pen. The same rows are saved again after the failure, so Sur must still
    // count as new and be inserted just once.
    pens.rows()[1].setValue(herds::CorralActividad, 2);
    herds::Grabar_Corrales(*c, pens);
    EXPECT_EQ(rows("select descripcion, id_actividad from corral order by descripcion"),
              (QStringList{"Norte|2", "Sur|2"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, HerdCatalogues, ::testing::Values(Engine::Sqlite, Engine::MySql), test::engineName);
