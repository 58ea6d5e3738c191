#include "users/UsersTables.h"

#include "core/db/Connection.h"
#include "core/schema/Schema.h"

namespace pellavo::users {

using schema::Type;

void declareUsersTables(schema::Catalog& c) {
    // Eleven columns in this order: rows are read by position and the
    // anonymous operator is inserted without a column list, with id 0.
    c.table("usuario")
        .column("Id_Tipo_Usuario", Type::Long)
        .column("nombre", Type::Text, 255)
        .column("apellido", Type::Text, 255)
        .column("dni", Type::Long)
        .column("direccion", Type::Text, 255)
        .column("telefono", Type::Text, 255)
        .column("clave", Type::Text, 255)  // room for a salted hash
        .column("nick", Type::Text, 255)
        .column("operario", Type::YesNo)
        .column("defa", Type::YesNo)
        .column("id", Type::AutoId);

    // Profiles; the screen assigns the id.
    c.table("Tipo_De_Usuario")
        .column("id_tipo_usuario", Type::Long).primaryKey()
        .column("nombre_tipo", Type::Text, 255)
        .seed({1, QStringLiteral("Administrador")});

    // Restricted ribbon entries of a profile: (entry number, 0) for an entry,
    // (holding entry's number, sub-entry id) for a sub-entry.
    c.table("DetallePerfil")
        .column("Id_Tipo_Usuario", Type::Long)
        .column("id_Detalle_menu", Type::Long)
        .column("id_sub", Type::Long)
        .index({"Id_Tipo_Usuario"});

    // The password an operator types on the mixer tablets and in the web
    // edition. usuario.clave holds a salted hash that those peers cannot
    // check, so the peers' password is kept here, apart, and read only
    // through claveTableta(). The login never reads it.
    c.table("usuario_tableta")
        .createdSince(QStringLiteral("3.2.5"))
        .column("id_usuario", Type::Long)
        .column("clave", Type::Text, 255)
        .index({"id_usuario"})
        .step(QStringLiteral("Copiando las claves de los operarios"), [](schema::UpgradeContext& ctx) {
            // Operators whose clave is still the plain text they type (not
            // yet rehashed by a login) and who have no peer password yet.
            ctx.conn.execute(QStringLiteral(
                "insert into usuario_tableta (id_usuario, clave) select u.id, u.clave from usuario u "
                "where u.operario <> 0 and u.clave is not null and u.clave <> '' "
                "and u.clave not like 'pbkdf2$sha256$%' "
                "and not exists (select 1 from usuario_tableta t where t.id_usuario = u.id)"));
        });
}

QString claveTableta(db::Connection& conn, qint64 idUsuario) {
    return conn
        .scalar(QStringLiteral("select clave from usuario_tableta where id_usuario = ? order by clave desc"),
                {idUsuario})
        .toString();
}

QHash<qint64, QString> clavesTableta(db::Connection& conn) {
    QHash<qint64, QString> out;
    auto rs = conn.open(QStringLiteral("select id_usuario, max(clave) from usuario_tableta group by id_usuario"), {},
                        db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) out.insert(rs->value(0).toLongLong(), rs->value(1).toString());
    return out;
}

void guardarClaveTableta(db::Connection& conn, qint64 idUsuario, const QString& clave,
                         const db::RetryPolicy& policy) {
    db::runTransaction(
        conn,
        [&] {
            conn.execute(QStringLiteral("delete from usuario_tableta where id_usuario = ?"), {idUsuario});
            conn.execute(QStringLiteral("insert into usuario_tableta (id_usuario, clave) values (?, ?)"),
                         {idUsuario, clave});
        },
        policy);
}

}  // namespace pellavo::users
