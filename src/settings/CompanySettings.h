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

// Remote MySQL account of the cloud, from Seteos_Nube.ini in the program
// folder (lines "Base:", "Usuario:", "Pass:"); a missing file or line gives
// the built-in value.
inline constexpr char kCloudAccountFile[] = "Seteos_Nube.ini";
struct CloudAccount {
    QString base = QStringLiteral("qb_vn");
    QString user = QStringLiteral("qb");
    QString password = QStringLiteral("kor%4607");
};
CloudAccount readCloudAccount();

}  // namespace pellavo::settings
