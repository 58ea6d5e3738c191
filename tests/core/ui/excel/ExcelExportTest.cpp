/*
 * Exercises the two spreadsheet exports by writing real .xlsx files and reading them back with
 * XlsxReader, so writer and reader are checked against each other. A table or grid goes in as
 * shown texts, which are typed as number, date, time or plain text under the decimal separator
 * held in the program's globals. A recordset goes in with its own values, under title rows, and
 * its file is handed to a replaceable opener. The separator and the opener are process-wide state,
 * so small guard objects set them and put them back. Messages the exports would show are recorded
 * by ScopedScriptedMessages, created before the export call so that the tests can check text,
 * title and icon.
 */
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/excel/ExcelCells.h"
#include "core/ui/excel/ExcelExport.h"
#include "core/ui/excel/XlsxReader.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/VbError.h"

using namespace pellavo;
using namespace pellavo::ui;
using namespace pellavo::ui::excel;
using Type = XlsxCell::Type;

namespace {

// Sets the decimal separator for one test and puts the previous one back.
class DecimalSeparator {
public:
    // The old separator is stored in the initializer list, before the body overwrites the global.
    // Because the destructor restores it, a test that returns early on a failed ASSERT does not
    // leave its separator to the tests after it.
    explicit DecimalSeparator(const QString& sep) : m_previous(G().Separador_Decimal) { G().Separador_Decimal = sep; }
    ~DecimalSeparator() { G().Separador_Decimal = m_previous; }

private:
    QString m_previous;
};

// Catches the workbook the recordset export hands to the spreadsheet program.
class CapturedOpener {
public:
    // setWorkbookOpener returns the opener it replaces, kept here for the destructor. The lambda
    // holds this object's address, so a guard must stay where it was built. The private member is
    // declared last, so the path list and the answer are already built when the new opener is
    // installed.
    CapturedOpener()
        : m_previous(setWorkbookOpener([this](const QString& path) {
              opened << path;
              return answer;
          })) {}
    // The previous opener goes back first, so that the lambda pointing at this object is no longer
    // installed once the object is gone. The workbooks are deleted only now, which lets a test
    // read them for as long as its guard lives. Where the export has already deleted a file, the
    // remove simply fails and nothing depends on it.
    ~CapturedOpener() {
        setWorkbookOpener(m_previous);
        for (const QString& f : opened) QFile::remove(f);
    }
    QStringList opened;
    // What the opener reports to the export: true for a workbook that was opened, false to play a
    // machine where no program opens it.
    bool answer = true;

private:
    WorkbookOpener m_previous;
};

// A folder this process cannot write into (root writes anywhere it owns, so
// then a folder of the kernel's is used).
QString unwritableFolder(const QTemporaryDir& dir) {
    const QString folder = dir.filePath(QStringLiteral("solo-lectura"));
    QDir().mkpath(folder);
    // Read and execute without write: the folder can be entered and listed, but a file cannot be
    // created in it by an ordinary user.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile probe(folder + QStringLiteral("/probe"));
    // Permission bits do not bind root, so the folder is tried out rather than assumed read-only.
    // A failed open is the wanted result here.
    if (!probe.open(QIODevice::WriteOnly)) return folder;
    probe.close();
    probe.remove();
    // Reached when the probe could be created in spite of the permissions. Ordinary files cannot
    // be created under /proc, even by root.
    return QStringLiteral("/proc");
}

}  // namespace

// Each text is classified under the separator of its own row, as the same text can change kind
// with it: "1.234,5" is 1234.5 with a decimal comma and plain text with a decimal point.
TEST(ExcelCells, ClassifiesShownTexts) {
    using K = TypedText::Kind;
    struct Case {
        const char* text;
        char sep;
        K kind;
        double number;
    };
    // Dates are read day first: 12/03/2024 is 12 March, day 45363, and 1/3/24 is 1 March 2024, day
    // 45352. Times are fractions of a day, so 07:30 is 7.5 / 24 = 0.3125 and 18:00 adds 0.75 to
    // its date. Brackets make a number negative. Impossible dates and hours, such as 31/02 or
    // 25:00, remain text, and blanks alone count as empty.
    const Case cases[] = {
        {"1.234,5", ',', K::Number, 1234.5},
        {"1.234.567", ',', K::Number, 1234567},
        {"-0,25", ',', K::Number, -0.25},
        {" 42 ", ',', K::Number, 42},
        {"1,234.5", '.', K::Number, 1234.5},
        {"1.234,5", '.', K::Text, 0},
        {"1,2,3", ',', K::Text, 0},
        {"$ 1.234,50", ',', K::Currency, 1234.5},
        {"(12,5)", ',', K::Number, -12.5},
        {"12/03/2024", ',', K::Date, 45363},
        {"1/3/24", ',', K::Date, 45352},
        {"31/02/2024", ',', K::Text, 0},
        {"12/03/2024 18:00", ',', K::DateTime, 45363.75},
        {"07:30:00", ',', K::Time, 0.3125},
        {"7:30", ',', K::Time, 0.3125},
        {"25:00", ',', K::Text, 0},
        {"Vaca 12", ',', K::Text, 0},
        {"", ',', K::Empty, 0},
        {"   ", ',', K::Empty, 0},
    };
    for (const Case& c : cases) {
        // Built anew for each case, and before classifyText, which takes no separator argument and
        // depends on the global one.
        DecimalSeparator sep(QString(QChar::fromLatin1(c.sep)));
        const TypedText t = classifyText(QString::fromUtf8(c.text));
        EXPECT_EQ(t.kind, c.kind) << c.text << " sep " << c.sep;
        // The number is compared for text and empty cases too, where it has to be 0.
        EXPECT_DOUBLE_EQ(t.number, c.number) << c.text;
    }
}

// Excel's 1900 calendar counts a 29 February 1900 that never existed, as day 60. So 28 February is
// 59 and 1 March is 61, and serials from there on are one higher than a true day count from 1
// January 1900 would give.
TEST(ExcelCells, DaySerialsFollowExcel) {
    EXPECT_EQ(dateSerial(QDate(1900, 1, 1)), 1);
    EXPECT_EQ(dateSerial(QDate(1900, 2, 28)), 59);
    EXPECT_EQ(dateSerial(QDate(1900, 3, 1)), 61);
    EXPECT_EQ(dateSerial(QDate(2024, 1, 1)), 45292);
    // Going to a serial and back must return the same day on both sides of the skipped number 60,
    // and on a real leap day.
    for (const QDate d : {QDate(1900, 1, 1), QDate(1900, 2, 28), QDate(1900, 3, 1), QDate(2024, 2, 29)})
        EXPECT_EQ(dateFromSerial(dateSerial(d)), d);
    EXPECT_EQ(dateTimeFromSerial(45363.75), QDateTime(QDate(2024, 3, 12), QTime(18, 0)));
    EXPECT_EQ(timeFromSerial(0.3125), QTime(7, 30));
    // With the second argument true, serials count from the 1904 calendar, whose day 0 is 1
    // January 1904.
    EXPECT_EQ(dateFromSerial(0, true), QDate(1904, 1, 1));
}

// Follows a table through the export: captions in row 1, in capitals, then the group row and the
// records in the order they were added. The group takes a sheet row of its own, so the first
// record is in row 3 and the second in row 4.
TEST(ExcelExport, GridRowsComeBackTyped) {
    DecimalSeparator comma(QStringLiteral(","));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Auditoria.xlsx"));

    TextTable table;
    table.captions = {QStringLiteral("Fecha"), QStringLiteral("Kg Carga"), QStringLiteral("Hora"), QStringLiteral("Receta")};
    table.addGroup(QStringLiteral("Fecha: 12/03/2024"));
    table.addRow({QStringLiteral("12/03/2024"), QStringLiteral("1.234,5"), QStringLiteral("07:30:00"), QStringLiteral("Engorde")});
    // The edge cases of typing: a negative number, an empty text that must leave its cell empty,
    // and a text that contains a number but has to stay text.
    table.addRow({QStringLiteral("13/03/2024"), QStringLiteral("-3"), QString(), QStringLiteral("Dieta 1.5")});

    ScopedScriptedMessages msgs;
    ASSERT_TRUE(ExportarReport_Excel(path, table));
    EXPECT_TRUE(msgs->calls().isEmpty());

    const XlsxReader reader(path);
    ASSERT_EQ(reader.sheetNames().size(), 1);
    const XlsxSheet sheet = reader.sheet(0);
    EXPECT_EQ(sheet.rowCount(), 4);
    EXPECT_EQ(sheet.columnCount(), 4);
    EXPECT_EQ(sheet.value(1, 1).toString(), QStringLiteral("FECHA"));
    EXPECT_EQ(sheet.value(1, 2).toString(), QStringLiteral("KG CARGA"));

    // Group row: its caption in column 1 only.
    EXPECT_EQ(sheet.cell(2, 1).type, Type::Text);
    EXPECT_EQ(sheet.value(2, 1).toString(), QStringLiteral("Fecha: 12/03/2024"));
    // The group caption itself contains a date, yet it stays one text in column 1, and the other
    // columns get no cell content.
    for (int c = 2; c <= 4; ++c) EXPECT_TRUE(sheet.cell(2, c).isEmpty()) << c;

    EXPECT_EQ(sheet.cell(3, 1).type, Type::Date);
    EXPECT_EQ(sheet.value(3, 1).toDate(), QDate(2024, 3, 12));
    EXPECT_EQ(sheet.cell(3, 2).type, Type::Number);
    EXPECT_DOUBLE_EQ(sheet.value(3, 2).toDouble(), 1234.5);
    EXPECT_EQ(sheet.cell(3, 3).type, Type::Time);
    EXPECT_EQ(sheet.value(3, 3).toTime(), QTime(7, 30));
    EXPECT_EQ(sheet.cell(3, 4).type, Type::Text);
    EXPECT_EQ(sheet.value(3, 4).toString(), QStringLiteral("Engorde"));
    EXPECT_DOUBLE_EQ(sheet.value(4, 2).toDouble(), -3);
    EXPECT_TRUE(sheet.cell(4, 3).isEmpty());
    EXPECT_EQ(sheet.value(4, 4).toString(), QStringLiteral("Dieta 1.5"));

    // Nothing but the workbook is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Auditoria.xlsx")});
}

// The counterpart of the comma test: under a decimal point "1,234.5" becomes 1234.5, while
// "1.234,5" fits no number and is written as text instead of being turned into a wrong value.
TEST(ExcelExport, PointDecimalsKeepCommasAsThousands) {
    DecimalSeparator point(QStringLiteral("."));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xlsx"));
    TextTable table;
    table.captions = {QStringLiteral("a"), QStringLiteral("b")};
    table.addRow({QStringLiteral("1,234.5"), QStringLiteral("1.234,5")});
    ScopedScriptedMessages msgs;
    ASSERT_TRUE(ExportarReport_Excel(path, table));
    // The reader is a temporary that ends with this statement, so the sheet is kept as an object
    // of its own.
    const XlsxSheet sheet = XlsxReader(path).sheet(0);
    EXPECT_DOUBLE_EQ(sheet.value(2, 1).toDouble(), 1234.5);
    EXPECT_EQ(sheet.cell(2, 2).type, Type::Text);
}

// Error 5 from the source skips that step only.
TEST(ExcelExport, InvalidCallSkipsTheStep) {
    class Failing : public TextTable {
    public:
        QString cellText(int row, int column) const override {
            // Source rows and columns count from 0 and sheet cells from 1, with the captions in
            // row 1. The call that fails for row 0, column 1 is therefore cell (2, 2), which stays
            // empty while "x" and "z" on either side are still written.
            if (row == 0 && column == 1) pellavo::raise(err::InvalidProcedureCall);
            return TextTable::cellText(row, column);
        }
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xlsx"));
    Failing table;
    table.captions = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    table.addRow({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    ScopedScriptedMessages msgs;
    ASSERT_TRUE(ExportarReport_Excel(path, table));
    EXPECT_TRUE(msgs->calls().isEmpty());
    const XlsxSheet sheet = XlsxReader(path).sheet(0);
    EXPECT_EQ(sheet.value(2, 1).toString(), QStringLiteral("x"));
    EXPECT_TRUE(sheet.cell(2, 2).isEmpty());
    EXPECT_EQ(sheet.value(2, 3).toString(), QStringLiteral("z"));
}

TEST(ExcelExport, OtherErrorsAreReportedAndLeaveNoFile) {
    class Broken : public TextTable {
    public:
        // The error comes when the export asks for the number of rows. Unlike error 5 it ends the
        // export, which returns false and shows one message with the number, the description and
        // the procedure's name.
        int rowCount() const override { pellavo::raise(err::TypeMismatch); }
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xlsx"));
    Broken table;
    table.captions = {QStringLiteral("a")};
    ScopedScriptedMessages msgs;
    EXPECT_FALSE(ExportarReport_Excel(path, table));
    ASSERT_EQ(msgs->calls().size(), 1);
    EXPECT_EQ(msgs->calls()[0].text,
              QStringLiteral("Error 13 (No coinciden los tipos) en procedimiento ExportarReport_Excel de Módulo Exportarxls"));
    EXPECT_EQ(msgs->calls()[0].icon, Icon::Critical);
    EXPECT_EQ(msgs->calls()[0].title, QStringLiteral("Error en ExportarReport_Excel "));
    // Hidden files are listed as well, so a leftover working file would fail the test just as a
    // half-written workbook would.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Two different failures of the path: a folder that exists but refuses new files gives error 75,
// and a folder that does not exist gives error 76. In both cases the export returns false, shows
// one message and leaves no file at the path.
TEST(ExcelExport, FolderThatCannotBeWritten) {
    QTemporaryDir dir;
    const QString folder = unwritableFolder(dir);
    struct Case {
        QString path;
        QString message;
    };
    const Case cases[] = {
        {folder + QStringLiteral("/Auditoria.xlsx"),
         QStringLiteral("Error 75 (Error de acceso a la ruta o al archivo) en procedimiento ExportarReport_Excel de Módulo Exportarxls")},
        {dir.filePath(QStringLiteral("no-existe/Auditoria.xlsx")),
         QStringLiteral("Error 76 (No se encontró la ruta de acceso) en procedimiento ExportarReport_Excel de Módulo Exportarxls")},
    };
    TextTable table;
    table.captions = {QStringLiteral("a")};
    table.addRow({QStringLiteral("1")});
    for (const Case& c : cases) {
        // A new recorder for each case, so the count of one message covers this export alone.
        ScopedScriptedMessages msgs;
        EXPECT_FALSE(ExportarReport_Excel(c.path, table)) << c.path.toStdString();
        ASSERT_EQ(msgs->calls().size(), 1);
        EXPECT_EQ(msgs->calls()[0].text, c.message);
        EXPECT_EQ(msgs->calls()[0].icon, Icon::Critical);
        EXPECT_EQ(msgs->calls()[0].title, QStringLiteral("Error en ExportarReport_Excel "));
        EXPECT_FALSE(QFileInfo::exists(c.path));
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(ExcelExport, ReplacesAnEarlierWorkbook) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xlsx"));
    {
        // The inner block closes the file before the export starts, so the old content is on disk
        // by then. It is not a workbook, so the read at the end can only succeed if the file was
        // replaced as a whole.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("viejo");
    }
    TextTable table;
    // Captions without any rows still make a valid workbook with just its header row.
    table.captions = {QStringLiteral("nuevo")};
    ScopedScriptedMessages msgs;
    ASSERT_TRUE(ExportarReport_Excel(path, table));
    EXPECT_EQ(XlsxReader(path).sheet(0).value(1, 1).toString(), QStringLiteral("NUEVO"));
}

// The grid as displayed: group rows, hidden records and folded children.
TEST(ExcelExport, ReportGridAsDisplayed) {
    DecimalSeparator comma(QStringLiteral(","));
    ReportGrid grid;
    grid.addColumn(0, QStringLiteral("Receta"));
    grid.addColumn(1, QStringLiteral("Kg"));
    ReportRecord* a = grid.addRecord({QStringLiteral("Engorde"), QStringLiteral("1.500,25")});
    // The caption is the text the grid shows for the item. Under the decimal comma set above it
    // has to arrive as the number 1500.25.
    a->item(1)->setCaption(QStringLiteral("1.500,25"));
    a->addChild({QStringLiteral("detalle plegado"), QStringLiteral("1")});
    // The child row exists but its parent is folded, so it is not among the displayed rows and
    // must not be exported.
    a->setExpanded(false);
    grid.addRecord({QStringLiteral("Oculta"), QStringLiteral("9")})->setVisible(false);
    grid.addRecord({QStringLiteral("Recria"), QStringLiteral("20")});
    // Grouping by the first column puts group rows between the records. The rows read through
    // grid.row() below are those laid out by populate(), which is why it comes after all records,
    // the folding and the grouping.
    grid.addGroupColumn(grid.column(0));
    grid.populate();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grid.xlsx"));
    ScopedScriptedMessages msgs;
    ASSERT_TRUE(ExportarReport_Excel(path, grid));
    EXPECT_TRUE(msgs->calls().isEmpty());

    const XlsxSheet sheet = XlsxReader(path).sheet(0);
    // Header, then group/record pairs for the two visible records.
    ASSERT_EQ(sheet.rowCount(), 1 + grid.rowCount());
    EXPECT_EQ(sheet.value(1, 1).toString(), QStringLiteral("RECETA"));
    EXPECT_EQ(sheet.value(1, 2).toString(), QStringLiteral("KG"));
    QStringList column1;
    for (int r = 2; r <= sheet.rowCount(); ++r) {
        column1 << sheet.value(r, 1).toString();
        // Sheet row r shows grid row r - 2: one less because sheet rows count from 1, and one less
        // for the header. Sheet row 2 is thus grid row 0.
        if (grid.row(r - 2).isGroupRow()) {
            EXPECT_EQ(sheet.value(r, 1).toString(), grid.row(r - 2).groupCaption());
            EXPECT_TRUE(sheet.cell(r, 2).isEmpty());
        }
    }
    EXPECT_TRUE(column1.contains(QStringLiteral("Engorde")));
    EXPECT_TRUE(column1.contains(QStringLiteral("Recria")));
    EXPECT_FALSE(column1.contains(QStringLiteral("Oculta")));
    EXPECT_FALSE(column1.contains(QStringLiteral("detalle plegado")));
    // Entry 0 of the list came from sheet row 2, hence the 2 added: a record found at index 1 is
    // in sheet row 3. The search is for the exact text, which picks the record and not its group
    // row, whose second cell is empty.
    const int engorde = int(column1.indexOf(QStringLiteral("Engorde"))) + 2;
    EXPECT_EQ(sheet.cell(engorde, 2).type, Type::Number);
    EXPECT_DOUBLE_EQ(sheet.value(engorde, 2).toDouble(), 1500.25);
}

// The sheet has a fixed layout: title in row 1, second title in row 2, row 3 blank, field names in
// capitals in row 4 and records from row 5. Values come typed from the database here, not from
// shown texts.
TEST(ExcelExport, RecordsetUnderTitles) {
    QTemporaryDir dir;
    auto conn = db::openSqlite(dir.filePath(QStringLiteral("e.mdb")), db::OpenMode::Create);
    conn->execute(QStringLiteral("create table stock (Alimento text(50), Kilos double, Fecha datetime)"));
    conn->execute(QStringLiteral("insert into stock values (?, ?, ?)"),
                  {QStringLiteral("Maiz"), 1500.5, QDate(2024, 3, 12)});
    // The null date must give an empty cell. Ordered by Kilos descending, this record comes
    // second, in row 6.
    conn->execute(QStringLiteral("insert into stock values (?, ?, ?)"), {QStringLiteral("Silo"), 20, QVariant()});

    struct Case {
        QString title, second, subject;
        QString a1, a2;
    };
    // With a title given, both titles are written as they are and the subject is not used. With an
    // empty title, A1 stays empty, the second title is ignored and A2 is made from the subject:
    // "Consumo Totalizado " and "Corral 4".
    const Case cases[] = {
        {QStringLiteral("Proyeccion de Stock"), QStringLiteral("Segundo"), QStringLiteral("x"),
         QStringLiteral("Proyeccion de Stock"), QStringLiteral("Segundo")},
        {QString(), QStringLiteral("ignorado"), QStringLiteral("Corral 4"), QString(),
         QStringLiteral("Consumo Totalizado Corral 4")},
    };
    for (const Case& c : cases) {
        CapturedOpener opener;
        ScopedScriptedMessages msgs;
        // Opened again for each case, so that no export depends on where the previous one left the
        // recordset.
        auto rs = conn->open(QStringLiteral("select * from stock order by Kilos desc"));
        ASSERT_TRUE(Exportar_Excel(*rs, QStringLiteral("Hoja1"), c.title, c.second, c.subject));
        EXPECT_TRUE(msgs->calls().isEmpty());
        ASSERT_EQ(opener.opened.size(), 1);

        // The export picks the file's path itself, so the only way to find the workbook is the
        // path the opener received. The guard must still be alive here, since it deletes the file
        // when it ends.
        const XlsxReader reader(opener.opened[0]);
        EXPECT_EQ(reader.sheetNames(), QStringList{QStringLiteral("Hoja1")});
        const XlsxSheet sheet = reader.sheet(QStringLiteral("Hoja1"));
        EXPECT_EQ(sheet.value(1, 1).toString(), c.a1);
        EXPECT_EQ(sheet.value(2, 1).toString(), c.a2);
        for (int col = 1; col <= 3; ++col) EXPECT_TRUE(sheet.cell(3, col).isEmpty());
        EXPECT_EQ(sheet.value(4, 1).toString(), QStringLiteral("ALIMENTO"));
        EXPECT_EQ(sheet.value(4, 2).toString(), QStringLiteral("KILOS"));
        EXPECT_EQ(sheet.value(4, 3).toString(), QStringLiteral("FECHA"));
        EXPECT_EQ(sheet.value(5, 1).toString(), QStringLiteral("Maiz"));
        EXPECT_EQ(sheet.cell(5, 2).type, Type::Number);
        EXPECT_DOUBLE_EQ(sheet.value(5, 2).toDouble(), 1500.5);
        // Either type is accepted, because the column is a datetime holding a day without a time.
        // The day itself is checked next.
        EXPECT_TRUE(sheet.cell(5, 3).type == Type::Date || sheet.cell(5, 3).type == Type::DateTime);
        EXPECT_EQ(sheet.value(5, 3).toDate(), QDate(2024, 3, 12));
        EXPECT_EQ(sheet.value(6, 1).toString(), QStringLiteral("Silo"));
        EXPECT_TRUE(sheet.cell(6, 3).isEmpty());
        EXPECT_EQ(sheet.rowCount(), 6);
    }
}

// Unlike the table export, this one shows only the description of the error, under the plain title
// "Error". Each block has its own opener and recorder, so the two failures are counted apart.
TEST(ExcelExport, RecordsetErrorsShowTheDescription) {
    QTemporaryDir dir;
    auto conn = db::openSqlite(dir.filePath(QStringLiteral("e.mdb")), db::OpenMode::Create);
    conn->execute(QStringLiteral("create table t (a text(10))"));
    {
        // No sheet of that name can exist.
        CapturedOpener opener;
        ScopedScriptedMessages msgs;
        auto rs = conn->open(QStringLiteral("select * from t"));
        // Excel does not allow square brackets in sheet names. The export has to fail before the
        // opener is called, so no path may have been recorded.
        EXPECT_FALSE(Exportar_Excel(*rs, QStringLiteral("Hoja[1]"), QStringLiteral("T"), {}, {}));
        EXPECT_TRUE(opener.opened.isEmpty());
        ASSERT_EQ(msgs->calls().size(), 1);
        EXPECT_EQ(msgs->calls()[0].text, QStringLiteral("El subíndice está fuera del intervalo"));
        EXPECT_EQ(msgs->calls()[0].title, QStringLiteral("Error"));
        EXPECT_EQ(msgs->calls()[0].icon, Icon::Critical);
    }
    {
        // No program to open it with.
        CapturedOpener opener;
        opener.answer = false;
        ScopedScriptedMessages msgs;
        auto rs = conn->open(QStringLiteral("select * from t"));
        EXPECT_FALSE(Exportar_Excel(*rs, QStringLiteral("Hoja1"), QStringLiteral("T"), {}, {}));
        ASSERT_EQ(msgs->calls().size(), 1);
        // Only the start of the message is compared, as what follows it is not fixed by this test.
        EXPECT_TRUE(msgs->calls()[0].text.startsWith(QStringLiteral("No se pudo abrir la planilla ")));
        EXPECT_EQ(msgs->calls()[0].title, QStringLiteral("Error"));
        ASSERT_EQ(opener.opened.size(), 1);
        // The opener recorded the path, so the file had been handed over before the failure. It
        // has to be gone already at this point, while the guard, which would delete it too, is
        // still alive: the export itself cleans up.
        EXPECT_FALSE(QFileInfo::exists(opener.opened[0]));
    }
}

TEST(XlsxReader, RefusesWhatIsNoWorkbook) {
    QTemporaryDir dir;
    try {
        XlsxReader r(dir.filePath(QStringLiteral("falta.xlsx")));
        // Reached only if the constructor did not raise. FAIL records the failure and returns from
        // the test, so it does not end up in the catch below.
        FAIL() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), err::FileNotFound);
    }
    const QString text = dir.filePath(QStringLiteral("texto.xlsx"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no es un libro");
    // Closed first so that the text is on disk when the reader opens the file. A file that is
    // there but is no workbook gives error 321, not the error for a missing one.
    f.close();
    try {
        XlsxReader r(text);
        FAIL() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), 321);
    }
}

TEST(XlsxReader, MissingSheetRaises9) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xlsx"));
    TextTable table;
    table.captions = {QStringLiteral("a")};
    ScopedScriptedMessages msgs;
    ASSERT_TRUE(ExportarReport_Excel(path, table));
    const XlsxReader reader(path);
    // The table export names its sheet "Hoja1", and the lookup by name ignores case.
    EXPECT_EQ(reader.sheet(QStringLiteral("hoja1")).name(), QStringLiteral("Hoja1"));
    try {
        reader.sheet(QStringLiteral("Hoja2"));
        FAIL() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), err::SubscriptOutOfRange);
    }
}

// Child rows a provider gives on first need export like built ones: those of
// an opened row, none of a folded one.
TEST(ExcelExport, ReportGridChildrenGivenOnFirstNeed) {
    ReportGrid grid;
    grid.addColumn(0, QStringLiteral("Viaje"))->setTreeColumn(true);
    grid.addColumn(1, QStringLiteral("Kg"));
    int calls = 0;
    for (const QString& trip : {QStringLiteral("Viaje 1"), QStringLiteral("Viaje 2")}) {
        ReportRecord* r = grid.addRecord({trip, QStringLiteral("10")});
        // The trip is captured by value because the loop variable is gone by the time the provider
        // runs, whereas the counter is shared by both providers and outlives the grid's use of
        // them.
        r->setChildrenProvider([&calls, trip](ReportRecord& rec) {
            ++calls;
            rec.addChild({QString(QStringLiteral("CARGA ") + trip), QStringLiteral("4")});
        });
    }
    grid.populate();
    // Opening the second trip makes its provider run and add one child. The first trip stays
    // folded.
    grid.row(1).setExpanded(true);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lazy.xlsx"));
    ScopedScriptedMessages msgs;
    ASSERT_TRUE(ExportarReport_Excel(path, grid));
    const XlsxSheet sheet = XlsxReader(path).sheet(0);
    QStringList column1;
    for (int r = 2; r <= sheet.rowCount(); ++r) column1 << sheet.value(r, 1).toString();
    // The child follows its own parent, and the folded first trip shows none.
    EXPECT_EQ(column1, (QStringList{"Viaje 1", "Viaje 2", "CARGA Viaje 2"}));
    // Checked after the export: one call, for the opened row, shows that exporting did not ask the
    // folded row for its children or the opened one a second time.
    EXPECT_EQ(calls, 1);
}
