// A workbook exported on an Argentine desktop (es_AR.UTF-8) must still open
// in other spreadsheet programs: the XML writes numbers with a point.
#include <zip.h>

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <clocale>
#include <cstdio>
#include <gtest/gtest.h>
#include <locale.h>

#include "TestSupport.h"
#include "core/Globals.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/excel/ExcelExport.h"
#include "core/ui/excel/XlsxReader.h"

using namespace pellavo;
using namespace pellavo::ui::excel;

namespace {

const char* const kDesktop = "es_AR.UTF-8";

// Figures as the report grids show them with "," as the decimal mark, and
// the numbers they stand for.
struct Figure {
    const char* shown;
    double number;
};
const Figure kFigures[] = {
    {"24,5636363636364", 24.5636363636364},
    {"1.234,5", 1234.5},
    {"-0,25", -0.25},
    {"0,1", 0.1},
    {"100,4", 100.4},
    {"12.500", 12500},
};

// The child: a fresh run of this program started under the desktop's locale
// (its main goes through the start-up the program has), exporting a grid.
const test::ChildRoleRegistration exportUnderDesktopLocale("exportar-es-ar", [](const QStringList& args) {
    // The application object took the desktop's locale for the C library.
    std::printf("LC_CTYPE %s\n", std::setlocale(LC_CTYPE, nullptr));
    std::fflush(stdout);
    G().Separador_Decimal = QStringLiteral(",");
    TextTable table;
    table.captions = {QStringLiteral("Receta"), QStringLiteral("Kilos")};
    for (const Figure& f : kFigures) table.addRow({QStringLiteral("Engorde"), QString::fromLatin1(f.shown)});
    ui::ScopedScriptedMessages msgs;
    return ui::ExportarReport_Excel(args.value(0), table) && msgs->calls().isEmpty() ? 0 : 1;
});

QByteArray part(const QString& workbook, const char* name) {
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(workbook).constData(), ZIP_RDONLY, &error);
    if (!z) return {};
    QByteArray out;
    if (zip_file_t* f = zip_fopen(z, name, 0)) {
        char buf[4096];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, qsizetype(n));
        zip_fclose(f);
    }
    zip_discard(z);
    return out;
}

// Sets an environment variable for the scope (children started meanwhile
// inherit it) and puts the previous value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_previous;
};

}  // namespace

TEST(ExcelLocale, DesktopInSpanishStillWritesPointDecimals) {
    // Without the locale the child would run in "C" and prove nothing.
    locale_t probe = newlocale(LC_ALL_MASK, kDesktop, locale_t(nullptr));
    ASSERT_NE(probe, locale_t(nullptr)) << kDesktop << " is not generated on this machine: run scripts/deps.sh";
    freelocale(probe);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Reporte.xlsx"));
    int code = -1;
    QString output;
    {
        const ScopedEnv all("LC_ALL", kDesktop);
        test::ChildProcess child(QStringLiteral("exportar-es-ar"), {path});
        code = child.finish();
        output = child.output();
    }
    ASSERT_EQ(code, 0) << output.toStdString();
    ASSERT_TRUE(output.contains(QStringLiteral("LC_CTYPE es_AR.UTF-8"))) << output.toStdString();

    const QByteArray sheet = part(path, "xl/worksheets/sheet1.xml");
    ASSERT_FALSE(sheet.isEmpty());
    // Every figure a number cell, its value as written, to the last digit.
    const QRegularExpression numberCell(QStringLiteral("<c r=\"B(\\d+)\"(?: s=\"\\d+\")?><v>([^<]*)</v></c>"));
    QStringList values;
    for (auto it = numberCell.globalMatch(QString::fromUtf8(sheet)); it.hasNext();) values << it.next().captured(2);
    ASSERT_EQ(values.size(), int(std::size(kFigures))) << sheet.toStdString();
    for (int i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(kFigures[i].shown);
        bool ok = false;
        EXPECT_EQ(values[i].toDouble(&ok), kFigures[i].number) << values[i].toStdString();
        EXPECT_TRUE(ok) << values[i].toStdString();
    }
    EXPECT_TRUE(sheet.contains(R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"))
        << sheet.toStdString();
    // No attribute of the sheet writes a decimal comma (widths, heights, margins).
    EXPECT_FALSE(QString::fromUtf8(sheet).contains(QRegularExpression(QStringLiteral("=\"-?\\d+,\\d"))))
        << sheet.toStdString();

    // And our own reader takes them back as the numbers shown.
    const XlsxSheet read = XlsxReader(path).sheet(0);
    for (int i = 0; i < int(std::size(kFigures)); ++i)
        EXPECT_EQ(read.value(i + 2, 2).toDouble(), kFigures[i].number) << kFigures[i].shown;
}
