#include "recipes/Iconos.h"

#include <QtCore/QStandardPaths>

namespace pellavo::recipes {

namespace {

// Without a desktop (no theme, no search path beyond the resources) the
// installed themes are searched, Breeze first.
void buscarEnTemasInstalados() {
    QStringList rutas = QIcon::themeSearchPaths();
    for (const QString& r :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                   QStandardPaths::LocateDirectory))
        if (!rutas.contains(r)) rutas << r;
    QIcon::setThemeSearchPaths(rutas);
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("breeze"));
    else QIcon::setFallbackThemeName(QStringLiteral("breeze"));
}

}  // namespace

QIcon iconoTema(const QString& nombre) {
    if (!QIcon::hasThemeIcon(nombre)) {
        static const bool hecho = (buscarEnTemasInstalados(), true);
        (void)hecho;
    }
    return QIcon::fromTheme(nombre);
}

}  // namespace pellavo::recipes
