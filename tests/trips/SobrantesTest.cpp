/*
 * Checks that leftovers pass from database to editor rows and back without loss. The fixture
 * empties the leftover tables, then one test reads, edits, saves, reads again, deletes and saves
 * again, each step resting on the state left by the one before. Results are checked with direct
 * queries as well as through the rows, because the read hides herds that no longer exist.
 */
#include <gtest/gtest.h>

#include "ReadingsDb.h"
#include "core/ui/SmallEditor.h"
#include "trips/planning/Sobrantes.h"

using namespace pellavo;
using namespace pellavo::planning;

namespace {

class Sobrantes : public test::ReadingsDbTest {
protected:
    void SetUp() override {
        ReadingsDbTest::SetUp();
        conn().execute("delete from sobrantes_x_rodeos");
        conn().execute("delete from alimentos where sobrante <> 0");
    }
    // Reads the stored link rows without joining the herds, so an id whose herd is gone still
    // shows here.
    QStringList pens(qint64 id) {
        QStringList out;
        auto rs = conn().open("select id_rodeo from sobrantes_x_rodeos where id_sobrante = ? order by id_rodeo", {id});
        for (; !rs->eof(); rs->moveNext()) out << rs->value(0).toString();
        return out;
    }
};

}  // namespace

// The copy read and written on each engine: herds gone are not shown and
// go at the save; a new row without a description is not stored; a
// deleted leftover goes with its herd rows; herds in numeric order.
TEST_P(Sobrantes, ReadAndWriteTheCopy) {
    herd("10", "Diez", 1);
    herd("07", "Siete", 1);
    herd("A12", "Sin numero", 1);
    ui::EditorRows rows;
    Leer_Sobrantes(conn(), rows);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows.rows()[0].isNew);
    EXPECT_DOUBLE_EQ(rows.rows()[0].value(SobMs).toDouble(), 1.0);

    rows.rows()[0].setValue(SobDescripcion, QStringLiteral("Rechazo 1.a"));
    rows.rows()[0].setValue(SobMs, 0.45);
    rows.rows()[0].setValue(SobRodeos, QVariantList{QStringList{"07", "Siete"}, QStringList{"55", "Gone"}});
    // No description, so the save skips it: it stays isNew, and the stored ids are taken from rows
    // 0 and 2.
    rows.addNew({QString(), 1.0, QVariantList{QStringList{"10", "Diez"}}});
    rows.addNew({QStringLiteral("Barrido"), QVariant(), QVariantList()});
    Grabar_Sobrantes(conn(), rows);
    const qint64 a = rows.rows()[0].id, b = rows.rows()[2].id;
    EXPECT_TRUE(rows.rows()[1].isNew);
    EXPECT_EQ(scalar("select count(*) from alimentos where sobrante <> 0").toInt(), 2);
    EXPECT_EQ(scalar("select descripcion from alimentos where id = ?", {a}).toString(), "Rechazo 1.a");
    EXPECT_DOUBLE_EQ(scalar("select ms from alimentos where id = ?", {b}).toDouble(), 0.0);
    EXPECT_EQ(pens(a), (QStringList{"07", "55"}));

    // Reading again drops 55 from the row, so the next save leaves 07 alone.
    Leer_Sobrantes(conn(), rows);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.rows()[0].value(SobRodeos).toList().size(), 1);  // 55 is gone
    rows.remove(rows.rows()[1].key);
    Grabar_Sobrantes(conn(), rows);
    EXPECT_EQ(pens(a), QStringList{"07"});
    EXPECT_EQ(scalar("select count(*) from alimentos where id = ?", {b}).toInt(), 0);

    QStringList ids;
    for (const RodeoSobrante& r : Leer_Rodeos_Sobrante(conn())) ids << r.id;
    // A12 has no leading number and sorts first; 07 counts as 7, before 10.
    EXPECT_EQ(ids, (QStringList{"A12", "07", "10"}));
}

PELLAVO_BOTH_ENGINES(Sobrantes);
