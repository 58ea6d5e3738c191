#include "shell/VoucherScreens.h"

#include "shell/Dispatch.h"
#include "stock/vouchers/FrmStockIn.h"
#include "stock/vouchers/FrmStockOut.h"

namespace pellavo::shell {

// The dispatch table gives the kind (property "Opcion"), the icon, how each
// is shown and the alarm pass after it closes.
void registerVoucherScreens() {
    for (const char* key : {"compra", "recuento", "produccion"})
        registerScreen(QString::fromLatin1(key),
                       [](QWidget* owner) -> QWidget* { return new stock::vouchers::FrmStockIn(owner); });
    registerScreen(QStringLiteral("merma"),
                   [](QWidget* owner) -> QWidget* { return new stock::vouchers::FrmStockOut(owner); },
                   ShowMode::ModalNoOwner);
}

}  // namespace pellavo::shell
