#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStatusBar>

#include "core/Globals.h"
#include "core/vb/VbError.h"
#include "shell/Startup.h"

using namespace pellavo;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellavo"));
    QApplication::setOrganizationName(QStringLiteral("Pellavo"));

    try {
        shell::openCompanyDatabase();
    } catch (const VbError& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Velnor"),
                              "Error " + QString::number(e.number()) + " (" + e.description() +
                                  ") al abrir la base de datos de la empresa.");
        return 1;
    }

    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Sistema Pellavo"));
    auto* label = new QLabel(&w);
    label->setAlignment(Qt::AlignCenter);
    label->setText(G().Nombre_Empresa.toString());
    w.setCentralWidget(label);
    w.statusBar()->showMessage(G().Ruta_Base);
    w.resize(1024, 700);
    w.show();
    return app.exec();
}
