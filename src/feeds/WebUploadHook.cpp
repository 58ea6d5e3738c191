#include "feeds/WebUploadHook.h"

#include "core/ui/Messages.h"
#include "core/vb/ErrorMessages.h"

namespace pellavo::feeds {

namespace {
MigrarWeb& hook() {
    static MigrarWeb h;
    return h;
}
}  // namespace

void setMigrarWeb(MigrarWeb run) { hook() = std::move(run); }

void migrarWeb(EnvioWeb group, ui::WaitFrame& frEspere, QWidget* screen) {
    if (hook()) {
        hook()(group, frEspere, screen);
        return;
    }
    ui::MsgBox(ui::kScreenNotAvailable, ui::Buttons::Ok, ui::Icon::Information, kProgramTitle, screen);
}

}  // namespace pellavo::feeds
