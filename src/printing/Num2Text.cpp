/*
 * Spells a number in Spanish words, with optional names for the currency and its hundredth part.
 * The number text is first brought to a single decimal sign, then split there; both halves go
 * through the same routine for whole numbers and are joined with "con". Gender is carried by word
 * tables held in the object, so the endings must be set before a half is spelled, and the tables
 * are rebuilt when the gender or the form of "un" changes.
 */
#include "printing/Num2Text.h"

#include <QtCore/QRegularExpression>
#include <cmath>

#include "core/vb/Format.h"
#include "core/vb/VbError.h"

namespace pellavo::printing {

namespace {

constexpr Qt::CaseSensitivity CI = Qt::CaseInsensitive;

// Accented vowels do not count, so a word ending in one takes "es" in the plural. An empty word
// counts as not ending in a vowel.
bool endsInVowel(const QString& word) {
    return !word.isEmpty() && QStringLiteral("aeiou").contains(word.back().toLower());
}

// Replaces the first occurrence only.
void replaceFirst(QString& text, const QString& what, const QString& with) {
    const qsizetype at = text.indexOf(what, 0, CI);
    if (at >= 0) text.replace(at, what.size(), with);
}

// Blanks pile up because the pieces are joined with empty words between them; the tests on the
// start of the text need single ones.
QString collapseBlanks(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u' ' && out.endsWith(u' ')) continue;
        out.append(c);
    }
    return out.trimmed();
}

// Drops the first word and the blank after it.
QString dropFirstWord(const QString& text) {
    // A text of one word leaves nothing.
    const qsizetype blank = text.indexOf(u' ');
    return blank < 0 ? QString() : text.mid(blank + 1);
}

}  // namespace

// With a point as decimal sign, "1234.5", two decimals, "peso", "centavo" and 1 for both genders
// give "mil doscientos treinta y cuatro pesos con cincuenta centavos".
QString cNum2Text::Numero2Letra(QString strNum, int Lo, int NumDecimales, QString sMoneda, QString sCentimos,
                                int SexoMoneda, int SexoCentimos) {
    const QString amountLetter = SexoMoneda == 0 ? QStringLiteral("a") : QString();
    const QString amountEnding = SexoMoneda == 0 ? QStringLiteral("as") : QStringLiteral("os");
    const QString decimalsEnding = SexoCentimos != 0 ? QStringLiteral("os") : QStringLiteral("as");
    const QString decimalsLetter = SexoCentimos == 1 ? QString() : QStringLiteral("a");
    m_hundredsEnding = amountEnding;
    // The hundreds in the tables carry the gender ending, so another value of SexoMoneda makes
    // them stale.
    if (SexoMoneda != m_previousGender) {
        m_rebuild = true;
        m_previousGender = SexoMoneda;
    }

    // The words get a blank on both sides so the parts can simply be joined. An empty word becomes
    // one blank, which separates without adding a name.
    auto wordWithBlanks = [](const QString& word) {
        const QString w = word.trimmed();
        return w.isEmpty() ? QStringLiteral(" ") : QStringLiteral(" ") + w + QStringLiteral(" ");
    };
    sMoneda = wordWithBlanks(sMoneda);
    sCentimos = wordWithBlanks(sCentimos);
    const bool hasMoneda = !sMoneda.trimmed().isEmpty();
    const bool hasCentimos = !sCentimos.trimmed().isEmpty();

    QString sDecimal, sDecimalNo;
    strNum = ConvDecimal(strNum, sDecimal, sDecimalNo);

    QString text;
    const qsizetype at = strNum.indexOf(sDecimal, 0, CI);
    if (at >= 0) {
        if (NumDecimales < 0) raise(err::InvalidProcedureCall);
        const QString whole = strNum.left(at);
        // Pads with zeros, then cuts without rounding: for two places "5" becomes "50" and "456"
        // becomes "45".
        const QString decimals = QString(strNum.mid(at + sDecimal.size()) + QString(NumDecimales, u'0')).left(NumDecimales);
        // Decimals that come to zero are not spelled: "3.004" with two places yields "00", and the
        // whole part stands alone.
        if (Val(decimals) >= 1) {
            if (hasMoneda) sMoneda = Pluralizar(whole, sMoneda, false);
            const QString wholeWords = Entero2Letra(whole, amountLetter);
            if (hasCentimos) sCentimos = Pluralizar(decimals, sCentimos, false);
            // Set after the whole part has been spelled, since it is the same field that the
            // currency's hundreds were built from.
            m_hundredsEnding = decimalsEnding;
            const QString decimalWords = Entero2Letra(decimals, decimalsLetter);
            text = wholeWords + sMoneda + QStringLiteral("con ") + decimalWords + sCentimos;
        } else {
            if (hasMoneda) sMoneda = Pluralizar(whole, sMoneda, false);
            text = Entero2Letra(whole, amountLetter) + sMoneda;
        }
    } else {
        if (hasMoneda) sMoneda = Pluralizar(strNum, sMoneda, false);
        text = Entero2Letra(strNum, amountLetter) + sMoneda;
    }

    while (text.endsWith(u' ')) text.chop(1);
    if (Lo < 0) raise(err::InvalidProcedureCall);
    // Gives a text of exactly Lo characters, padded with blanks or cut; 0 leaves the length as it
    // is.
    if (Lo > 0) text = text.leftJustified(Lo, u' ', true);
    return text;
}

// Exactly 1 leaves the name untouched; other values, 0 included, take the plural. "peso" becomes
// "pesos" and "dolar" becomes "dolares". Without bCadaPalabra just the end of the whole name is
// changed.
QString cNum2Text::Pluralizar(const QString& sNumero, const QString& sMoneda, bool bCadaPalabra) {
    if (sMoneda.trimmed().isEmpty()) return sMoneda;
    const QString number = sNumero.isEmpty() ? QStringLiteral("0") : sNumero;
    if (CDbl(number) == 1) return sMoneda;
    const QString word = sMoneda.trimmed();
    if (!bCadaPalabra)
        return QStringLiteral(" ") + word + (endsInVowel(word) ? QStringLiteral("s ") : QStringLiteral("es "));
    // The added blank makes the loop treat the last word like the others, since an ending is put
    // in at each blank: "peso mexicano" becomes "pesos mexicanos".
    const QString source = word + QStringLiteral(" ");
    QString copy;
    for (const QChar c : source) {
        if (c == u' ') copy += endsInVowel(copy) ? QStringLiteral("s") : QStringLiteral("es");
        copy += c;
    }
    return QStringLiteral(" ") + copy.trimmed() + QStringLiteral(" ");
}

QString cNum2Text::ConvDecimal(QString strNum, QString& sDecimal, QString& sDecimalNo) {
    try {
        // Formatting a known fraction shows which decimal sign is in force; the other sign is then
        // treated as the foreign one.
        if (Format(25.5, QStringLiteral("#.#")).contains(u'.')) {
            sDecimal = QStringLiteral(".");
            sDecimalNo = QStringLiteral(",");
        } else {
            sDecimal = QStringLiteral(",");
            sDecimalNo = QStringLiteral(".");
        }
        strNum = strNum.trimmed();
        // A number may start with the foreign sign: ",5" becomes ".5" where the point is in force.
        if (strNum.startsWith(sDecimalNo)) strNum.replace(0, 1, sDecimal);
        const qsizetype count = strNum.count(sDecimalNo);
        if (count == 1) {
            const qsizetype at = strNum.indexOf(sDecimalNo);
            // A lone foreign sign is a group mark if the decimal sign is present too, otherwise it
            // is the decimal sign. With the point in force, "1,234.50" becomes "1234.50" and
            // "12,5" becomes "12.5".
            strNum.replace(at, 1, strNum.contains(sDecimal) ? QStringLiteral(" ") : sDecimal);
        } else if (count >= 2) {
            // Of several foreign signs the last becomes the decimal sign and the earlier ones go:
            // "1,234,56" becomes "1234.56". They are replaced by blanks, which keeps the positions
            // valid until the blanks are removed together.
            const qsizetype lastAt = strNum.lastIndexOf(sDecimalNo);
            strNum.replace(lastAt, 1, sDecimal);
            for (qsizetype i = 0; i < lastAt; ++i)
                if (strNum.mid(i, 1) == sDecimalNo) strNum.replace(i, 1, QStringLiteral(" "));
        }
        strNum.remove(u' ');
    } catch (const std::exception&) {
        // Never fails: the text is returned as far as it got.
    }
    return strNum;
}

// Reads m_unitLetter and m_hundredsEnding, so both must be set beforehand; a later change has no
// effect until the next rebuild.
void cNum2Text::CargarTablas() {
    static const char* const units[] = {"", "", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho", "nueve"};
    static const char* const tens[] = {"",        "diez",    "veinte",  "treinta", "cuarenta",
                                       "cincuenta", "sesenta", "setenta", "ochenta", "noventa"};
    static const char* const hundreds[] = {"",        "ciento",    "doscient", "trescient", "cuatrocient",
                                           "quinient", "seiscient", "setecient", "ochocient", "novecient"};
    static const char* const tensBefore[] = {"",           "dieci",       "veinti",      "treinta y ",
                                             "cuarenta y ", "cincuenta y ", "sesenta y ",  "setenta y ",
                                             "ochenta y ",  "noventa y "};
    static const char* const elevenToFifteen[] = {"once", "doce", "trece", "catorce", "quince"};
    for (int i = 0; i < 10; ++i) {
        m_units[size_t(i)] = QString::fromLatin1(units[i]);
        m_tens[size_t(i)] = QString::fromLatin1(tens[i]);
        m_hundreds[size_t(i)] = QString::fromLatin1(hundreds[i]);
        m_tensBeforeUnit[size_t(i)] = QString::fromLatin1(tensBefore[i]);
    }
    m_units[1] = QStringLiteral("un") + m_unitLetter;
    // Starts at 2 because "ciento" takes no gender ending. The loop above has just reloaded the
    // stems, so endings do not accumulate over rebuilds.
    for (int i = 2; i < 10; ++i) m_hundreds[size_t(i)] += m_hundredsEnding;
    m_hundreds[10] = QStringLiteral("cien");
    for (int i = 11; i <= 15; ++i) m_elevenToFifteen[size_t(i)] = QString::fromLatin1(elevenToFifteen[i - 11]);
}

// Sets the letter for "un" or "una" for the length of this call and rebuilds the tables if they
// hold the other form. The words are then built from the units group upwards, each higher group
// being put in front.
QString cNum2Text::Entero2Letra(const QString& number, const QString& unitLetter) {
    const QString keptLetter = m_unitLetter;
    m_unitLetter = unitLetter;
    const QString un = QStringLiteral("un") + unitLetter;
    if (m_rebuild || m_units[1].compare(un, CI) != 0) {
        CargarTablas();
        m_rebuild = false;
    }

    const double read = CDbl(number.isEmpty() ? QStringLiteral("0") : number);
    const double value = std::fabs(read);
    const bool negative = read != value;

    QString result;
    if (value < 1) {
        result = QStringLiteral("cero");
    } else {
        // The last twelve digits, in four groups of three from the units up.
        const QString digits = QString(QStringLiteral("000000000000") + QString::number(std::floor(value), 'f', 0)).right(12);
        const QString groups[5] = {QString(), digits.mid(9, 3), digits.mid(6, 3), digits.mid(3, 3), digits.mid(0, 3)};
        int lastGroup = 0;
        // Finds the highest group with a value, so that leading zeros are not spelled.
        for (int g = 4; g >= 1; --g) {
            if (groups[g] != QStringLiteral("000")) {
                lastGroup = g;
                break;
            }
        }
        for (int g = 1; g <= lastGroup; ++g) {
            const QString& group = groups[g];
            const int first = group[0].digitValue();
            const int middle = group[1].digitValue();
            const int lastDigit = group[2].digitValue();
            const int d = middle * 10 + lastDigit;
            QString unitWord, tensWord;
            // Three forms for the last two digits: 30 uses the plain tens word, 11 to 15 have
            // words of their own, and the rest join a prefix to the unit, as 16 from "dieci" and
            // "seis" or 34 from "treinta y " and "cuatro".
            if (lastDigit == 0) {
                tensWord = m_tens[size_t(d / 10)];
            } else if (d >= 11 && d <= 15) {
                tensWord = m_elevenToFifteen[size_t(d)];
            } else {
                unitWord = m_units[size_t(lastDigit)];
                tensWord = m_tensBeforeUnit[size_t(middle)];
            }
            // "cien" is for exactly 100; 101 gives "ciento un".
            const QString hundredsWord =
                (first == 1 && group == QStringLiteral("100") ? m_hundreds[10] : m_hundreds[size_t(first)]) +
                QStringLiteral(" ");
            result = hundredsWord + tensWord + unitWord + QStringLiteral(" ") + result;
            // Asks about the group above, so "mil" is already in front of this group when the
            // thousands are added. That also holds if this group is 000: 5000 gives "cinco mil".
            if ((g == 1 || g == 3) && groups[g + 1] != QStringLiteral("000")) result = QStringLiteral(" mil ") + result;
            if (g == 2 && value > 999999)
                result = (value > 1999999 ? QStringLiteral(" millones ") : QStringLiteral("un millón ")) + result;
        }
    }

    result = collapseBlanks(result);
    // From 1000000 to 1999999 "un millón" brings its own "un" and the millions group adds another,
    // so the first one goes. In the feminine, "una un millón" also becomes "un millón".
    if (result.startsWith(un + QStringLiteral(" un"), CI)) {
        result = dropFirstWord(result);
        if (result.startsWith(QStringLiteral("un un"), CI)) result = result.mid(3);
    }
    // Spanish says "mil", not "un mil": 1000 gives "mil". The second comparison is for a text that
    // ends there.
    if (result.startsWith(un + QStringLiteral(" mil "), CI) || result.compare(un + QStringLiteral(" mil"), CI) == 0) {
        result = dropFirstWord(result);
        if (result.startsWith(QStringLiteral("un mil "), CI)) result = result.mid(3);
    }
    // "millones" is masculine, so feminine forms ahead of it are turned back, while the thousands
    // and units after it stay feminine. The pattern handles words in between, as in "doscientas
    // treinta millones"; the second loop handles "doscientas millones".
    if (value > 1999999 && unitLetter == QStringLiteral("a")) {
        static const QRegularExpression beforeMillones(QStringLiteral("as .* millones"),
                                                       QRegularExpression::CaseInsensitiveOption);
        while (result.contains(beforeMillones)) replaceFirst(result, QStringLiteral("as "), QStringLiteral("os "));
        while (result.contains(QStringLiteral("as millones"), CI))
            replaceFirst(result, QStringLiteral("as millones"), QStringLiteral("os millones"));
        // Turns "veintiuna millones" into "veintiun millones".
        replaceFirst(result, QStringLiteral("una mill"), QStringLiteral("un mill"));
    }
    // Comes after the step for "millones", which can produce the "veintiun " that gets its accent
    // here.
    result.replace(QStringLiteral("veintiun "), QStringLiteral("veintiún "), CI);
    result.replace(QStringLiteral("veintidos "), QStringLiteral("veintidós "), CI);
    result.replace(QStringLiteral("veintitres "), QStringLiteral("veintitrés "), CI);
    result.replace(QStringLiteral("veintiseis "), QStringLiteral("veintiséis "), CI);
    // Added last, because the tests above expect the text to start with a number word.
    if (negative) result = QStringLiteral("menos ") + result;
    // The tables keep this call's form; the next call compares m_units[1] with the form it needs.
    m_unitLetter = keptLetter;
    return result.trimmed();
}

}  // namespace pellavo::printing
