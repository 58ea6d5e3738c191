// The herds' head counts taken from the newest milking that has lines, as
// the herd-software folder import asks for after its scan. The rule is the
// herd register's own (herds::sincronizarCabezas); only the texts and the
// wait frame's captions are this screen's.
#pragma once
#include <QtCore/QString>

#include "herds/HeadCount.h"

class QWidget;

namespace pellavo::db {
class Connection;
}
namespace pellavo::ui {
class WaitFrame;
}

namespace pellavo::milk {

inline const QString kNoHeadData = QStringLiteral("No hay datos a sincronizar");

// "Se Actualizaron las cabezas correctamente con la fecha de lectura " + the
// milking's date + " los siguientes rodeos: " + a line break and one line
// "name: N Cabezas" + line break per herd changed.
QString headCountReport(const herds::Sincronizacion& s);

// Updates the head counts in one transaction and tells the user: the report
// above (information), "No hay datos a sincronizar" (warning) when no
// milking has lines, or "Error n (d) en procedimiento SincroCab de
// Formulario FrmCabProd" (critical, title "Error en SincroCab ") with
// nothing changed. The wait frame, when given, shows the progress (one step
// per herd, the caption naming each herd that takes a count) and is hidden
// at the end. A call while a sync runs does nothing (ocupada). Returns what
// was done (empty on an error).
herds::Sincronizacion SincroCab(db::Connection& conn, ui::WaitFrame* frame = nullptr, QWidget* parent = nullptr);

}  // namespace pellavo::milk
