#include "shell/TripScreens.h"

#include <QtWidgets/QDialog>

#include "core/ui/Messages.h"
#include "shell/Dispatch.h"
#include "trips/planning/FrmViajes.h"

namespace pellavo::shell {

namespace {

using Lateral = planning::FrmViajes::Lateral;

// The side windows of the trip editor, by the keys their owners register.
QString clave(Lateral cual) {
    switch (cual) {
    case Lateral::Recetas: return QStringLiteral("diet");
    case Lateral::Rodeos: return QStringLiteral("hac");
    case Lateral::Escenarios: return QStringLiteral("escenarios");
    case Lateral::Turnos: return QStringLiteral("turnos");
    case Lateral::Sobrantes: return QStringLiteral("sobrantes");
    case Lateral::Operarios: break;
    }
    return QString();
}

void abrir(QWidget* owner, Lateral cual) {
    const ScreenRegistration* reg = registeredScreen(clave(cual));
    QWidget* w = reg && reg->factory ? reg->factory(owner) : nullptr;
    auto* d = qobject_cast<QDialog*>(w);
    if (!d) {
        if (w && !reg->shared) delete w;
        ui::MsgBox(ui::kScreenNotAvailable, ui::Buttons::Ok, ui::Icon::Information);
        return;
    }
    if (reg->before) reg->before(d);
    d->exec();
    if (reg->after) reg->after(d);
    if (!reg->shared) delete d;
}

}  // namespace

void registerTripScreens() {
    registerScreen(QStringLiteral("pres"), [](QWidget* owner) -> QWidget* {
        auto* w = new planning::FrmViajes(owner);
        w->abrirLateral = [w](Lateral cual) { abrir(w, cual); };
        return w;
    }, ShowMode::Modal);
}

}  // namespace pellavo::shell
