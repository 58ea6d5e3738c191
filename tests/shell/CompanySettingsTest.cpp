/*
 * These tests check how one settings row becomes global state and how a text file becomes a cloud
 * account. Each test gets a new SQLite database built from the template, changes rows in it, runs
 * a loader and compares what G() holds afterwards. Many tests first put marker values into G(),
 * because the loaders write there and a marker shows whether a field was overwritten, left alone
 * or not reached. The last two tests use no table: they write Seteos_Nube.ini into the fixture's
 * program directory and read it through readCloudAccount.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "core/schema/Ddl.h"
#include "core/vb/VbError.h"
#include "settings/CompanySettings.h"
#include "shell/CompanyCatalog.h"

using namespace pellavo;
using namespace pellavo::settings;

namespace {

// A company database made from the template, and fresh globals.
class CompanySettings : public ::testing::Test {
protected:
    // The catalog is installed before the database is created, and tests that rebuild mi_empresa
    // look its definition up there again. Resetting G() gives each test known starting values,
    // which later checks such as Puntaje_Mal being 0 rely on.
    void SetUp() override {
        shell::installCompanyCatalog();
        G() = Globals();
        const QString path = m_dir.file("empresa.mdb");
        schema::createCompanyDatabase(path);
        m_conn = db::openSqlite(path);
    }
    // G() outlives the fixture, so values loaded here would otherwise leak into the next test of
    // the program.
    void TearDown() override { G() = Globals(); }

    // The assignments become part of the SQL text, and with no where clause they change whatever
    // rows the table holds. Values that are awkward as literals, such as null, go through params
    // with a ? in the assignments.
    void set(const QString& assignments, const db::Params& params = {}) {
        m_conn->execute("update mi_empresa set " + assignments, params);
    }

    // Declared before m_conn, so the fixture lets go of its connection before the directory object
    // holding the database file is destroyed.
    test::ProgramDir m_dir;
    std::shared_ptr<db::Connection> m_conn;
};

}  // namespace

// Columns named in the update get recognisable values; the other expectations, such as 7 for
// Dias_Backup, come from the template row. The switches descauto and DesDelpo are set to -1 here
// because the minutes and the Delpo fields load as zero or empty without them.
TEST_F(CompanySettings, TemplateRowLoadsEveryPosition) {
    set("descauto = -1, minutos = 12.5, DesDelpo = -1, RutaDelpo = '/leche', NomArcDelpo = 'ord', "
        "HoraDelpo = '06:30', TipoDelpo = 'delpro', alasucgraf = 'PC', NomBd = 'b', UsBd = 'u', PassBd = 'p', "
        "act_cab_nub = 1, migracion = 'web.example', conexion = 'ODBC'");
    loadCompanySettings(*m_conn);
    const Globals& g = G();
    EXPECT_EQ(g.Nombre_Empresa.toString(), "Mi Empresa");
    EXPECT_EQ(g.Direccion_Empresa.toString(), "");
    EXPECT_EQ(g.Telefono_Empresa, "");
    EXPECT_EQ(g.Dias_Sin_Stock, 2);
    EXPECT_EQ(g.Dias_Stock_Muy_Bajo, 5);
    EXPECT_EQ(g.Dias_Stock_Bajo, 7);
    EXPECT_EQ(g.Dias_Stock_Ok, 10);
    EXPECT_FALSE(g.Stock_Fifo);
    EXPECT_TRUE(g.Usar_Umbrales_Stock);
    EXPECT_TRUE(g.Puntaje_Por_Horarios);
    EXPECT_EQ(g.Dias_Backup, 7);
    EXPECT_FALSE(g.Mostrar_Grafico);
    EXPECT_EQ(g.Puntaje_Bien, 9);
    EXPECT_EQ(g.Puntaje_Regular_Hasta, 8.9);
    EXPECT_EQ(g.Puntaje_Mal, 4.9);
    EXPECT_EQ(g.Tipo_Conexion_Nube, "ODBC");
    EXPECT_TRUE(g.Descarga_Automatica);
    EXPECT_EQ(g.Minutos_Descarga, 12.5);
    EXPECT_TRUE(g.Backup_Automatico);
    EXPECT_FALSE(g.No_Reparar);
    EXPECT_TRUE(g.Importar_Delpo);
    EXPECT_EQ(g.Ruta_Delpo, "/leche");
    EXPECT_EQ(g.Archivo_Delpo, "ord");
    EXPECT_EQ(g.Hora_Delpo, "06:30");
    EXPECT_EQ(g.Tipo_Delpo, "delpro");
    EXPECT_EQ(g.Delimitador_Campo, ",");
    EXPECT_EQ(g.Delimitador_Decimal, ".");
    EXPECT_EQ(g.Grafico_Sucesos, "PC");
    EXPECT_FALSE(g.No_Incluir_Rodeos);
    EXPECT_TRUE(g.Sinc_Produccion_Auto);
    EXPECT_FALSE(g.Alarma_Stock_Real);
    EXPECT_EQ(g.Base_Nube, "b");
    EXPECT_EQ(g.Usuario_Base_Nube, "u");
    EXPECT_EQ(g.Password_Base_Nube, "p");
    // act_cab_nub was stored as 1, not -1: this reload takes a nonzero value as true.
    EXPECT_TRUE(g.Actualizar_Cabezas_Nube);
    EXPECT_FALSE(g.Actualizar_Cabezas_Delpo);
    EXPECT_EQ(g.Direccion_Migracion, "web.example");
}

TEST_F(CompanySettings, EmptyTableLeavesEveryGlobal) {
    m_conn->execute("delete from mi_empresa");
    // None of these markers is what the template row would give, so a load that fell back to
    // defaults would show.
    G().Nombre_Empresa = "Antes";
    G().Dias_Backup = 3;
    G().Tipo_Conexion_Nube = "WEB";
    G().Minutos_Descarga = 45;
    loadCompanySettings(*m_conn);
    EXPECT_EQ(G().Nombre_Empresa.toString(), "Antes");
    EXPECT_EQ(G().Dias_Backup, 3);
    EXPECT_EQ(G().Tipo_Conexion_Nube, "WEB");
    EXPECT_EQ(G().Minutos_Descarga, 45);
}

// The match is case-sensitive and untrimmed: "odbc" and " ODBC" both give "WEB", as do empty text
// and null.
TEST_F(CompanySettings, OnlyExactOdbcIsOdbc) {
    const struct {
        QVariant stored;
        const char* expected;
    } cases[] = {{"ODBC", "ODBC"}, {"odbc", "WEB"}, {"WEB", "WEB"}, {"", "WEB"}, {QVariant(), "WEB"}, {" ODBC", "WEB"}};
    for (const auto& c : cases) {
        set("conexion = ?", {c.stored});
        // Starting from "ODBC" means a "WEB" result must have been written by this load and not
        // left from the case before.
        G().Tipo_Conexion_Nube = "ODBC";
        loadCompanySettings(*m_conn);
        EXPECT_EQ(G().Tipo_Conexion_Nube, c.expected) << c.stored.toString().toStdString();
    }
}

TEST_F(CompanySettings, SwitchedOffPositionsReadAsZeroAndEmpty) {
    set("descauto = 0, minutos = 30, DesDelpo = 0, RutaDelpo = '/x', NomArcDelpo = 'f', HoraDelpo = '07:00', "
        "TipoDelpo = 'dairy'");
    // The old values must be replaced, not kept: with the switch at 0, the stored 30 minutes load
    // as 0 and the stored path as empty text.
    G().Minutos_Descarga = 99;
    G().Ruta_Delpo = G().Archivo_Delpo = G().Hora_Delpo = G().Tipo_Delpo = "antes";
    loadCompanySettings(*m_conn);
    EXPECT_EQ(G().Minutos_Descarga, 0);
    EXPECT_EQ(G().Ruta_Delpo, "");
    EXPECT_EQ(G().Archivo_Delpo, "");
    EXPECT_EQ(G().Hora_Delpo, "");
    EXPECT_EQ(G().Tipo_Delpo, "");
    // Minutes are the value's leading number, point as the decimal mark.
    set("descauto = -1, minutos = 7.25");
    loadCompanySettings(*m_conn);
    EXPECT_EQ(G().Minutos_Descarga, 7.25);
}

TEST_F(CompanySettings, UnreadablePositionsArePassedOver) {
    // A settings table that ends at position 22.
    m_conn->execute("drop table mi_empresa");
    // The definition comes from the catalog installed in SetUp; find returns a pointer that is
    // dereferenced here without a check.
    const schema::Table& t = *schema::companyCatalog().find("mi_empresa");
    m_conn->execute(schema::createTableSql(t, db::Engine::Sqlite, t.columnsAt(0), {}));
    // The count 23 must match the values listed, which fill positions 0 to 22. The null at
    // position 1 is accepted and stays null in Direccion_Empresa.
    m_conn->execute(schema::insertSql(t, 23, db::Engine::Sqlite),
                    {"Vieja", QVariant(), "1", "2", 1, 2, 3, 4, -1, 0, 0, 0, 0, 0, 5, 0, 9, 5, 8, 4, "c", "s", "p"});
    // The delimiter's position lies past the end of this table, so the marker has to survive the
    // load.
    G().Delimitador_Campo = ";";
    loadCompanySettings(*m_conn);
    EXPECT_EQ(G().Nombre_Empresa.toString(), "Vieja");
    EXPECT_TRUE(G().Direccion_Empresa.isNull());
    EXPECT_EQ(G().Password_Nube, "p");
    EXPECT_EQ(G().Tipo_Conexion_Nube, "ODBC");  // initial value stays
    EXPECT_EQ(G().Delimitador_Campo, ";");
    EXPECT_EQ(G().Direccion_Migracion, "");
}

TEST_F(CompanySettings, OtherErrorsEndTheReadingInItsOrder) {
    // Position 36 is read right after 15, before 16.
    set("alasucgraf = 'PCD', punt_bien = 'nueve', punt_mal = 1");
    // SQLite keeps 'nueve' as text even in a numeric column, so the error arises while position 16
    // is read. The marker 1.5 then shows that nothing was assigned.
    G().Puntaje_Bien = 1.5;
    try {
        loadCompanySettings(*m_conn);
        ADD_FAILURE() << "text read as a number";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), err::TypeMismatch);
    }
    EXPECT_EQ(G().Grafico_Sucesos, "PCD");
    EXPECT_EQ(G().Puntaje_Bien, 1.5);
    // The row holds 1, but reading stopped earlier, so the value from SetUp remains.
    EXPECT_EQ(G().Puntaje_Mal, 0);

    // Positions 2 and 3 must not be null.
    set("punt_bien = 9, telefono = null, denominacion = 'Nueva'");
    // punt_bien is numeric again, leaving the null telephone as the obstacle. The name comes
    // before it and is loaded; Dias_Sin_Stock comes after it and keeps 77.
    G().Dias_Sin_Stock = 77;
    try {
        loadCompanySettings(*m_conn);
        ADD_FAILURE() << "null read as text";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), err::InvalidUseOfNull);
    }
    EXPECT_EQ(G().Nombre_Empresa.toString(), "Nueva");
    EXPECT_EQ(G().Dias_Sin_Stock, 77);
}

TEST_F(CompanySettings, OptionsDialogReloadTakesOnlyTrueAndSkips36And46) {
    // backup and NoRepara holding 1: set, but not True.
    m_conn->execute("drop table mi_empresa");
    const schema::Table& t = *schema::companyCatalog().find("mi_empresa");
    QString ddl = schema::createTableSql(t, db::Engine::Sqlite);
    // A plain INTEGER column lets the test store 1 as it is. QString::replace does nothing when
    // the text is not found, so these strings must match the generated DDL exactly.
    ddl.replace("\"backup\" YESNO NOT NULL DEFAULT 0", "\"backup\" INTEGER");
    ddl.replace("\"NoRepara\" YESNO NOT NULL DEFAULT 0", "\"NoRepara\" INTEGER");
    m_conn->execute(ddl);
    m_conn->execute(schema::insertSql(t, 23, db::Engine::Sqlite),
                    {"E", "D", "1", "2", 1, 2, 3, 4, -1, 0, 0, 0, 0, 0, 5, 0, 9, 5, 8, 4, "c", "s", "p"});
    set("backup = 1, NoRepara = -1, alasucgraf = 'PC', migracion = 'm', no_inc_rod = 0, Sinc_Prod_Lac = 0, "
        "Ala_Stock_Real = 0, act_cab_nub = 0, act_cab_del = 0");

    loadCompanySettings(*m_conn, SettingsReload::MainWindow);
    EXPECT_TRUE(G().Backup_Automatico);
    EXPECT_TRUE(G().No_Reparar);
    EXPECT_EQ(G().Grafico_Sucesos, "PC");
    EXPECT_EQ(G().Direccion_Migracion, "m");

    // Both fields differ from the row ('PC' and 'm'), so they show that the second reload skips
    // them.
    G().Grafico_Sucesos = "PCD";
    G().Direccion_Migracion = "propia";
    loadCompanySettings(*m_conn, SettingsReload::OptionsDialog);
    // The same stored 1 that gave true for MainWindow gives false here, while -1 in NoRepara is
    // true for both.
    EXPECT_FALSE(G().Backup_Automatico);
    EXPECT_TRUE(G().No_Reparar);
    EXPECT_EQ(G().Grafico_Sucesos, "PCD");
    EXPECT_EQ(G().Direccion_Migracion, "propia");
}

TEST_F(CompanySettings, SuccessMessagesSwitch) {
    G().Mensajes_Exito = "Si";
    loadSuccessMessages(*m_conn);
    EXPECT_EQ(G().Mensajes_Exito, "No");
    m_conn->execute("update configuraciones set mensajes_exito = 'Si'");
    loadSuccessMessages(*m_conn);
    EXPECT_EQ(G().Mensajes_Exito, "Si");
    // Unlike an empty mi_empresa, which leaves the globals alone, a missing row here sets the
    // switch back to "No".
    m_conn->execute("delete from configuraciones");
    loadSuccessMessages(*m_conn);
    EXPECT_EQ(G().Mensajes_Exito, "No");
}

TEST_F(CompanySettings, CloudAccountSettingFallsBackPerLine) {
    CloudAccount a = readCloudAccount();
    EXPECT_EQ(a.base, "qb_vn");
    EXPECT_EQ(a.user, "qb");
    EXPECT_EQ(a.password, "kor%4607");
    // Lines are found by their key, not their order. Spaces around a value are dropped and those
    // inside it kept; the missing user line falls back to its default. The file is read anew by
    // the next call.
    m_dir.write("Seteos_Nube.ini", "Pass:  otra clave \nBase:b2");
    a = readCloudAccount();
    EXPECT_EQ(a.base, "b2");
    EXPECT_EQ(a.user, "qb");
    EXPECT_EQ(a.password, "otra clave");
}

// The cloud and tablet settings of the same file: built-in defaults, every
// line read, unreadable numbers falling back. The cloud host has no default.
TEST_F(CompanySettings, CloudSettingsHaveDefaultsAndReadEveryLine) {
    CloudAccount a = readCloudAccount();
    EXPECT_EQ(a.host, "");
    EXPECT_EQ(a.port, 3306);
    EXPECT_EQ(a.webUser, "user54_pellavo");
    EXPECT_EQ(a.webPassword, "curbasol");
    EXPECT_EQ(a.bodyCharset, "UTF-8");
    EXPECT_GT(a.connectTimeoutSeconds, 0);
    // The waits are checked by their order, not by fixed numbers: connection, then reply, then
    // tablet, each at least as long as the one before.
    EXPECT_GE(a.replyTimeoutSeconds, a.connectTimeoutSeconds);
    EXPECT_EQ(a.tabletPort, 4999);
    EXPECT_GE(a.tabletDeadlineSeconds, a.replyTimeoutSeconds);
    EXPECT_TRUE(a.tabletAddress.startsWith("192.168.")) << a.tabletAddress.toStdString();
    EXPECT_FALSE(a.mapHost.isEmpty());

    m_dir.write("Seteos_Nube.ini",
                "Base: qb_vn\r\nUsuario: qb\r\nPass: kor%4607\r\nServidor: nube.ejemplo:8080\r\nPuerto: 3307\r\n"
                "UsuarioWeb: otro\r\nPassWeb: clave web\r\nEsperaConexion: 4\r\nEsperaRespuesta: 9\r\n"
                "Codificacion: Windows-1252\r\nTablet: 10.0.0.7\r\nPuertoTablet: 5000\r\nEsperaTablet: 45\r\n"
                "Mapas: mapas.ejemplo/buscar\r\n");
    a = readCloudAccount();
    EXPECT_EQ(a.user, "qb");
    // The value keeps its own colon, and the port in it stays separate from Puerto, which gives
    // 3307.
    EXPECT_EQ(a.host, "nube.ejemplo:8080");
    EXPECT_EQ(a.port, 3307);
    EXPECT_EQ(a.webUser, "otro");
    EXPECT_EQ(a.webPassword, "clave web");
    EXPECT_EQ(a.connectTimeoutSeconds, 4);
    EXPECT_EQ(a.replyTimeoutSeconds, 9);
    EXPECT_EQ(a.bodyCharset, "Windows-1252");
    EXPECT_EQ(a.tabletAddress, "10.0.0.7");
    EXPECT_EQ(a.tabletPort, 5000);
    EXPECT_EQ(a.tabletDeadlineSeconds, 45);
    EXPECT_EQ(a.mapHost, "mapas.ejemplo/buscar");

    // Text, zero and negative numbers each fall back to that field's default, so "tres" gives 3306
    // and a tablet port of 0 gives 4999. A host of blanks is read as empty.
    m_dir.write("Seteos_Nube.ini", "Puerto: tres\nPuertoTablet: 0\nEsperaRespuesta: -2\nEsperaTablet: 0\nServidor:   \n");
    a = readCloudAccount();
    EXPECT_EQ(a.port, 3306);
    EXPECT_EQ(a.tabletPort, 4999);
    // Comparing with a newly built CloudAccount keeps this check valid if the default waits
    // change.
    EXPECT_EQ(a.replyTimeoutSeconds, CloudAccount().replyTimeoutSeconds);
    EXPECT_EQ(a.tabletDeadlineSeconds, CloudAccount().tabletDeadlineSeconds);
    EXPECT_EQ(a.host, "");
}
