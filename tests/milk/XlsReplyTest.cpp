#include <gtest/gtest.h>

#include <QtCore/QDateTime>

#include "milk/XlsWorkbook.h"

using namespace pellavo;
using namespace pellavo::milk;
using ui::excel::XlsxCell;

namespace {

// A reply as the reader program writes it: a sheet with no cells, one the
// library could not read, and VELNOR with a cell of each kind (2.5 is
// 0x4004000000000000); an empty text is no cell; a text may hold a newline.
const QByteArray kReply(
    "pellavo-xls 1\n"
    "sheets 3\n"
    "sheet 7\nPortada\nsize 0 0\n"
    "sheet 4\nRota\nunreadable\n"
    "sheet 6\nvelnor\nsize 4 3\n"
    "c 1 1 n 16\n4004000000000000\n"
    "c 1 2 t 5\nA\xc3\xb1o\n\n"
    "c 2 1 d 10\n2024-05-03\n"
    "c 2 2 m 19\n2024-05-03 06:30:00\n"
    "c 2 3 h 8\n06:30:00\n"
    "c 3 1 t 0\n\n"
    "c 4 3 t 3\na\nb\n"
    "end\n");

}  // namespace

TEST(XlsReply, ReadsEverySheetAndEveryKindOfCell) {
    const auto book = parseXlsReply(kReply);
    ASSERT_TRUE(book);
    ASSERT_EQ(book->size(), 3);
    EXPECT_EQ((*book)[0].name, "Portada");
    EXPECT_TRUE((*book)[0].readable);
    EXPECT_EQ((*book)[0].rows, 0);
    EXPECT_EQ((*book)[1].name, "Rota");
    EXPECT_FALSE((*book)[1].readable);
    const XlsSheet& s = (*book)[2];
    EXPECT_EQ(s.name, "velnor");
    EXPECT_EQ(s.rows, 4);
    EXPECT_EQ(s.columns, 3);
    EXPECT_EQ(s.cells.size(), 6);
    EXPECT_EQ(s.cell(1, 1).type, XlsxCell::Type::Number);
    EXPECT_EQ(s.cell(1, 1).number, 2.5);
    EXPECT_EQ(s.cell(1, 2).type, XlsxCell::Type::Text);
    EXPECT_EQ(s.cell(1, 2).value.toString(), QString::fromUtf8("A\xc3\xb1o\n"));
    EXPECT_EQ(s.cell(2, 1).type, XlsxCell::Type::Date);
    EXPECT_EQ(s.cell(2, 1).value.toDate(), QDate(2024, 5, 3));
    EXPECT_EQ(s.cell(2, 2).type, XlsxCell::Type::DateTime);
    EXPECT_EQ(s.cell(2, 2).value.toDateTime(), QDateTime(QDate(2024, 5, 3), QTime(6, 30)));
    EXPECT_EQ(s.cell(2, 3).type, XlsxCell::Type::Time);
    EXPECT_EQ(s.cell(2, 3).value.toTime(), QTime(6, 30));
    EXPECT_TRUE(s.cell(3, 1).isEmpty());
    EXPECT_EQ(s.cell(4, 3).value.toString(), "a\nb");
}

// Anything but a whole reply exactly as the reader writes it is no workbook:
// a reader cut short, one that wrote something else, or a reply that would
// put cells where the sheet has none.
TEST(XlsReply, RefusesWhatTheReaderNeverWrites) {
    const auto with = [](const char* from, const char* to) {
        QByteArray r = kReply;
        EXPECT_TRUE(r.contains(from)) << from;
        return r.replace(from, to);
    };
    const QList<std::pair<const char*, QByteArray>> cases{
        {"empty", QByteArray()},
        {"no end", kReply.chopped(4)},
        {"cut inside a value", kReply.left(kReply.indexOf("2024-05-03") + 4)},
        {"bytes after the end", kReply + "c 1 1 t 1\nx\n"},
        {"another version", with("pellavo-xls 1\n", "pellavo-xls 2\n")},
        {"more sheets than written", with("sheets 3\n", "sheets 4\n")},
        {"fewer sheets than written", with("sheets 3\n", "sheets 2\n")},
        {"a name longer than written", with("sheet 4\nRota\n", "sheet 5\nRota\n")},
        {"a row past the size", with("c 3 1 t 0\n", "c 5 1 t 0\n")},
        {"a column past the size", with("c 3 1 t 0\n", "c 3 4 t 0\n")},
        {"row 0", with("c 3 1 t 0\n", "c 0 1 t 0\n")},
        {"a cell written twice", with("c 3 1 t 0\n", "c 1 1 t 0\n")},
        {"a leading zero", with("c 3 1 t 0\n", "c 03 1 t 0\n")},
        {"a sign", with("c 3 1 t 0\n", "c +3 1 t 0\n")},
        {"two spaces", with("c 3 1 t 0\n", "c 3  1 t 0\n")},
        {"an unknown kind", with("c 3 1 t 0\n", "c 3 1 x 0\n")},
        {"a number of 15 digits", with("c 1 1 n 16\n4004000000000000\n", "c 1 1 n 15\n400400000000000\n")},
        {"a number not in hexadecimal", with("4004000000000000", "400400000000000g")},
        {"a size past a sheet's", with("size 4 3\n", "size 4 65536\n")},
        {"Windows line ends", QByteArray(kReply).replace("\n", "\r\n")},
        {"a cell in an unreadable sheet", with("Rota\nunreadable\n", "Rota\nunreadable\nc 1 1 t 1\nx\n")},
    };
    for (const auto& [name, reply] : cases) EXPECT_FALSE(parseXlsReply(reply)) << name;
}
