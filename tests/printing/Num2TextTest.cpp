/*
 * Checks how cNum2Text spells an amount, given as text, in Spanish words with unit names, gender,
 * plural and decimals. The decimal separator comes from the global settings, so the fixture sets
 * it to a comma and puts the old value back afterwards. Within a test one converter serves several
 * calls, which also shows that a call does not disturb the next, even after an error.
 */
#include <gtest/gtest.h>

#include "core/Globals.h"
#include "core/vb/VbError.h"
#include "printing/Num2Text.h"

using namespace pellavo;
using namespace pellavo::printing;

namespace {

class Num2Text : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be read before the next line overwrites it, since TearDown restores from here.
        m_kept = G().Separador_Decimal;
        G().Separador_Decimal = QStringLiteral(",");
    }
    void TearDown() override { G().Separador_Decimal = m_kept; }

    // Pesos and centavos, both masculine, two decimals.
    QString pesos(const QString& amount) { return n.Numero2Letra(amount, 0, 2, "peso", "centavo", 1, 1); }

    cNum2Text n;
    QString m_kept;
};

}  // namespace

TEST_F(Num2Text, TheTableOfAmounts) {
    // Decimals are cut or filled up to two digits: "1,5" reads as fifty centavos, and "1.234.567"
    // becomes 1234,567 and then 56. The accents differ on purpose of the comparison, "veintiun
    // pesos" but "veintiún mil pesos", so they must be kept letter by letter.
    const QList<std::pair<QString, QString>> table{
        {"1250,50", "mil doscientos cincuenta pesos con cincuenta centavos"},
        {"1", "un peso"},
        {"1,00", "un peso"},
        {"2", "dos pesos"},
        {"21", "veintiun pesos"},
        {"21000", "veintiún mil pesos"},
        {"16", "dieciseis pesos"},
        {"100", "cien pesos"},
        {"101", "ciento un pesos"},
        {"1000000", "un millón pesos"},
        {"2500000", "dos millones quinientos mil pesos"},
        {"1000000000", "mil millones pesos"},
        {"0,50", "cero pesos con cincuenta centavos"},
        {"", "cero pesos"},
        {"-12", "menos doce pesos"},
        {"1,5", "un peso con cincuenta centavos"},
        {"1.234,56", "mil doscientos treinta y cuatro pesos con cincuenta y seis centavos"},
        {"1.234.567", "mil doscientos treinta y cuatro pesos con cincuenta y seis centavos"},
        // Further words of the tables.
        {"11", "once pesos"},
        {"15", "quince pesos"},
        {"22", "veintidos pesos"},
        {"22000", "veintidós mil pesos"},
        {"23000", "veintitrés mil pesos"},
        {"26000", "veintiséis mil pesos"},
        {"110", "ciento diez pesos"},
        {"999", "novecientos noventa y nueve pesos"},
        {"1500000", "un millón quinientos mil pesos"},
        {"1001", "mil un pesos"},
        {"777777777", "setecientos setenta y siete millones setecientos setenta y siete mil setecientos setenta y "
                      "siete pesos"},
    };
    for (const auto& [amount, words] : table) EXPECT_EQ(pesos(amount), words) << amount.toStdString();
}

TEST_F(Num2Text, GenderDecimalsAndWords) {
    // With 0 decimals the 75 is dropped and not rounded up, so the amount stays at twelve.
    EXPECT_EQ(n.Numero2Letra("12,75", 0, 0, "peso", "centavo", 1, 1), "doce pesos");
    EXPECT_EQ(n.Numero2Letra("12,30", 0, 2, "", "", 1, 1), "doce con treinta");
    EXPECT_EQ(n.Numero2Letra("1", 0, 2, "libra", "penique", 0, 1), "una libra");
    EXPECT_EQ(n.Numero2Letra("200", 0, 2, "libra", "penique", 0, 1), "doscientas libras");
    // Gender stops at the millions: they remain masculine before a feminine unit, while the
    // hundreds next to the unit follow it, as in "quinientas libras".
    EXPECT_EQ(n.Numero2Letra("21000000", 0, 2, "libra", "penique", 0, 1), "veintiún millones libras");
    EXPECT_EQ(n.Numero2Letra("200000000", 0, 2, "libra", "penique", 0, 1), "doscientos millones libras");
    EXPECT_EQ(n.Numero2Letra("1500", 0, 2, "libra", "penique", 0, 1), "mil quinientas libras");
    // Feminine decimals after a masculine amount, and back.
    EXPECT_EQ(n.Numero2Letra("201,21", 0, 2, "peso", "moneda", 1, 0),
              "doscientos un pesos con veintiuna monedas");
    EXPECT_EQ(pesos("201"), "doscientos un pesos");
}

TEST_F(Num2Text, FixedLengthField) {
    // The second argument fixes the length of the result. "doce pesos" has exactly 10 characters,
    // the next text is cut after 10, and "un peso" gets 3 blanks.
    EXPECT_EQ(n.Numero2Letra("12", 10, 2, "peso", "centavo", 1, 1), "doce pesos");
    EXPECT_EQ(n.Numero2Letra("1250", 10, 2, "peso", "centavo", 1, 1), "mil doscie");
    EXPECT_EQ(n.Numero2Letra("1", 10, 2, "peso", "centavo", 1, 1), "un peso   ");
}

TEST_F(Num2Text, Pluralizar) {
    // The result comes back with a blank on both sides. A final vowel takes "s" and a final
    // consonant "es"; the last argument set to true makes the second word plural as well.
    EXPECT_EQ(n.Pluralizar("2", "peso", false), " pesos ");
    EXPECT_EQ(n.Pluralizar("2", "dólar", false), " dólares ");
    EXPECT_EQ(n.Pluralizar("2", "peso argentino", true), " pesos argentinos ");
    EXPECT_EQ(n.Pluralizar("1", " peso ", false), " peso ");
    // An empty number is treated as plural, and a blank name comes back as it was.
    EXPECT_EQ(n.Pluralizar("", "peso", false), " pesos ");
    EXPECT_EQ(n.Pluralizar("5", "  ", false), "  ");
}

TEST_F(Num2Text, ConvDecimal) {
    // Both are filled by the call: the decimal separator in use and the other one.
    QString dec, other;
    EXPECT_EQ(n.ConvDecimal(" 1.234,56 ", dec, other), "1234,56");
    EXPECT_EQ(dec, ",");
    EXPECT_EQ(other, ".");
    EXPECT_EQ(n.ConvDecimal("1.5", dec, other), "1,5");
    EXPECT_EQ(n.ConvDecimal(".5", dec, other), ",5");
    // The last separator is taken as the decimal one and the earlier ones are dropped.
    EXPECT_EQ(n.ConvDecimal("1.234.567", dec, other), "1234,567");
}

TEST_F(Num2Text, OutOfRangeAmounts) {
    // Twelve digits at most: higher ones are dropped.
    EXPECT_EQ(pesos("1000000000001"), "un pesos");
    // Without its thirteenth digit the amount is twelve zeros, which yield no words, so the unit
    // stands alone after its blank.
    EXPECT_EQ(pesos("1000000000000"), " pesos");
    QString huge;
    EXPECT_NO_THROW(huge = pesos("123456789012345678901234"));
    EXPECT_TRUE(huge.endsWith(" pesos"));
    // Gives the VbError number, or 0 when nothing is raised.
    auto error = [&](const std::function<void()>& f) {
        try {
            f();
        } catch (const VbError& e) {
            return e.number();
        }
        return 0;
    };
    EXPECT_EQ(error([&] { pesos("abc"); }), err::TypeMismatch);
    EXPECT_EQ(error([&] { n.Numero2Letra("12", -1, 2, "peso", "centavo", 1, 1); }), err::InvalidProcedureCall);
    EXPECT_EQ(error([&] { n.Numero2Letra("12,5", 0, -1, "peso", "centavo", 1, 1); }), err::InvalidProcedureCall);
    EXPECT_EQ(pesos("12"), "doce pesos");  // still usable
}
