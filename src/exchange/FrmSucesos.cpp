/*
 * Downloads trip readings into a grid for the user to look over, then stores them on request. Both
 * sources, the cloud and a tablet reached by its IP address, end in descargarInterno, which fills
 * the grid; finDescarga then compares the rows with those already stored and marks the download
 * complete, which cmdgrabar_Click requires before it saves. Long jobs let events through while
 * they run, so m_ocupada is held for their whole length to keep a second job from starting and the
 * window from closing. Errors raised as VbError are caught in the handlers and shown there.
 */
#include "exchange/FrmSucesos.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QScopeGuard>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/Upgrade.h"
#include "core/ui/Icons.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/VbError.h"
#include "exchange/TripDownload.h"
#include "exchange/TripStore.h"
#include "settings/CompanySettings.h"
#include "core/ui/FormKit.h"
#include "core/ui/EventWaits.h"

namespace pellavo::exchange {

namespace {

const QString kScreen = QStringLiteral("FrmSucesos");


// Drops the milliseconds, so the start and end times and the span between them agree to the
// second.
QTime ahora() {
    const QTime t = QTime::currentTime();
    return QTime(t.hour(), t.minute(), t.second());
}

QString transcurrido(const QTime& desde, const QTime& hasta) {
    int s = desde.secsTo(hasta);
    // A negative span means midnight was passed: 23:59:50 to 00:00:10 gives -86380, and adding
    // 86400 makes it 20 seconds. Whole days are not counted, so a span of 24 hours or more would
    // show only its remainder.
    if (s < 0) s += 24 * 3600;
    return QTime(0, 0).addSecs(s).toString(QStringLiteral("HH:mm:ss"));
}

// Lets the wait frame repaint in the middle of a job. User input is excluded, so clicks and keys
// wait and can't start a handler inside the one that is running.
void dejarRespirar() { ui::letEventsThrough(QEventLoop::ExcludeUserInputEvents); }

}  // namespace

FrmSucesos::FrmSucesos(QWidget* parent) : QDialog(parent) {
    setObjectName(kScreen);
    setWindowTitle(QStringLiteral("Sucesos"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(ui::iconoTema("folder-download"));
    resize(803, 597);
    setMinimumSize(640, 420);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 0, 4, 6);
    menuBar = new QMenuBar(this);
    // Keeps the menu inside the dialog on platforms that would otherwise move it to a global menu
    // bar.
    menuBar->setNativeMenuBar(false);
    mnu = menuBar->addMenu(QStringLiteral("Descargar"));
    mnu->setObjectName(QStringLiteral("mnu"));
    nube = mnu->addAction(ui::iconoTema("cloud-download"), QStringLiteral("Nube"));
    dire = mnu->addAction(ui::iconoTema("network-wireless"), QStringLiteral("Conexion Directa"));
    nube->setObjectName(QStringLiteral("nube"));
    dire->setObjectName(QStringLiteral("dire"));
    root->setMenuBar(menuBar);

    FrSum = new QGroupBox(QStringLiteral("Datos "), this);
    FrSum->setObjectName(QStringLiteral("FrSum"));
    auto* sum = new QVBoxLayout(FrSum);
    auto* arriba = new QHBoxLayout;
    Tabb = new QTabWidget(FrSum);
    Tabb->setObjectName(QStringLiteral("Tabb"));
    auto* nuevos = new QWidget;
    auto* nl = new QHBoxLayout(nuevos);
    Label2 = new QLabel(QStringLiteral("Mostrará solo los viajes nuevos"), nuevos);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont negrita = Label2->font();
    negrita.setBold(true);
    Label2->setFont(negrita);
    nl->addWidget(Label2);
    nl->addStretch();
    Tabb->addTab(nuevos, QStringLiteral("Viajes no descargados"));
    auto* fechas = new QWidget;
    auto* fl = new QHBoxLayout(fechas);
    DTdesde = new ui::DatePicker(fechas);
    DThasta = new ui::DatePicker(fechas);
    DTdesde->setObjectName(QStringLiteral("DTdesde"));
    DThasta->setObjectName(QStringLiteral("DThasta"));
    for (ui::DatePicker* d : {DTdesde, DThasta}) {
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setMinimumWidth(110);
    }
    fl->addWidget(new QLabel(QStringLiteral("Desde:"), fechas));
    fl->addWidget(DTdesde);
    fl->addSpacing(8);
    fl->addWidget(new QLabel(QStringLiteral("Hasta:"), fechas));
    fl->addWidget(DThasta);
    fl->addStretch();
    Tabb->addTab(fechas, QStringLiteral("Entre Fechas"));
    Tabb->setCurrentIndex(0);
    Tabb->setFixedWidth(360);
    arriba->addWidget(Tabb);
    CmdDescargar = new QPushButton(ui::iconoTema("folder-download"), QStringLiteral("Descargar"), FrSum);
    CmdDescargar->setObjectName(QStringLiteral("CmdDescargar"));
    CmdDescargar->setMinimumWidth(113);
    arriba->addWidget(CmdDescargar, 0, Qt::AlignBottom);
    arriba->addStretch();
    sum->addLayout(arriba);
    Report = new ui::ReportGrid(FrSum);
    Report->setObjectName(QStringLiteral("Report"));
    sum->addWidget(Report, 1);
    root->addWidget(FrSum, 1);

    auto* abajo = new QHBoxLayout;
    cmdgrabar = new QPushButton(ui::iconoTema("document-save"), QStringLiteral("Grabar"), this);
    cmdgrabar->setObjectName(QStringLiteral("cmdgrabar"));
    LblEstado = new QLabel(this);
    LblEstado->setObjectName(QStringLiteral("LblEstado"));
    LblEstado->setFont(negrita);
    CmdImprimir = new QPushButton(ui::iconoTema("document-print"), QStringLiteral("Imprimir"), this);
    CmdImprimir->setObjectName(QStringLiteral("CmdImprimir"));
    cmdsalir = new QPushButton(ui::iconoTema("application-exit"), QStringLiteral("Salir"), this);
    cmdsalir->setObjectName(QStringLiteral("cmdsalir"));
    for (QPushButton* b : {cmdgrabar, CmdImprimir, cmdsalir}) b->setMinimumWidth(91);
    abajo->addWidget(cmdgrabar);
    abajo->addSpacing(12);
    abajo->addWidget(LblEstado, 1);
    abajo->addWidget(CmdImprimir);
    abajo->addWidget(cmdsalir);
    root->addLayout(abajo);

    // FrEspere and FrMuestra are children of the dialog but belong to no layout, so they float
    // over the other widgets. Their place has to be worked out by hand, which is why resizeEvent
    // moves them.
    FrEspere = new ui::WaitFrame(this);
    FrEspere->setObjectName(QStringLiteral("FrEspere"));
    FrEspere->hide();

    // The raw text received from a tablet (F5 on the download button).
    FrMuestra = new QFrame(this);
    FrMuestra->setObjectName(QStringLiteral("FrMuestra"));
    FrMuestra->setFrameShape(QFrame::Box);
    FrMuestra->setFrameShadow(QFrame::Raised);
    FrMuestra->setLineWidth(1);
    FrMuestra->setAutoFillBackground(true);
    FrMuestra->setFocusPolicy(Qt::StrongFocus);
    auto* ml = new QVBoxLayout(FrMuestra);
    auto* mtop = new QHBoxLayout;
    auto* titulo = new QLabel(QStringLiteral("Recibiendo datos"), FrMuestra);
    titulo->setFont(negrita);
    mtop->addWidget(titulo);
    mtop->addStretch();
    PushButton2 = new QPushButton(ui::iconoTema("window-close"), QString(), FrMuestra);
    PushButton2->setObjectName(QStringLiteral("PushButton2"));
    PushButton2->setFlat(true);
    PushButton2->setToolTip(QStringLiteral("Cerrar"));
    mtop->addWidget(PushButton2);
    ml->addLayout(mtop);
    TxtRec = new QPlainTextEdit(FrMuestra);
    TxtRec->setObjectName(QStringLiteral("TxtRec"));
    TxtRec->setReadOnly(true);
    ml->addWidget(TxtRec, 1);
    FrMuestra->resize(627, 393);
    FrMuestra->hide();

    connect(nube, &QAction::triggered, this, &FrmSucesos::nube_Click);
    connect(dire, &QAction::triggered, this, &FrmSucesos::dire_Click);
    connect(CmdDescargar, &QPushButton::clicked, this, &FrmSucesos::CmdDescargar_Click);
    connect(Report, &ui::ReportGrid::itemButtonClick, this,
            [this](int row, int column, int) { Report_ItemButtonClick(row, column); });
    connect(cmdgrabar, &QPushButton::clicked, this, &FrmSucesos::cmdgrabar_Click);
    connect(CmdImprimir, &QPushButton::clicked, this, &FrmSucesos::CmdImprimir_Click);
    connect(cmdsalir, &QPushButton::clicked, this, &QWidget::close);
    connect(PushButton2, &QPushButton::clicked, FrMuestra, &QWidget::hide);
    // The button would handle its own key presses, so the dialog has to filter them to see F5.
    CmdDescargar->installEventFilter(this);

    // Preview and browser are reached through replaceable callables. Either may be set empty, in
    // which case its caller skips the step.
    vistaPrevia = [this](ui::ReportGrid& grid) { grid.printPreview(this); };
    abrirDireccion = [](const QString& url) { QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode)); };
    prepararGrillaDescarga(*Report);
}

void FrmSucesos::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown again. Without this test the window would
    // jump back to the centre and the dates the user picked would be reset.
    if (!m_loaded) Form_Load();
}

void FrmSucesos::Form_Load() {
    m_loaded = true;
    if (QScreen* pantalla = QGuiApplication::primaryScreen()) {
        // The frame geometry includes the title bar and borders, so the window is centred as the
        // user sees it.
        QRect r = frameGeometry();
        r.moveCenter(pantalla->availableGeometry().center());
        move(r.topLeft());
    }
    const QDate hoy = QDate::currentDate();
    // The range starts at the program's real-data date when there is one, otherwise today, and
    // ends today.
    DTdesde->setValue(G().Fecha_Datos_Reales.isValid() ? G().Fecha_Datos_Reales : hoy);
    DThasta->setValue(hoy);
}

bool FrmSucesos::eventFilter(QObject* watched, QEvent* event) {
    if (watched == CmdDescargar && event->type() == QEvent::KeyPress)
        CmdDescargar_KeyDown(static_cast<QKeyEvent*>(event)->key());
    // F5 is only observed here: the event still goes on to the button, as do the keys this form
    // has no use for.
    return QDialog::eventFilter(watched, event);
}

// The panel opens whether or not anything was received. Its text is set only after a tablet
// transfer ends, so during one it is empty.
void FrmSucesos::CmdDescargar_KeyDown(int key) {
    if (key != Qt::Key_F5) return;
    ubicarMuestra();
    FrMuestra->show();
    FrMuestra->raise();
}

// Over the grid, never larger than it.
void FrmSucesos::ubicarMuestra() {
    // Report sits inside FrSum while FrMuestra is a direct child of the dialog, so the grid's
    // corner is translated to dialog coordinates first.
    const QRect grilla(Report->mapTo(this, QPoint(0, 0)), Report->size());
    // Each side is the smaller of the panel's full size and the grid less 20 pixels: over a grid
    // of 700 by 380 the panel is 627 by 360.
    QRect r(QPoint(), QSize(qMin(627, grilla.width() - 20), qMin(393, grilla.height() - 20)));
    r.moveCenter(grilla.center());
    FrMuestra->setGeometry(r);
}

void FrmSucesos::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (FrMuestra && FrMuestra->isVisible()) ubicarMuestra();
    // A wait that lasts (a tablet's reply) keeps its frame in the middle.
    if (FrEspere && FrEspere->isVisible())
        FrEspere->move((width() - FrEspere->width()) / 2, (height() - FrEspere->height()) / 2);
}

void FrmSucesos::closeEvent(QCloseEvent* event) {
    // The work under way still needs the window; the wait frame offers its
    // own way out when there is one.
    if (m_ocupada) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape calls reject() directly, so the busy test of closeEvent has to be repeated here.
void FrmSucesos::reject() {
    // A rejected dialog closes without a close event of its own.
    if (m_ocupada) return;
    QDialog::reject();
}

// Starts no download itself: it opens the "Descargar" menu under the button, and the chosen action
// decides the source.
void FrmSucesos::CmdDescargar_Click() {
    const QPoint abajo = CmdDescargar->mapToGlobal(QPoint(0, CmdDescargar->height()));
    // popup() returns at once, while exec() waits until the menu closes. On the offscreen platform
    // there is no user to close it, so exec() would hang.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        mnu->popup(abajo);
    else {
        // Lives just as long as the menu's own event loop, which exec() runs until the menu
        // closes.
        const ui::EventWait menu;
        mnu->exec(abajo);
    }
}

// True tells the caller to return at once; the user has then already been told why.
bool FrmSucesos::rechazarSiOcupada() {
    if (!m_ocupada) return false;
    ui::MsgBox(kOcupada, ui::Buttons::Ok, ui::Icon::Exclamation, kProgramTitle, this);
    return true;
}

void FrmSucesos::redibujar(bool forzar) {
    const qint64 t = QDateTime::currentMSecsSinceEpoch();
    // Filling the grid for each row would slow a long download, so redraws are at least 250 ms
    // apart. With steps at 0, 100, 240 and 260 ms after a redraw, only the one at 260 draws again.
    // forzar skips the wait.
    if (!forzar && t - m_ultimoDibujo < 250) return;
    m_ultimoDibujo = t;
    Report->populate();
}

void FrmSucesos::nube_Click() {
    if (rechazarSiOcupada()) return;
    // Only the exact text "ODBC" selects the direct database route; any other setting, an empty
    // one included, goes through the web service.
    Modo_Descarga = G().Tipo_Conexion_Nube == QLatin1String("ODBC") ? QStringLiteral("ODBC") : QStringLiteral("Nube");
    Descargar();
}

// The guarded way in. dire_Click, which has held the busy flag itself, calls descargarInterno
// directly.
void FrmSucesos::Descargar() {
    if (rechazarSiOcupada()) return;
    descargarInterno();
}

void FrmSucesos::descargarInterno() {
    m_ocupada = true;
    // Frees the window on each way out, the early returns and exceptions included. A flag left set
    // would block closing and all further downloads.
    auto libre = qScopeGuard([this] { m_ocupada = false; });
    // Cleared before the grid is touched, so a download that stops or fails halfway leaves rows
    // that can be seen but not saved.
    m_completa = false;
    prepararGrillaDescarga(*Report);
    // Makes the first step draw at once, since the time elapsed since 0 is far above the limit in
    // redibujar.
    m_ultimoDibujo = 0;
    const bool web = Modo_Descarga == QLatin1String("Nube");
    int posicion = 0;
    DownloadProgress progreso;
    progreso.started = [&](int max) {
        FrEspere->setCaption(QStringLiteral("Descargando datos... ESPERE"));
        FrEspere->setMaximum(max);
        FrEspere->setValue(0);
        FrEspere->showInFront();
        dejarRespirar();
    };
    progreso.step = [&](const QString& caption) {
        // The bar cycles, as there may be more steps than its maximum: with a maximum of 10 it
        // runs from 1 to 10 and then starts again at 1.
        posicion = posicion >= FrEspere->maximum() ? 1 : posicion + 1;
        FrEspere->setValue(posicion);
        FrEspere->setCaption(caption);
        redibujar(false);
        dejarRespirar();
    };
    try {
        db::Connection& conn = conexionPrincipal();
        DownloadResult r;
        if (Modo_Descarga == QLatin1String("ODBC") || web) {
            Hora_Inicio_Descarga = ahora();
            LblEstado->setText(QStringLiteral("Inicio la descarga a: ") +
                               Hora_Inicio_Descarga.toString(QStringLiteral("HH:mm:ss")));
            DownloadRange rango;
            // The first tab asks for new trips only. The dates are passed on from either tab, and
            // this flag tells whether they are meant to count.
            rango.soloNuevos = Tabb->currentIndex() == 0;
            rango.desde = DTdesde->value();
            rango.hasta = DThasta->value();
            r = downloadFromCloud(*Report, web ? CloudRoute::Web : CloudRoute::Database, rango, conn, progreso);
        } else if (Modo_Descarga == QLatin1String("WIFI")) {
            // Reads no network: the lists were received earlier by dire_Click and are kept in
            // m_listas.
            r = fillFromTablet(*Report, m_listas, conn, progreso);
            // Lists that could not be read in full are turned into error 13, so the handler below
            // reports them like any other failure and finDescarga is not reached.
            if (!m_listas.ok()) {
                Report->populate();
                throw VbError(13, m_listas.error);
            }
        }
        // A stopped download skips finDescarga and its comparison. With no rows on the grid saving
        // is not refused; with one or more it is.
        if (r.end != DownloadEnd::Complete) {
            // Nothing read: an empty grid, nothing to refuse.
            m_completa = Report->recordCount() == 0;
            Report->populate();
            FrEspere->hide();
            ui::MsgBox(r.stopText, ui::Buttons::Ok, ui::Icon::Exclamation, kProgramTitle, this);
            return;
        }
    } catch (const VbError& e) {
        // The rows read so far stay on view; they are not stored.
        Report->populate();
        FrEspere->hide();
        ui::showError(errorEnFormulario(e, QStringLiteral("Descargar"), kScreen), this);
        return;
    }
    // The panel with the tablet's raw text is hidden after each route but the web one.
    finDescarga(!web);
}

void FrmSucesos::finDescarga(bool ocultarMuestra) {
    if (ocultarMuestra) FrMuestra->hide();
    FrEspere->hide();
    try {
        // Comes before populate() so that whatever the comparison changes in the records is drawn.
        Comparar_Guardados(conexionPrincipal(), *Report);
    } catch (const VbError& e) {
        ui::showError(errorEnFormulario(e, QStringLiteral("Comparar_Guardados"), kScreen), this);
    }
    Report->populate();
    Hora_Fin_Descarga = ahora();
    LblEstado->setText(QStringLiteral("se descargaron ") + QString::number(Report->recordCount()) +
                       QStringLiteral(" viajes en ") + transcurrido(Hora_Inicio_Descarga, Hora_Fin_Descarga));
    m_completa = true;
}

// Asks for the address, receives the tablet's whole reply with a way to cancel, and only then
// passes the parsed lists to descargarInterno, which fills the grid.
void FrmSucesos::dire_Click() {
    if (rechazarSiOcupada()) return;
    try {
        // The address from the settings is offered only while none has been entered here; later
        // clicks offer the last one typed. An empty answer clears the field, so the next click
        // reads the settings again.
        if (IP_Dispositivo.isEmpty()) IP_Dispositivo = settings::readCloudAccount().tabletAddress;
        IP_Dispositivo = ui::InputBox(QStringLiteral("Ingrese la direccion IP del Dispositivo a conectarse"),
                                      QStringLiteral("Conexion Directa Via WIFI"), IP_Dispositivo, this)
                             .trimmed();
        if (IP_Dispositivo.isEmpty()) return;
    } catch (const VbError& e) {
        ui::showError(errorConTitulo(QStringLiteral("Error de conexion WIFI en Procedimiento dire_Click"),
                                     NumberTitle::ErrorNumero, e.number()),
                      this);
        return;
    }
    m_ocupada = true;
    auto libre = qScopeGuard([this] { m_ocupada = false; });
    // Read once, so the request and the message about missing data name the same range even if the
    // pickers change during the wait.
    const QDate desde = DTdesde->value();
    const QDate hasta = DThasta->value();
    Hora_Inicio_Descarga = ahora();
    LblEstado->setText(QStringLiteral("Inicio la descarga a: ") + Hora_Inicio_Descarga.toString(QStringLiteral("HH:mm:ss")));
    Modo_Descarga = QStringLiteral("WIFI");
    TxtRec->clear();
    // The frame stands from the connection attempt on, with "Cancelar": the
    // tablet may take its time, or never finish.
    const QString recibiendo = QStringLiteral("Recibiendo datos desde ") + IP_Dispositivo + QStringLiteral(" ... Espere");
    const auto leyenda = [&](qsizetype bytes) -> QString {
        // The L in %L1 groups the digits by the default locale, so 1234567 is shown with its
        // thousands separated.
        return recibiendo + QStringLiteral("\n") + QStringLiteral("%L1 bytes recibidos").arg(bytes);
    };
    // The frame is shared with the cloud download and the saving, so its size is remembered here
    // and given back, without the cancel button, once the tablet has answered.
    const QSize tamano = FrEspere->size();
    const auto sinCancelar = [this, tamano] {
        FrEspere->setCancellable(false);
        FrEspere->resize(tamano);
    };
    auto alSalir = qScopeGuard(sinCancelar);
    FrEspere->setValue(0);
    FrEspere->setMaximum(10);
    FrEspere->setCaption(leyenda(kTabletMaxReplyBytes));  // sized for the longest count
    FrEspere->setCancellable(true);
    // Takes the larger value of each side, so the frame can grow but not shrink: a hint of 300 by
    // 120 on a frame of 340 by 90 gives 340 by 120.
    FrEspere->resize(FrEspere->sizeHint().expandedTo(FrEspere->size()));
    FrEspere->setCaption(leyenda(0));
    FrEspere->showInFront();
    int posicion = 0;
    qsizetype trozos = 0;
    const TabletDownload r =
        downloadFromTablet(tabletOptions(IP_Dispositivo), desde, hasta, [&](const TabletReplyReader& lector) {
            // The callback also runs when nothing new has come in. Bar and caption change only
            // with a new chunk, so a bar that stands still means a silent tablet.
            if (lector.chunkCount() != trozos) {
                trozos = lector.chunkCount();
                posicion = (posicion + 1) % 10;
                FrEspere->setValue(posicion);
                FrEspere->setCaption(leyenda(lector.received()));
            }
            // Done on each call, outside the test above, so that "Cancelar" still works while no
            // data arrives. Returning false is what passes the cancellation to the download.
            FrEspere->breathe();
            return !FrEspere->cancelled();
        });
    // The guard covers an exception during the transfer. On the normal path the frame is restored
    // by hand right here, before the messages and the next use of the frame.
    alSalir.dismiss();
    sinCancelar();
    // What arrived, for F5, up to the panel's bound.
    TxtRec->setPlainText(r.rawText);
    // Each outcome but Trips returns from here with the grid, m_listas and m_completa untouched,
    // so rows from an earlier download stay on view and can still be saved if they could before.
    switch (r.outcome) {
    case TabletOutcome::Cancelled:
        FrEspere->hide();
        LblEstado->setText(QStringLiteral("Descarga cancelada: no se guardó nada de la tableta ") + IP_Dispositivo);
        return;
    case TabletOutcome::NoData:
        FrEspere->hide();
        ui::MsgBox(tabletNoDataText(IP_Dispositivo, desde, hasta), ui::Buttons::Ok, ui::Icon::Exclamation,
                   QStringLiteral("Quorbit"), this);
        return;
    case TabletOutcome::LinkError:
        FrEspere->hide();
        ui::MsgBox(r.linkError.message(), ui::Buttons::Ok, ui::Icon::Exclamation, kProgramTitle, this);
        return;
    case TabletOutcome::TooLarge:
        FrEspere->hide();
        ui::MsgBox(r.error, ui::Buttons::Ok, ui::Icon::Exclamation, kProgramTitle, this);
        return;
    case TabletOutcome::BadReply:
        FrEspere->hide();
        ui::showError(errorConTitulo(QStringLiteral("Error 13 (") + r.error +
                                         QStringLiteral(") en procedimiento ws_DataArrival de Formulario FrmSucesos"),
                                     QStringLiteral("Error en FrmSucesos")),
                      this);
        return;
    case TabletOutcome::Trips: break;
    }
    FrEspere->hide();
    // descargarInterno takes the lists from this member, so they must be in place before it is
    // called.
    m_listas = r.lists;
    // The flag is handed over: descargarInterno sets it again as its first step, and no events run
    // in between, so no other job can slip in. With the guard dismissed, only descargarInterno's
    // own guard clears it afterwards.
    libre.dismiss();
    m_ocupada = false;
    descargarInterno();
}

void FrmSucesos::Report_ItemButtonClick(int row, int column) {
    if (column != tripcell::Gps) return;
    // A grid row may have no record behind it, and then there is no position to read.
    const ui::ReportRecord* rec = Report->row(row).record();
    if (!rec) return;
    const QString gps = rec->item(tripcell::Gps)->value().toString();
    // A lone comma is a separator with no coordinates around it, so it counts as no position, just
    // like blank text.
    if (gps.trimmed().isEmpty() || gps.trimmed() == QLatin1String(",")) {
        ui::MsgBox(QStringLiteral("No se registro la posicion satelital"), ui::Buttons::Ok, ui::Icon::Exclamation,
                   kProgramTitle, this);
        return;
    }
    // The cell text goes into the query as it stands, so a reading of -34.6,-58.4 ends the address
    // with ?q=-34.6,-58.4.
    if (abrirDireccion)
        abrirDireccion(QStringLiteral("https://") + settings::readCloudAccount().mapHost + QStringLiteral("?q=") + gps);
}

void FrmSucesos::CmdImprimir_Click() {
    try {
        Report->setPrintHeader(QStringLiteral("Listado de Sucesos"));
        // Changes a copy of the font, so the grid on screen keeps its own.
        QFont f = Report->font();
        f.setBold(true);
        f.setPointSize(12);
        Report->setPrintHeaderFont(f);
        const QString empresa = G().Nombre_Empresa.toString() + QStringLiteral(" - ") +
                                G().Direccion_Empresa.toString() + QStringLiteral(" - ") + G().Telefono_Empresa +
                                QStringLiteral(" - ") + G().Mail_Empresa;
        Report->setPrintFooter(empresa, QStringLiteral("Velnor"));
        if (vistaPrevia) vistaPrevia(*Report);
    } catch (const VbError& e) {
        ui::showError(errorEnFormulario(e, QStringLiteral("CmdImprimir_Click"), kScreen), this);
    }
}

void FrmSucesos::cmdgrabar_Click() {
    if (rechazarSiOcupada()) return;
    // True only after a download that ran to its end or one that stopped with an empty grid; a
    // partial set of trips is refused here.
    if (!m_completa) {
        ui::MsgBox(kDescargaIncompleta, ui::Buttons::Ok, ui::Icon::Exclamation, kProgramTitle, this);
        return;
    }
    m_ocupada = true;
    auto libre = qScopeGuard([this] { m_ocupada = false; });
    int posicion = 0;
    StoreProgress progreso;
    // Started again with each run of the store (another desk's lock runs it again whole).
    progreso.started = [&](int max) {
        // Without this reset, a store that is run again after step 40 would go on at 41 and push
        // the bar past its maximum.
        posicion = 0;
        FrEspere->setCaption(QStringLiteral("Guardando datos... ESPERE"));
        FrEspere->setMaximum(max);
        FrEspere->setValue(0);
        FrEspere->showInFront();
        dejarRespirar();
    };
    progreso.step = [&](const QString& caption) {
        FrEspere->setValue(++posicion);
        FrEspere->setCaption(caption);
        dejarRespirar();
    };
    try {
        Grabar_Viajes(conexionPrincipal(), *Report, G().No_Incluir_Rodeos, progreso);
        Report->populate();
        // Has to follow the store, since it works on the database and the new readings must be
        // there to get their prescribed kilos.
        schema::hooks::Completar_Kg_Prescriptos(conexionPrincipal());
    } catch (const VbError& e) {
        Report->populate();
        FrEspere->hide();
        ui::showError(errorEnFormulario(e, QStringLiteral("CmdGrabar_Click"), kScreen), this);
        return;
    }
    ui::MsgBox(kViajesGuardados, ui::Buttons::Ok, ui::Icon::Information, kProgramTitle, this);
    // Runs after the trips are stored and reported, so a failure in it shows its own error and
    // leaves them saved. The busy flag is still held.
    if (G().Actualizar_Cabezas_Nube) SincroCab();
    FrEspere->hide();
}

// Doesn't test or set m_ocupada itself: it relies on cmdgrabar_Click holding the flag, because it
// lets events through as well.
void FrmSucesos::SincroCab() {
    FrEspere->setCaption(QStringLiteral("Espere...Actualizando Cabezas de Rodeos"));
    FrEspere->showInFront();
    dejarRespirar();
    int posicion = 0;
    SincroResult r;
    try {
        // The namespace is needed: inside the class the plain name finds this method, which hides
        // the free function that does the work.
        r = exchange::SincroCab(
            conexionPrincipal(),
            [&](int max) {  // again with each run of the writes
                posicion = 0;
                FrEspere->setCaption(QStringLiteral("Espere...Sincronizando con la ultima lectura de Cabezas"));
                FrEspere->setMaximum(max);
                FrEspere->setValue(0);
            },
            [&](const QString& caption) {
                FrEspere->setCaption(caption);
                FrEspere->setValue(++posicion);
                dejarRespirar();
            });
    } catch (const VbError& e) {
        FrEspere->hide();
        // The error is titled with FrmRodeos as its form, not with this screen's name as in the
        // other handlers.
        ui::showError(errorEnFormulario(e, QStringLiteral("SincroCab"), QStringLiteral("FrmRodeos")), this);
        return;
    }
    FrEspere->hide();
    ui::MsgBox(kCabezasActualizadas + r.report, ui::Buttons::Ok, ui::Icon::Information, kProgramTitle, this);
}

}  // namespace pellavo::exchange
