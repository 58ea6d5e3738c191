// Icons of the recipe and mixer screens, by their freedesktop names: from
// the desktop's icon theme, or from Breeze when the desktop offers none.
#pragma once
#include <QtGui/QIcon>

namespace pellavo::recipes {

QIcon iconoTema(const QString& nombre);

}  // namespace pellavo::recipes
