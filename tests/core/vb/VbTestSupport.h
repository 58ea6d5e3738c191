// Sets Separador_Decimal for the life of the object and restores it.
#pragma once
#include <QtCore/QString>

#include "core/Globals.h"

namespace pellavo::test {

class DecimalMark {
public:
    explicit DecimalMark(const QString& mark) : m_previous(G().Separador_Decimal) { G().Separador_Decimal = mark; }
    ~DecimalMark() { G().Separador_Decimal = m_previous; }
    DecimalMark(const DecimalMark&) = delete;
    DecimalMark& operator=(const DecimalMark&) = delete;

private:
    QString m_previous;
};

}  // namespace pellavo::test
