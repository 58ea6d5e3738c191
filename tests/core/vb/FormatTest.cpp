/*
 * Checks Format, which renders numbers, dates and variants through VB patterns or Access's named
 * formats. Patterns are written with "." for decimals and "," for groups whatever the locale, and
 * the output uses the current decimal mark, so number tables carry an expected text for both
 * settings. Number rows go through checkNumbers, which sets the mark before each call; the date,
 * variant and named-format tests run their own loops. One further test repeats many patterns to
 * make sure that cached ones are not confused.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>

#include "core/vb/Format.h"
#include "core/vb/VbTestSupport.h"

using namespace pellavo;
using pellavo::test::DecimalMark;

namespace {

// One number and pattern with the text expected under each decimal mark.
struct NumberCase {
    double value;
    const char* pattern;
    const char* comma;  // Separador_Decimal ","
    const char* point;  // Separador_Decimal "."
};

// Runs each row twice, once per mark. The inner braces end one DecimalMark before the next begins,
// so the two settings do not overlap. The array arrives as a pointer, which is why its length is
// passed separately.
void checkNumbers(const NumberCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const NumberCase& c = cases[i];
        {
            DecimalMark mark(",");
            EXPECT_EQ(Format(c.value, QString::fromUtf8(c.pattern)).toStdString(), c.comma)
                << c.value << " \"" << c.pattern << "\" with \",\"";
        }
        {
            DecimalMark mark(".");
            EXPECT_EQ(Format(c.value, QString::fromUtf8(c.pattern)).toStdString(), c.point)
                << c.value << " \"" << c.pattern << "\" with \".\"";
        }
    }
}

}  // namespace

TEST(VbFormat, NumberPatterns) {
    // "#" shows a digit only where there is one, so 0 under "#" is empty, but a decimal point in
    // the pattern stays: 25 under "#.#" is "25,". Digits fill placeholders from the right and
    // spare ones spill out in front, so 12345 under "00:00" is "123:45". A comma after the last
    // digit divides by a thousand: 1234567 becomes 1234.567 and then "1.235". With an empty second
    // section, a negative uses the first one and keeps its sign.
    const NumberCase cases[] = {
        {1234.567, "#,##0.00", "1.234,57", "1,234.57"},
        {-1234.567, "#,##0.00", "-1.234,57", "-1,234.57"},
        {0, "#,##0.00", "0,00", "0.00"},
        {0.5, "#,##0.00", "0,50", "0.50"},
        {1234567.891, "#,##0", "1.234.568", "1,234,568"},
        {-999.5, "#,##0", "-1.000", "-1,000"},
        {1234.5678, "#,##0.000", "1.234,568", "1,234.568"},
        {1234.56, "#,##0.0", "1.234,6", "1,234.6"},
        {0.05, "0.0", "0,1", "0.1"},
        {0.04, "0.0", "0,0", "0.0"},
        {2.5, "0.00", "2,50", "2.50"},
        {2.5, "0.000", "2,500", "2.500"},
        {1234.6, "0", "1235", "1235"},
        {0, "#", "", ""},
        {0.4, "#", "", ""},
        {7, "#", "7", "7"},
        {1234.5, "#,##", "1.235", "1,235"},
        {0, "#,##", "", ""},
        {25.5, "#.#", "25,5", "25.5"},
        {25, "#.#", "25,", "25."},
        {0.5, "#.#", ",5", ".5"},
        {7, "00", "07", "07"},
        {123, "00", "123", "123"},
        {5, "000", "005", "005"},
        {42, "0000", "0042", "0042"},
        {12345, "00000000", "00012345", "00012345"},
        {1234.6, "###0", "1235", "1235"},
        {0, "###0", "0", "0"},
        {99, "###000", "099", "099"},
        {12345678, "###000", "12345678", "12345678"},
        {1234567, "###,###", "1.234.567", "1,234,567"},
        {0, "###,###", "", ""},
        {1234.5, "###,###.00", "1.234,50", "1,234.50"},
        {0.5, "###,###.00", ",50", ".50"},
        {1234.5678, "###,##0.000", "1.234,568", "1,234.568"},
        {1234567.125, "##,###,##0.00", "1.234.567,13", "1,234,567.13"},
        {1234567.0625, "##,###,##0.000", "1.234.567,063", "1,234,567.063"},
        {123456789.5, "###,###,##0.000", "123.456.789,500", "123,456,789.500"},
        {1.234565, "#,##0.00000", "1,23457", "1.23457"},
        {12.3456, " #,##0.000", " 12,346", " 12.346"},
        {12.345, " #,##0.00", " 12,35", " 12.35"},
        {1500.5, "#,##0.00 Kg", "1.500,50 Kg", "1,500.50 Kg"},
        {1500.5, "#,##0 Kg", "1.501 Kg", "1,501 Kg"},
        {3, "0 Kg", "3 Kg", "3 Kg"},
        {1234.5, "$ #,##0.00", "$ 1.234,50", "$ 1,234.50"},
        {0.125, "0.0%", "12,5%", "12.5%"},
        {0.12345, "0.00%", "12,35%", "12.35%"},
        {0.00125, "0.00%", "0,13%", "0.13%"},
        {0.3333, "#,##0.0 %", "33,3 %", "33.3 %"},
        {12.5, "#,##0.0 %", "1.250,0 %", "1,250.0 %"},
        // "%" multiplies wherever it stands, as VB does.
        {0.5, "% #,##0.00", "% 50,00", "% 50.00"},
        {0, "% #,##0.00", "% 0,00", "% 0.00"},
        {930, "00:00", "09:30", "09:30"},
        {45, "00:00", "00:45", "00:45"},
        {0, "00:00", "00:00", "00:00"},
        {12345, "00:00", "123:45", "123:45"},
        // "," between "0"s groups: at least three digits.
        {9, "0,00", "009", "009"},
        {8.4, "0,00", "008", "008"},
        {8.5, "0,00", "009", "009"},
        {1234, "0,00", "1.234", "1,234"},
        {1e15, "#,##0", "1.000.000.000.000.000", "1,000,000,000,000,000"},
        {1234567, "#,##0,", "1.235", "1,235"},
        {5, "\"Kg \"0", "Kg 5", "Kg 5"},
        {5, "\"Kg\"", "Kg", "Kg"},
        {-5, "0;(0)", "(5)", "(5)"},
        {0, "0;(0);\"cero\"", "cero", "cero"},
        {-5, "0;;\"cero\"", "-5", "-5"},
    };
    checkNumbers(cases, std::size(cases));
}

// Halves go away from zero, unlike CInt, which rounds 2.5 to 2. The Double nearest 2.675 is
// slightly below it, so rounding the binary value would give 2.67; read to 15 digits it is a true
// half and gives 2.68. Rounding happens once: 0.045 under "0.0" is 0.0, not 0.05 and then 0.1. The
// minus goes before the whole pattern, prefix included, as in "-$ 1.234,50".
TEST(VbFormat, NegativesAndHalvesAwayFromZero) {
    // Rounding works on the 15-digit decimal reading of the Double.
    const NumberCase cases[] = {
        {0.5, "0", "1", "1"},
        {1.5, "0", "2", "2"},
        {2.5, "0", "3", "3"},
        {-0.5, "0", "-1", "-1"},
        {-2.5, "0", "-3", "-3"},
        {2.675, "0.00", "2,68", "2.68"},
        {1.005, "0.00", "1,01", "1.01"},
        {1.115, "0.00", "1,12", "1.12"},
        {-1.115, "0.00", "-1,12", "-1.12"},
        {0.125, "0.00", "0,13", "0.13"},
        {0.135, "0.00", "0,14", "0.14"},
        {0.045, "0.0", "0,0", "0.0"},
        {0.95, "0.0", "1,0", "1.0"},
        {9.995, "0.00", "10,00", "10.00"},
        {-9.995, "#,##0.00", "-10,00", "-10.00"},
        {1234.5675, "#,##0.000", "1.234,568", "1,234.568"},
        {99999.5, "#,##0", "100.000", "100,000"},
        {999999.995, "#,##0.00", "1.000.000,00", "1,000,000.00"},
        {0.1 + 0.2, "0.000000", "0,300000", "0.300000"},
        {-1234.5, "$ #,##0.00", "-$ 1.234,50", "-$ 1,234.50"},
        {-12.3456, " #,##0.000", "- 12,346", "- 12.346"},
        {-0.125, "0.0%", "-12,5%", "-12.5%"},
        {-930, "00:00", "-09:30", "-09:30"},
        // The sign comes from the value, before rounding (VB shows "-0,00").
        {-0.001, "0.00", "-0,00", "-0.00"},
    };
    checkNumbers(cases, std::size(cases));
}

TEST(VbFormat, DatePatterns) {
    // Day 15, month 1, hour 9, minute 5 and second 7 all differ, so a swapped field shows up, and
    // the single digits reveal missing zero padding.
    const QDateTime monday(QDate(2024, 1, 15), QTime(9, 5, 7));
    const QDateTime saturday(QDate(2024, 3, 16), QTime(15, 30, 0));
    // Chosen, like the Saturday, for a day name with an accent.
    const QDateTime wednesday(QDate(2024, 3, 13), QTime(0, 0, 0));
    struct Case {
        QDateTime value;
        const char* pattern;
        const char* expected;
    };
    // "mm" is the month except after an hour, where it is the minutes: "dd/mm/yyyy HH:mm" uses it
    // both ways. "Nn" is minutes without needing an hour before it. Letter case makes no
    // difference, and words inside a pattern need quotes, as in "de", or their letters could be
    // read as fields.
    const Case cases[] = {
        {monday, "dd/mm/yyyy", "15/01/2024"},
        {monday, "dd/MM/yyyy", "15/01/2024"},
        {monday, "mm dd yyyy", "01 15 2024"},
        {monday, "yyyy-MM-dd", "2024-01-15"},
        {monday, "yyyy-mm-dd", "2024-01-15"},
        {monday, "mm/dd/yyyy", "01/15/2024"},
        {monday, "MM/dd/yyyy", "01/15/2024"},
        {monday, "dd,mm,yyyy", "15,01,2024"},
        {monday, "yyyy/mm/dd", "2024/01/15"},
        {monday, "yyyymmdd", "20240115"},
        {monday, "HH:mm", "09:05"},
        {monday, "HH:mm:ss", "09:05:07"},
        {monday, "HHMM", "0905"},
        {monday, "Hh", "09"},
        {monday, "Nn", "05"},
        {monday, "d", "15"},
        {monday, "m", "1"},
        {monday, "dd/mm/yyyy HH:mm", "15/01/2024 09:05"},
        {monday, "dddd", "lunes"},
        {monday, "ddd", "lun"},
        {monday, "mmmm", "enero"},
        {monday, "mmm", "ene"},
        {saturday, "dddd", "sábado"},
        {saturday, "ddd", "sáb"},
        {wednesday, "dddd", "miércoles"},
        {saturday, "mmmm", "marzo"},
        {saturday, "h:mm AM/PM", "3:30 PM"},
        {monday, "dddd dd \"de\" mmmm \"de\" yyyy", "lunes 15 de enero de 2024"},
        {monday, "ddd_d_m_yyyy_Hh_Nn", "lun_15_1_2024_09_05"},
    };
    for (const Case& c : cases) {
        // The mark must not affect dates, not even the literal commas of "dd,mm,yyyy".
        for (const char* mark : {",", "."}) {
            DecimalMark m(mark);
            EXPECT_EQ(Format(c.value, QString::fromUtf8(c.pattern)).toStdString(), c.expected) << c.pattern;
        }
    }
    EXPECT_EQ(Format(QDate(2024, 12, 1), "mmmm"), "diciembre");
    EXPECT_EQ(Format(QVariant(QDate(2024, 1, 15)), "dd/mm/yyyy"), "15/01/2024");
    EXPECT_EQ(Format(QVariant(QTime(7, 30)), "HH:mm"), "07:30");
}

TEST(VbFormat, VariantsPickNumberDateOrText) {
    DecimalMark comma(",");
    EXPECT_EQ(Format(QVariant(), "#,##0.00"), "");
    // A null that has the Double type gives empty text like an untyped one, not a formatted zero.
    EXPECT_EQ(Format(QVariant(QMetaType(QMetaType::Double)), "#,##0.00"), "");
    EXPECT_EQ(Format(QVariant(1234.5), "#,##0.00"), "1.234,50");
    EXPECT_EQ(Format(QVariant(930), "00:00"), "09:30");
    // This integer is above 2^53 and has no exact Double, so it has to be formatted from its own
    // digits. Going through a Double would change the last ones.
    EXPECT_EQ(Format(QVariant(qint64(123456789012345678)), "#,##0"), "123.456.789.012.345.678");
    EXPECT_EQ(Format(QVariant(true), "0"), "-1");
    // Text that reads as a number or a date is converted before the pattern is applied; text that
    // is neither, like "abc" below, is returned unchanged.
    EXPECT_EQ(Format(QVariant(QStringLiteral("1234,5")), "#,##0.00"), "1.234,50");
    EXPECT_EQ(Format(QVariant(QStringLiteral("15/01/2024")), "yyyy-mm-dd"), "2024-01-15");
    EXPECT_EQ(Format(QVariant(QStringLiteral("abc")), "#,##0.00"), "abc");
    EXPECT_EQ(Format(QVariant(QString()), "#,##0.00"), "");
    // A date under a number pattern is its day number, and the reverse.
    EXPECT_EQ(Format(QVariant(QDate(2024, 1, 15)), "0"), "45306");
    // The pattern decides the reading: date fields turn 45306.5 into 15/01/2024 with half a day,
    // 12:00.
    EXPECT_EQ(Format(45306.5, "dd/mm/yyyy HH:mm"), "15/01/2024 12:00");
    {
        // Under a point the comma in "1234,5" is a group mark and is dropped, so the same text is
        // now 12345.
        DecimalMark point(".");
        EXPECT_EQ(Format(QVariant(QStringLiteral("1234,5")), "#,##0.00"), "12,345.00");
    }
    // No pattern: the number's own text.
    EXPECT_EQ(Format(1234.5, ""), "1234,5");
    EXPECT_EQ(Format(QDateTime(QDate(2024, 1, 15), QTime(9, 5, 7)), ""), "15/01/2024 09:05:07");
}

TEST(VbFormat, ManyPatternsStayCorrect) {
    // More patterns than the cache keeps, interleaved with a hot one.
    DecimalMark comma(",");
    // The index is taken modulo 700, so there are 700 distinct patterns and the first 500 come
    // round a second time.
    for (int i = 0; i < 1200; ++i) {
        // The number picks both the count of zeros, from 1 to 9, and the quoted label. For i = 705
        // it is 5, giving six zeros and the pattern 0.000000 "x5", which must print "1,000000 x5".
        // An entry served for the wrong pattern would therefore show in the label.
        const QString pattern = QStringLiteral("0.") + QString(i % 700 % 9 + 1, u'0') + QStringLiteral(" \"x") +
                                QString::number(i % 700) + u'"';
        const QString expected = QStringLiteral("1,") + QString(i % 700 % 9 + 1, u'0') + QStringLiteral(" x") +
                                 QString::number(i % 700);
        // ASSERT ends the test at the first wrong result instead of repeating the failure through
        // the remaining passes.
        ASSERT_EQ(Format(1.0, pattern), expected) << pattern.toStdString();
        ASSERT_EQ(Format(1.0, "#,##0.00"), "1,00");
    }
}

// Access's named formats, matched whole and ignoring case, under the
// program's conventions: the money pattern for Currency, dd/mm/yyyy, Spanish
// words and names.
TEST(VbFormat, NamedFormats) {
    // Day 45352 at 06:00, a quarter of a day, so its number 45352.25 is exact in a Double.
    const QDateTime friday(QDate(2024, 3, 1), QTime(6, 0));
    struct Case {
        QVariant value;
        const char* pattern;
        const char* comma;  // Separador_Decimal ","
        const char* point;  // Separador_Decimal "."
    };
    // Fixed and Percent do not group, while Currency and Standard do. Scientific keeps two
    // decimals and must renormalise after rounding: 9995 is 9.995E+03, which rounds to 10.00 and
    // so becomes 1.00E+04. The yes/no formats test for non-zero before rounding, so -0.5 is
    // "Verdadero". Medium Time pads its hour, unlike the pattern "h:mm AM/PM", and null stays
    // empty even under Yes/No.
    const Case cases[] = {
        {1234.5, "General Number", "1234,5", "1234.5"},
        {1234.5, "Currency", "$ 1.234,50", "$ 1,234.50"},
        {-1234.5, "currency", "-$ 1.234,50", "-$ 1,234.50"},
        {1234.5, "Fixed", "1234,50", "1234.50"},
        {1234.5, "STANDARD", "1.234,50", "1,234.50"},
        {1234.5, "Percent", "123450,00%", "123450.00%"},
        {1234.5, "Scientific", "1,23E+03", "1.23E+03"},
        {-9995.0, "Scientific", "-1,00E+04", "-1.00E+04"},
        {0.00012345, "Scientific", "1,23E-04", "1.23E-04"},
        {0.0, "Scientific", "0,00E+00", "0.00E+00"},
        {1234.5, "Yes/No", "Sí", "Sí"},
        {0, "yes/no", "No", "No"},
        {-0.5, "True/False", "Verdadero", "Verdadero"},
        {0.0, "True/False", "Falso", "Falso"},
        {QVariant(true), "On/Off", "Activado", "Activado"},
        {qlonglong(0), "On/Off", "Desactivado", "Desactivado"},
        // A date is its day number under the number formats.
        {friday, "General Number", "45352,25", "45352.25"},
        {friday, "Fixed", "45352,25", "45352.25"},
        {friday, "General Date", "01/03/2024 06:00:00", "01/03/2024 06:00:00"},
        {QDate(2024, 3, 1), "General Date", "01/03/2024", "01/03/2024"},
        {QTime(6, 0), "General Date", "06:00:00", "06:00:00"},
        {friday, "Long Date", "viernes, 1 de marzo de 2024", "viernes, 1 de marzo de 2024"},
        {friday, "Medium Date", "01-mar-24", "01-mar-24"},
        {friday, "short date", "01/03/2024", "01/03/2024"},
        {friday, "Long Time", "06:00:00", "06:00:00"},
        {friday, "Medium Time", "06:00 AM", "06:00 AM"},
        {QDateTime(QDate(2024, 3, 1), QTime(18, 5)), "Medium Time", "06:05 PM", "06:05 PM"},
        {friday, "Short Time", "06:00", "06:00"},
        // A number under a date format is a day number; numeric text reads
        // as a number and other text stays as it is.
        {45352.25, "General Date", "01/03/2024 06:00:00", "01/03/2024 06:00:00"},
        {qlonglong(45000), "Short Date", "15/03/2023", "15/03/2023"},
        {QStringLiteral("1234,5"), "Standard", "1.234,50", "12,345.00"},
        {QStringLiteral("abc"), "Standard", "abc", "abc"},
        {QStringLiteral("abc"), "Short Date", "abc", "abc"},
        {QVariant(), "Yes/No", "", ""},
    };
    for (const Case& c : cases) {
        for (const char* mark : {",", "."}) {
            DecimalMark m(mark);
            // The first character of the mark selects the expected column.
            EXPECT_EQ(Format(c.value, QString::fromUtf8(c.pattern)).toStdString(), *mark == ',' ? c.comma : c.point)
                << c.value.toString().toStdString() << " \"" << c.pattern << "\" with \"" << mark << '"';
        }
    }
    // Only the whole name: anything else is a pattern.
    DecimalMark comma(",");
    // A trailing space is enough to stop the name matching. What the text then yields as a pattern
    // is left open; it just must not be the Fixed result.
    EXPECT_NE(Format(1234.5, QStringLiteral("Fixed ")), "1234,50");
    EXPECT_EQ(namedFormat(u"medium time"), NamedFormat::MediumTime);
    // The start of a name is not enough either, though "Medium" begins two of them.
    EXPECT_EQ(namedFormat(u"Medium"), NamedFormat::None);
}
