/*
 * Computes an equation in two steps: sustituirReferencias replaces each "(k)" with a cell's text,
 * and evaluarEcuacion parses the resulting arithmetic. The parser has a method per precedence
 * level, from suma through producto, signo and potencia to primario, each calling the next tighter
 * one. They share the position m_i, which only moves forward. Malformed text raises a type
 * mismatch, while arithmetic failures raise their own error numbers.
 */
#include "reports/viewer/Equation.h"

#include <cmath>

#include "core/Globals.h"
#include "core/vb/VbError.h"

namespace pellavo::reports {

namespace {

// Abandons the whole evaluation, not just the division: with divisorCeroDaCero set, 5+1/0 gives 0
// and not 5.
struct DivisorCero {};

// The report's errors of arithmetic, said in Spanish.
[[noreturn]] void fallaDeCalculo(int numero) { raise(numero, vbErrorDescription(numero)); }

// Recursive descent over the text, one character of look-ahead.
class Evaluador {
public:
    // Only a view of the text and a reference to the options are kept, so both must outlive the
    // evaluator.
    Evaluador(QStringView texto, const OpcionesEcuacion& opciones) : m_t(texto), m_op(opciones) {}

    double todo() {
        blancos();
        if (m_i == m_t.size()) return 0.0;
        const double v = suma();
        blancos();
        // Anything left over is an error, as in "2 3" or "2)".
        if (m_i != m_t.size()) raise(err::TypeMismatch);
        return v;
    }

private:
    static double finito(double v) {
        if (!std::isfinite(v)) fallaDeCalculo(err::Overflow);
        return v;
    }

    void blancos() {
        while (m_i < m_t.size() && m_t[m_i].isSpace()) ++m_i;
    }
    // The next character past the blanks, or 0 at the end.
    QChar mira() {
        blancos();
        return m_i < m_t.size() ? m_t[m_i] : QChar();
    }

    double suma() {
        double v = producto();
        for (;;) {
            const QChar c = mira();
            if (c == u'+') {
                ++m_i;
                v = finito(v + producto());
            } else if (c == u'-') {
                ++m_i;
                // The loop groups from the left: 10-4-3 goes 10, 6, 3.
                v = finito(v - producto());
            } else {
                return v;
            }
        }
    }

    double producto() {
        double v = signo();
        for (;;) {
            const QChar c = mira();
            if (c == u'*') {
                ++m_i;
                v = finito(v * signo());
            } else if (c == u'/') {
                ++m_i;
                v = dividir(v, signo());
            } else {
                return v;
            }
        }
    }

    double dividir(double a, double b) {
        if (b == 0.0) {
            if (m_op.divisorCeroDaCero) throw DivisorCero{};
            // As in Visual Basic, 0/0 is an overflow and 5/0 a division by zero.
            fallaDeCalculo(a == 0.0 ? err::Overflow : err::DivisionByZero);
        }
        return finito(a / b);
    }

    // Signs bind looser than ^: -2^2 is -(2^2).
    double signo() {
        const QChar c = mira();
        if (c == u'-') {
            ++m_i;
            // Calling itself allows repeated signs, so --3 is 3. producto also reads its right
            // operands through here, which makes 2*-3 valid.
            return -signo();
        }
        if (c == u'+') {
            ++m_i;
            return signo();
        }
        return potencia();
    }

    double potencia() {
        double v = primario();
        while (mira() == u'^') {
            ++m_i;
            // The exponent may carry its own signs: 2^-2.
            double s = 1.0;
            for (QChar c = mira(); c == u'-' || c == u'+'; c = mira()) {
                if (c == u'-') s = -s;
                ++m_i;
            }
            // Powers group from the left too: 2^3^2 is 8^2 = 64, not 2^9.
            v = elevar(v, s * primario());
        }
        return v;
    }

    static double elevar(double base, double exp) {
        if (base == 0.0 && exp < 0.0) fallaDeCalculo(err::InvalidProcedureCall);
        // pow would give NaN here, which finito would report as an overflow. (-2)^3 passes and
        // gives -8; (-8)^0.5 raises.
        if (base < 0.0 && exp != std::floor(exp)) fallaDeCalculo(err::InvalidProcedureCall);
        return finito(std::pow(base, exp));
    }

    double primario() {
        const QChar c = mira();
        if (c == u'(') {
            ++m_i;
            const double v = suma();
            if (mira() != u')') raise(err::TypeMismatch);
            ++m_i;
            return v;
        }
        return numero();
    }

    double numero() {
        const qsizetype inicio = m_i;
        qsizetype digitos = 0;
        while (m_i < m_t.size() && m_t[m_i].isDigit() && m_t[m_i].unicode() < 128) ++m_i, ++digitos;
        if (m_i < m_t.size() && m_t[m_i] == u'.') {
            ++m_i;
            while (m_i < m_t.size() && m_t[m_i].isDigit() && m_t[m_i].unicode() < 128) ++m_i, ++digitos;
        }
        // Digits are counted on both sides of the point, so ".5" passes, while a lone point or a
        // missing operand raises.
        if (digitos == 0) raise(err::TypeMismatch);
        if (m_i < m_t.size() && (m_t[m_i] == u'e' || m_t[m_i] == u'E')) {
            qsizetype j = m_i + 1;
            if (j < m_t.size() && (m_t[j] == u'+' || m_t[j] == u'-')) ++j;
            const qsizetype inicioExp = j;
            while (j < m_t.size() && m_t[j].isDigit() && m_t[j].unicode() < 128) ++j;
            if (j == inicioExp) raise(err::TypeMismatch);
            m_i = j;
        }
        bool ok = false;
        const double v = m_t.sliced(inicio, m_i - inicio).toDouble(&ok);
        // Too large a number, such as 1e999, converts to infinity with ok false, so this test has
        // to come before ok is used.
        if (!std::isfinite(v)) fallaDeCalculo(err::Overflow);
        return ok ? v : 0.0;  // refused only when it underflows to 0
    }

    QStringView m_t;
    const OpcionesEcuacion& m_op;
    qsizetype m_i = 0;
};

}  // namespace

double evaluarEcuacion(const QString& expresion, const OpcionesEcuacion& opciones) {
    Evaluador e(expresion, opciones);
    try {
        return e.todo();
    } catch (const DivisorCero&) {
        return 0.0;
    }
}

QString textoParaEcuacion(const QString& texto) {
    QString t = texto.trimmed();
    if (G().Separador_Decimal == QLatin1String(".")) {
        t.remove(QLatin1Char(','));
    } else {
        // Thousands points must go before the comma becomes a point, or the decimal point would be
        // removed as well: "1.234,50" becomes "1234,50", then "1234.50".
        t.remove(QLatin1Char('.'));
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    return t;
}

QString sustituirReferencias(const QString& ecuacion, const CeldaDeReferencia& celda) {
    QString out;
    out.reserve(ecuacion.size() + 16);
    qsizetype i = 0;
    const qsizetype n = ecuacion.size();
    while (i < n) {
        if (ecuacion[i] == u'(') {
            qsizetype j = i + 1;
            while (j < n && ecuacion[j].isDigit() && ecuacion[j].unicode() < 128) ++j;
            // Only digits directly between parentheses make a reference. "(2+3)" and "( 2 )" are
            // copied unchanged, while "(5)" means column 5 and not the number.
            if (j > i + 1 && j < n && ecuacion[j] == u')') {
                bool ok = false;
                const int k = ecuacion.sliced(i + 1, j - i - 1).toInt(&ok);
                const std::optional<QString> texto = ok ? celda(k) : std::nullopt;
                // Covers both an index too large for an int and a column for which celda has no
                // text.
                if (!texto) raise(err::TypeMismatch);
                // The parentheses keep a negative value whole: (1)^2 with -3 in the cell becomes
                // (-3)^2 = 9, where -3^2 would be -9. An empty cell leaves "()", which the parser
                // refuses.
                out += QLatin1Char('(');
                out += textoParaEcuacion(*texto);
                out += QLatin1Char(')');
                // Continues after the reference in the original text, so inserted cell text is
                // never searched for references.
                i = j + 1;
                continue;
            }
        }
        out += ecuacion[i];
        ++i;
    }
    return out;
}

double calcularEcuacion(const QString& ecuacion, const CeldaDeReferencia& celda, const OpcionesEcuacion& opciones) {
    return evaluarEcuacion(sustituirReferencias(ecuacion, celda), opciones);
}

}  // namespace pellavo::reports
