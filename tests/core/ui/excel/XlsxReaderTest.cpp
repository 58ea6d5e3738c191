#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <QtCore/QFile>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "AddressSanitizer.h"
#include "core/ui/excel/XlsxReader.h"
#include "core/vb/VbError.h"

using namespace pellavo::ui::excel;
using Type = XlsxCell::Type;

namespace {

// A workbook written part by part (stored, uncompressed), for sheets no
// spreadsheet program writes.
void writeParts(const QString& path, const std::vector<std::pair<const char*, QByteArray>>& parts) {
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : parts) {
        zip_source_t* src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        ASSERT_GE(zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// A workbook whose one sheet "VELNOR" holds the sheet data given.
void writeSheet(const QString& path, const QByteArray& sheetData) {
    writeParts(path,
               {{"xl/workbook.xml",
                 R"(<workbook xmlns:r="r"><sheets><sheet name="VELNOR" r:id="rId1"/></sheets></workbook>)"},
                {"xl/_rels/workbook.xml.rels",
                 R"(<Relationships><Relationship Id="rId1" Type="/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
                {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>"}});
}

}  // namespace

// A workbook as a spreadsheet program saves it: shared strings, several
// sheets, booleans, and date formats built in and custom.
TEST(XlsxReader, ReadsSharedStringsBooleansAndDateFormats) {
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("ordenes.xlsx")).toUtf8();
    lxw_workbook* wb = workbook_new(path.constData());
    lxw_worksheet* first = workbook_add_worksheet(wb, "Resumen");
    lxw_worksheet* data = workbook_add_worksheet(wb, "Ordeñe Mañana");
    lxw_format* builtinDate = workbook_add_format(wb);
    format_set_num_format_index(builtinDate, 14);
    lxw_format* dateTime = workbook_add_format(wb);
    format_set_num_format(dateTime, "dd/mm/yyyy hh:mm");
    lxw_format* minutes = workbook_add_format(wb);
    format_set_num_format(minutes, "[h]:mm");
    lxw_format* months = workbook_add_format(wb);
    format_set_num_format(months, "mmm-yy");
    lxw_format* quoted = workbook_add_format(wb);
    format_set_num_format(quoted, "0.0\" dias\"");

    worksheet_write_string(first, 0, 0, "nada", nullptr);
    worksheet_write_string(data, 0, 0, "Rodeo", nullptr);
    worksheet_write_string(data, 0, 1, "Litros", nullptr);
    worksheet_write_string(data, 1, 0, "Rodeo", nullptr);  // the same shared string again
    worksheet_write_number(data, 1, 1, 20.5, nullptr);
    worksheet_write_boolean(data, 1, 2, 1, nullptr);
    worksheet_write_number(data, 2, 0, 45363, builtinDate);
    worksheet_write_number(data, 2, 1, 45363.75, dateTime);
    worksheet_write_number(data, 2, 2, 1.5, minutes);
    worksheet_write_number(data, 2, 3, 45363, months);
    worksheet_write_number(data, 2, 4, 3, quoted);
    worksheet_write_string(data, 9, 27, "lejos", nullptr);  // AB10
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    const XlsxReader reader(QString::fromUtf8(path));
    EXPECT_EQ(reader.sheetNames(), (QStringList{QStringLiteral("Resumen"), QStringLiteral("Ordeñe Mañana")}));
    const XlsxSheet s = reader.sheet(QStringLiteral("ordeñe mañana"));
    EXPECT_EQ(s.rowCount(), 10);
    EXPECT_EQ(s.columnCount(), 28);
    EXPECT_EQ(s.value(1, 1).toString(), QStringLiteral("Rodeo"));
    EXPECT_EQ(s.value(2, 1).toString(), QStringLiteral("Rodeo"));
    EXPECT_EQ(s.cell(2, 2).type, Type::Number);
    EXPECT_DOUBLE_EQ(s.value(2, 2).toDouble(), 20.5);
    EXPECT_EQ(s.cell(2, 3).type, Type::Boolean);
    EXPECT_TRUE(s.value(2, 3).toBool());
    EXPECT_EQ(s.cell(3, 1).type, Type::Date);
    EXPECT_EQ(s.value(3, 1).toDate(), QDate(2024, 3, 12));
    EXPECT_EQ(s.cell(3, 2).type, Type::DateTime);
    EXPECT_EQ(s.value(3, 2).toDateTime(), QDateTime(QDate(2024, 3, 12), QTime(18, 0)));
    EXPECT_EQ(s.cell(3, 3).type, Type::Time);
    EXPECT_DOUBLE_EQ(s.cell(3, 3).number, 1.5);
    EXPECT_EQ(s.cell(3, 4).type, Type::Date);
    EXPECT_EQ(s.cell(3, 5).type, Type::Number);
    EXPECT_EQ(s.value(10, 28).toString(), QStringLiteral("lejos"));
    EXPECT_TRUE(s.cell(5, 5).isEmpty());
    EXPECT_TRUE(s.cell(0, 0).isEmpty());
    EXPECT_EQ(reader.sheet(0).value(1, 1).toString(), QStringLiteral("nada"));
}

// Rows and columns past the sheet's last (XFD1048576): a row that runs past
// it, by number or by counting on from the last one, refuses the workbook
// (321) instead of counting past the largest int; a cell reference past it
// is no cell; the last cell itself is read.
TEST(XlsxReader, RowsAndColumnsPastTheLastCell) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("libro.xlsx"));
    for (const QByteArray& data :
         {QByteArray(R"(<row r="2147483647"><c><v>1</v></c></row><row><c><v>2</v></c></row>)"),
          QByteArray(R"(<row r="1048576"/><row><c><v>2</v></c></row>)"),
          QByteArray(R"(<row r="1048577"><c><v>1</v></c></row>)"),
          QByteArray(R"(<row r="1"><c r="XFD1"><v>1</v></c><c><v>2</v></c></row>)")}) {
        SCOPED_TRACE(data.toStdString());
        writeSheet(path, data);
        const XlsxReader reader(path);
        try {
            (void)reader.sheet(0);
            ADD_FAILURE() << "read";
        } catch (const pellavo::VbError& e) {
            EXPECT_EQ(e.number(), 321);
        }
    }

    writeSheet(path, R"(<row r="1"><c r="A2147483647"><v>1</v></c><c r="XFE1"><v>2</v></c>)"
                     R"(<c r="AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1"><v>3</v></c></row>)"
                     R"(<row r="1048576"><c r="XFD1048576"><v>4</v></c></row>)");
    const XlsxSheet s = XlsxReader(path).sheet(QStringLiteral("velnor"));
    EXPECT_EQ(s.rowCount(), 1048576);
    EXPECT_EQ(s.columnCount(), 16384);
    EXPECT_DOUBLE_EQ(s.cell(1048576, 16384).number, 4);
    EXPECT_TRUE(s.cell(1, 1).isEmpty());
}

namespace {

// Sets the sizes a zip archive gives for one part, in its local header and
// in the central directory.
void claimSize(QByteArray& zip, const QByteArray& name, quint32 size) {
    const auto put = [&](qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i) zip[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    const auto u16 = [&](qsizetype at) { return int(quint8(zip[at])) | int(quint8(zip[at + 1])) << 8; };
    int patched = 0;
    for (qsizetype at = 0; at + 46 <= zip.size(); ++at) {
        if (zip.mid(at, 4) == QByteArray("PK\x03\x04", 4) && zip.mid(at + 30, u16(at + 26)) == name) {
            put(at + 18, size);
            put(at + 22, size);
            ++patched;
        } else if (zip.mid(at, 4) == QByteArray("PK\x01\x02", 4) && zip.mid(at + 46, u16(at + 28)) == name) {
            put(at + 20, size);
            put(at + 24, size);
            ++patched;
        }
    }
    ASSERT_EQ(patched, 2);
}

}  // namespace

// A damaged workbook of a few hundred bytes may claim a part of gigabytes:
// the part is refused as unreadable, read as it comes and never taken at the
// size it claims (in a child process whose address space has room for the
// reading but not for the claim).
TEST(XlsxReader, APartClaimingGigabytesIsRefusedWithoutTakingThem) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("libro.xlsx"));
    writeSheet(path, R"(<row r="1"><c><v>1</v></c></row>)");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray zip = f.readAll();
    f.close();
    claimSize(zip, "xl/worksheets/sheet1.xml", 0x70000000u);  // 1.75 GiB, under the reader's bound for a part
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(zip), zip.size());
    f.close();

    const auto readSheet = [&]() -> int {
        try {
            (void)XlsxReader(path).sheet(0);
            return 0;
        } catch (const pellavo::VbError& e) {
            return e.number();
        }
    };
    EXPECT_EQ(readSheet(), pellavo::err::PathFileAccess);

    // AddressSanitizer reserves terabytes of address space: the bound is for the ordinary build.
#if !PELLAVO_TEST_ASAN
    const auto boundChild = [&] {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly)) std::_Exit(3);
        const rlim_t pages = rlim_t(statm.readAll().split(' ').value(0).toULongLong());
        const rlim_t room = pages * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
        const rlimit bound{room, room};
        if (setrlimit(RLIMIT_AS, &bound) != 0) std::_Exit(4);
        std::_Exit(readSheet() == pellavo::err::PathFileAccess ? 0 : 1);
    };
    EXPECT_EXIT(boundChild(), ::testing::ExitedWithCode(0), "");
#endif
}
