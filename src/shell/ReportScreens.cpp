#include "shell/ReportScreens.h"

#include "reports/designer/FrmCreacion.h"
#include "reports/viewer/FrmReportes.h"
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

    // A report button: a new window each time, modeless; the dispatch gives
    // it the report's name as caption and its icon, then the start-up timer
    // loads the report named by the caption.
    ScreenRegistration r;
    r.how = ShowMode::Modeless;
    r.factory = [](QWidget* owner) -> QWidget* {
        auto* form = new reports::FrmReportes(owner);
        form->Form_Load();
        return form;
    };
    registerScreen(QStringLiteral("reportes"), r);
}

}  // namespace pellavo::shell
