#include "shell/OutflowScreens.h"

#include "outflows/FrmConsxRod.h"
#include "outflows/FrmEgresoxAlim.h"
#include "shell/Dispatch.h"

namespace pellavo::shell {

// Both modal; after the outflow screen the main window refreshes its status
// bar and re-arms its start-up timer (the dispatch table says so).
void registerOutflowScreens() {
    outflows::outflowHooks().abrirRecetas = [](QWidget* owner) { showScreenOver(QStringLiteral("diet"), owner); };
    outflows::outflowHooks().abrirRodeos = [](QWidget* owner) { showScreenOver(QStringLiteral("hac"), owner); };
    registerScreen(QStringLiteral("egxali"),
                   [](QWidget* owner) -> QWidget* { return new outflows::FrmEgresoxAlim(owner); }, ShowMode::Modal);
    registerScreen(QStringLiteral("coxcor"),
                   [](QWidget* owner) -> QWidget* { return new outflows::FrmConsxRod(owner); }, ShowMode::Modal);
}

}  // namespace pellavo::shell
