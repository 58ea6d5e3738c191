// The SQL tester over wide and heavy results on both engines, each shown in
// a process of its own that measures its peak (test::runShape): the rows
// kept are what the budget of their cost as held allows, a result past it
// is cut with the cut's messages and "TOTAL PARCIAL", 2,000 columns are cut
// without a crash, four texts of 60 MB are kept whole and their cells show
// their start, three narrow columns reach the bound of 1,000,000 rows, and
// the program's peak grows by less than 1 GB.
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QPlainTextEdit>

#include "ResultShapes.h"
#include "reports/designer/FrmSQL.h"

using namespace pellavo;
using reports::FrmSQL;

namespace {

// Runs the SQL text in the SQL tester and tells what came of it.
const test::ChildRoleRegistration probador("probador-memoria", [](const QStringList& args) {
    test::ShapeChild hijo(args);
    auto conn = test::openDesksCompany(hijo.company());
    FrmSQL f(QString{}, conn);
    f.setReadBounds(hijo.bounds());
    f.resize(1024, 768);
    f.show();
    f.Listar_Reporte(QStringLiteral("select 1 as uno"));  // the read-only session opens first
    QApplication::processEvents();
    hijo.forgetMessages();
    hijo.tell(
        f, *f.Report(),
        [&] {
            f.TxtSql()->setPlainText(hijo.what());
            f.probar();
        },
        [&] { std::printf("cortado=%d\n", int(f.Resultado_Cortado())); });
    return 0;
});

class FrmSqlMemoryTest : public ::testing::TestWithParam<db::Engine> {
protected:
    void SetUp() override {
        if (GetParam() == db::Engine::Sqlite) {
            m_donde = m_tmp.filePath(QStringLiteral("empresa.mdb"));
            db::openSqlite(m_donde, db::OpenMode::Create)->close();
        } else {
            m_schema = std::make_unique<test::MySqlSchema>();
            m_donde = QStringLiteral("mysql:") + m_schema->params().database;
        }
    }

    // The shape in the tester; it says the test ran well, and a cut too.
    test::ShapeRun correr(const test::ResultShape& forma) {
        const QString foto = QStringLiteral("FrmSQL_memoria_%1_%2")
                                 .arg(QString::fromUtf8(forma.name).replace(u' ', u'_'),
                                      GetParam() == db::Engine::Sqlite ? QStringLiteral("Sqlite") : QStringLiteral("MySql"));
        const test::ShapeRun r = test::runShape("probador-memoria", m_donde, forma.sql(GetParam()), forma, foto);
        QStringList mensajes{QStringLiteral("FELICITACIONES LA PRUEBA CONCLUYO EXITOSAMENTE")};
        if (r.cut) mensajes << db::readCutText(r.rows);
        EXPECT_EQ(r.figures.messages, mensajes);
        return r;
    }

    QTemporaryDir m_tmp;
    std::unique_ptr<test::MySqlSchema> m_schema;
    QString m_donde;
};

TEST_P(FrmSqlMemoryTest, TwentyEmptyColumnsAreCutAtTheBudget) {
    correr(test::shapes::emptyColumns("veinte textos vacios", 20));
}

// What a row costs besides its values decides here.
TEST_P(FrmSqlMemoryTest, OneEmptyColumnIsCutAtTheBudget) {
    correr(test::shapes::oneEmptyColumn());
}

TEST_P(FrmSqlMemoryTest, TwoThousandColumnsAreCutWithoutACrash) {
    correr(test::shapes::emptyColumns("dos mil columnas", 2000));
}

// Each value is held once, shared by the read and the grid.
TEST_P(FrmSqlMemoryTest, FourTextsOfSixtyMegabytesAreKeptWholeAndShowTheirStart) {
    test::expectHugeTextsShownShort(correr(test::shapes::sixtyMegabyteTexts()));
}

TEST_P(FrmSqlMemoryTest, ThreeNarrowColumnsReachTheRowBound) {
    if (test::kAddressSanitizer) GTEST_SKIP() << "a million rows need the program's own budget";
    correr(test::shapes::threeNarrowColumns());
}

INSTANTIATE_TEST_SUITE_P(Engines, FrmSqlMemoryTest, ::testing::Values(db::Engine::Sqlite, db::Engine::MySql),
                         [](const auto& info) { return info.param == db::Engine::Sqlite ? "Sqlite" : "MySql"; });

}  // namespace
