#include <gtest/gtest.h>

#include "FeedsDb.h"
#include "feeds/FeedRecalc.h"
#include "RecordingConnection.h"

using namespace pellavo;
using namespace pellavo::feeds;

namespace {

class StatementCount : public test::FeedsDbTest {
protected:
    // n recipes of 12 lines and n / 2 concentrates of 6 components, every
    // one holding feed 2; a third of the recipes with fixed as-fed amounts,
    // a half with a nominal and a water line.
    void catalogue(int n) {
        for (qint64 f = 2; f <= 20; ++f) feed(f, QStringLiteral("Alimento %1").arg(f), 0.3 + 0.03 * double(f));
        db::Transaction tx(conn());
        for (int c = 0; c < n / 2; ++c) {
            const qint64 id = 1000 + c;
            feed(id, QStringLiteral("Concentrado %1").arg(c), 0.8, true, c % 4 == 0);
            for (int k = 0; k < 6; ++k) comp(id, k == 0 ? 2 : 3 + (c + k) % 17, 100.0 / 6, k + 1, c % 2 ? 10.0 + k : 0.0);
        }
        for (int r = 0; r < n; ++r) {
            const qint64 id = 5000 + r;
            recipe(id, QStringLiteral("Receta %1").arg(r), r % 3 != 0, r % 2 ? 45 : 0);
            for (int k = 0; k < 11; ++k) line(id, k == 0 ? 2 : 3 + (r + k) % 17, 1.0 + k, 3.0 + k, k + 1);
            if (r % 2) line(id, 1, 0.0, 4.0, 12);
        }
        tx.commit();
    }

    int statementsForAChange() {
        test::RecordingConnection counting(conn());
        conn().execute("update alimentos set ms = 0.41 where id = 2");
        db::Transaction tx(counting);
        Recalcular_Recetas(counting, 0.41, 2);
        Modificar_Concentrados(counting, 2);
        tx.commit();
        return int(counting.statements.size());
    }
};

}  // namespace

// Reads what it needs once and writes in a few statements: the count does
// not grow with the catalogue.
TEST_P(StatementCount, DoesNotGrowWithRecipesAndLines) {
    catalogue(10);
    const int small = statementsForAChange();
    for (const char* t : {"detalle_dieta", "dietas", "detalle_concentrado"}) conn().execute(QStringLiteral("delete from ") + t);
    conn().execute("delete from alimentos where id <> 1");
    catalogue(80);
    const int large = statementsForAChange();
    RecordProperty("statements", large);
    EXPECT_EQ(small, large);
    EXPECT_LE(large, 12);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

PELLAVO_BOTH_ENGINES(StatementCount);
