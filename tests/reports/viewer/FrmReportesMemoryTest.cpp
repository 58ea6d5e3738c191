// The report window over wide and heavy results on both engines, each run
// in a process of its own that measures its peak: the rows kept are what
// the budget of their cost as held allows, a result past it is cut with the
// cut's message, notice and "TOTAL PARCIAL", 2,000 columns are cut without
// a crash, four texts of 60 MB are shown whole and paint at once, and the
// program's peak grows by less than 1 GB (the budget of 768 MB and a third
// more, left for what a read holds for a moment and for the screen).
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <cstdio>

#include "CellFit.h"
#include "PeakMemory.h"
#include "ResultShapes.h"
#include "ViewerDb.h"
#include "core/db/ReadOnly.h"
#include "core/ui/grid/ReportGrid.h"
#include "reports/viewer/FrmReportes.h"

using namespace pellavo;
using reports::FrmReportes;

namespace {

constexpr qint64 kPeakMb = 1024;
// Under AddressSanitizer the shapes run on a smaller budget: its allocator
// takes several times what the program does.
constexpr qint64 kAsanBudget = qint64(128) << 20;

// Runs the report args[1] of the company args[0] in a report window with
// the budget args[2] (0: the program's own) and tells what came of it.
const test::ChildRoleRegistration ventana("ventana-memoria", [](const QStringList& args) {
    test::capAddressSpaceGrowth(qint64(3) << 30);
    if (args.value(2).toLongLong() > 0) db::readBounds().bytes = args.value(2).toLongLong();
    test::ProgramDir carpeta;
    ui::ScopedScriptedMessages mensajes;
    const bool mysql = args.value(0).startsWith(QLatin1String("mysql:"));
    setConnectionKind(mysql ? QStringLiteral("Mysql") : QStringLiteral("Acces"));
    G().Conexion_Principal = test::openDesksCompany(args.value(0));
    G().Fecha_Datos_Reales = QDate(2024, 1, 5);
    {
        FrmReportes f;
        f.resize(1024, 768);
        f.show();
        f.abrir(args.value(1));
        QApplication::processEvents();
        mensajes->clear();

        const test::PeakMeter pico;
        f.CmdVer_Click();
        QApplication::processEvents();
        QElapsedTimer reloj;
        reloj.start();
        f.grab();  // painted as on screen
        const qint64 pintar = reloj.elapsed();

        ui::ReportGrid* g = f.Report();
        std::printf("filas=%d\ncortado=%d\naviso=%d\npico_mb=%lld\npintar_ms=%lld\n", g->recordCount(),
                    int(f.Resultado_Cortado), int(!f.LblCortado()->isHidden()), pico.growthMb(), pintar);
        if (g->columnCount() > 0) std::printf("pie=%s\n", qPrintable(g->column(0)->footerText()));
        for (const QString& m : mensajes->messageTexts()) std::printf("mensaje=%s\n", qPrintable(m));
        if (g->recordCount() > 0 && g->columnCount() > 1) {
            const ui::ReportItem* it = g->record(0)->item(1);
            std::printf("largo=%lld\nmostrado=%lld\n", qint64(it->caption().size()), qint64(it->shownText().size()));
        }
        test::saveShot(&f, args.value(3));
        f.resize(1366, 768);
        QApplication::processEvents();
        test::saveShot(&f, args.value(3) + QStringLiteral("_1366"));
    }
    G().Conexion_Principal.reset();
    std::fflush(stdout);
    return 0;
});

class FrmReportesMemoryTest : public test::ViewerDbTest {
protected:
    // Runs the shape as a report of one option in the window of a process
    // of its own and checks what it kept, said and took.
    // The pictures' name: the screen, the shape and the engine.
    QString foto(const test::ResultShape& forma) const {
        return QStringLiteral("%1_memoria_%2_%3")
            .arg(QLatin1String("FrmReportes"), QString::fromUtf8(forma.name).replace(u' ', u'_'),
                 GetParam() == db::Engine::Sqlite ? QStringLiteral("Sqlite") : QStringLiteral("MySql"));
    }

    test::ChildFigures correr(const test::ResultShape& forma) {
        test::OpcionFixture o;
        o.nombre = QStringLiteral("Unica");
        o.sql = forma.sql(GetParam());
        reporte(QString::fromUtf8(forma.name), {o});
        const qint64 presupuesto = test::kAddressSanitizer ? kAsanBudget : db::readBounds().bytes;
        const qint64 filas = forma.rowsWithin(presupuesto);
        const bool cortado = filas < forma.rows;
        test::ChildProcess hijo(QStringLiteral("ventana-memoria"),
                                {donde(), QString::fromUtf8(forma.name),
                                 QString::number(test::kAddressSanitizer ? presupuesto : 0), foto(forma)});
        const int fin = hijo.finish(240'000);
        const test::ChildFigures r(hijo.output());
        EXPECT_EQ(fin, 0) << qPrintable(hijo.output());
        std::printf("%s: %lld filas, pico %lld MB, pintar %lld ms\n", forma.name, r.number("filas"),
                    r.number("pico_mb"), r.number("pintar_ms"));
        EXPECT_GT(filas, 0);
        EXPECT_EQ(r.number("filas"), filas) << qPrintable(hijo.output());
        EXPECT_EQ(r.number("cortado"), cortado ? 1 : 0);
        EXPECT_EQ(r.number("aviso"), cortado ? 1 : 0);
        EXPECT_EQ(r.messages, cortado ? QStringList{db::readCutText(filas)} : QStringList{});
        EXPECT_EQ(r.text("pie"), cortado ? QStringLiteral("TOTAL PARCIAL") : QStringLiteral("TOTAL GENERAL"));
        if (test::kAddressSanitizer)
            std::printf("(AddressSanitizer: the peak is not checked, its allocator pads and keeps freed blocks)\n");
        else
            EXPECT_LT(r.number("pico_mb"), kPeakMb) << qPrintable(hijo.output());
        return r;
    }
};

TEST_P(FrmReportesMemoryTest, TwentyEmptyColumnsAreCutAtTheBudget) {
    correr(test::shapes::emptyColumns("veinte textos vacios", 20));
}

TEST_P(FrmReportesMemoryTest, TwoThousandColumnsAreCutWithoutACrash) {
    correr(test::shapes::emptyColumns("dos mil columnas", 2000));
}

TEST_P(FrmReportesMemoryTest, FourTextsOfSixtyMegabytesAreShownWholeAndPaintAtOnce) {
    const test::LargerServerPacket paquete(GetParam() == db::Engine::MySql ? m_conn : nullptr);
    const test::ChildFigures r = correr(test::shapes::sixtyMegabyteTexts());
    if (r.number("filas") > 0) {
        EXPECT_EQ(r.number("largo"), 60'000'000);
        EXPECT_EQ(r.number("mostrado"), ui::ReportItem::kShownChars);
    }
    EXPECT_LT(r.number("pintar_ms"), 5000);
}

INSTANTIATE_TEST_SUITE_P(Engines, FrmReportesMemoryTest, ::testing::Values(db::Engine::Sqlite, db::Engine::MySql),
                         [](const auto& info) { return info.param == db::Engine::Sqlite ? "Sqlite" : "MySql"; });

}  // namespace
