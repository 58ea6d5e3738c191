// The unload order of planned trips: every unload of a herd takes the herd's
// priority as its place within the trip.
#pragma once
#include <QtCore/QString>

#include "core/vb/VbError.h"

namespace pellavo::db {
class Connection;
}

namespace pellavo::planning {

// A failure of Reordena_Rodeos, carrying the database's number and text.
class ReordenaError : public VbError {
public:
    using VbError::VbError;
};

// Reordena_Rodeos: orden := prioridad on every planned unload of the herd,
// in one statement. Opens no transaction: inside the caller's one it goes
// with it. A failure raises ReordenaError (another desk's lock passes as
// it is, for the caller's transaction to run again); nothing of it stays
// when the caller rolls back.
void Reordena_Rodeos(db::Connection& conn, const QString& idRodeo, qint32 prioridad);

// The report of a failed Reordena_Rodeos, the same on both engines:
// "Error n (d) en procedimiento Reordena_Rodeos de Módulo Module1".
void informarReordena(const VbError& error);

// Fills the schema upgrade's Reordena_Rodeos hook. It works on the
// connection being upgraded while a ConexionDeReorden names it, otherwise
// on Conexion_Principal; a failure raises, so that the upgrade step that
// called it rolls back and reports.
void installUpgradeHooks();

// Names the connection the upgrade hook works on while it lives.
class ConexionDeReorden {
public:
    explicit ConexionDeReorden(db::Connection& conn);
    ~ConexionDeReorden();
    ConexionDeReorden(const ConexionDeReorden&) = delete;
    ConexionDeReorden& operator=(const ConexionDeReorden&) = delete;

private:
    db::Connection* m_previous;
};

}  // namespace pellavo::planning
