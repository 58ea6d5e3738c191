// Closing a helper program by its window caption.
#pragma once

class QString;

namespace pellavo {

// Would end the process that owns a top-level window with exactly that
// caption. No helper program here shows such a window, so it does nothing
// and reports nothing.
inline void Cerrar_Proceso(const QString& /*caption*/) {}

}  // namespace pellavo
