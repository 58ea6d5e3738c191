#include "shell/ReportScreens.h"

#include "reports/viewer/FrmReportes.h"
#include "shell/Dispatch.h"

namespace pellavo::shell {

void registerReportScreens() {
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
