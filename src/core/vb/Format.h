// VB-compatible conversions: Format, Val, CDbl, IsNumeric, CStr, CDate.
#pragma once
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace pellavo {

// VB Format of a number or date with a pattern ("#,##0.00", "dd/mm/yyyy", ...).
// Halves round away from zero; grouping and decimal marks come from the locale.
QString Format(const QVariant& value, const QString& pattern);
QString Format(double value, const QString& pattern);

// Leading number of a text, point as the decimal mark ("2,5" -> 2).
double Val(const QString& text);

}  // namespace pellavo
