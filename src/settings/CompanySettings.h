// Company settings: the one row of mi_empresa read by position into the
// settings globals, the success-message switch of configuraciones, and the
// remote account the upgrade gives ODBC companies.
#pragma once
#include <QtCore/QString>

namespace pellavo::db {
class Connection;
}

namespace pellavo::settings {

enum class SettingsReload {
    MainWindow,     // positions 0-15, 36, 16-35, 37-44, 46
    OptionsDialog,  // same less 36 and 46; 27 and 28 on only when = True
};

// "Select * from mi_empresa ;" into the globals. No row leaves every global
// unchanged. An unreadable position (error 380) is passed over; any other
// error is raised, the globals read before it keeping their new values.
void loadCompanySettings(db::Connection& conn, SettingsReload mode = SettingsReload::MainWindow);

// configuraciones position 1 into Mensajes_Exito ("No" when there is no row).
void loadSuccessMessages(db::Connection& conn);

// The cloud and tablet settings of Seteos_Nube.ini in the program folder,
// one "Name: value" line each (names compared without regard to case, the
// value trimmed). A missing file, line or unreadable number gives the
// built-in value. None of these is ever tried by the program on its own.
//   Base:, Usuario:, Pass:    built-in MySQL account of the cloud
//   Servidor:                 the cloud host (web service and remote MySQL),
//                             optionally "host:port" for the web service; no
//                             default: while empty, no exchange starts
//   Puerto:                   MySQL port of the cloud (3306)
//   UsuarioWeb:, PassWeb:     the fixed web credentials, offered to a proxy
//   EsperaConexion:           seconds to wait for a connection (cloud, tablet)
//   EsperaRespuesta:          seconds to wait for a reply: a whole web request,
//                             one remote statement, a tablet's silence
//   Codificacion:             character set of web request bodies and
//                             replies: "UTF-8" or "Windows-1252"
//   Tablet:, PuertoTablet:    address the tablet prompt proposes, tablet port
//                             (the download and the programme send)
//   EsperaTablet:             seconds a whole download from a tablet may last
//   Mapas:                    host (and path) of the web map of GPS positions,
//                             opened as "https://" + host + "?q=" + position
inline constexpr char kCloudAccountFile[] = "Seteos_Nube.ini";
struct CloudAccount {
    QString base = QStringLiteral("qb_vn");
    QString user = QStringLiteral("qb");
    QString password = QStringLiteral("kor%4607");
    QString host;
    int port = 3306;
    QString webUser = QStringLiteral("user54_pellavo");
    QString webPassword = QStringLiteral("curbasol");
    int connectTimeoutSeconds = 15;
    int replyTimeoutSeconds = 60;
    QString bodyCharset = QStringLiteral("UTF-8");
    QString tabletAddress = QStringLiteral("192.168.1.100");
    int tabletPort = 4999;
    int tabletDeadlineSeconds = 300;
    QString mapHost = QStringLiteral("maps.google.com/");
};
CloudAccount readCloudAccount();

}  // namespace pellavo::settings
