#include "trips/planning/UnloadOrder.h"

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/Upgrade.h"
#include "core/ui/Messages.h"
#include "core/vb/ErrorMessages.h"

namespace pellavo::planning {

namespace {

db::Connection* s_conexion = nullptr;

db::Connection& conexionDelHook() {
    if (s_conexion) return *s_conexion;
    const auto& c = G().Conexion_Principal;
    if (!c) raise(err::ObjectNotSet);
    return *c;
}

}  // namespace

void Reordena_Rodeos(db::Connection& conn, const QString& idRodeo, qint32 prioridad) {
    try {
        conn.execute(QStringLiteral("update viajes_descarga set orden = ? where id_corral = ?"), {prioridad, idRodeo});
    } catch (const ReordenaError&) {
        throw;
    } catch (const db::LockConflict&) {
        throw;  // the caller's transaction runs again whole
    } catch (const VbError& e) {
        throw ReordenaError(e.number(), e.description());
    }
}

void informarReordena(const VbError& e) {
    ui::showError(errorEnModulo(e, QStringLiteral("Reordena_Rodeos"), QStringLiteral("Module1")));
}

void installUpgradeHooks() {
    schema::upgradeHooks().Reordena_Rodeos = [](const QString& id, qint32 prioridad) {
        Reordena_Rodeos(conexionDelHook(), id, prioridad);
    };
}

ConexionDeReorden::ConexionDeReorden(db::Connection& conn) : m_previous(s_conexion) { s_conexion = &conn; }

ConexionDeReorden::~ConexionDeReorden() { s_conexion = m_previous; }

}  // namespace pellavo::planning
