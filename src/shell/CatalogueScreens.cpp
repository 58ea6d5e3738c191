/*
 * Hooks the catalogue editors into the dispatch as modal screens, with each opening built anew by
 * its factory.
 */
#include "shell/CatalogueScreens.h"

#include "herds/FrmAgregar.h"
#include "herds/FrmCategorias.h"
#include "herds/FrmComederos.h"
#include "herds/FrmCorrales.h"
#include "shell/Dispatch.h"

namespace pellavo::shell {

void registerCatalogueScreens() {
    registerScreen(QStringLiteral("categorias"),
                   [](QWidget* owner) -> QWidget* { return new herds::FrmCategorias(owner); }, ShowMode::Modal);
    // Three keys share this factory, which is not told the key used; the main window's dispatch
    // puts the table's name in Tabla_Catalogo before calling it.
    const ScreenFactory agregar = [](QWidget* owner) -> QWidget* { return new herds::FrmAgregar(owner); };
    for (const char* key : {"turnos", "escenarios", "actividades"})
        registerScreen(QLatin1String(key), agregar, ShowMode::Modal);
    registerScreen(QStringLiteral("corrales"), [](QWidget* owner) -> QWidget* { return new herds::FrmCorrales(owner); },
                   ShowMode::Modal);
    registerScreen(QStringLiteral("lec"), [](QWidget* owner) -> QWidget* { return new herds::FrmComederos(owner); },
                   ShowMode::Modal);
}

}  // namespace pellavo::shell
