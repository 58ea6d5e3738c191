#include <gtest/gtest.h>

#include "core/Globals.h"
#include "core/vb/VbError.h"
#include "reports/viewer/Equation.h"

using namespace pellavo;
using namespace pellavo::reports;

namespace {

// An expression and its value, or the error number it raises (0: none).
struct Caso {
    const char* expresion;
    double valor;
    int error;
};

int errorDe(const std::function<void()>& f) {
    try {
        f();
    } catch (const VbError& e) {
        return e.number();
    }
    return 0;
}

class EquationCases : public ::testing::TestWithParam<Caso> {};

}  // namespace

// What the equations produce once their references are replaced: numbers
// with "." decimals, the four operations, ^, signs and parentheses; errors
// by the numbers the handlers tell apart.
TEST_P(EquationCases, EvaluatesOrRaises) {
    const Caso c = GetParam();
    double v = 0;
    const int e = errorDe([&] { v = evaluarEcuacion(QString::fromUtf8(c.expresion)); });
    EXPECT_EQ(e, c.error) << c.expresion;
    if (c.error == 0) {
        EXPECT_NEAR(v, c.valor, 1e-9) << c.expresion;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EquationCases,
    ::testing::Values(Caso{"50.00/200.00*100", 25, 0}, Caso{"1234.5/10", 123.45, 0}, Caso{"((2) + (3)) / 2", 2.5, 0},
                      Caso{"10--5", 15, 0}, Caso{"2*-5", -10, 0}, Caso{"+5", 5, 0}, Caso{"-2^2", -4, 0},
                      Caso{"2^-2", 0.25, 0}, Caso{"2^3^2", 64, 0}, Caso{"1 + 2 * 3 - 4 / 2", 5, 0},
                      Caso{" .5 + 5. ", 5.5, 0}, Caso{"1.5E2", 150, 0}, Caso{"", 0, 0}, Caso{"  \t ", 0, 0},
                      Caso{"1/0", 0, err::DivisionByZero}, Caso{"-3/(2-2)", 0, err::DivisionByZero},
                      Caso{"0/0", 0, err::Overflow}, Caso{"1E308*10", 0, err::Overflow}, Caso{"1E999", 0, err::Overflow},
                      Caso{"(-8)^(1/3)", 0, err::InvalidProcedureCall}, Caso{"0^-1", 0, err::InvalidProcedureCall},
                      Caso{"TOTAL GRUPAL/5", 0, err::TypeMismatch}, Caso{"Suma", 0, err::TypeMismatch},
                      Caso{"/5", 0, err::TypeMismatch}, Caso{"()", 0, err::TypeMismatch},
                      Caso{"(1", 0, err::TypeMismatch}, Caso{"1)", 0, err::TypeMismatch},
                      Caso{"2 3", 0, err::TypeMismatch}, Caso{"1,5", 0, err::TypeMismatch},
                      Caso{"5*", 0, err::TypeMismatch}, Caso{"1E", 0, err::TypeMismatch}));

// The footers' guard: a zero divisor makes the result 0, any other divisor
// divides (0.50 included, which a look at the text for "/ 0" took for zero).
TEST(Equation, ZeroDivisorGivesZeroOnlyWhenAsked) {
    OpcionesEcuacion pie;
    pie.divisorCeroDaCero = true;
    EXPECT_EQ(evaluarEcuacion("12 / 0", pie), 0.0);
    EXPECT_EQ(evaluarEcuacion("0/0", pie), 0.0);
    EXPECT_EQ(evaluarEcuacion("3 + 12 / (1-1)", pie), 0.0);
    EXPECT_DOUBLE_EQ(evaluarEcuacion("12 / 0.50", pie), 24.0);
    EXPECT_EQ(errorDe([&] { evaluarEcuacion("TOTAL GRUPAL / 0", pie); }), err::TypeMismatch);
}

// References "(n)" take the cells' texts in the evaluator's form, in one
// pass; one the caller cannot give is an error, never the number n.
TEST(Equation, ReferencesTakeTheCellsOrRaise) {
    const QString guardado = G().Separador_Decimal;
    G().Separador_Decimal = QStringLiteral(",");
    const auto celdas = [](int k) -> std::optional<QString> {
        switch (k) {
            case 1: return QStringLiteral("1.234,50");
            case 2: return QStringLiteral("10,00");
            case 3: return QStringLiteral("-3,00");
            case 4: return QStringLiteral("TOTAL GRUPAL");
            case 5: return QString();
            default: return std::nullopt;
        }
    };
    EXPECT_EQ(sustituirReferencias("(1)/(2)", celdas), "(1234.50)/(10.00)");
    EXPECT_DOUBLE_EQ(calcularEcuacion("(1)/(2)", celdas), 123.45);
    EXPECT_DOUBLE_EQ(calcularEcuacion("(3)^2", celdas), 9.0);  // the sign stays with its number
    EXPECT_DOUBLE_EQ(calcularEcuacion("( 2 ) * 2", celdas), 4.0);  // not a reference: a number between parentheses
    for (const char* mala : {"(99)", "(0)*2", "(4)/5", "(5)+1"})
        EXPECT_EQ(errorDe([&] { calcularEcuacion(mala, celdas); }), err::TypeMismatch) << mala;

    G().Separador_Decimal = QStringLiteral(".");
    EXPECT_EQ(textoParaEcuacion("1,234.50"), "1234.50");
    G().Separador_Decimal = guardado;
}
