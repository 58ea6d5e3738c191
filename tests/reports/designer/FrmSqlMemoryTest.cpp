// The SQL tester over wide and heavy results on both engines, each run in a
// process of its own that measures its peak: the rows kept are what the
// budget of their cost as held allows (768 MB), a result past it is cut
// with the cut's messages and "TOTAL PARCIAL", 2,000 columns are cut
// without a crash, four texts of 60 MB are shown whole and paint at once,
// three narrow columns reach the bound of 1,000,000 rows, and the program's
// peak grows by less than 1 GB: the budget and a third more, left for what
// a read holds for a moment and for the screen.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>
#include <cstdio>

#include "CellFit.h"
#include "PeakMemory.h"
#include "ResultShapes.h"
#include "TestSupport.h"
#include "core/db/Connection.h"
#include "core/db/ReadOnly.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/grid/ReportGrid.h"
#include "reports/designer/FrmSQL.h"

using namespace pellavo;
using reports::FrmSQL;

namespace {

// The program's peak may grow by this much over a run.
constexpr qint64 kPeakMb = 1024;
// Under AddressSanitizer the shapes run on a smaller budget: its allocator
// takes several times what the program does.
constexpr qint64 kAsanBudget = qint64(128) << 20;

// Runs the SQL text args[1] in the SQL tester over the company args[0] with
// the budget args[2] (0: the program's own) and tells what came of it.
const test::ChildRoleRegistration probador("probador-memoria", [](const QStringList& args) {
    test::capAddressSpaceGrowth(qint64(3) << 30);
    if (args.value(2).toLongLong() > 0) db::readBounds().bytes = args.value(2).toLongLong();
    test::ProgramDir carpeta;
    ui::ScopedScriptedMessages mensajes;
    auto conn = test::openDesksCompany(args.value(0));
    FrmSQL f(QString{}, conn);
    f.resize(1024, 768);
    f.show();
    f.Listar_Reporte(QStringLiteral("select 1 as uno"));  // the read-only session opens first
    QApplication::processEvents();
    mensajes->clear();

    const test::PeakMeter pico;
    f.TxtSql()->setPlainText(args.value(1));
    f.probar();
    QApplication::processEvents();
    QElapsedTimer reloj;
    reloj.start();
    f.grab();  // painted as on screen
    const qint64 pintar = reloj.elapsed();

    ui::ReportGrid* g = f.Report();
    std::printf("filas=%d\ncortado=%d\npico_mb=%lld\npintar_ms=%lld\n", g->rowCount(), int(f.Resultado_Cortado()),
                pico.growthMb(), pintar);
    if (g->columnCount() > 0) std::printf("pie=%s\n", qPrintable(g->column(0)->footerText()));
    for (const QString& m : mensajes->messageTexts()) std::printf("mensaje=%s\n", qPrintable(m));
    if (g->rowCount() > 0 && g->columnCount() > 1) {
        const ui::ReportItem* it = g->row(0).record()->item(1);
        std::printf("largo=%lld\nmostrado=%lld\n", qint64(it->caption().size()), qint64(it->shownText().size()));
    }
    std::fflush(stdout);
    test::saveShot(&f, args.value(3));
    f.resize(1366, 768);
    QApplication::processEvents();
    test::saveShot(&f, args.value(3) + QStringLiteral("_1366"));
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

    // Runs the shape in the SQL tester of a process of its own and checks
    // what it kept, said and took.
    // The pictures' name: the screen, the shape and the engine.
    QString foto(const test::ResultShape& forma) const {
        return QStringLiteral("%1_memoria_%2_%3")
            .arg(QLatin1String("FrmSQL"), QString::fromUtf8(forma.name).replace(u' ', u'_'),
                 GetParam() == db::Engine::Sqlite ? QStringLiteral("Sqlite") : QStringLiteral("MySql"));
    }

    test::ChildFigures correr(const test::ResultShape& forma) {
        const qint64 presupuesto = test::kAddressSanitizer ? kAsanBudget : db::readBounds().bytes;
        const qint64 filas = forma.rowsWithin(presupuesto);
        const bool cortado = filas < forma.rows;
        test::ChildProcess hijo(QStringLiteral("probador-memoria"),
                                {m_donde, forma.sql(GetParam()), QString::number(test::kAddressSanitizer ? presupuesto : 0),
                                 foto(forma)});
        const int fin = hijo.finish(240'000);
        const test::ChildFigures r(hijo.output());
        EXPECT_EQ(fin, 0) << qPrintable(hijo.output());
        std::printf("%s: %lld filas, pico %lld MB, pintar %lld ms\n", forma.name, r.number("filas"),
                    r.number("pico_mb"), r.number("pintar_ms"));
        EXPECT_GT(filas, 0);
        EXPECT_EQ(r.number("filas"), filas) << qPrintable(hijo.output());
        EXPECT_EQ(r.number("cortado"), cortado ? 1 : 0);
        QStringList mensajes{QStringLiteral("FELICITACIONES LA PRUEBA CONCLUYO EXITOSAMENTE")};
        if (cortado) mensajes << db::readCutText(filas);
        EXPECT_EQ(r.messages, mensajes);
        EXPECT_EQ(r.text("pie"), cortado ? QStringLiteral("TOTAL PARCIAL") : QStringLiteral("TOTAL GENERAL"));
        if (test::kAddressSanitizer)
            std::printf("(AddressSanitizer: the peak is not checked, its allocator pads and keeps freed blocks)\n");
        else
            EXPECT_LT(r.number("pico_mb"), kPeakMb) << qPrintable(hijo.output());
        return r;
    }

    QTemporaryDir m_tmp;
    std::unique_ptr<test::MySqlSchema> m_schema;
    QString m_donde;
};

TEST_P(FrmSqlMemoryTest, TwentyEmptyColumnsAreCutAtTheBudget) {
    correr(test::shapes::emptyColumns("veinte textos vacios", 20));
}

TEST_P(FrmSqlMemoryTest, TwoThousandColumnsAreCutWithoutACrash) {
    correr(test::shapes::emptyColumns("dos mil columnas", 2000));
}

// Each value is held once, shared by the read and the grid; a cell shows
// the start of its text and paints at once, while its caption, which
// export, print and totals read, stays whole.
TEST_P(FrmSqlMemoryTest, FourTextsOfSixtyMegabytesAreShownWholeAndPaintAtOnce) {
    const test::LargerServerPacket paquete(m_schema ? m_schema->connect() : nullptr);
    const test::ChildFigures r = correr(test::shapes::sixtyMegabyteTexts());
    if (r.number("filas") > 0) {
        EXPECT_EQ(r.number("largo"), 60'000'000);
        EXPECT_EQ(r.number("mostrado"), ui::ReportItem::kShownChars);
    }
    EXPECT_LT(r.number("pintar_ms"), 5000);
}

TEST_P(FrmSqlMemoryTest, ThreeNarrowColumnsReachTheRowBound) {
    if (test::kAddressSanitizer) GTEST_SKIP() << "a million rows need the program's own budget";
    correr(test::shapes::threeNarrowColumns());
}

INSTANTIATE_TEST_SUITE_P(Engines, FrmSqlMemoryTest, ::testing::Values(db::Engine::Sqlite, db::Engine::MySql),
                         [](const auto& info) { return info.param == db::Engine::Sqlite ? "Sqlite" : "MySql"; });

}  // namespace
