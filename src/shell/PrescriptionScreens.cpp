#include "shell/PrescriptionScreens.h"

#include "prescriptions/FrmPrescripciones.h"
#include "prescriptions/FrmViaFalt.h"
#include "shell/Dispatch.h"

namespace pellavo::shell {

void registerPrescriptionScreens() {
    ScreenRegistration r;
    r.factory = [](QWidget* owner) -> QWidget* { return prescriptions::FrmPrescripciones::instancia(owner); };
    r.how = ShowMode::Modal;
    r.shared = true;
    registerScreen(QStringLiteral("prescripciones"), r);

    // Missing trips: a new window each time.
    registerScreen(QStringLiteral("vifal"),
                   [](QWidget* owner) -> QWidget* { return new prescriptions::FrmViaFalt(owner); });
}

}  // namespace pellavo::shell
