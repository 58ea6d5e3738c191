#include "shell/Startup.h"

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "core/settings/ProgramDir.h"
#include "core/settings/SettingsFiles.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "settings/CompanySettings.h"
#include "shell/CompanyCatalog.h"

namespace pellavo::shell {

namespace {

std::shared_ptr<db::Connection> openLocal() {
    QString path = readConnectionPath(QString::fromLatin1(kCompanyConnectionFile));
    if (path.isEmpty()) {
        path = programFile(QString::fromLatin1(kFirstCompanyFile));
        if (!QFileInfo::exists(path)) schema::createCompanyDatabase(path);
        writeConnectionPath(QString::fromLatin1(kCompanyConnectionFile), path);
    }
    auto conn = db::openSqlite(path, db::OpenMode::Existing);
    G().Ruta_Base = path;
    return conn;
}

std::shared_ptr<db::Connection> openServer(const ConnectionSettings& s) {
    db::MySqlParams p;
    p.host = s.server;
    p.database = s.base;
    p.user = s.user;
    p.password = s.password;
    const int colon = p.host.lastIndexOf(':');
    if (colon > 0) {
        bool ok = false;
        const int port = p.host.mid(colon + 1).toInt(&ok);
        if (ok) {
            p.port = port;
            p.host.truncate(colon);
        }
    }
    auto conn = db::openMySql(p);
    G().Ruta_Base = s.base;
    return conn;
}

}  // namespace

void openCompanyDatabase(const StartupProgress& progress) {
    initDecimalSeparator();
    installCompanyCatalog();
    const ConnectionSettings settings = readConnectionSettings();
    std::shared_ptr<db::Connection> conn =
        G().Tipo_Conexion == QLatin1String("Acces") ? openLocal() : openServer(settings);
    G().Conexion_Principal = conn;
    try {
        schema::Comprobar_Tablas(false, progress);
        settings::loadCompanySettings(*conn);
        settings::loadSuccessMessages(*conn);
    } catch (...) {
        conn->close();
        G().Conexion_Principal.reset();
        throw;
    }
}

}  // namespace pellavo::shell
