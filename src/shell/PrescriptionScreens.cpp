#include "shell/PrescriptionScreens.h"

#include "prescriptions/FrmGrafHor.h"
#include "prescriptions/FrmPrescripciones.h"
#include "prescriptions/FrmViaFalt.h"
#include "prescriptions/Frminfter.h"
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

    // The recipe comparison: one shared window, back to its defaults at
    // every opening.
    ScreenRegistration comp;
    comp.factory = [](QWidget* owner) -> QWidget* { return prescriptions::Frminfter::instancia(owner); };
    comp.how = ShowMode::Modal;
    comp.shared = true;
    registerScreen(QStringLiteral("comppres"), comp);

    // The feeding times: a new window at every opening.
    registerScreen(QStringLiteral("grafhor"),
                   [](QWidget* owner) -> QWidget* { return new prescriptions::FrmGrafHor(owner); });
}

}  // namespace pellavo::shell
