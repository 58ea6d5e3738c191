#include <QtWidgets/QApplication>

#include "shell/Startup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellavo"));
    QApplication::setOrganizationName(QStringLiteral("Pellavo"));
    return pellavo::shell::Main(app);
}
