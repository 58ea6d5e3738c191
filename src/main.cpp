#include <QtWidgets/QApplication>

#include "core/services/LocalTime.h"
#include "shell/Startup.h"

int main(int argc, char** argv) {
    pellavo::core::fixLocalTimeZone();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellavo"));
    QApplication::setOrganizationName(QStringLiteral("Pellavo"));
    return pellavo::shell::Main(app);
}
