#include <QtWidgets/QApplication>

#include "core/services/CNumbers.h"
#include "core/services/LocalTime.h"
#include "core/ui/ScreenWatch.h"
#include "shell/Startup.h"

int main(int argc, char** argv) {
    pellavo::core::fixLocalTimeZone();
    QApplication app(argc, argv);
    pellavo::core::keepCNumbers();  // the application took the desktop's locale
    pellavo::ui::watchScreens();
    QApplication::setApplicationName(QStringLiteral("Pellavo"));
    QApplication::setOrganizationName(QStringLiteral("Pellavo"));
    return pellavo::shell::Main(app);
}
