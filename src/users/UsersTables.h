// Tables owned by users and profiles: usuario, Tipo_De_Usuario, DetallePerfil,
// usuario_tableta.
#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>

#include "core/db/Connection.h"

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::users {

void declareUsersTables(schema::Catalog& catalog);

// The operator's password for the peers (mixer tablets, web edition), kept
// apart from the hashed usuario.clave; "" when the operator has none. The
// one way to read it: never logged, shown, nor checked by the login.
QString claveTableta(db::Connection& conn, qint64 idUsuario);
// Every operator's peer password by user id, in one read, by the same rule.
QHash<qint64, QString> clavesTableta(db::Connection& conn);
// Replaces the operator's peer password (its own transaction level, run
// again by the policy when another desk's lock stops it).
void guardarClaveTableta(db::Connection& conn, qint64 idUsuario, const QString& clave,
                         const db::RetryPolicy& policy = {});

}  // namespace pellavo::users
