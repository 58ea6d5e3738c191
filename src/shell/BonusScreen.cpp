#include "shell/BonusScreen.h"

#include "audit/FrmBonif.h"
#include "shell/Dispatch.h"

namespace pellavo::shell {

void registerBonusScreen() {
    registerScreen(QStringLiteral("bonop"), [](QWidget* owner) -> QWidget* { return new audit::FrmBonif(owner); },
                   ShowMode::Modal);
}

}  // namespace pellavo::shell
