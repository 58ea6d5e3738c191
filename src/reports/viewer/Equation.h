// Column equations of the report window: the arithmetic a user types in the
// "Calculo" cells, such as ((2) + (3)) / 2, where "(n)" stands for the total
// of column n. The references are replaced by the totals' texts first; what
// is left is evaluated here.
#pragma once
#include <QtCore/QString>
#include <functional>
#include <optional>

namespace pellavo::reports {

struct OpcionesEcuacion {
    // A division whose divisor is zero makes the whole result 0 instead of
    // raising (the footers of the equation columns).
    bool divisorCeroDaCero = false;
};

// Evaluates an arithmetic expression to a double: numbers with "." as the
// decimal mark (an exponent "E" allowed), + - * / and ^, signs in front of
// any operand, parentheses. ^ binds tightest and from the left, then the
// signs, then * and /, then + and -, so -2^2 is -4. Blanks and line breaks
// between the parts do not matter; an empty or blank text is 0.
// Errors raise a VbError with the number the callers tell apart:
//   11 a division of a non-zero number by zero;
//   6  0 / 0, or a result or number too large for a double;
//   5  a power with no real result (a negative base to a fractional
//      exponent, zero to a negative one);
//   13 anything else: text that is no such expression ("TOTAL GRUPAL/5",
//      "()", an operator with a missing operand, unbalanced parentheses).
double evaluarEcuacion(const QString& expresion, const OpcionesEcuacion& opciones = {});

// A cell or footer text put into the form the evaluator reads: where the
// decimal separator is not "." every "." goes and every "," becomes "."
// (1.234,50 -> 1234.50); where it is "." every "," goes.
QString textoParaEcuacion(const QString& texto);

// Replaces, in one left-to-right pass, every reference "(n)" (n decimal
// digits between the parentheses, nothing else) with the text celda(n)
// gives, put into the evaluator's form and kept between its parentheses:
// "(1)/(2)" with 50,00 and 200,00 gives "(50.00)/(200.00)". The texts put
// in are not searched again. A reference celda answers with nullopt for
// (a column the equation cannot use: its own, one to be computed later,
// one the grid lacks) raises error 13, so it never counts as the number n.
using CeldaDeReferencia = std::function<std::optional<QString>(int columna)>;
QString sustituirReferencias(const QString& ecuacion, const CeldaDeReferencia& celda);

// Both steps: the equation's references replaced, then evaluated.
double calcularEcuacion(const QString& ecuacion, const CeldaDeReferencia& celda,
                        const OpcionesEcuacion& opciones = {});

}  // namespace pellavo::reports
