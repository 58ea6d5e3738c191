#include "core/login/CompactPrincipal.h"

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/login/Login.h"
#include "core/vb/VbError.h"

namespace pellavo::login {

db::CompactionResult compactPrincipalDatabase(const QString& folder, bool keepTemporary) {
    Globals& g = G();
    const QString path = g.Ruta_Base;
    const bool wasOpen = g.Conexion_Principal && g.Conexion_Principal->isOpen() &&
                         g.Conexion_Principal->engine() == db::Engine::Sqlite;
    if (wasOpen) CerrarConexionPrincipal();
    db::CompactionResult r = db::compactDatabase(path, folder, keepTemporary);
    if (!wasOpen) return r;
    try {
        AbrirConexionPrincipal();
    } catch (const VbError& e) {
        const QString reopen = QStringLiteral("No se pudo volver a abrir la base de datos: ") + e.description();
        r.message = r.message.isEmpty() ? reopen : r.message + "\n" + reopen;
        r.outcome = db::CompactionOutcome::ReopenFailed;
    }
    return r;
}

}  // namespace pellavo::login
