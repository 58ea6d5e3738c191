/*
 * Checks the VB-style conversions between text, numbers, dates and booleans, largely by walking
 * tables of inputs and expected results. The decimal mark is shared program state, so a test that
 * depends on it creates a DecimalMark first and keeps it in scope while the conversion runs.
 * Conversions expected to fail run inside a lambda passed to errorNumberOf or errorOf, and the
 * resulting number is compared with an err constant. IsNumeric and IsDate are checked on the same
 * inputs as CDbl and CDate, so the question and the conversion must agree. The closing tests cover
 * readTypedNumber, which is stricter about typed text.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <cmath>
#include <functional>
#include <optional>

#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "core/vb/VbTestSupport.h"

using namespace pellavo;
using pellavo::test::DecimalMark;

// Val ignores the locale: the same results are expected under both marks, so "2,5" stops at the
// comma and gives 2 in either. Blanks are skipped even between digits, reading stops at the first
// character that cannot continue the number, and text with no leading number gives 0 rather than
// an error.
TEST(VbConversions, ValReadsTheLeadingNumberWithAPoint) {
    struct Case {
        const char* text;
        double value;
    };
    // An exponent without digits is dropped, so "1e" is 1. For hexadecimal the width decides the
    // sign: &H8000 fits in 16 bits and reads as -32768, while &h10000 needs a 17th bit and is the
    // positive 65536.
    const Case cases[] = {
        {"2,5", 2},      {"  12abc", 12}, {"1 2 3", 123}, {"-3.75", -3.75}, {"+7", 7},     {"", 0},
        {"abc", 0},      {".5", 0.5},     {"1e3", 1000},  {"1.2.3", 1.2},   {"1e", 1},     {"12.5kg", 12.5},
        {"\t-\t4.5", -4.5}, {"-", 0},     {"1,234.5", 1},
        // Hexadecimal and octal as VB reads its literals: an Integer up to
        // &HFFFF, a Long up to &HFFFFFFFF.
        {"&H1F", 31},    {"&HFFFF", -1},  {"&O17", 15},   {" &h10000", 65536}, {"&HFFFFFFFF", -1},
        {"&H7FFFFFFF", 2147483647},       {"&H8000", -32768}, {"&H", 0}, {"&O8", 0}, {"&Hg1", 0},
    };
    for (const char* mark : {",", "."}) {
        DecimalMark m(mark);
        for (const Case& c : cases) EXPECT_DOUBLE_EQ(Val(QString::fromUtf8(c.text)), c.value) << c.text;
    }
    // Nine hexadecimal digits here need 33 bits, more than a Long holds, so Val raises instead of
    // wrapping round to 0.
    EXPECT_EQ(test::errorOf([] { Val(QStringLiteral("&H100000000")); }).number(), err::Overflow);
}

TEST(VbConversions, CDblAndIsNumericFollowTheLocale) {
    // nullopt: type mismatch (13) and IsNumeric false.
    struct Case {
        const char* text;
        std::optional<double> comma;
        std::optional<double> point;
    };
    const std::nullopt_t bad = std::nullopt;
    // The group mark is dropped without checking that it separates threes, which is why "2.5" is
    // 25 under a comma and "1,5E-2" is 15E-2, or 0.15, under a point. It may trail the digits
    // ("5,") but may not lead them (",5") or follow the decimal mark ("1.234,5" under a point).
    // Parentheses and a trailing minus both negate.
    const Case cases[] = {
        {"1.234,5", 1234.5, bad},
        {"1,234.5", bad, 1234.5},
        {"2,5", 2.5, 25},
        {"2.5", 25, 2.5},
        {"1.234.567,25", 1234567.25, bad},
        {" -3 ", -3.0, -3.0},
        {"+4", 4.0, 4.0},
        {"(5)", -5.0, -5.0},
        {"5-", -5.0, -5.0},
        {"$ 1.234,50", 1234.5, bad},
        {"1e3", 1000.0, 1000.0},
        {"1,5E-2", 0.015, 0.15},
        {"0,00", 0.0, 0.0},
        {"5,", 5.0, 5.0},
        {",5", 0.5, bad},
        {"", bad, bad},
        {"   ", bad, bad},
        {"abc", bad, bad},
        {"12 Kg", bad, bad},
        {"1.234,00 Kg", bad, bad},
        {"-", bad, bad},
        {"5e", bad, bad},
        {"1 234", bad, bad},
    };
    for (const Case& c : cases) {
        for (const bool comma : {true, false}) {
            DecimalMark m(comma ? "," : ".");
            const std::optional<double> want = comma ? c.comma : c.point;
            const QVariant v(QString::fromUtf8(c.text));
            EXPECT_EQ(IsNumeric(v), want.has_value()) << c.text << " with " << (comma ? "," : ".");
            // Where no value is expected, CDbl has to raise; returning some number for unreadable
            // text would fail the check.
            if (want) {
                EXPECT_DOUBLE_EQ(CDbl(v), *want) << c.text;
            } else {
                EXPECT_EQ(test::errorNumberOf([&] { CDbl(v); }), err::TypeMismatch) << c.text;
            }
        }
    }
    // Null is a separate error from empty text, which is a type mismatch in the table. A variant
    // that has the string type but no value counts as null too.
    EXPECT_EQ(test::errorNumberOf([] { CDbl(QVariant()); }), err::InvalidUseOfNull);
    EXPECT_EQ(test::errorNumberOf([] { CDbl(QVariant(QMetaType(QMetaType::QString))); }), err::InvalidUseOfNull);
    EXPECT_FALSE(IsNumeric(QVariant()));
    // IsNumeric refuses a date even though CDbl converts one to its day number further down, so
    // the two differ for dates.
    EXPECT_FALSE(IsNumeric(QVariant(QDate(2024, 1, 1))));
    EXPECT_TRUE(IsNumeric(QVariant(5)));
    EXPECT_TRUE(IsNumeric(QVariant(true)));
    // True is -1 in VB, not the 1 that C++ would give.
    EXPECT_DOUBLE_EQ(CDbl(QVariant(true)), -1);
    EXPECT_DOUBLE_EQ(CDbl(QVariant(qint64(42))), 42);
    // Days count from 30/12/1899 and the time is the fraction: 15/01/2024 is day 45306 and 18:00
    // is 18/24, or 0.75.
    EXPECT_DOUBLE_EQ(CDbl(QVariant(QDateTime(QDate(2024, 1, 15), QTime(18, 0)))), 45306.75);
    EXPECT_EQ(test::errorNumberOf([] { CDbl(QVariant(QStringLiteral("1e999"))); }), err::Overflow);
    EXPECT_DOUBLE_EQ(CDbl(QVariant(QStringLiteral("1e-999"))), 0);
    // Exponents past an int: too large still overflows, too small is still 0.
    for (const char* big : {"40.40e2147483647", "1e99999999999", "0.01e+2147483648"})
        EXPECT_EQ(test::errorNumberOf([&] { CDbl(QVariant(QString::fromLatin1(big))); }), err::Overflow) << big;
    // The digits before the exponent move the true magnitude: 123e-2147483647 is 1.23e-2147483645.
    // The limits of an int must therefore hold for the combined exponent as well as for the
    // written one.
    for (const char* tiny : {"1e-2147483648", "1e-99999999999", "123e-2147483647"})
        EXPECT_DOUBLE_EQ(CDbl(QVariant(QString::fromLatin1(tiny))), 0) << tiny;
}

TEST(VbConversions, CStrUsesTheLocaleMarkAndShortDate) {
    struct Case {
        QVariant value;
        const char* comma;
        const char* point;
    };
    // Numbers are written with up to 15 significant digits, so 0.1 + 0.2, stored as roughly
    // 0.30000000000000004, comes out as 0.3. Exponents get a sign and at least two digits, as in
    // 1E+20 and 1.5E-07. Dates at midnight lose their time part, and neither dates nor integers
    // change with the mark.
    const Case cases[] = {
        {1234.5, "1234,5", "1234.5"},
        {-2.0, "-2", "-2"},
        {0.1 + 0.2, "0,3", "0.3"},
        {1.0 / 3, "0,333333333333333", "0.333333333333333"},
        {123456789012.25, "123456789012,25", "123456789012.25"},
        {0.00001, "0,00001", "0.00001"},
        {1e20, "1E+20", "1E+20"},
        {-1.5e-7, "-1,5E-07", "-1.5E-07"},
        {QVariant(qint64(1234567)), "1234567", "1234567"},
        {QVariant(true), "True", "True"},
        {QVariant(QStringLiteral("texto")), "texto", "texto"},
        {QVariant(QDate(2024, 1, 5)), "05/01/2024", "05/01/2024"},
        // Day 0 as a date is its time, as a date at midnight is.
        {QVariant(QDate(1899, 12, 30)), "00:00:00", "00:00:00"},
        {QVariant(QDateTime(QDate(2024, 1, 5), QTime(13, 4, 5))), "05/01/2024 13:04:05", "05/01/2024 13:04:05"},
        {QVariant(QDateTime(QDate(2024, 1, 5), QTime(0, 0))), "05/01/2024", "05/01/2024"},
        {QVariant(QTime(7, 8, 9)), "07:08:09", "07:08:09"},
    };
    for (const Case& c : cases) {
        // Both marks live in the same scope, the second created over the first. C++ destroys them
        // in reverse order, so the point goes before the comma at the end of each pass.
        DecimalMark comma(",");
        EXPECT_EQ(CStr(c.value).toStdString(), c.comma);
        DecimalMark point(".");
        EXPECT_EQ(CStr(c.value).toStdString(), c.point);
    }
    EXPECT_EQ(test::errorNumberOf([] { CStr(QVariant()); }), err::InvalidUseOfNull);
}

TEST(VbConversions, CStrAndBackRoundTrip) {
    // Doubles of up to 15 significant digits come back exactly.
    const double numbers[] = {0, 1234.5, -0.001, 0.1, 987654321.125, 2.675, 1e-7, 6.02e23};
    // Writing and reading must happen under the same mark. Format groups its output, so the text
    // read back is "1.234,568" under a comma and CDbl has to drop the group mark to reach
    // 1234.568.
    for (const char* mark : {",", "."}) {
        DecimalMark m(mark);
        for (double x : numbers) EXPECT_DOUBLE_EQ(CDbl(CStr(x)), x) << x << " with " << mark;
        // Values rounded through a pattern read back to the rounded value.
        EXPECT_DOUBLE_EQ(CDbl(Format(1234.5675, "#,##0.000")), 1234.568);
        EXPECT_DOUBLE_EQ(CDbl(Format(-2.675, "#,##0.00")), -2.68);
    }
    const QDateTime dates[] = {
        QDateTime(QDate(2024, 1, 5), QTime(0, 0)),
        QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)),
        QDateTime(QDate(2024, 2, 29), QTime(8, 0, 1)),
    };
    for (const QDateTime& d : dates) {
        // The midnight date travels as a bare date text and must come back with time 00:00.
        EXPECT_EQ(CDate(CStr(d)), d) << CStr(d).toStdString();
        // A day number holds the time as a binary fraction: 23:59:59 is about 0.999988 of a day.
        // Converting back has to land on the exact second, not the one before.
        EXPECT_EQ(serialToDate(dateToSerial(d)), d);
    }
}

TEST(VbConversions, CDateReadsDayMonthYear) {
    struct Case {
        const char* text;
        QDateTime expected;  // invalid: type mismatch
    };
    // The day comes first unless the text starts with a four-digit year. Two-digit years split by
    // century, 24 giving 2024 and 45 giving 1945. A time alone falls on day 0, 30/12/1899.
    // Impossible days such as 31/02 are refused rather than rolled into March, and "45306" is no
    // date as text although the number is one.
    const Case cases[] = {
        {"05/01/2024", QDateTime(QDate(2024, 1, 5), QTime(0, 0))},
        {"5/1/2024", QDateTime(QDate(2024, 1, 5), QTime(0, 0))},
        {" 5/1/2024 13:04 ", QDateTime(QDate(2024, 1, 5), QTime(13, 4))},
        {"05/01/2024 13:04:05", QDateTime(QDate(2024, 1, 5), QTime(13, 4, 5))},
        {"05-01-2024", QDateTime(QDate(2024, 1, 5), QTime(0, 0))},
        {"05/01/24", QDateTime(QDate(2024, 1, 5), QTime(0, 0))},
        {"05/01/45", QDateTime(QDate(1945, 1, 5), QTime(0, 0))},
        {"2024-01-05", QDateTime(QDate(2024, 1, 5), QTime(0, 0))},
        {"13:04:05", QDateTime(QDate(1899, 12, 30), QTime(13, 4, 5))},
        {"1:30 PM", QDateTime(QDate(1899, 12, 30), QTime(13, 30))},
        {"31/02/2024", {}},
        {"13/13/2024", {}},
        {"05/01/2024 25:00", {}},
        {"abc", {}},
        {"", {}},
        {"45306", {}},
        {"05/01/2024x", {}},
    };
    for (const Case& c : cases) {
        const QVariant v(QString::fromUtf8(c.text));
        EXPECT_EQ(IsDate(v), c.expected.isValid()) << c.text;
        if (c.expected.isValid()) {
            EXPECT_EQ(CDate(v), c.expected) << c.text;
        } else {
            EXPECT_EQ(test::errorNumberOf([&] { CDate(v); }), err::TypeMismatch) << c.text;
        }
    }
    EXPECT_EQ(test::errorNumberOf([] { CDate(QVariant()); }), err::InvalidUseOfNull);
    EXPECT_EQ(CDate(QVariant(QDate(2024, 1, 5))), QDateTime(QDate(2024, 1, 5), QTime(0, 0)));
    EXPECT_EQ(CDate(QVariant(45306.75)), QDateTime(QDate(2024, 1, 15), QTime(18, 0)));
    // In a negative day number the fraction still counts forward from midnight: -1.5 is day -1,
    // 29/12/1899, plus half a day. Plain subtraction would give noon on the 28th.
    EXPECT_EQ(CDate(QVariant(-1.5)), QDateTime(QDate(1899, 12, 29), QTime(12, 0)));
}

TEST(VbConversions, IntegerAndBooleanConversions) {
    // The text rows need the comma mark: under a point "12,5" would read as 125.
    DecimalMark comma(",");
    struct IntCase {
        QVariant value;
        int cint;  // error number when `error`
        bool error;
    };
    // Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The range is checked
    // after rounding: -32768.5 rounds to -32768 and fits, while 32767.5 rounds to 32768 and
    // overflows.
    const IntCase ints[] = {
        {2.5, 2, false},
        {3.5, 4, false},
        {-2.5, -2, false},
        {-3.5, -4, false},
        {2.51, 3, false},
        {QVariant(QStringLiteral("12,5")), 12, false},
        {QVariant(QStringLiteral("13,5")), 14, false},
        {32767.4, 32767, false},
        {-32768.5, -32768, false},
        {32767.5, err::Overflow, true},
        {-32769.0, err::Overflow, true},
        {QVariant(40000), err::Overflow, true},
        {QVariant(true), -1, false},
        {QVariant(QStringLiteral("abc")), err::TypeMismatch, true},
        {QVariant(QStringLiteral("")), err::TypeMismatch, true},
        {QVariant(), err::InvalidUseOfNull, true},
    };
    for (const IntCase& c : ints) {
        if (c.error) {
            EXPECT_EQ(test::errorNumberOf([&] { CInt(c.value); }), c.cint) << c.value.toString().toStdString();
        } else {
            EXPECT_EQ(CInt(c.value), c.cint) << c.value.toString().toStdString();
        }
    }
    EXPECT_EQ(CLng(QVariant(2147483647.0)), 2147483647);
    // The literal 2147483648 does not fit an int, so the smallest int is built from two values
    // that do.
    EXPECT_EQ(CLng(QVariant(-2147483648.0)), -2147483647 - 1);
    EXPECT_EQ(CLng(QVariant(40000)), 40000);
    EXPECT_EQ(CLng(QVariant(0.5)), 0);
    EXPECT_EQ(CLng(QVariant(1.5)), 2);
    // The tie goes to the even 2147483648, one past the largest Long.
    EXPECT_EQ(test::errorNumberOf([] { CLng(QVariant(2147483647.5)); }), err::Overflow);
    EXPECT_EQ(test::errorNumberOf([] { CLng(QVariant(QStringLiteral("x"))); }), err::TypeMismatch);

    EXPECT_FALSE(CBool(QVariant(0)));
    EXPECT_TRUE(CBool(QVariant(2)));
    EXPECT_TRUE(CBool(QVariant(-1)));
    // The test is for non-zero before rounding; going through CInt first would turn 0.5 into 0 and
    // give False.
    EXPECT_TRUE(CBool(QVariant(0.5)));
    EXPECT_FALSE(CBool(QVariant(QStringLiteral("0"))));
    EXPECT_TRUE(CBool(QVariant(QStringLiteral("-1"))));
    // Text may be a number or a truth word, in English or Spanish; other text is a type mismatch.
    EXPECT_TRUE(CBool(QVariant(QStringLiteral("True"))));
    EXPECT_FALSE(CBool(QVariant(QStringLiteral("falso"))));
    EXPECT_EQ(test::errorNumberOf([] { CBool(QVariant(QStringLiteral("x"))); }), err::TypeMismatch);
    EXPECT_EQ(test::errorNumberOf([] { CBool(QVariant()); }), err::InvalidUseOfNull);
}

TEST(VbConversions, DivisionRaisesAsVb) {
    EXPECT_DOUBLE_EQ(Dividir(6, 3), 2);
    EXPECT_EQ(test::errorNumberOf([] { Dividir(1, 0); }), err::DivisionByZero);
    // Zero over zero is an overflow, not a division by zero, so the numerator matters too.
    EXPECT_EQ(test::errorNumberOf([] { Dividir(0, 0); }), err::Overflow);
    // The quotient, 1e616, is beyond a Double; it must raise rather than return infinity.
    EXPECT_EQ(test::errorNumberOf([] { Dividir(1e308, 1e-308); }), err::Overflow);
}

TEST(VbConversions, DecimalSeparatorHelpers) {
    {
        DecimalMark comma(",");
        EXPECT_EQ(decimalMark(), u',');
        EXPECT_EQ(groupMark(), u'.');
        EXPECT_EQ(decimalKey('.'), ',');
        // The key for either mark yields the current mark, and other keys pass through unchanged.
        EXPECT_EQ(decimalKey(','), ',');
        EXPECT_EQ(decimalKey('7'), '7');
        EXPECT_EQ(toLocaleDecimal("12.5"), "12,5");
    }
    {
        DecimalMark point(".");
        EXPECT_EQ(decimalMark(), u'.');
        EXPECT_EQ(groupMark(), u',');
        EXPECT_EQ(decimalKey('.'), '.');
        EXPECT_EQ(toLocaleDecimal("12.5"), "12.5");
    }
    EXPECT_EQ(toPointDecimal("1234,5"), "1234.5");

    // Starting from a comma makes the check below meaningful on a system with a point, where
    // initDecimalSeparator() has to change the setting.
    DecimalMark keep(",");
    initDecimalSeparator();
    const QString system = QLocale::system().decimalPoint();
    // A system mark other than "." ends up as ",", so the program works with just these two.
    EXPECT_EQ(G().Separador_Decimal, system == "." ? "." : ",");
}

// Typed numbers: "." is a decimal mark too where "," is the locale's, grouping
// only in threes, and nothing that could be read ten times off.
TEST(VbConversions, ReadTypedNumberTakesAPointAsDecimalAndRefusesTheRest) {
    struct Case {
        const char* text;
        std::optional<double> comma;
        std::optional<double> point;
    };
    const std::nullopt_t bad = std::nullopt;
    // Stricter than CDbl: exponents, currency signs and a trailing minus are refused. Under a
    // comma "1.234" is 1.234 here, where CDbl would drop the point and give 1234. A group mark has
    // to stand before exactly three digits, so "12.34,5" fails.
    const Case cases[] = {
        {"1234.5", 1234.5, 1234.5},
        {"1234,5", 1234.5, bad},  // a "," between 4 and 1 digits groups nothing
        {"1.234,5", 1234.5, bad},
        {"1,234.5", bad, 1234.5},
        {"abc12.5x-", bad, bad},
        {"", bad, bad},
        {"   ", bad, bad},
        {" 12,5 ", 12.5, bad},
        {"1.234.567,25", 1234567.25, bad},
        {"1.234.567", bad, bad},  // with "," as the mark, two decimal points
        {"1,234,567", bad, 1234567.0},
        {"1.234", 1.234, 1.234},  // "." alone is a decimal point
        {"1,234", 1.234, 1234.0},
        {"12.34,5", bad, bad},
        {"1.2345,6", bad, bad},
        {",5", 0.5, bad},
        {".5", 0.5, 0.5},
        {"5,", 5.0, bad},
        {"5.", 5.0, 5.0},
        {"-3.75", -3.75, -3.75},
        {"+7", 7.0, 7.0},
        {"5-", bad, bad},
        {"1e3", bad, bad},
        {"$5", bad, bad},
        {"1 234", bad, bad},
        {"-", bad, bad},
        {".", bad, bad},
        {"0", 0.0, 0.0},
    };
    for (const char* mark : {",", "."}) {
        DecimalMark m(mark);
        for (const Case& c : cases) {
            const std::optional<double> expected = *mark == ',' ? c.comma : c.point;
            const std::optional<double> got = readTypedNumber(QString::fromUtf8(c.text));
            EXPECT_EQ(got.has_value(), expected.has_value()) << mark << " " << c.text;
            // Both must hold a value before they are dereferenced; a mismatch was already reported
            // by the check above.
            if (got && expected) {
                EXPECT_DOUBLE_EQ(*got, *expected) << mark << " " << c.text;
            }
        }
    }
}

// A box that turns "." into "," as typed keeps the program's grouping.
TEST(VbConversions, ReadTypedNumberAsLocaleKeepsGrouping) {
    DecimalMark comma(",");
    // With AsLocale the point is a group mark again, so "1.234" is 1234 and "1234.5" fails because
    // one digit is no group. The last check shows that the default still reads the point as a
    // decimal mark.
    EXPECT_EQ(readTypedNumber("1.234", TypedPoint::AsLocale), 1234.0);
    EXPECT_EQ(readTypedNumber("1.234,5", TypedPoint::AsLocale), 1234.5);
    EXPECT_EQ(readTypedNumber("1234.5", TypedPoint::AsLocale), std::nullopt);
    EXPECT_EQ(readTypedNumber("1.234"), 1.234);
}
