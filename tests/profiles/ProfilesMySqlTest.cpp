// Profile saves and reads on a MySQL company database, and the own-record
// write, as on the local one.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "shell/CompanyCatalog.h"
#include "users/OwnRecord.h"
#include "users/Profiles.h"

using namespace pellavo;

TEST(ProfilesMySql, SaveSearchAndRollBack) {
    shell::installCompanyCatalog();
    // Declared before the connection, so it is destroyed after it.
    test::MySqlSchema schema;
    auto conn = schema.connect();
    schema::buildCompanySchema(*conn, schema::companyCatalog());

    EXPECT_EQ(users::proximoIdPerfil(*conn), 2);
    // The pair {31, 0} is given twice but must be stored once: the count further down expects two
    // rows. The last argument marks a new profile, so the same id is refused on the next call.
    ASSERT_EQ(users::guardarPerfil(*conn, 2, "Operario 'mixer'", {{31, 0}, {34, 8}, {31, 0}}, true),
              users::ResultadoPerfil::Guardado);
    EXPECT_EQ(users::guardarPerfil(*conn, 2, "Otro", {}, true), users::ResultadoPerfil::IdExistente);
    EXPECT_EQ(users::nombrePerfil(*conn, 2), "Operario 'mixer'");
    QStringList shown;
    for (const auto& m : users::restriccionesPerfil(*conn, 2)) shown << m.pestana + u':' + m.detalle;
    // Sorted because the order of the restrictions is not part of this check.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"&Hacienda:Corrales", "&Hacienda:Rodeos"}));

    // A failure midway leaves the stored profile whole.
    conn->execute("create trigger falla before insert on DetallePerfil for each row begin "
                  "if new.id_sub = 999 then signal sqlstate '45000' set message_text = 'falla'; end if; end");
    // The pair {34, 999} trips the trigger, so the new name and list must both be undone, leaving
    // the name and two rows of the first save.
    EXPECT_ANY_THROW(users::guardarPerfil(*conn, 2, "Cambiado", {{21, 0}, {34, 999}}, false));
    EXPECT_EQ(users::nombrePerfil(*conn, 2), "Operario 'mixer'");
    EXPECT_EQ(conn->scalar("select count(*) from DetallePerfil where Id_Tipo_Usuario = 2").toInt(), 2);

    ASSERT_EQ(users::guardarPerfil(*conn, 2, "Cambiado", {{21, 0}}, false), users::ResultadoPerfil::Guardado);
    // One row left shows that a save replaces the stored list and does not add to it.
    EXPECT_EQ(conn->scalar("select count(*) from DetallePerfil where Id_Tipo_Usuario = 2").toInt(), 1);
    EXPECT_EQ(users::listaPerfiles(*conn).size(), 2);

    // The own record, written by id.
    conn->execute("insert into usuario (Id_Tipo_Usuario, nombre, apellido, dni, clave, nick, operario, defa) "
                  "values (1, 'Juan', 'Perez', 20111222, '', 'juan', 0, 0)");
    auto r = users::leerRegistroPropio(*conn, 20111222);
    ASSERT_TRUE(r);
    // The DNI is in the table, but on the row whose id is passed, so it does not count as another
    // user's.
    EXPECT_FALSE(users::dniDeOtroUsuario(*conn, 20111222, r->id));
    r->apellido = "O'Neill";
    r->dni = 20111333;
    // The record already carries the new DNI, so only its id can still find the stored row;
    // reading it back by 20111333 proves both changes arrived.
    EXPECT_TRUE(users::guardarRegistroPropio(*conn, *r));
    EXPECT_EQ(conn->scalar("select apellido from usuario where dni = 20111333"), "O'Neill");
}
