// Report upload and download against the cloud's stand-ins: the web service
// (parameter true) or the built-in account's MariaDB schema (false). The
// company database is a SQLite file; client 17 ("secreto", "Tambo Norte")
// is this company, client 23 ("Feedlot Sur") another one.
#pragma once
#include <gtest/gtest.h>

#include <QtCore/QDate>
#include <memory>

#include "CloudStandIns.h"
#include "TestSupport.h"
#include "../../feeds/FeedsDb.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/grid/ReportGrid.h"
#include "reports/designer/FrmCreacion.h"
#include "shell/ReportSharingScreens.h"

namespace pellavo::test {

class TransferTest : public ::testing::TestWithParam<bool> {
public:
    static void SetUpTestSuite() {
        s_web = new CloudWebStandIn();
        s_remote = new RemoteCloudDb();
        // release() gives up the unique_ptr's ownership, so the delete in TearDownTestSuite is
        // what frees the database.
        s_local = CompanyDb::create(db::Engine::Sqlite).release();
    }
    static void TearDownTestSuite() {
        delete s_web;
        delete s_remote;
        delete s_local;
        s_web = nullptr;
        s_remote = nullptr;
        s_local = nullptr;
    }

protected:
    // Detail tables come first and reportes last, so rows carrying a report's id go before the
    // report itself.
    static constexpr const char* kTables[] = {"detalle_reporte", "detalle_reporte_grafico", "detalle_reporte_agrupa",
                                              "detalle_reporte_totaliza", "reportes"};

    void SetUp() override {
        // Must stay first: the assignments below fill this fresh state, and a later reset would
        // wipe the connection and the cloud settings.
        G() = Globals();
        G().Conexion_Principal = s_local->conn;
        setConnectionKind(QStringLiteral("Acces"));
        G().Separador_Decimal = QStringLiteral(",");
        G().Fecha_Datos_Reales = QDate(2024, 1, 5);
        for (const char* t : kTables) local().execute(QStringLiteral("delete from ") + t);
        // Both clouds are emptied whatever the route, since both live on from test to test.
        for (db::Connection* c : {&s_web->db(), &s_remote->builtInDb()}) {
            for (const char* t : kTables) c->execute(QStringLiteral("delete from ") + t);
            c->execute(QStringLiteral("delete from clientes"));
        }
        s_web->clearFaults();
        s_web->addClient(17, "secreto", "Tambo Norte");
        s_web->addClient(23, "otra", "Feedlot Sur");
        s_remote->addClient(17, "secreto", "Tambo Norte");
        s_remote->addClient(23, "otra", "Feedlot Sur");
        // Comes after the clients are added, so a test counts only requests recorded from here on.
        s_web->clearRequests();
        G().Id_Cliente_Nube = QStringLiteral("17");
        G().Password_Nube = QStringLiteral("secreto");
        if (web()) {
            // The file takes host and port alone, while Servidor_Nube below also carries the
            // "/datos" path.
            m_dir.write("Seteos_Nube.ini", ("Servidor: " + s_web->hostPort() +
                                            "\r\nEsperaConexion: 2\r\nEsperaRespuesta: 5\r\n")
                                               .toUtf8());
            G().Tipo_Conexion_Nube = QStringLiteral("WEB");
            G().Servidor_Nube = s_web->hostPort() + "/datos";
        } else {
            const db::MySqlParams& b = s_remote->builtIn();
            m_dir.write("Seteos_Nube.ini", ("Base: " + b.database + "\r\nUsuario: " + b.user + "\r\nPass: " +
                                            b.password + "\r\nServidor: " + s_remote->host() +
                                            "\r\nPuerto: " + QString::number(s_remote->port()) +
                                            "\r\nEsperaConexion: 2\r\nEsperaRespuesta: 5\r\n")
                                               .toUtf8());
            G().Tipo_Conexion_Nube = QStringLiteral("ODBC");
            G().Servidor_Nube = s_remote->host();
        }
        shell::registerReportSharingScreens();
    }
    void TearDown() override {
        // The hooks live outside Globals, so resetting G() would not clear them, and a hook set by
        // one test would still be there in the next.
        reports::sharingHooks() = reports::SharingHooks{};
        G() = Globals();
    }

    // GetParam works only while a parameterised test is running, so neither this nor cloud() can
    // be used from SetUpTestSuite.
    static bool web() { return GetParam(); }
    static db::Connection& local() { return *s_local->conn; }
    // The cloud schema the statements of the route reach.
    static db::Connection& cloud() { return web() ? s_web->db() : s_remote->builtInDb(); }
    static CloudWebStandIn& webService() { return *s_web; }

    std::unique_ptr<reports::FrmCreacion> form() {
        auto f = std::make_unique<reports::FrmCreacion>();
        f->Form_Load();
        return f;
    }

    qint64 localReport(const QString& nombre, const QString& icono, QVariant hijo = {}) {
        local().execute(QStringLiteral("insert into reportes (Nombre, Icono, Hijo) values (?, ?, ?)"),
                        {nombre, icono, hijo});
        // Read straight after the insert on the same connection; the result is the id that
        // localOption expects.
        return local().lastInsertId();
    }
    // A detalle_reporte row: option, name, SQL, first filter, drill-down SQL.
    void localOption(qint64 id, int opcion, const QString& nombre, const QString& sql, const QString& filtro = {},
                     const QString& reemplazo = {}, const QString& subSql = {}) {
        // Tipo1 follows the filter: with filtro "Rodeo" it is "Texto", with no filter it stays
        // empty. Opcion is bound as text, so 1 goes in as "1".
        local().execute(QStringLiteral("insert into detalle_reporte (id, Opcion, Nombre, SQLdb, Filtro1, Tipo1, "
                                       "reemplazo1, subSqlDb) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                        {id, QString::number(opcion), nombre, sql, filtro, filtro.isEmpty() ? QString() : QStringLiteral("Texto"),
                         reemplazo, subSql});
    }
    QStringList column(db::Connection& c, const QString& sql, const db::Params& p = {}) {
        QStringList out;
        auto rs = c.open(sql, p, db::LockType::ReadOnly);
        // Only the first column is read, and "<null>" keeps a NULL apart from an empty text. No
        // rows give an empty list.
        for (; !rs->eof(); rs->moveNext()) out << (rs->value(0).isNull() ? "<null>" : rs->value(0).toString());
        return out;
    }
    int cloudCount(const QString& table, int idCli) {
        // A placeholder cannot stand for a table name, so it is joined into the text; only the
        // client id is bound.
        return cloud()
            .scalar(QStringLiteral("select count(*) from ") + table + QStringLiteral(" where id_cli = ?"), {idCli})
            .toInt();
    }

    ProgramDir m_dir;
    ui::ScopedScriptedMessages m_msgs;
    static inline CloudWebStandIn* s_web = nullptr;
    static inline RemoteCloudDb* s_remote = nullptr;
    static inline CompanyDb* s_local = nullptr;
};

// Names the instances by route instead of by index; GoogleTest needs these names unique and free
// of spaces.
inline std::string routeName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Web" : "Odbc"; }

}  // namespace pellavo::test
