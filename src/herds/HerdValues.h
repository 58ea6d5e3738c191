// Field helpers shared by the herd screens and their loaders.
#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

namespace pellavo::herds {

// A field read from the database that holds no value.
inline bool nulo(const QVariant& v) { return !v.isValid() || v.isNull(); }

// A field as text; empty when it holds no value.
inline QString texto(const QVariant& v) { return nulo(v) ? QString() : v.toString(); }

// The display format of figures with two decimals.
inline const QString k2 = QStringLiteral("#,##0.00");

}  // namespace pellavo::herds
