#include "shell/StockScreens.h"

#include "core/ui/grid/ReportGrid.h"
#include "shell/Dispatch.h"
#include "shell/ShellHooks.h"
#include "stock/ledger/FrmConStock.h"
#include "stock/projection/FrmProyStk.h"
#include "stock/projection/StockAlarm.h"
#include "stock/vouchers/FrmComprobante.h"

namespace pellavo::shell {

void registerStockScreens() {
    registerScreen(QStringLiteral("consmov"),
                   [](QWidget* owner) -> QWidget* { return new stock::ledger::FrmConStock(owner); });
    registerScreen(QStringLiteral("proy"),
                   [](QWidget* owner) -> QWidget* { return new stock::projection::FrmProyStk(owner); });
    // A ledger row opens its voucher in the stock-in or stock-out screen,
    // which the voucher itself decides.
    stock::ledger::FrmConStock::abrirComprobante() = [](QWidget* owner, bool, qint64 id) {
        stock::vouchers::abrirComprobante(owner, id);
    };
    // The alarm is worked out as a service into the main window's alarm
    // grid; the user's projection screen is never used for it.
    shellHooks().Pasada_Alarma_Stock = [](QWidget* owner) {
        QWidget* panel = owner ? owner->findChild<QWidget*>(QStringLiteral("FrAlaStock")) : nullptr;
        auto* grid = panel ? panel->findChild<ui::ReportGrid*>(QStringLiteral("Report")) : nullptr;
        if (!grid) return;
        stock::projection::pasadaAlarma(*grid);
    };
}

}  // namespace pellavo::shell
