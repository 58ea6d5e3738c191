// Amounts in Spanish words, as on a cheque: the whole part, the currency word
// in singular or plural, and "con " + the decimals in words with their unit
// word. Gender codes: 0 feminine, 1 masculine.
#pragma once
#include <QtCore/QString>
#include <array>

namespace pellavo::printing {

class cNum2Text {
public:
    // Lo 0 returns the text as built, otherwise a field of exactly Lo
    // characters. Text that is not a number raises 13; a negative Lo, or a
    // negative NumDecimales for an amount with decimals, raises 5.
    QString Numero2Letra(QString strNum, int Lo, int NumDecimales, QString sMoneda, QString sCentimos,
                         int SexoMoneda, int SexoCentimos);
    // The word for the amount, with a blank on each side: unchanged for 1,
    // otherwise with "s" after a vowel and "es" after anything else.
    QString Pluralizar(const QString& sNumero, const QString& sMoneda, bool bCadaPalabra);
    // Normalises the separators of a number text; gives back the locale's
    // decimal separator and the other one of "." and ",".
    QString ConvDecimal(QString strNum, QString& sDecimal, QString& sDecimalNo);

private:
    QString Entero2Letra(const QString& number, const QString& unitLetter);
    void CargarTablas();

    QString m_unitLetter = QStringLiteral("a");
    QString m_hundredsEnding = QStringLiteral("as");
    int m_previousGender = 0;
    bool m_rebuild = false;
    std::array<QString, 10> m_units;
    std::array<QString, 10> m_tens;
    std::array<QString, 11> m_hundreds;
    std::array<QString, 10> m_tensBeforeUnit;
    std::array<QString, 16> m_elevenToFifteen;
};

}  // namespace pellavo::printing
