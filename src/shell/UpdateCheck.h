// The check for newer installers on the maker's FTP update folder, its
// popup notices and their clicks, and the backup-outcome notice.
//
// The folder's host, port, user and password are settings of
// Seteos_Nube.ini in the program folder; without a host there is no check
// and no message. The two reachability probes of the start-up tick (the
// maker's site, an internet provider's host) are settings there too, empty
// (unreachable) by default. Pages are opened through the download-page
// opener (core/services/DownloadPage.h), never fetched.
#pragma once
#include <QtCore/QString>

namespace pellavo::ui {
struct PopupItem;
}

namespace pellavo::shell {

class MdiPrincipal;

inline const QString kCarpetaActualizaciones = QStringLiteral("/web/actualizaciones");
inline const QString kMarcaPrograma = QStringLiteral("Velnor");
inline const QString kProgramaSincronizacion = QStringLiteral("Dorvane.exe");

// "Velnor" checks this program; any other text is the installed version of
// the sync program and checks that one. Every newer installer listed is
// announced in a popup (Popup2 for this program, Popup1 for the sync
// program) and its name kept in Archivo_Actualizacion(_Dorvane). Names that
// do not read as a version are passed over. Ends quietly on any failure.
void Buscar_Actualizaciones(MdiPrincipal& w, const QString& programa);

// Step of the start-up tick: the wait window, the provider probe and this
// program's check, then the sync program's check when its executable in the
// program folder carries a version.
void Comprobar_Actualizaciones(MdiPrincipal& w);

// The backup outcome in Popup (icon 76 when the text holds "Fallo").
void Mostrar_Popup_Backup(MdiPrincipal& w, const QString& message);

// Item clicks: Popup and Popup2 share one handler, Popup1 has its own.
void Popup_ItemClick(MdiPrincipal& w, const ui::PopupItem& item);
void Popup1_ItemClick(MdiPrincipal& w, const ui::PopupItem& item);

// Fills the background, update-check, backup-popup and site-probe hooks.
void registerUpdateCheck();

}  // namespace pellavo::shell
