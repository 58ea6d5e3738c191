// The report window over wide and heavy results on both engines, each shown
// in a process of its own that measures its peak (test::runShape): the rows
// kept are what the budget of their cost as held allows, a result past it
// is cut with the cut's message, notice and "TOTAL PARCIAL", 2,000 columns
// are cut without a crash, four texts of 60 MB are kept whole and their
// cells show their start, and the program's peak grows by less than 1 GB.
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

#include "ResultShapes.h"
#include "ViewerDb.h"
#include "reports/viewer/FrmReportes.h"

using namespace pellavo;
using reports::FrmReportes;

namespace {

// Runs the report in a report window and tells what came of it.
const test::ChildRoleRegistration ventana("ventana-memoria", [](const QStringList& args) {
    test::ShapeChild hijo(args);
    setConnectionKind(hijo.company().startsWith(QLatin1String("mysql:")) ? QStringLiteral("Mysql")
                                                                         : QStringLiteral("Acces"));
    G().Conexion_Principal = test::openDesksCompany(hijo.company());
    G().Fecha_Datos_Reales = QDate(2024, 1, 5);
    {
        FrmReportes f;
        f.resize(1024, 768);
        f.show();
        f.abrir(hijo.what());
        QApplication::processEvents();
        hijo.forgetMessages();
        hijo.tell(f, *f.Report(), [&] { f.CmdVer_Click(); },
                  [&] {
                      std::printf("cortado=%d\naviso=%d\n", int(f.Resultado_Cortado),
                                  int(!f.LblCortado()->isHidden()));
                  });
    }
    G().Conexion_Principal.reset();
    return 0;
});

class FrmReportesMemoryTest : public test::ViewerDbTest {
protected:
    // The shape as a report of one option; a cut is said in its message
    // and the notice above the grid.
    test::ShapeRun correr(const test::ResultShape& forma) {
        test::OpcionFixture o;
        o.nombre = QStringLiteral("Unica");
        o.sql = forma.sql(GetParam());
        const QString nombre = QString::fromUtf8(forma.name);
        reporte(nombre, {o});
        const QString foto = QStringLiteral("FrmReportes_memoria_%1_%2")
                                 .arg(QString(nombre).replace(u' ', u'_'),
                                      GetParam() == db::Engine::Sqlite ? QStringLiteral("Sqlite") : QStringLiteral("MySql"));
        const test::ShapeRun r = test::runShape("ventana-memoria", donde(), nombre, forma, foto);
        EXPECT_EQ(r.figures.number("aviso"), r.cut ? 1 : 0);
        EXPECT_EQ(r.figures.messages, r.cut ? QStringList{db::readCutText(r.rows)} : QStringList{});
        return r;
    }
};

TEST_P(FrmReportesMemoryTest, TwentyEmptyColumnsAreCutAtTheBudget) {
    correr(test::shapes::emptyColumns("veinte textos vacios", 20));
}

// What a row costs besides its values decides here.
TEST_P(FrmReportesMemoryTest, OneEmptyColumnIsCutAtTheBudget) {
    correr(test::shapes::oneEmptyColumn());
}

TEST_P(FrmReportesMemoryTest, TwoThousandColumnsAreCutWithoutACrash) {
    correr(test::shapes::emptyColumns("dos mil columnas", 2000));
}

TEST_P(FrmReportesMemoryTest, FourTextsOfSixtyMegabytesAreKeptWholeAndShowTheirStart) {
    test::expectHugeTextsShownShort(correr(test::shapes::sixtyMegabyteTexts()));
}

INSTANTIATE_TEST_SUITE_P(Engines, FrmReportesMemoryTest, ::testing::Values(db::Engine::Sqlite, db::Engine::MySql),
                         [](const auto& info) { return info.param == db::Engine::Sqlite ? "Sqlite" : "MySql"; });

}  // namespace
