#include "shell/BonusScreen.h"

#include "audit/FrmAuditoria.h"
#include "audit/FrmBonif.h"
#include "shell/Dispatch.h"

namespace pellavo::shell {

void registerBonusScreen() {
    // A double click on an operator opens the audit on the bonus' range.
    audit::FrmBonif::abrirAuditoria() = &audit::abrirAuditoria;
    registerScreen(QStringLiteral("bonop"), [](QWidget* owner) -> QWidget* { return new audit::FrmBonif(owner); },
                   ShowMode::Modal);
}

}  // namespace pellavo::shell
