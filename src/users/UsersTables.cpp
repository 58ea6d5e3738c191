#include "users/UsersTables.h"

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
}

}  // namespace pellavo::users
