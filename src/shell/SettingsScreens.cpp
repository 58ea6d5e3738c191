#include "shell/SettingsScreens.h"

#include "core/Globals.h"
#include "exchange/RemoteTest.h"
#include "core/login/CompactPrincipal.h"
#include "core/login/Login.h"
#include "settings/FrmTablero.h"
#include "settings/SpaceRelease.h"
#include "stock/ReleaseRecount.h"
#include "shell/Dispatch.h"
#include "shell/MdiPrincipal.h"
#include "shell/Panels.h"

namespace pellavo::shell {

namespace {

// The main window's panels follow the options, saved or not.
void layOutPanels(QWidget* screen) {
    auto* main = screen ? qobject_cast<MdiPrincipal*>(screen->parentWidget()) : nullptr;
    if (!main) return;
    main->FrAlaPunt->setVisible(G().Mostrar_Puntaje_Operarios);
    main->FrAlaStock->setVisible(G().Mostrar_Alarma_Stock);
    main->FrAlaGra->setVisible(G().Mostrar_Grafico);
    main->Ubicar_Paneles();
    // An archive opened from the dialog: backup mode shows in the message bar.
    main->Cargar_Barra_Mensajes();
}

}  // namespace

void registerSettingsScreens() {
    // "Tablero de Control" (control 508): modal over the main window, which
    // re-arms its timers and alarms after it closes.
    registerScreen(
        508,
        [](QWidget* owner) -> QWidget* {
            auto* form = new settings::FrmTablero(owner);
            form->Form_Load();
            return form;
        },
        ShowMode::Modal, {}, layOutPanels);
    settings::tableroHooks().probar = exchange::probarServidor;
    settings::tableroHooks().purgar = exchange::purgarNube;
    settings::tableroHooks().proceder = settings::CmdProceder_Click;
    settings::tableroHooks().cargarLiberaciones = settings::Cargar_liberaciones;
    settings::ReleaseServices& release = settings::releaseServices();
    release.cerrar = login::CerrarConexionPrincipal;
    release.abrir = login::reopenMainConnection;
    release.recuento = stock::recuentoDeLiberacion;
    release.compactar = [](const QString& folder) { return login::compactPrincipalDatabase(folder, false); };
}

}  // namespace pellavo::shell

// ---------------------------------------------------------------------------
// Backups, the maintenance screen and the login's "Recuperar BKP".

#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLineEdit>

#include "core/Globals.h"
#include "core/db/Compaction.h"
#include "core/db/Connection.h"
#include "core/login/Credentials.h"
#include "core/login/Login.h"
#include "core/settings/SettingsFiles.h"
#include "core/ui/Messages.h"
#include "core/ui/Modal.h"
#include "core/vb/VbError.h"
#include "settings/Backup.h"
#include "settings/FrmMantenimiento.h"
#include "shell/ShellHooks.h"

namespace pellavo::shell {

namespace {

const QString kRecoverTitle = QStringLiteral("Recuperar BKP");

// The compaction after a backup: BD_TMP.mdb in the backup folder, kept.
// A failure says why (which desk held it back, or the compaction's own
// words) unless the backup already said why it failed.
bool compactAfterBackup(QString& folder) {
    folder = settings::backupFolder(folder);
    const db::CompactionResult r = db::compactDatabase(G().Ruta_Base, folder, true);
    if (!r.ok() && settings::backupHoldBack().isEmpty())
        settings::backupHoldBack() = r.heldBy.isEmpty() ? r.message : r.heldBy;
    // What lay beside the company or the kept copy and was set aside is
    // told with the outcome.
    if (r.ok() && !r.notice.isEmpty())
        settings::backupHoldBack() += (settings::backupHoldBack().isEmpty() ? QString() : QStringLiteral("\r\n")) +
                                      r.notice;
    return r.ok();
}

// Whether the profile may use a menu key: the ribbon's rule, where a row of
// DetallePerfil switches an entry or a sub-entry off.
bool profileMayUse(db::Connection& conn, int profile, const QString& key) {
    const QVariant off = conn.scalar(
        QStringLiteral("select count(*) from DetallePerfil where Id_Tipo_Usuario = ? and "
                       "(id_Detalle_menu in (select clave from detalle_menue where comando = ?) or "
                       "id_sub in (select id_submenu from submenu where comando = ?))"),
        {profile, key, key});
    return off.toLongLong() == 0;
}

login::LoginThrottle& recoverThrottle() {
    static login::LoginThrottle t;
    return t;
}

bool askNickAndPassword(QWidget* parent, QString& nick, QString& password) {
    QDialog d(parent);
    d.setWindowTitle(kRecoverTitle);
    ui::letEscapeCancel(&d);
    auto* form = new QFormLayout(&d);
    auto* nickBox = new QLineEdit(&d);
    auto* passBox = new QLineEdit(&d);
    passBox->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Usuario:"), nickBox);
    form->addRow(QStringLiteral("Contraseña:"), passBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    if (ui::showModal(&d) != QDialog::Accepted) return false;
    nick = nickBox->text();
    password = passBox->text();
    return true;
}

// A user whose profile may use "recback", with the login's check and delay.
bool restoreAllowed(QWidget* parent) {
    auto& throttle = recoverThrottle();
    if (const qint64 wait = throttle.remaining(); wait > 0) {
        ui::MsgBox(QStringLiteral("Demasiados intentos fallidos. Espere ") + QString::number((wait + 999) / 1000) +
                       QStringLiteral(" segundos y vuelva a intentarlo."),
                   ui::Buttons::Ok, ui::Icon::Exclamation, kRecoverTitle, parent);
        return false;
    }
    QString nick, password;
    if (!restoreCredentialsPrompt()(parent, nick, password)) return false;
    login::LoggedUser user;
    auto& conn = *G().Conexion_Principal;
    if (!login::checkCredentials(conn, nick, password, &user)) {
        throttle.failed();
        ui::MsgBox(QStringLiteral("Usuario o contraseña incorrectos."), ui::Buttons::Ok, ui::Icon::Critical,
                   kRecoverTitle, parent);
        return false;
    }
    throttle.succeeded();
    if (!profileMayUse(conn, user.profile, QStringLiteral("recback"))) {
        ui::MsgBox(QStringLiteral("El usuario no tiene permiso para recuperar copias de seguridad."), ui::Buttons::Ok,
                   ui::Icon::Critical, kRecoverTitle, parent);
        return false;
    }
    return true;
}

void recoverFromLogin(QWidget* parent) {
    if (G().Tipo_Conexion != QLatin1String("Acces")) {
        ui::MsgBox(QStringLiteral("Las copias de seguridad en archivos .cab se recuperan sólo con una base de datos "
                                  "local. La base de datos de la empresa está en un servidor MySQL."),
                   ui::Buttons::Ok, ui::Icon::Information, kRecoverTitle, parent);
        return;
    }
    const bool wasOpen = G().Conexion_Principal && G().Conexion_Principal->isOpen();
    bool opened = wasOpen;
    if (!opened) {
        try {
            login::AbrirConexionPrincipal();
            opened = true;
        } catch (const VbError&) {
            // The case this entry serves: the company database cannot be
            // opened, so no user can be checked; the restore still keeps a
            // safety copy of every file it replaces.
        }
    }
    if (opened && !restoreAllowed(parent)) {
        if (!wasOpen) login::CerrarConexionPrincipal();
        return;
    }
    if (G().Ruta_Base.isEmpty())
        G().Ruta_Base = readConnectionPath(QString::fromLatin1(kCompanyConnectionFile));
    settings::FrmMantenimiento screen(parent);
    screen.Accion = 1;
    screen.Desde_Login = true;
    screen.Form_Load();
    screen.chkRecuperar->setEnabled(false);
    ui::showModal(&screen);
    if (!wasOpen) login::CerrarConexionPrincipal();
}

}  // namespace

std::function<bool(QWidget*, QString&, QString&)>& restoreCredentialsPrompt() {
    static std::function<bool(QWidget*, QString&, QString&)> prompt = askNickAndPassword;
    return prompt;
}

void registerBackupScreens() {
    settings::mainConnectionHooks() = {[] { login::CerrarConexionPrincipal(); }, login::reopenMainConnection};
    settings::compactionHook() = compactAfterBackup;

    auto& h = shellHooks();
    h.Realizar_Backup = [] { settings::Realizar_Backup(); };
    h.Comprimir_Backup = [](const QString& folder) {
        QString f = folder;
        settings::Comprimir_Backup(f);
    };
    h.Compactar = [](const QString& folder) {
        QString f = folder;
        const bool compacted = compactAfterBackup(f);
        G().Mensaje_Backup = settings::withHoldBack(
            settings::compactionOutcome(compacted, G().Resultado_Backup == QLatin1String("ok")));
    };

    // "creback" and "recback": Accion 0 and 1, given by the dispatch.
    const ScreenFactory maintenance = [](QWidget* owner) -> QWidget* { return new settings::FrmMantenimiento(owner); };
    registerScreen(QStringLiteral("creback"), maintenance);
    registerScreen(QStringLiteral("recback"), maintenance);

    login::loginHooks().recoverBackup = recoverFromLogin;
}

}  // namespace pellavo::shell
