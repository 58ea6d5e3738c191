// The report window over wide and heavy results on both engines, each shown
// in a process of its own that measures its peak (test::runShape): the rows
// kept are what the budget of their cost as held allows, a result past it
// is cut with the cut's message, notice and "TOTAL PARCIAL", 2,000 columns
// are cut without a crash, four texts of 60 MB are kept whole and their
// cells show their start, and the program's peak grows by less than 1 GB.
// A filter value the report's text repeats thousands of times is refused
// as the text grows past its length, in a process whose memory is capped.
#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>

#include "ResultShapes.h"
#include "ViewerDb.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"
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
        f.setReadBounds(hijo.bounds());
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

// Opens the report (args: company, report) with its first filter's value
// made of `args[2]` letters, runs it with the address space able to grow by
// 256 MB at most, and tells its rows and messages.
const test::ChildRoleRegistration referencias("ventana-referencias", [](const QStringList& args) {
    setConnectionKind(args.value(0).startsWith(QLatin1String("mysql:")) ? QStringLiteral("Mysql")
                                                                        : QStringLiteral("Acces"));
    G().Conexion_Principal = test::openDesksCompany(args.value(0));
    G().Fecha_Datos_Reales = QDate(2024, 1, 5);
    const test::ProgramDir carpeta;
    const ui::ScopedScriptedMessages mensajes;
    {
        FrmReportes f;
        f.resize(1024, 768);
        f.show();
        f.abrir(args.value(1));
        QApplication::processEvents();
        for (const QString& m : mensajes->messageTexts()) std::printf("al_abrir=%s\n", qPrintable(m));
        mensajes->clear();
        f.CmbFiltro(0)->setEditText(QString(args.value(2).toInt(), u'M'));
        test::capAddressSpaceGrowth(qint64(256) << 20);
        f.CmdVer_Click();
        std::printf("filas=%d\n", f.Report()->recordCount());
        for (const QString& m : mensajes->messageTexts()) std::printf("mensaje=%s\n", qPrintable(m));
        std::fflush(stdout);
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

// A value of 30,000 letters chosen in a text filter whose reference the
// report's text repeats 6,500 times would make a text of 195 million
// characters: it is refused as it grows past its length, before it is built
// whole, with the length's message and no rows. The process may grow by 256
// MB at most (in the checked build, no one allocation may pass 256 MB):
// building the text first and measuring it after ends it for want of memory.
TEST_P(FrmReportesMemoryTest, ARepeatedFilterValueIsRefusedBeforeTheTextIsBuilt) {
    constexpr int kVeces = 6'500;
    constexpr int kValor = 30'000;
    test::OpcionFixture o;
    o.nombre = QStringLiteral("Unica");
    o.sql = QString(QStringLiteral("select id as Id from rv_cargas where alimento in (") +
                    QStringList(kVeces, QStringLiteral("'Maiz'")).join(u',') + u')');
    o.filtros = {{QStringLiteral("Alimento"), QStringLiteral("Texto"), QStringLiteral("'Maiz'"), QString()}};
    // Each placeholder ('filtro0') is three characters longer than 'Maiz': the text with them still fits.
    ASSERT_LE(o.sql.toString().size() + 3 * kVeces, db::kLongestReportText);
    reporte(QStringLiteral("Repetido"), {o});
    QStringList entorno;
    const QByteArray asan = qgetenv("ASAN_OPTIONS");
    if (!asan.isEmpty())
        entorno << QStringLiteral("ASAN_OPTIONS=") + QString::fromLatin1(asan) + QStringLiteral(":max_allocation_size_mb=256");
    test::ChildProcess hijo(QStringLiteral("ventana-referencias"),
                            {donde(), QStringLiteral("Repetido"), QString::number(kValor)}, entorno);
    const int fin = hijo.finish(240'000);
    const QString salida = hijo.output();
    ASSERT_EQ(fin, 0) << qPrintable(salida);
    const test::ChildFigures r(salida);
    EXPECT_EQ(r.text("al_abrir"), QString()) << qPrintable(salida);
    EXPECT_EQ(r.number("filas"), 0);
    ASSERT_EQ(r.messages.size(), 1) << qPrintable(salida);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Error (\\d+) \\(La consulta del reporte tiene ([\\d.]+) caracteres, más que "
                                          "los 65\\.536 que puede tener una consulta de reporte, y no se ejecuta\\. "))
            .match(r.messages[0]);
    ASSERT_TRUE(m.hasMatch()) << qPrintable(r.messages[0].left(400));
    EXPECT_EQ(m.captured(1).toInt(), err::ReadOnlyRefused);
    // The text as it was when it passed its length: at most one value more.
    const qint64 dicho = m.captured(2).remove(u'.').toLongLong();
    EXPECT_GT(dicho, db::kLongestReportText);
    EXPECT_LE(dicho, db::kLongestReportText + kValor + 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, FrmReportesMemoryTest, ::testing::Values(db::Engine::Sqlite, db::Engine::MySql),
                         [](const auto& info) { return info.param == db::Engine::Sqlite ? "Sqlite" : "MySql"; });

}  // namespace
