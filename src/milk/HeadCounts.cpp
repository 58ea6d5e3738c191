#include "milk/HeadCounts.h"


#include "core/db/Connection.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/VbError.h"

namespace pellavo::milk {

QString headCountReport(const herds::Sincronizacion& s) {
    QString lista = QStringLiteral("\r\n");
    for (const QString& r : s.rodeos) lista += r + QStringLiteral("\r\n");
    return QStringLiteral("Se Actualizaron las cabezas correctamente con la fecha de lectura ") + s.fecha +
           QStringLiteral(" los siguientes rodeos: ") + lista;
}

herds::Sincronizacion SincroCab(db::Connection& conn, ui::WaitFrame* frame, QWidget* parent) {
    try {
        if (frame) {
            frame->setCaption(QStringLiteral("Espere...Actualizando Cabezas de Rodeos"));
            frame->showInFront();
            ui::letScreensBreathe();
            frame->setCaption(QStringLiteral("Espere...Sincronizando con la ultima lectura de Cabezas"));
            frame->setValue(0);
        }
        const herds::Sincronizacion s = herds::sincronizarCabezas(conn);
        if (frame) frame->hide();
        if (!s.hayDatos) {
            ui::MsgBox(kNoHeadData, ui::Buttons::Ok, ui::Icon::Exclamation, kProgramTitle, parent);
            return s;
        }
        ui::MsgBox(headCountReport(s), ui::Buttons::Ok, ui::Icon::Information, kProgramTitle, parent);
        return s;
    } catch (const VbError& e) {
        if (frame) frame->hide();
        ui::showError(errorEnFormulario(e, QStringLiteral("SincroCab"), QStringLiteral("FrmCabProd")), parent);
        return {};
    }
}

}  // namespace pellavo::milk
