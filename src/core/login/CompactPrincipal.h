// Compaction of the company database open on Conexion_Principal.
#pragma once
#include "core/db/Compaction.h"

namespace pellavo::login {

// The local company database open on Conexion_Principal (Ruta_Base) is
// closed through CerrarConexionPrincipal (its lock file goes with it),
// compacted by db::compactDatabase, and opened again through
// AbrirConexionPrincipal whatever the outcome; every caller then works on the
// new connection. When it cannot be opened again the outcome is ReopenFailed
// (the message tells the compaction's own outcome too) and the connection
// stays closed. With no local database open, the file Ruta_Base names is
// compacted as it is.
db::CompactionResult compactPrincipalDatabase(const QString& folder = {}, bool keepTemporary = true);

}  // namespace pellavo::login
