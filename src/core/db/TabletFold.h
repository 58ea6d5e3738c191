// Names as the mixer tablet spells them. The programme sent to it over the
// direct link has its accents and "ñ" folded ("Silo de maíz" becomes "Silo
// de maiz"), and the readings it gives back keep the folded names, while
// the cloud's readings and the program's own keep the accents. Where a
// name read from a mixer meets a stored one (a prescription's recipe, a
// feed of the catalogue), both sides are compared folded, so that the
// spellings of one name meet; case and blanks still tell names apart.
#pragma once
#include <QtCore/QString>

namespace pellavo::db {

// "ñ"->"n", "Ñ"->"N", "á"->"a" ... "Ü"->"U"; every other character is left
// alone.
QString plegarAcentos(QString texto);

// The same fold of an SQL expression, as SQL both engines run (nested
// replace(), which compares letters exactly on both).
QString plegarAcentosSql(const QString& expresion);

}  // namespace pellavo::db
