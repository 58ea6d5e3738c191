#include "shell/ReportScreens.h"

#include "reports/designer/FrmCreacion.h"
#include "shell/Dispatch.h"

namespace pellavo::shell {

void registerReportScreens() {
    // "Crear Reportes": modal over the main window, which rebuilds its
    // ribbon after it closes so that the reports show as they now are.
    registerScreen(
        509,
        [](QWidget* owner) -> QWidget* {
            auto* form = new reports::FrmCreacion(owner);
            form->Form_Load();
            return form;
        },
        ShowMode::Modal);
}

}  // namespace pellavo::shell
