#include "shell/AuditScreens.h"

#include <QtCore/QPointer>

#include "audit/AuditHousekeeping.h"
#include "audit/FrmAuditoria.h"
#include "prescriptions/Relink.h"
#include "shell/Dispatch.h"

namespace pellavo::shell {

namespace {

QPointer<audit::FrmAuditoria>& sharedAudit() {
    static QPointer<audit::FrmAuditoria> s;
    return s;
}

}  // namespace

void registerAuditScreens() {
    // One shared instance; closing it ("Salir") unloads it, so the next
    // opening starts afresh with an empty grid.
    ScreenRegistration r;
    r.shared = true;
    r.factory = [](QWidget* owner) -> QWidget* {
        if (!sharedAudit()) sharedAudit() = new audit::FrmAuditoria(owner);
        return sharedAudit().data();
    };
    r.after = [](QWidget* screen) {
        if (screen) screen->deleteLater();
    };
    registerScreen(QStringLiteral("consprop"), r);
    // "Ver / Modificar Prescripcion" of the audit: the prescription viewer
    // and the re-link of the selected trips.
    audit::reasignarPrescripcion() = [](QWidget* owner, const QList<qint32>& viajes, ui::WaitFrame* espera) {
        return prescriptions::verModificarPrescripcion(owner, viajes, espera);
    };
}

}  // namespace pellavo::shell
