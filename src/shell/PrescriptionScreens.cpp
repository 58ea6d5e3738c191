#include "shell/PrescriptionScreens.h"

#include "prescriptions/FrmPrescripciones.h"
#include "shell/Dispatch.h"

namespace pellavo::shell {

void registerPrescriptionScreens() {
    ScreenRegistration r;
    r.factory = [](QWidget* owner) -> QWidget* { return prescriptions::FrmPrescripciones::instancia(owner); };
    r.how = ShowMode::Modal;
    r.shared = true;
    registerScreen(QStringLiteral("prescripciones"), r);
}

}  // namespace pellavo::shell
