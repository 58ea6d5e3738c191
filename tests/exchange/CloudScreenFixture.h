// A main window whose company database is a SQLite file or a MySQL schema
// (the test's parameter), under a "," locale, with the cloud's web service
// and its remote database standing in. The web route is set up; the
// database route on request.
#pragma once
#include <QtCore/QLocale>

#include "CloudStandIns.h"
#include "feeds/FeedsDb.h"
#include "feeds/ScreenFixture.h"

namespace pellavo::test {

class CloudScreenTest : public FeedScreenTest, public ::testing::WithParamInterface<db::Engine> {
public:
    static void SetUpTestSuite() {
        s_web = new CloudWebStandIn();
        s_remote = new RemoteCloudDb();
    }
    static void TearDownTestSuite() {
        delete s_web;
        delete s_remote;
        s_web = nullptr;
        s_remote = nullptr;
        s_mysql.reset();
    }

protected:
    void SetUp() override {
        FeedScreenTest::SetUp();
        m_sqlite = G().Conexion_Principal;
        if (GetParam() == db::Engine::MySql) {
            if (!s_mysql) s_mysql = CompanyDb::create(db::Engine::MySql);
            G().Conexion_Principal = s_mysql->conn;
            G().Tipo_Conexion = QStringLiteral("Mysql");
        }
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Argentina));
        G().Separador_Decimal = QStringLiteral(",");
        web().clearFaults();
        web().db().execute("delete from clientes");
        web().addClient(17, "secreto");
        web().clearRequests();
        remote().builtInDb().execute("delete from clientes");
        remote().addClient(17, "secreto");
        useWebRoute();
    }
    void TearDown() override {
        QLocale::setDefault(m_locale);
        G().Conexion_Principal = m_sqlite;  // the shared MySQL schema stays open
        FeedScreenTest::TearDown();
    }

    void writeIni(const QString& host) {
        const db::MySqlParams& b = remote().builtIn();
        m_dir.write("Seteos_Nube.ini", ("Base: " + b.database + "\r\nUsuario: " + b.user + "\r\nPass: " + b.password +
                                        "\r\nServidor: " + host + "\r\nPuerto: " + QString::number(remote().port()) +
                                        "\r\nEsperaConexion: 2\r\nEsperaRespuesta: 2\r\n")
                                           .toUtf8());
    }
    void useWebRoute() {
        writeIni(web().hostPort());
        G().Tipo_Conexion_Nube = "WEB";
        G().Id_Cliente_Nube = "17";
        G().Password_Nube = "secreto";
        G().Servidor_Nube = web().hostPort() + "/datos";
    }
    void useDatabaseRoute() {
        writeIni(remote().host());
        G().Tipo_Conexion_Nube = "ODBC";
        G().Servidor_Nube = remote().host();
        G().Base_Nube = remote().company().database;
        G().Usuario_Base_Nube = remote().company().user;
        G().Password_Base_Nube = remote().company().password;
    }
    // The cloud schema the company's statements reach on each route.
    static db::Connection& companyCloud(bool webRoute) { return webRoute ? web().db() : remote().companyDb(); }
    // The one the built-in account's statements reach.
    static db::Connection& builtInCloud(bool webRoute) { return webRoute ? web().db() : remote().builtInDb(); }

    static CloudWebStandIn& web() { return *s_web; }
    static RemoteCloudDb& remote() { return *s_remote; }

    QLocale m_locale;
    std::shared_ptr<db::Connection> m_sqlite;
    static inline CloudWebStandIn* s_web = nullptr;
    static inline RemoteCloudDb* s_remote = nullptr;
    static inline std::unique_ptr<CompanyDb> s_mysql;
};

}  // namespace pellavo::test
