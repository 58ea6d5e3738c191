// The event log `sucesos`.
#pragma once

class QDateTime;
class QString;

namespace pellavo {

// Adds one row (Fecha, Descripcion) to `sucesos` on the main connection.
// No handling of its own: a failure reaches the caller as VbError (91 when
// there is no main connection).
void Registrar_Suceso(const QDateTime& when, const QString& text);

}  // namespace pellavo
