// Where the update check looks for newer installers: the update server's
// settings in Seteos_Nube.ini, in the program folder.
#pragma once
#include <QtCore/QString>

namespace pellavo {

// Seteos_Nube.ini, one "Name: value" line each (names without regard to
// case, values trimmed):
//   ServidorFtp:   host of the update folder (no default: no check)
//   PuertoFtp:     its port (21)
//   UsuarioFtp:, PassFtp:   its account (the maker's account by default)
//   Sitio:         host the start-up tick probes for the maker's site
//   Proveedor:     host probed before this program's check
struct UpdateSettings {
    QString ftpHost;
    int ftpPort = 21;
    QString ftpUser = QStringLiteral("velnorftp");
    QString ftpPassword = QStringLiteral("hQwaR!k3");
    QString siteHost;
    QString providerHost;
};
UpdateSettings readUpdateSettings();

}  // namespace pellavo
