#include "milk/HeadCounts.h"

#include <QtWidgets/QLabel>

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
        herds::AvanceCabezas avance;
        if (frame) {
            // Shown once the sync holds its transaction and its turn: the
            // frame repaints as it changes, with the user's input held back,
            // and an event it lets through (a timer's) cannot start a second
            // sync or the milk-production sync meanwhile.
            avance.inicio = [frame](int rodeos) {
                frame->setCaption(QStringLiteral("Espere...Actualizando Cabezas de Rodeos"));
                frame->showInFront();
                frame->setCaption(QStringLiteral("Espere...Sincronizando con la ultima lectura de Cabezas"));
                if (rodeos > 0) frame->setMaximum(rodeos);
                frame->setValue(0);
            };
            avance.rodeo = [frame](const QString& descripcion, bool cambia) {
                if (cambia) {
                    const QString texto = QStringLiteral("Sincronizando rodeo ") + descripcion +
                                          QStringLiteral(" con la ultima lectura de Cabezas");
                    // A long herd name takes more lines of a wrapping
                    // caption: the frame grows before it repaints.
                    frame->captionLabel()->setText(texto);
                    const int alto = frame->heightForWidth(frame->width());
                    if (alto > frame->height()) frame->resize(frame->width(), alto);
                    frame->setCaption(texto);
                }
                frame->setValue(frame->value() + 1);
            };
        }
        const herds::Sincronizacion s = herds::sincronizarCabezas(conn, avance);
        if (s.ocupada) return s;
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
