/*
 * Runs the opening of the company database against a program folder made for each test, without
 * any window. The tests use no result of shell::openCompanyDatabase: they prepare the folder and
 * the global G(), call it, and then read the files and G() again. Between two starts the
 * connection is closed, but the closed object stays in G().
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/Upgrade.h"
#include "core/vb/VbError.h"
#include "shell/Startup.h"

using namespace pellavo;

namespace {

// G() outlives a test, so its connection and path are cleared here, also when an ASSERT leaves the
// test early. Declare it after the ProgramDir: locals are destroyed in reverse order, so the
// database is closed before dir goes.
struct MainConnectionReset {
    ~MainConnectionReset() {
        if (G().Conexion_Principal) G().Conexion_Principal->close();
        G().Conexion_Principal.reset();
        G().Ruta_Base.clear();
    }
};

}  // namespace

TEST(Startup, FirstStartMakesALocalCompanyDatabaseAndReopensIt) {
    test::ProgramDir dir;
    MainConnectionReset reset;
    G().Nombre_Empresa = QVariant();

    shell::openCompanyDatabase();

    const QString path = dir.file("Mi Empresa.mdb");
    EXPECT_EQ(dir.read("seteos_conexion.ini"), QByteArray("Conexion: Acces\r\n"));
    EXPECT_EQ(dir.read("conexion.txt"), "Conexion = " + path.toUtf8() + "\r\n");
    EXPECT_TRUE(QFileInfo::exists(dir.file("_Base Blanco Velnor.mdb")));
    ASSERT_TRUE(G().Conexion_Principal && G().Conexion_Principal->isOpen());
    EXPECT_EQ(G().Ruta_Base, path);
    EXPECT_EQ(G().Tipo_Conexion, "Acces");
    EXPECT_EQ(G().Nombre_Empresa.toString(), "Mi Empresa");
    EXPECT_EQ(G().Mensajes_Exito, "No");
    EXPECT_EQ(schema::storedVersion(*G().Conexion_Principal), schema::programVersion());

    // A change made in the company database is there on the next start.
    G().Conexion_Principal->execute("update mi_empresa set denominacion = ?", {"La Pampa S.A."});
    G().Conexion_Principal->close();
    shell::openCompanyDatabase();
    EXPECT_EQ(G().Nombre_Empresa.toString(), "La Pampa S.A.");
}

TEST(Startup, DatabaseOfANewerProgramIsRefusedAndLeftClosed) {
    test::ProgramDir dir;
    MainConnectionReset reset;
    shell::openCompanyDatabase();
    // The version is written into the database itself, so the next start meets it there.
    schema::writeVersion(*G().Conexion_Principal, "99.0.0");
    G().Conexion_Principal->close();

    try {
        shell::openCompanyDatabase();
        FAIL() << "a newer database must be refused";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), schema::kNewerDatabaseError);
        EXPECT_TRUE(e.description().contains("99.0.0")) << e.description().toStdString();
    }
    EXPECT_FALSE(G().Conexion_Principal);
}

TEST(Startup, MissingCompanyFileNamedByConexionTxtIsAnError) {
    test::ProgramDir dir;
    MainConnectionReset reset;
    dir.write("conexion.txt", "Conexion = " + dir.file("no-existe.mdb").toUtf8() + "\r\n");
    EXPECT_THROW(shell::openCompanyDatabase(), VbError);
    // The named file is reported, not created, unlike on a first start without conexion.txt.
    EXPECT_FALSE(QFileInfo::exists(dir.file("no-existe.mdb")));
    EXPECT_FALSE(G().Conexion_Principal);
}
