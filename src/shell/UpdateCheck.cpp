/*
 * Looks for newer installers on an FTP server and shows the result, and the outcome of a backup,
 * as stacked notices on the main window. A search lists the server's folder, compares version
 * numbers from the file names with the local version and keeps the newer file's name in G(). A
 * click on the notice later reads that name to open the download page. The rest of the shell
 * reaches all this through the hooks set by registerUpdateCheck, which act on the main window
 * existing at the time of the call.
 */
#include "shell/UpdateCheck.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QTreeWidget>
#include <algorithm>

#include "core/Globals.h"
#include "core/login/Login.h"
#include "core/schema/Schema.h"
#include "core/services/DownloadPage.h"
#include "core/services/UpdateSettings.h"
#include "core/services/Network.h"
#include "core/services/VersionInfo.h"
#include "core/settings/ProgramDir.h"
#include "core/settings/TextFile.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/WaitWindow.h"
#include "core/ui/controls/PopupNotice.h"
#include "core/ui/net/ClassFTP.h"
#include "shell/Background.h"
#include "shell/MdiPrincipal.h"
#include "shell/Panels.h"
#include "shell/ShellHooks.h"
#include "core/ui/EventWaits.h"

namespace pellavo::shell {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A blank host counts as unreachable without a connection attempt.
bool reachable(const QString& host) {
    QString address = host.trimmed();
    return !address.isEmpty() && Hay_Conexion(address);
}

void mostrarPopupActualizacion(ui::PopupNotice* popup, bool programa, const QString& version) {
    popup->removeAllItems();
    const QString text = programa ? QStringLiteral("La version ") + version + QStringLiteral(" de Velnor ya ") + kCrLf +
                                        QStringLiteral("esta disponible para descargar ") + kCrLf +
                                        QStringLiteral("presione aqui")
                                  : QStringLiteral("La version ") + version + QStringLiteral(" de Dorvane ya esta ") +
                                        kCrLf + QStringLiteral("disponible para descargar ") + kCrLf +
                                        QStringLiteral("presione aqui");
    ui::PopupItem& t = popup->addItem(50, 35, 400, 145, text, true);
    // The click handlers tell notices apart by this id: Popup_ItemClick acts on 1,
    // Popup1_ItemClick on 2.
    t.id = programa ? 1 : 2;
    ui::PopupItem& icon = popup->addItem(7, 35, 12, 27, QString());
    icon.iconId = programa ? 507 : 511;
    if (!programa) ui::letEventsThrough();
    popup->setPopupSize(290, 120);
    popup->showStacked();
    if (programa) ui::letEventsThrough();
}

// The page of an installer: its name as listed, percent-encoded.
QString direccionInstalador(const QString& name) {
    return QStringLiteral("/actualizaciones/") + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

}  // namespace

// programa is either the marker kMarcaPrograma, for this program, or the installed version of the
// synchronization program as text. An exception from the connection or the listing ends the search
// without a message.
void Buscar_Actualizaciones(MdiPrincipal& w, const QString& programa) {
    const UpdateSettings s = readUpdateSettings();
    if (s.ftpHost.isEmpty()) return;
    try {
        net::ClassFTP ftp;
        ftp.Inicializar(&w);
        ftp.setPassWord(s.ftpPassword);
        ftp.setUsuario(s.ftpUser);
        ftp.setServidor(s.ftpHost);
        ftp.setPuerto(s.ftpPort);
        if (!ftp.ConectarFtp(w.FrActualizacion)) return;
        ftp.CambiarDirectorio(kCarpetaActualizaciones);
        w.FrActualizacion->setTitle(ftp.GetDirectorioActual());
        // The list view must be attached before listing, because the loop below reads the file
        // names from it.
        ftp.setListView(w.ListView1);
        ftp.ListarArchivos();

        const bool esPrograma = programa == kMarcaPrograma;
        const std::optional<QList<qint64>> local = parseVersion(esPrograma ? schema::programVersion() : programa);
        const QString tag = esPrograma ? QStringLiteral("VL") : QStringLiteral("DV");
        // A local version that cannot be parsed leaves nothing to compare with, so no notice is
        // shown.
        if (local) {
            const int count = w.ListView1->topLevelItemCount();
            for (int i = 0; i < count; ++i) {
                const QTreeWidgetItem* item = w.ListView1->topLevelItem(i);
                if (!item) break;
                const QString name = item->text(0);
                const std::optional<QString> version = installerVersion(name, tag);
                if (!version) continue;
                // Equal versions are skipped as well: with 2.1 installed, an installer for 2.1
                // gives no notice and one for 2.2 does.
                if (compareVersions(*local, *parseVersion(*version)) >= 0) continue;
                // Stored before the notice appears, since a click on it builds the download
                // address from this name.
                if (esPrograma) G().Archivo_Actualizacion = name;
                else G().Archivo_Actualizacion_Dorvane = name;
                mostrarPopupActualizacion(esPrograma ? w.Popup2 : w.Popup1, esPrograma, *version);
            }
        }
        ftp.Desconectar();
    } catch (...) {
    }
}

// The two searches are independent. This program's own needs the provider's host to answer; the
// other needs only a version read from the synchronization program's file.
void Comprobar_Actualizaciones(MdiPrincipal& w) {
    ui::showFrmBack(QStringLiteral("Comprobando si hay actualizaciones... Por Favor Espere"));
    ui::letScreensBreathe();
    if (reachable(readUpdateSettings().providerHost)) Buscar_Actualizaciones(w, kMarcaPrograma);
    const QString version = GetFileVersionInformation(programFile(kProgramaSincronizacion), 0);
    if (version != kSinVersion) Buscar_Actualizaciones(w, version);
    ui::unloadFrmBack();
}

void Mostrar_Popup_Backup(MdiPrincipal& w, const QString& message) {
    ui::PopupNotice* popup = w.Popup;
    popup->removeAllItems();
    // The outcome texts fit a notice of 290 x 120; one followed by a
    // failure's reason (a desk, a path) makes it wider and as tall as the
    // whole text needs.
    const QString shown = kCrLf + message;
    constexpr int left = 50, top = 17, margin = 10;
    int width = 290;
    int textHeight = popup->textHeight(shown, width - left - margin);
    // At width 290 the text gets 230 units. A text 93 high just fits (17 + 93 + 10 = 120); a
    // higher one is measured again at width 460, where it gets 400.
    if (top + textHeight + margin > 120) {
        width = 460;
        textHeight = popup->textHeight(shown, width - left - margin);
    }
    ui::PopupItem& text = popup->addItem(left, top, width - margin, top + textHeight, shown, true);
    text.id = 1;
    ui::PopupItem& icon = popup->addItem(7, 30, 12, 27, QString());
    icon.iconId = message.contains(QLatin1String("Fallo")) ? 76 : 6;
    // Never below 120: a text that is 80 high after widening needs only 107 and still gets the
    // usual height.
    popup->setPopupSize(width, std::max(120, top + textHeight + margin));
    popup->showStacked();
}

void Popup_ItemClick(MdiPrincipal& w, const ui::PopupItem& item) {
    // Checked before the id, because the text of a backup notice carries id 1 too and would
    // otherwise start the update dialogue.
    if (item.text.contains(QLatin1String("BackUp"))) return;
    if (item.id == 0) {
        if (!openDownloadPage(QStringLiteral("/"))) ui::MsgBox(kNoDownloadSite, ui::Buttons::Ok, ui::Icon::Exclamation);
        return;
    }
    if (item.id != 1) return;
    if (ui::MsgBox(QStringLiteral("Para instalar la actualizacion deberá cerrar el sistena Velnor, ¿desea cerrarlo ahora?"),
                   ui::Buttons::YesNo, ui::Icon::Question) != ui::Answer::Yes)
        return;
    // Checked before anything is opened or closed, so the program is not shut down with no site to
    // download from.
    if (downloadSite().isEmpty()) {
        ui::MsgBox(kNoDownloadSite, ui::Buttons::Ok, ui::Icon::Exclamation);
        return;
    }
    openDownloadPage(QStringLiteral("/actualizaciones.html"));
    openDownloadPage(direccionInstalador(G().Archivo_Actualizacion));
    // The connection closed and the window unloaded once the work this
    // click came through (the update check's own wait) has returned.
    ui::whenNoWaitRuns(&w, [main = QPointer<MdiPrincipal>(&w)] {
        // Runs later, when the window may already be gone; the QPointer then holds null and only
        // the connection is dropped.
        login::CerrarConexionPrincipal();
        G().Conexion_Principal.reset();
        if (main) main->close();
    });
}

// Unlike Popup_ItemClick, this opens the installer's address and leaves the program running.
void Popup1_ItemClick(MdiPrincipal&, const ui::PopupItem& item) {
    if (item.text.contains(QLatin1String("BackUp"))) return;
    if (item.id != 2) return;
    if (ui::MsgBox(QStringLiteral("Para instalar la actualizacion deberá cerrar Dorvane"), ui::Buttons::YesNo,
                   ui::Icon::Question) != ui::Answer::Yes)
        return;
    if (!openDownloadPage(direccionInstalador(G().Archivo_Actualizacion_Dorvane)))
        ui::MsgBox(kNoDownloadSite, ui::Buttons::Ok, ui::Icon::Exclamation);
}

void registerUpdateCheck() {
    shellHooks().Pintar_Fondo = [](QWidget* box) { Pintar_Fondo(qobject_cast<Picture*>(box)); };
    shellHooks().Buscar_Actualizaciones = [] {
        if (MdiPrincipal* w = mdiPrincipal()) Comprobar_Actualizaciones(*w);
    };
    shellHooks().Mostrar_Popup_Backup = [](const QString& message) {
        if (MdiPrincipal* w = mdiPrincipal()) Mostrar_Popup_Backup(*w, message);
    };
    // The maker's site when it is set; otherwise the probe already there.
    auto previous = shellHooks().Sitio_Disponible;
    // The earlier probe is copied before the hook is overwritten; reading the hook inside the
    // lambda would make it call itself. The settings are read on each call, and with neither a
    // site nor an earlier probe the answer is false.
    shellHooks().Sitio_Disponible = [previous] {
        const QString site = readUpdateSettings().siteHost;
        if (!site.isEmpty()) return reachable(site);
        return previous ? previous() : false;
    };
}

}  // namespace pellavo::shell
