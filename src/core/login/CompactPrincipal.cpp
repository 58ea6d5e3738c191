#include "core/login/CompactPrincipal.h"

#include <optional>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/login/Login.h"
#include "core/settings/LockOwner.h"
#include "core/settings/SettingsFiles.h"
#include "core/vb/VbError.h"

namespace pellavo::login {

db::CompactionResult compactPrincipalDatabase(const QString& folder, bool keepTemporary) {
    Globals& g = G();
    const QString path = g.Ruta_Base;
    const bool wasOpen = g.Conexion_Principal && g.Conexion_Principal->isOpen() &&
                         g.Conexion_Principal->engine() == db::Engine::Sqlite;
    // This desk keeps its line in the lock file while its connection is
    // closed: one work from the closing to the reopening.
    std::optional<LockFileWork> work;
    if (const QString lock = lockFilePath(path); wasOpen && lock != path) {
        work.emplace(lock);
        if (!work->held()) {
            db::CompactionResult r;
            r.outcome = db::CompactionOutcome::HeldElsewhere;
            r.heldBy = work->refusal();
            r.message =
                QStringLiteral("No se puede compactar la base de datos ") + path + QStringLiteral(". ") + r.heldBy;
            return r;
        }
    }
    if (wasOpen) CerrarConexionPrincipal();
    db::CompactionResult r = db::compactDatabase(path, folder, keepTemporary);
    if (!wasOpen) return r;
    try {
        AbrirConexionPrincipal(path);
    } catch (const VbError& e) {
        const QString reopen = QStringLiteral("No se pudo volver a abrir la base de datos: ") + e.description();
        r.message = r.message.isEmpty() ? reopen : r.message + "\n" + reopen;
        r.outcome = db::CompactionOutcome::ReopenFailed;
    }
    return r;
}

}  // namespace pellavo::login
