/*
 * Ties the key "cabprod" to a factory that builds a new modal window on each run.
 */
#include "shell/MilkScreens.h"

#include "milk/FrmCabProd.h"
#include "shell/Dispatch.h"

namespace pellavo::shell {

void registerMilkScreens() {
    registerScreen(QStringLiteral("cabprod"),
                   [](QWidget* owner) -> QWidget* { return new milk::FrmCabProd(owner); }, ShowMode::Modal);
}

}  // namespace pellavo::shell
