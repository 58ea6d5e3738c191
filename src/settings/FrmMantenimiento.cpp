/*
 * Runs the dialog that backs the company database up into a cabinet or restores files from one,
 * showing just the tab that Accion selects. The first show loads the saved paths, and the text
 * boxes' change signals then enable the buttons. Both jobs follow one path: refuse on a server,
 * close the main connection, do the work with progress shown, reopen the connection.
 * Estado_Conexion records that closeMain ran, which the backup's cleanup and Form_Unload check. A
 * restore that replaced the open company leaves a flag that outlives the dialog, for the caller to
 * take.
 */
#include "settings/FrmMantenimiento.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>
#include <QtGui/QGuiApplication>
#include <QtGui/QFontMetrics>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "core/Globals.h"
#include "core/db/Compaction.h"
#include "core/db/Connection.h"
#include "core/settings/LockOwner.h"
#include "core/settings/ProgramDir.h"
#include "core/settings/SettingsFiles.h"
#include "core/ui/Messages.h"
#include "core/vb/VbError.h"
#include "settings/Backup.h"
#include "settings/Maintenance.h"

namespace pellavo::settings {

namespace {

const QString kCaption = QStringLiteral("Mantenimiento");
const QString kFolderTitle = QStringLiteral("Seleccione la carpeta a donde guardar el Back Up");

// Drops one separator at the end, of either kind. A text of a single character is kept, so the
// root "/" does not become empty.
QString withoutTrailingSeparator(QString folder) {
    if (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))) folder.chop(1);
    return folder;
}

// Adds a separator only where the folder has none at its end: "D:/x" gives "D:/x/name", while
// "D:/" gives "D:/name". An empty folder gives the bare name, not a path from the root.
QString joined(const QString& folder, const QString& name) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

}  // namespace

// Only builds the widgets. Loading waits for the first show, so that Accion can still be set after
// construction.
FrmMantenimiento::FrmMantenimiento(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmMantenimiento"));
    setWindowTitle(kCaption);
    buildUi();
}

FrmMantenimiento::~FrmMantenimiento() = default;

// Creates the widgets of both tabs, whichever one will be shown, because the later methods use
// them without checking for null. The signals are connected at the end, once the widgets their
// handlers touch exist.
void FrmMantenimiento::buildUi() {
    auto* root = new QVBoxLayout(this);
    stbMantenimineto = new QTabWidget(this);
    stbMantenimineto->setObjectName(QStringLiteral("stbMantenimineto"));
    root->addWidget(stbMantenimineto, 1);

    // Tab 0: backup.
    auto* backup = new QWidget;
    auto* b = new QGridLayout(backup);
    b->addWidget(new QLabel(QStringLiteral("Base de datos a compactar:")), 0, 0, 1, 3);
    fleBackUpBD = new QListWidget;
    fleBackUpBD->setObjectName(QStringLiteral("fleBackUpBD"));
    b->addWidget(fleBackUpBD, 1, 0, 1, 3);
    b->addWidget(new QLabel(QStringLiteral("Ruta a donde quedara el Back Up de la BD:")), 2, 0, 1, 3);
    txtRutaBackUp = new QLineEdit;
    txtRutaBackUp->setObjectName(QStringLiteral("txtRutaBackUp"));
    b->addWidget(txtRutaBackUp, 3, 0, 1, 2);
    cmdExaminarBackUp = new QPushButton(QStringLiteral("Examinar..."));
    cmdExaminarBackUp->setObjectName(QStringLiteral("cmdExaminarBackUp"));
    b->addWidget(cmdExaminarBackUp, 3, 2);
    chkRutaDefecto = new QCheckBox(QStringLiteral("Ruta de la aplicación"));
    chkRutaDefecto->setObjectName(QStringLiteral("chkRutaDefecto"));
    b->addWidget(chkRutaDefecto, 4, 0);
    cmdBackUpBD = new QPushButton(QStringLiteral("Crear Back Up"));
    cmdBackUpBD->setObjectName(QStringLiteral("cmdBackUpBD"));
    b->addWidget(cmdBackUpBD, 4, 2);
    lblTotalACompactar = new QLabel;
    lblTotalCompactado = new QLabel;
    b->addWidget(lblTotalACompactar, 5, 0, 1, 3);
    b->addWidget(lblTotalCompactado, 6, 0, 1, 3);
    b->setColumnStretch(0, 1);
    stbMantenimineto->addTab(backup, QStringLiteral("Back Up BD"));

    // Tab 1: restore.
    auto* restore = new QWidget;
    auto* r = new QGridLayout(restore);
    r->addWidget(new QLabel(QStringLiteral("Seleccione los archivos de Back Up realizados anteriormente:")), 0, 0, 1, 3);
    txtRutaRecuperar = new QLineEdit;
    txtRutaRecuperar->setObjectName(QStringLiteral("txtRutaRecuperar"));
    r->addWidget(txtRutaRecuperar, 1, 0, 1, 2);
    cmdExaminarRecuperar = new QPushButton(QStringLiteral("Examinar..."));
    cmdExaminarRecuperar->setObjectName(QStringLiteral("cmdExaminarRecuperar"));
    r->addWidget(cmdExaminarRecuperar, 1, 2);
    lstArchivosCab = new QListWidget;
    lstArchivosCab->setObjectName(QStringLiteral("lstArchivosCab"));
    // The list sorts by its visible text, so a row's place says nothing of the entry's place in
    // the cabinet; RecuperarCAB keeps what is needed in each item's data.
    lstArchivosCab->setSortingEnabled(true);
    r->addWidget(lstArchivosCab, 2, 0, 1, 3);
    r->addWidget(new QLabel(QStringLiteral("Indique a donde se guardaran los arhivos extraidos del Back Up:")), 3, 0, 1, 3);
    txtRutaExtraerRecuperar = new QLineEdit;
    txtRutaExtraerRecuperar->setObjectName(QStringLiteral("txtRutaExtraerRecuperar"));
    r->addWidget(txtRutaExtraerRecuperar, 4, 0, 1, 2);
    cmdRutaExtraerRecuperar = new QPushButton(QStringLiteral("Examinar..."));
    cmdRutaExtraerRecuperar->setObjectName(QStringLiteral("cmdRutaExtraerRecuperar"));
    r->addWidget(cmdRutaExtraerRecuperar, 4, 2);
    chkRecuperar = new QCheckBox(QStringLiteral("Ruta de la aplicación"));
    chkRecuperar->setObjectName(QStringLiteral("chkRecuperar"));
    r->addWidget(chkRecuperar, 5, 0);
    cmdRecupear = new QPushButton(QStringLiteral("Recuperar Back Up"));
    cmdRecupear->setObjectName(QStringLiteral("cmdRecupear"));
    r->addWidget(cmdRecupear, 5, 2);
    r->setColumnStretch(0, 1);
    stbMantenimineto->addTab(restore, QStringLiteral("Recuperar Back Up BD"));

    // Below the tabs.
    auto* progress = new QHBoxLayout;
    prgBackUp = new QProgressBar;
    prgBackUp->setObjectName(QStringLiteral("prgBackUp"));
    // The bar shows no text of its own; Progreso writes the percentage into the label beside it.
    prgBackUp->setTextVisible(false);
    lblPorcentaje = new QLabel;
    // Room for the longest text Progreso writes, so the bar does not change width as the number
    // grows.
    lblPorcentaje->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("100% de 100%")) + 8);
    progress->addWidget(prgBackUp, 1);
    progress->addWidget(lblPorcentaje);
    root->addLayout(progress);
    auto* buttons = new QHBoxLayout;
    CmdEnvio = new QPushButton(QStringLiteral("Enviar por Mail"));
    CmdEnvio->setObjectName(QStringLiteral("CmdEnvio"));
    CmdSp = new QPushButton(QStringLiteral("Salir"));
    CmdSp->setObjectName(QStringLiteral("CmdSp"));
    buttons->addStretch(1);
    buttons->addWidget(CmdEnvio);
    buttons->addWidget(CmdSp);
    root->addLayout(buttons);
    resize(640, 480);

    // The check boxes are connected through clicked, which setChecked() does not emit, so a
    // handler may change its own box without being called again.
    connect(chkRutaDefecto, &QCheckBox::clicked, this, [this] { chkRutaDefecto_Click(); });
    connect(cmdExaminarBackUp, &QPushButton::clicked, this, [this] { cmdExaminarBackUp_Click(); });
    // The backup button follows the path: any change to a non-empty path enables it, and clearing
    // the path disables it. Code that sets the text therefore need not touch the button.
    connect(txtRutaBackUp, &QLineEdit::textChanged, this, [this](const QString& t) {
        cmdBackUpBD->setEnabled(!t.isEmpty());
        showWholeFileName(txtRutaBackUp);
    });
    connect(cmdBackUpBD, &QPushButton::clicked, this, [this] { cmdBackUpBD_Click(); });
    connect(CmdEnvio, &QPushButton::clicked, this, [this] { Enviar(); });
    connect(cmdExaminarRecuperar, &QPushButton::clicked, this, [this] { cmdExaminarRecuperar_Click(); });
    connect(txtRutaRecuperar, &QLineEdit::textChanged, this, [this](const QString& t) {
        chkRecuperar->setEnabled(!t.isEmpty());
        showWholeFileName(txtRutaRecuperar);
    });
    connect(chkRecuperar, &QCheckBox::clicked, this, [this] { chkRecuperar_Click(); });
    connect(cmdRutaExtraerRecuperar, &QPushButton::clicked, this, [this] { cmdRutaExtraerRecuperar_Click(); });
    connect(txtRutaExtraerRecuperar, &QLineEdit::textChanged, this,
            [this](const QString& t) { cmdRecupear->setEnabled(!t.isEmpty()); });
    connect(cmdRecupear, &QPushButton::clicked, this, [this] { cmdRecupear_Click(); });
    connect(CmdSp, &QPushButton::clicked, this, [this] { close(); });
}

void FrmMantenimiento::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_loaded) Form_Load();
}

// close() on the visible dialog arrives here through reject(), as does Escape, so the connection
// and the saved paths are dealt with before the dialog is hidden.
void FrmMantenimiento::done(int result) {
    Form_Unload();
    QDialog::done(result);
}

namespace {

// Lives in a function static rather than in the dialog, so it can still be read after the dialog
// has been destroyed.
bool& openCompanyReplaced() {
    static bool replaced = false;
    return replaced;
}

}  // namespace

// Reads the flag and clears it in one step: a second call returns false until another restore sets
// it.
bool FrmMantenimiento::takeOpenCompanyReplaced() { return std::exchange(openCompanyReplaced(), false); }

void FrmMantenimiento::Form_Load() {
    // What an earlier opening restored has been taken, or belonged to it.
    openCompanyReplaced() = false;
    if (m_loaded) return;
    m_loaded = true;
    // A negative Accion means that none was set directly; the dynamic property of that name is
    // tried next, and 0, the backup, is the fallback.
    if (Accion < 0) Accion = property("Accion").isValid() ? property("Accion").toInt() : 0;
    Estado_Conexion = QStringLiteral("open");
    Carpeta_Base = folderPart(G().Ruta_Base);
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->availableGeometry();
        // Centred across the screen, with an eighth of the spare height above: on an available
        // height of 1080 a dialog of 480 is moved (1080 - 480) / 8 = 75 down.
        move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 8);
    }
    // Any value other than 1 means the backup tab. As the tabs are 0 and 1, 1 - tab is the one to
    // hide.
    const int tab = Accion == 1 ? 1 : 0;
    stbMantenimineto->setTabVisible(1 - tab, false);
    stbMantenimineto->setCurrentIndex(tab);
    // The order matters: Setear_Controles disables the buttons, then Abrir_Seteos fills in the
    // saved paths, whose change signals enable them again. The other way round, a filled path
    // would sit beside a disabled button.
    Setear_Controles();
    Abrir_Seteos();
}

// Puts the controls into their starting state and lists the databases of the company's folder. The
// rows of this list are what cmdBackUpBD_Click puts into the cabinet.
void FrmMantenimiento::Setear_Controles() {
    fleBackUpBD->clear();
    fleBackUpBD->addItems(databaseFiles(Carpeta_Base));
    prgBackUp->setRange(0, 100);
    prgBackUp->setValue(0);
    prgBackUp->hide();
    txtRutaBackUp->setReadOnly(true);
    txtRutaBackUp->setBackgroundRole(QPalette::Button);
    cmdBackUpBD->setEnabled(false);
    cmdRecupear->setEnabled(false);
    lblPorcentaje->clear();
    chkRecuperar->setEnabled(false);
    CmdEnvio->setEnabled(false);
}

void FrmMantenimiento::showWholeFileName(QLineEdit* box) {
    const QString path = box->text();
    box->setToolTip(path);
    // The cabinet's name (its date, time and company) in sight whole: the
    // box widens the screen for it as far as the desktop allows, and only
    // the folder before it scrolls off to the left.
    const QFontMetrics fm = box->fontMetrics();
    // The minimum left by an earlier, longer name is removed first, or it would still count in the
    // frame measured below.
    box->setMinimumWidth(0);
    // A QLineEdit's size hint is 17 letters "x" wide plus its frame and margins, so taking those
    // letters away leaves the frame and margins.
    const int padding = box->sizeHint().width() - fm.horizontalAdvance(QString(17, QLatin1Char('x')));
    const qsizetype folder = folderPart(path).size();
    // The name and the separator before it, so no letter of the name is cut.
    int need = fm.horizontalAdvance(path.mid(std::max<qsizetype>(0, folder - 1))) + fm.averageCharWidth() + padding;
    if (QScreen* s = screen()) {
        // What the screen's frame and the row's button take beside the box.
        layout()->activate();
        // The width of the whole window less that of the box is what must still fit on the
        // desktop, so the box gets at most the remainder.
        const int rest = frameGeometry().width() - box->width();
        need = std::min(need, s->availableGeometry().width() - rest);
    }
    // On a very narrow desktop the remainder can be negative, which is no valid minimum width.
    box->setMinimumWidth(std::max(0, need));
    // Moving the cursor to the end scrolls the end of the path into view.
    box->end(false);
}

// The folder must end in its separator, because the name is appended directly. The name is made
// from the current time, so two calls can give different paths.
QString FrmMantenimiento::freshCabinetPath(const QString& folder) const {
    return folder + maintenanceCabinetName(QDateTime::currentDateTime(), G().Ruta_Base);
}

// Only the folders of the saved cabinets are reused: the restore box gets the folder to browse
// from, and the backup box that folder with a cabinet name made now. An empty saved value leaves
// its box alone.
void FrmMantenimiento::Abrir_Seteos() {
    const MaintenanceSettings s = readMaintenanceSettings();
    if (!s.cabinetToRestore.isEmpty()) txtRutaRecuperar->setText(folderPart(s.cabinetToRestore));
    if (!s.extractFolder.isEmpty()) txtRutaExtraerRecuperar->setText(s.extractFolder);
    if (!s.backupPath.isEmpty()) txtRutaBackUp->setText(freshCabinetPath(folderPart(s.backupPath)));
}

// Errors end here in a message, because this runs while the dialog is closing: a settings file
// that cannot be written does not keep the dialog open.
void FrmMantenimiento::Guardar_Seteos() {
    try {
        // The three texts are matched by position, so their order has to stay that of the members
        // of MaintenanceSettings.
        writeMaintenanceSettings({txtRutaRecuperar->text(), txtRutaExtraerRecuperar->text(), txtRutaBackUp->text()});
    } catch (const VbError& e) {
        ui::MsgBox(e.description() + QStringLiteral(") en procedimiento Guardar_Seteos "), ui::Buttons::Ok,
                   ui::Icon::Critical, QStringLiteral("Error ") + QString::number(e.number()), this);
    }
}

// The guard makes a second call do nothing, so the paths are saved once per dialog. The connection
// comes first, before saving can stop at a message box.
void FrmMantenimiento::Form_Unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    if (Estado_Conexion == QLatin1String("close")) reopenMain();
    Guardar_Seteos();
}

// The state becomes "close" even when there was no open connection to close, so a reopening is
// attempted afterwards in that case too. If the hook raises, the state is left as it was.
void FrmMantenimiento::closeMain() {
    if (G().Conexion_Principal && G().Conexion_Principal->isOpen()) mainConnectionHooks().close();
    Estado_Conexion = QStringLiteral("close");
}

// A VbError from the hook is caught here and not passed on. That matters because the backup calls
// this from a destructor, where an escaping exception would end the program.
void FrmMantenimiento::reopenMain() {
    try {
        mainConnectionHooks().reopen();
    } catch (const VbError& e) {
        // From the login the database may be the one that cannot be opened.
        if (!Desde_Login)
            ui::MsgBox(QStringLiteral("No se pudo abrir nuevamente la base de datos de la empresa (error ") +
                           QString::number(e.number()) + QStringLiteral(": ") + e.description() + QStringLiteral(")."),
                       ui::Buttons::Ok, ui::Icon::Critical, kCaption, this);
    }
}

// Returns true when the caller must stop, having already told the user. Both jobs ask this before
// closeMain, which is why the server connection stays open. Any connection type other than exactly
// "Acces" is taken for a server.
bool FrmMantenimiento::refusedOnServer() {
    if (G().Tipo_Conexion == QLatin1String("Acces")) return false;
    ui::MsgBox(QStringLiteral("Las copias de seguridad en archivos .cab se hacen y se recuperan sólo con una base de "
                              "datos local. La base de datos de la empresa está en un servidor MySQL: use las copias "
                              "del propio servidor. La conexión con el servidor sigue abierta."),
               ui::Buttons::Ok, ui::Icon::Information, kCaption, this);
    return true;
}

void FrmMantenimiento::chkRutaDefecto_Click() {
    if (chkRutaDefecto->isChecked()) {
        cmdExaminarBackUp->setEnabled(false);
        // Carpeta_Base ends in its separator, as freshCabinetPath needs.
        txtRutaBackUp->setText(freshCabinetPath(Carpeta_Base));
    } else {
        cmdExaminarBackUp->setEnabled(true);
        // Clearing the path also disables the backup button, through the change signal.
        txtRutaBackUp->clear();
    }
}

void FrmMantenimiento::cmdExaminarBackUp_Click() {
    const QString folder = ui::messages().chooseFolder(kFolderTitle, QDir::homePath(), this);
    if (folder.isEmpty()) return;
    // The chosen folder may come without a separator at its end, so it goes through joined() and
    // not through freshCabinetPath.
    txtRutaBackUp->setText(joined(folder, maintenanceCabinetName(QDateTime::currentDateTime(), G().Ruta_Base)));
}

// The label takes the number back from the bar, which ignores values outside its range, so both
// show the same: 42 gives "42% de 100%". The label is repainted at once because the work occupies
// the GUI thread and no paint event would be handled meanwhile.
void FrmMantenimiento::Progreso(int percent) {
    prgBackUp->setValue(percent);
    lblPorcentaje->setText(QString::number(prgBackUp->value()) + QStringLiteral("% de ") +
                           QString::number(prgBackUp->maximum()) + QLatin1Char('%'));
    lblPorcentaje->repaint();
}

// Compacts the company database, then writes the listed files into the cabinet. Messages are
// collected during the work and shown after the inner block has ended, when the connection and the
// lock file work have been dealt with.
void FrmMantenimiento::cmdBackUpBD_Click() {
    if (refusedOnServer()) return;
    // What the work has to say, said once it is over: a box that waits for
    // a person keeps no desk out.
    struct Box {
        QString text;
        ui::Icon icon;
        QString title;
    };
    std::vector<Box> boxes;
    {
        // The compaction and the cabinet are one work on the company's lock
        // file, until the connection is open again: this desk keeps its line
        // meanwhile. Another desk's line holds back each step on its own.
        const std::optional<LockFileWork> work = companyFileWork(G().Ruta_Base);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Cleans up however the block is left, an exception included. It is declared after the
        // lock file work and so destroyed before it, which puts the reopening inside that work.
        // The cursor is restored first, so that a message from reopenMain does not appear under
        // the wait cursor.
        struct Restore {
            FrmMantenimiento* w;
            ~Restore() {
                QApplication::restoreOverrideCursor();
                if (w->Estado_Conexion == QLatin1String("close")) w->reopenMain();
            }
        } restore{this};
        try {
            closeMain();
            // The screen's compaction: through the program folder, no copy kept.
            const db::CompactionResult c = db::compactDatabase(G().Ruta_Base, programDir(), false);
            // A failed compaction is only noted; the cabinet is written all the same, so the user
            // can get this message followed by the one for a good backup.
            if (!c.ok())
                boxes.push_back({QStringLiteral("Fallo el archivo de BackUp "), ui::Icon::Critical,
                                 QStringLiteral("Back Up finalizado")});
            if (fleBackUpBD->count() == 0) {
                boxes.push_back({QStringLiteral("No existen archivos a compactar."), ui::Icon::Information,
                                 QStringLiteral("Error")});
                cmdBackUpBD->setEnabled(false);
            } else {
                prgBackUp->show();
                // Disabled while the work runs. The button comes back when the path changes,
                // through the change signal.
                cmdBackUpBD->setEnabled(false);
                fleBackUpBD->setEnabled(false);
                chkRutaDefecto->setEnabled(false);
                QStringList files;
                qint64 total = 0;
                for (int i = 0; i < fleBackUpBD->count(); ++i) {
                    // Carpeta_Base ends in its separator, so the name is appended directly. The
                    // sizes are read after the compaction and so are those of the files that go
                    // into the cabinet.
                    files << Carpeta_Base + fleBackUpBD->item(i)->text();
                    total += QFileInfo(files.last()).size();
                }
                lblTotalACompactar->setText(QStringLiteral("Total a compactar: ") + sizeText(total));
                lblTotalACompactar->repaint();
                QString target = txtRutaBackUp->text();
                // A relative path is taken from the program folder, not from the process's current
                // folder. Enviar does the same, so it mails the file written here.
                if (QFileInfo(target).isRelative()) target = programFile(target);
                const ManualBackup done = writeManualBackup(target, files, [this](int p) { Progreso(p); });
                lblTotalCompactado->setText(QStringLiteral("Total compactado: ") + sizeText(done.cabinetSize));
                lblTotalCompactado->repaint();
                boxes.push_back({QStringLiteral("El archivo de Back Up se ha realizado correctamente."),
                                 ui::Icon::Information, QStringLiteral("Back Up finalizado")});
                // Mailing is offered once a cabinet has been written; the catch below withdraws it
                // again after a failure, even if an earlier backup succeeded.
                CmdEnvio->setEnabled(true);
            }
        } catch (const VbError& e) {
            boxes.push_back({QStringLiteral("Numero: ") + QString::number(e.number()) +
                                 QStringLiteral(", Descripción: ") + e.description(),
                             ui::Icon::Critical, QStringLiteral(" error ") + kCaption + QLatin1Char(' ')});
            CmdEnvio->setEnabled(false);
        }
    }
    // Each message box runs its own event loop, in which the dialog may be destroyed. The pointer
    // then becomes null and the remaining messages are dropped instead of being shown with a dead
    // parent.
    const QPointer<FrmMantenimiento> self(this);
    for (const Box& b : boxes) {
        if (!self) return;
        ui::MsgBox(b.text, ui::Buttons::Ok, b.icon, b.title, this);
    }
}

void FrmMantenimiento::Enviar() {
    QString target = txtRutaBackUp->text();
    if (QFileInfo(target).isRelative()) target = programFile(target);
    const MailOutcome o = sendBackupMail(target);
    // Number 0 stands for no error, and then nothing is said.
    if (o.number == 0) return;
    ui::MsgBox(QStringLiteral("Error ") + QString::number(o.number) + QStringLiteral(" (") + o.description +
                   QStringLiteral(") in procedure Enviar"),
               ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral(" Error ") + QString::number(o.number), this);
}

void FrmMantenimiento::cmdExaminarRecuperar_Click() {
    const QString chosen = ui::messages().openFile(QStringLiteral("Seleccione el archivo a recuperar de los Back Up..."),
                                                   txtRutaRecuperar->text(),
                                                   QStringLiteral("Archivos CAB (*.cab)"), this);
    if (!chosen.isEmpty()) txtRutaRecuperar->setText(chosen);
    // RecuperarCAB adds to the list, so the old rows go first. Cancelling the file choice keeps
    // the path, and that cabinet is listed anew.
    lstArchivosCab->clear();
    if (!RecuperarCAB()) {
        ui::MsgBox(QStringLiteral("No existen archivos en el .CAB"), ui::Buttons::Ok, ui::Icon::Information, kCaption,
                   this);
        cmdRecupear->setEnabled(false);
    }
}

// Lists the cabinet's entries with their sizes, each one ticked. It returns false after a VbError,
// with the list emptied and the reason already shown.
bool FrmMantenimiento::RecuperarCAB() {
    try {
        const QList<CabEntry> entries = listCabinet(txtRutaRecuperar->text());
        for (int i = 0; i < entries.size(); ++i) {
            auto* item = new QListWidgetItem(entries[i].name + QStringLiteral("  (") + sizeText(entries[i].size) +
                                             QLatin1Char(')'));
            item->setData(Qt::UserRole, i + 1);
            // The visible text carries the size as well, so the bare name is kept apart:
            // cmdRecupear_Click hands it to restoreFromCabinet to find the entry.
            item->setData(Qt::UserRole + 1, entries[i].name);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
            lstArchivosCab->addItem(item);
        }
        return true;
    } catch (const VbError& e) {
        lstArchivosCab->clear();
        // Only a cabinet that cannot be read is said to be damaged: one that
        // is not there, or behind a folder closed to this user, says so.
        ui::MsgBox(e.number() == kDamagedCabinet ? QStringLiteral("Existe un error en el archivo ") +
                                                       txtRutaRecuperar->text() +
                                                       QStringLiteral(".\r\nProbablemente se encuentre dañado.")
                                                 : e.description(),
                   ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral("Error al recuperar"), this);
        return false;
    }
}

void FrmMantenimiento::chkRecuperar_Click() {
    if (chkRecuperar->isChecked()) {
        if (Carpeta_Base.isEmpty()) {
            ui::MsgBox(QStringLiteral("No existe ruta de la aplicacion"), ui::Buttons::Ok, ui::Icon::Critical,
                       QStringLiteral("Error"), this);
            // The tick is taken back because no folder could be filled in.
            chkRecuperar->setChecked(false);
            return;
        }
        cmdRutaExtraerRecuperar->setEnabled(false);
        txtRutaExtraerRecuperar->setText(withoutTrailingSeparator(Carpeta_Base));
    } else {
        cmdRutaExtraerRecuperar->setEnabled(true);
        txtRutaExtraerRecuperar->clear();
    }
}

void FrmMantenimiento::cmdRutaExtraerRecuperar_Click() {
    const QString folder = ui::messages().chooseFolder(kFolderTitle, QDir::homePath(), this);
    if (!folder.isEmpty()) txtRutaExtraerRecuperar->setText(folder);
}

// Restores the ticked entries into the chosen folder. The checks that can end it early come before
// closeMain, so a refusal leaves the connection untouched.
void FrmMantenimiento::cmdRecupear_Click() {
    if (refusedOnServer()) return;
    if (txtRutaExtraerRecuperar->text().isEmpty()) {
        ui::MsgBox(QStringLiteral("Seleccione la carpeta a donde se guardaran los archivos recuperados."),
                   ui::Buttons::Ok, ui::Icon::Information, QStringLiteral("Error"), this);
        return;
    }
    QStringList names;
    for (int i = 0; i < lstArchivosCab->count(); ++i)
        if (lstArchivosCab->item(i)->checkState() == Qt::Checked)
            names << lstArchivosCab->item(i)->data(Qt::UserRole + 1).toString();
    if (names.isEmpty()) {
        ui::MsgBox(QStringLiteral("No existen archivos en para recuperar en el archivo .CAB."), ui::Buttons::Ok,
                   ui::Icon::Information, QStringLiteral("Error"), this);
        return;
    }
    cmdRecupear->setEnabled(false);
    prgBackUp->show();
    // The company the program has open, and whether one of the files takes
    // its place.
    const QString folder = txtRutaExtraerRecuperar->text();
    // From the login no company counts as open, so this stays empty. The canonical path resolves
    // links and relative parts, so one file reached by two spellings compares equal.
    const QString company = Desde_Login ? QString() : QFileInfo(G().Ruta_Base).canonicalFilePath();
    // Worked out before the restore changes the folder. A missing file has an empty canonical
    // path; without the first test it would equal an empty company path and count as a match.
    const bool replacesCompany =
        !company.isEmpty() && std::any_of(names.begin(), names.end(), [&](const QString& name) {
            return QFileInfo(QDir(folder).filePath(name)).canonicalFilePath() == company;
        });
    closeMain();
    try {
        const RestoreResult done =
            restoreFromCabinet(txtRutaRecuperar->text(), names, folder, [this](int p) { Progreso(p); });
        // Reopened before the message box, so the program is not left without its connection while
        // the box waits. The catch branch does the same.
        reopenMain();
        // Set only once the restore has succeeded, so a failed one does not report a replaced
        // company.
        if (replacesCompany) openCompanyReplaced() = true;
        QStringList notices;
        if (!done.notice.isEmpty()) notices << done.notice;
        // Files beside the open company, which stays as it was.
        if (!company.isEmpty() && !replacesCompany)
            notices << QStringLiteral("Se recuperaron en la carpeta %1: %2. La empresa abierta, %3, no fue reemplazada.")
                           .arg(QDir::toNativeSeparators(QDir(folder).absolutePath()),
                                names.join(QStringLiteral(", ")), QDir::toNativeSeparators(G().Ruta_Base));
        const QString completed = QStringLiteral("Todas las filas seleccionadas han sidos recuperadas.");
        // The completion line goes in front, whichever notices were gathered above.
        notices.prepend(completed);
        ui::MsgBox(notices.join(QStringLiteral("\r\n\r\n")), ui::Buttons::Ok, done.notice.isEmpty() ? ui::Icon::Information : ui::Icon::Exclamation,
                   QStringLiteral("Recuperación completa"), this);
    } catch (const VbError& e) {
        reopenMain();
        if (e.number() == kDamagedCabinet)
            ui::MsgBox(QStringLiteral("Existe un error en el archivo ") + txtRutaRecuperar->text() +
                           QStringLiteral(".\r\nProbablemente se encuentre dañado."),
                       ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral("Error al recuperar"), this);
        else
            ui::MsgBox(e.description(), ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral("Error al recuperar"),
                       this);
    }
}

}  // namespace pellavo::settings
