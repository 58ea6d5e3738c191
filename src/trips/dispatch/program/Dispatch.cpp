/*
 * Sends the feeding programme shown in a trips window to the cloud or straight to a tablet. A menu
 * choice sets Modo_Envio and EnviarQB does the rest in a fixed order: collect the listed trips,
 * open or check the link, save the prescription locally, build the programme in memory, transmit
 * it. The three transmitting methods return whether everything went and report their own failures.
 * Waits keep window events running, so a process-wide flag and a task name on the window keep a
 * second send or another task from starting meanwhile.
 */
#include "trips/dispatch/program/Dispatch.h"

#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/VbError.h"
#include "exchange/CloudChannel.h"
#include "exchange/CloudSql.h"
#include "exchange/MilkSync.h"
#include "exchange/TabletLink.h"
#include "trips/dispatch/program/ProgramRecords.h"
#include "trips/planning/FrmViajes.h"
#include "trips/planning/SendHook.h"
#include "core/ui/EventWaits.h"

namespace pellavo::program {

namespace {

using planning::FrmViajes;

const QString kError = QStringLiteral("Error");
const QString kPantalla = QStringLiteral("FrmViajes");

// The account check on "/vremoto.php?", then the data address with the
// machine's proxy setting said explicitly.
constexpr exchange::ChannelVariant kEnvio{exchange::CheckAddress::Endpoint, exchange::ProxySetting::NotSet, false,
                                          exchange::DataAddress::Company,   exchange::ProxySetting::Default,
                                          exchange::RemoteAccount::Company, false};

// Shared by every Despacho, so a send in one window also blocks the others. EnviarQB sets it and
// its scope guard clears it. It needs no lock as long as sends start on the GUI thread, where
// nested event loops are what lets a second click in.
bool s_enCurso = false;

// The most the tablet socket holds of what comes back before it is dropped.
constexpr qint64 kLecturaDescartada = 64 * 1024;

// The main connection must already be set in the globals when this is called, since the pointer is
// dereferenced as it is.
db::Connection& conn() { return *G().Conexion_Principal; }

// The tables of a list, for a message: "alimentos, concentrados".
QString nombres(const std::vector<Tabla>& tablas) {
    QStringList out;
    for (Tabla t : tablas) out << seccion(t).nombre;
    return out.join(QStringLiteral(", "));
}

}  // namespace

// Keeps one Despacho per window: it is found again by the object name its constructor sets, so
// both places must use the same text. The window is the parent and owns it, which is why the bare
// new needs no delete.
Despacho& Despacho::de(FrmViajes& window) {
    if (auto* d = window.findChild<Despacho*>(QStringLiteral("despacho"), Qt::FindDirectChildrenOnly)) return *d;
    return *new Despacho(window);
}

Despacho::Despacho(FrmViajes& window) : QObject(&window), m_w(&window) {
    setObjectName(QStringLiteral("despacho"));
    // The save and the production sync are held as replaceable functions. EnviarQB calls guardar
    // without testing it, so it must stay set, while an empty sincronizar just skips that step.
    guardar = [](db::Connection& c, const planning::ListadoViajes& l, const planning::EntradasViajes& e) {
        return Guardar_Prescripciones(c, l, e);
    };
    sincronizar = &exchange::Sincronizar_Produccion;
    mnu = new QMenu(QStringLiteral("ENVIAR"), &window);
    mnu->setObjectName(QStringLiteral("mnu"));
    nube = mnu->addAction(QStringLiteral("Nube"));
    nube->setObjectName(QStringLiteral("nube"));
    dire = mnu->addAction(QStringLiteral("Conexion Directa"));
    dire->setObjectName(QStringLiteral("dire"));
    connect(nube, &QAction::triggered, this, &Despacho::nube_Click);
    connect(dire, &QAction::triggered, this, &Despacho::dire_Click);
    ws = new QTcpSocket(this);
    ws->setObjectName(QStringLiteral("ws"));
    // A tablet answers nothing to a programme: whatever comes is dropped.
    ws->setReadBufferSize(kLecturaDescartada);
    connect(ws, &QTcpSocket::readyRead, this, [this] { ws->skip(ws->bytesAvailable()); });
}

Despacho::~Despacho() = default;

bool Despacho::enCurso() { return s_enCurso; }

void Despacho::CmdEnviar_Click() {
    if (!m_w) return;
    // At the lower left corner of the button.
    const QPoint abajo = m_w->CmdEnviar->mapTo(m_w.data(), QPoint(0, m_w->CmdEnviar->height()));
    // popup returns at once, unlike exec; the choice arrives later through the triggered signals
    // of the two actions.
    mnu->popup(m_w->mapToGlobal(abajo));
}

void Despacho::nube_Click() {
    if (s_enCurso) {
        ui::MsgBox(kEnvioEnCurso, ui::Buttons::Ok, ui::Icon::Exclamation);
        return;
    }
    // Any connection type other than "ODBC", an empty one included, goes by the web route.
    Modo_Envio = G().Tipo_Conexion_Nube == QLatin1String("ODBC") ? QStringLiteral("ODBC") : QStringLiteral("Nube");
    EnviarQB();
}

void Despacho::dire_Click() {
    if (s_enCurso) {
        ui::MsgBox(kEnvioEnCurso, ui::Buttons::Ok, ui::Icon::Exclamation);
        return;
    }
    // Asked here so that a busy window stops the user before the address prompt and the
    // connection. EnviarQB asks again, because the prompt and the waits let other events run in
    // between.
    if (m_w && !m_w->libreParaTarea()) return;
    if (IP_Dispositivo.isEmpty()) IP_Dispositivo = kIpPorDefecto;
    IP_Dispositivo = ui::InputBox(QStringLiteral("Ingrese la direccion IP del Dispositivo a conectarse"),
                                  QStringLiteral("Conexion Directa Via WIFI"), IP_Dispositivo, m_w.data())
                         .trimmed();
    // The address lives in the member, so the next prompt offers the last one typed. Leaving it
    // blank stops the send, and the next prompt starts from the default again.
    if (IP_Dispositivo.isEmpty()) return;
    if (!conectarTableta()) return;
    // Set only once the tablet has answered; EnviarQB does not connect by itself on this route, it
    // only checks that the socket is still connected.
    Modo_Envio = QStringLiteral("WIFI");
    EnviarQB();
}

// Waits on a timer with the window's events running.
bool Despacho::esperar(int ms) {
    // With no pause asked for, pending events still get one turn, so the window keeps repainting
    // between records.
    if (ms <= 0) {
        ui::letEventsThrough();
        return true;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    ui::runEventLoop(loop);
    return true;
}

bool Despacho::conectarTableta() {
    QElapsedTimer reloj;
    reloj.start();
    // Drops whatever link an earlier send left open, so each direct send starts on a new
    // connection, even to the same address.
    ws->abort();
    const exchange::TabletOptions tableta = exchange::tabletOptions(IP_Dispositivo);
    // A negative setting means the tablet's own limit applies; zero or more replaces it. For
    // example, -1 uses connectTimeoutMs and 2500 waits two and a half seconds.
    const int espera = ajustes.esperaConexionMs >= 0 ? ajustes.esperaConexionMs : tableta.connectTimeoutMs;
    bool agotado = false;
    {
        QEventLoop loop;
        QTimer tope;
        tope.setSingleShot(true);
        connect(&tope, &QTimer::timeout, &loop, [&] {
            agotado = true;
            loop.quit();
        });
        // Using the local loop as receiver ties these connections to its life: they vanish at the
        // end of the block, so later socket signals cannot reach a loop that is gone.
        connect(ws, &QTcpSocket::connected, &loop, &QEventLoop::quit);
        connect(ws, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
        ws->connectToHost(IP_Dispositivo, tableta.port);
        tope.start(espera);
        // A refusal may come back before the loop runs.
        const auto state = ws->state();
        // Once the attempt is settled, its signal has already fired and a quit before the loop
        // starts has no effect, so running the loop then would sit out the whole time limit.
        if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState) ui::runEventLoop(loop);
    }
    if (ws->state() != QAbstractSocket::ConnectedState) {
        // A timeout leaves no useful text in the socket, so it gets its own. Dividing by 1000.0
        // keeps fractions: 2500 ms reads as 2.5 seconds.
        const QString porque = agotado ? QStringLiteral("no respondió en %1 segundos").arg(espera / 1000.0)
                                       : ws->errorString();
        ws->abort();
        ui::MsgBox(QStringLiteral("Error de conexion WIFI con el Dispositivo %1 (puerto %2): %3; no se envió nada")
                       .arg(IP_Dispositivo)
                       .arg(tableta.port)
                       .arg(porque),
                   ui::Buttons::Ok, ui::Icon::Critical, kError, m_w.data());
        return false;
    }
    // Each record leaves at once, not held back to join the next.
    ws->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    esperar(ajustes.pausaConexionMs);
    m_tiempos.red += reloj.elapsed();
    return true;
}

void Despacho::terminar() {
    if (m_w) m_w->FrEspere->hide();
}

void Despacho::EnviarQB() {
    if (s_enCurso) {
        ui::MsgBox(kEnvioEnCurso, ui::Buttons::Ok, ui::Icon::Exclamation);
        return;
    }
    if (!m_w) return;
    // The window's print and a send never run together.
    if (!m_w->libreParaTarea()) return;
    s_enCurso = true;
    m_w->Tarea_En_Curso = QStringLiteral("el envío");
    const QPointer<FrmViajes> ventana = m_w.data();
    // Runs on each return from here on, including the early ones. It captures only a guarded
    // pointer to the window and not this object, which is the window's child, so the flag is
    // cleared even if the window was destroyed while events ran.
    const auto fin = qScopeGuard([ventana] {
        s_enCurso = false;
        if (ventana) ventana->Tarea_En_Curso.clear();
    });
    const qint64 redConexion = m_tiempos.red;
    m_tiempos = {};
    m_tiempos.red = Modo_Envio == QLatin1String("WIFI") ? redConexion : 0;
    QElapsedTimer total;
    total.start();
    FrmViajes& w = *m_w;
    ui::WaitFrame& espera = *w.FrEspere;

    // The trips the list shows, collapsed first: group and summary rows keep
    // their places in the sequence.
    ui::ReportGrid& report = *w.Report;
    for (int i = 0; i < report.recordCount(); ++i) report.record(i)->setExpanded(false);
    // Holds pointers into the window's trip list, and filas passes them on to armarPrograma, so
    // the list must not be rebuilt before the programme has been built.
    QHash<qint64, const planning::ViajeListado*> porId;
    for (const planning::ViajeListado& v : w.listado().viajes) porId.insert(v.id, &v);
    std::vector<FilaPrograma> filas;
    for (int i = 0; i < report.rowCount(); ++i) {
        const ui::ReportRow row = report.row(i);
        const ui::ReportRecord* r = row.record();
        // Only trip records with child records are sent, each with its row position in the whole
        // report. With a group row at 0, a trip at 1, a summary at 2 and a trip at 3, the
        // positions kept are 1 and 3.
        if (row.isGroupRow() || !r || r->childCount() == 0 || FrmViajes::tipo(r) != FrmViajes::Fila::Viaje) continue;
        const planning::ViajeListado* v = porId.value(r->text(FrmViajes::ColId).toLongLong());
        if (v) filas.push_back({i, v});
    }
    // One trip without computed kilos stops the whole programme, and it does so before the
    // prescription is saved or any of it transmitted.
    const std::vector<qint64> sinCalculo = viajesSinCalculo(filas);
    if (!sinCalculo.empty()) {
        QStringList ids;
        for (qint64 id : sinCalculo) ids << QString::number(id);
        ui::MsgBox(QStringLiteral("No se puede enviar la programacion: no se pudieron calcular los kilos del viaje %1. "
                                  "Revise los datos seleccionados en ESCENARIO, RECETAS Y RODEOS")
                       .arg(ids.join(QStringLiteral(", "))),
                   ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle, &w);
        return;
    }

    espera.setCaption(QStringLiteral("Iniciando conexion con el servidor"));
    espera.setMaximum(report.recordCount());
    espera.setValue(0);
    espera.showInFront();

    const bool nubeOdbc = Modo_Envio == QLatin1String("ODBC");
    const bool nubeWeb = Modo_Envio == QLatin1String("Nube");
    std::unique_ptr<exchange::CloudChannel> canal;
    DatosEnvio datos;
    if (nubeOdbc || nubeWeb) {
        QElapsedTimer reloj;
        reloj.start();
        canal = std::make_unique<exchange::CloudChannel>(kEnvio, nubeOdbc ? exchange::CloudRoute::Database
                                                                          : exchange::CloudRoute::Web);
        // Starts as refused, so only an explicit acceptance from the channel lets the send go on.
        exchange::ChannelStart inicio = exchange::ChannelStart::Refused;
        try {
            inicio = canal->start();
        } catch (const VbError&) {
            inicio = exchange::ChannelStart::Refused;  // no connection, no reply: the account is not confirmed
        }
        m_tiempos.red += reloj.elapsed();
        if (inicio != exchange::ChannelStart::Accepted) {
            terminar();
            exchange::showChannelStop(inicio);
            return;
        }
        datos.cliente = canal->clientId();
    } else {
        if (ws->state() != QAbstractSocket::ConnectedState) {
            terminar();
            ui::MsgBox(QStringLiteral("Se perdió la conexion WIFI con el Dispositivo %1; no se envió nada").arg(IP_Dispositivo),
                       ui::Buttons::Ok, ui::Icon::Critical, kError, &w);
            return;
        }
        // No server confirms the account on the direct route, so the client id comes from the
        // local setting, or is 0 when that does not parse.
        datos.cliente = exchange::parseClientId(G().Id_Cliente_Nube).value_or(0);
    }

    // Comes before the planning data is read below, so the prescription is saved from whatever
    // state the synchronisation leaves.
    if (G().Sinc_Produccion_Auto) {
        espera.setCaption(QStringLiteral("Sincronizando produccion diaria"));
        ui::letEventsThrough();
        QElapsedTimer reloj;
        reloj.start();
        if (sincronizar) sincronizar(true);
        m_tiempos.red += reloj.elapsed();
        if (!m_w) return;
    }

    espera.setCaption(QStringLiteral("Guardando Prescripciones"));
    ui::letEventsThrough();
    ResultadoInstantanea foto;
    // The save comes before any transmission because the programme carries the new prescription's
    // id. None of the three routes below removes the saved prescription when the transmission
    // fails.
    try {
        const planning::EntradasViajes entradas = planning::EntradasViajes::leer(conn());
        foto = guardar(conn(), w.listado(), entradas);
    } catch (const VbError& e) {
        foto.grabada = false;
        foto.error = e.description();
    }
    if (!foto.grabada) {
        terminar();
        QString texto = QStringLiteral("No se pudo guardar la prescripcion; no se envió nada");
        if (!foto.error.isEmpty()) texto += QStringLiteral("\n") + foto.error;
        ui::MsgBox(texto, ui::Buttons::Ok, ui::Icon::Critical, kError, &w);
        return;
    }
    w.Id_Prescripcion_Actual = foto.idPrescripcion;
    datos.idPrescripcion = foto.idPrescripcion;

    espera.setCaption(QStringLiteral("Enviando... Viajes"));
    Programa programa;
    {
        QElapsedTimer reloj;
        reloj.start();
        try {
            int avance = 0;
            // The whole programme is built before its first byte leaves, so a VbError here cannot
            // leave the server or the tablet with half of it. The callback moves the progress bar
            // one step per call.
            programa = armarPrograma(conn(), filas, datos, [&] { espera.setValue(++avance); });
        } catch (const VbError& e) {
            terminar();
            ui::showError(e, QStringLiteral("EnviarQB"), kPantalla, &w);
            return;
        }
        m_tiempos.armado = reloj.elapsed();
    }
    // A failed price look-up is told once per send, whichever step met it first.
    if (foto.avisoPrecios) ui::showError(*foto.avisoPrecios, &w);
    else if (programa.avisoPrecios) ui::showError(*programa.avisoPrecios, &w);

    bool ok = false;
    if (nubeOdbc) ok = enviarBase(programa, *canal);
    else if (nubeWeb) ok = enviarWeb(programa, *canal);
    else ok = enviarTableta(programa);
    m_tiempos.total = total.elapsed();
    if (!m_w) return;
    terminar();
    // Silent on purpose here: the route that failed has already shown its own message.
    if (!ok) return;
    if (nubeOdbc || nubeWeb)
        ui::MsgBox(kEnvioExitoso, ui::Buttons::Ok, ui::Icon::Information, kTituloExito, &w);
    else
        ui::MsgBox(kEnvioExitosoDispositivo + IP_Dispositivo, ui::Buttons::Ok, ui::Icon::Information, kTituloExito, &w);
}

// One remote transaction: every delete, then every insert; any refusal
// leaves the server as it was.
bool Despacho::enviarBase(const Programa& p, exchange::CloudChannel& canal) {
    QElapsedTimer reloj;
    reloj.start();
    db::Connection& remota = canal.remote();
    const QStringList borrados = borradosBaseDeDatos(canal.clientId());
    QString fallo;
    QString porque;
    bool rechazado = false;
    try {
        remota.beginTrans();
        for (const QString& sql : borrados) {
            // fallo is set ahead of each statement, so when one throws, the handler below shows
            // the message of the step that was under way.
            fallo = QStringLiteral("No se pudo borrar la programacion anterior del servidor");
            remota.execute(sql);
        }
        for (const Lote& l : p.lotes) {
            // An empty batch has no statement to run; for it, only the deletes above count.
            if (l.vacio()) continue;
            const Seccion& s = seccion(l.tabla);
            if (!s.leyenda.isEmpty() && m_w) m_w->FrEspere->setCaption(s.leyenda);
            fallo = s.error;
            remota.execute(l.sentencia());
        }
        remota.commitTrans();
    } catch (const VbError& e) {
        rechazado = true;
        porque = e.description();
        try {
            // The level is tested because the error may come from beginTrans itself, with nothing
            // to roll back. A failing rollback is swallowed so that the message keeps the first
            // error.
            if (remota.transactionLevel() > 0) remota.rollbackTrans();
        } catch (const VbError&) {
        }
    }
    m_tiempos.red += reloj.elapsed();
    if (!rechazado) return true;
    terminar();
    ui::MsgBox(fallo + QStringLiteral("\nNo se cambió nada en el servidor: ") + porque, ui::Buttons::Ok,
               ui::Icon::Critical, kError, m_w.data());
    return false;
}

// One request per statement, every status read.
bool Despacho::enviarWeb(const Programa& p, exchange::CloudChannel& canal) {
    QElapsedTimer reloj;
    auto escribir = [&](const QString& sql) {
        reloj.start();
        bool ok = false;
        try {
            ok = canal.write(sql);
        } catch (const VbError&) {
            ok = false;  // no reply: not accepted
        }
        m_tiempos.red += reloj.elapsed();
        return ok;
    };
    // A table whose old rows could not be deleted gets none of its new ones.
    std::array<bool, kSecciones> borrado{};
    const QStringList borrados = borradosWeb(canal.clientId());
    const std::array<Tabla, kSecciones> orden = ordenBorradosWeb();
    // Statement i deletes the rows of table orden[i], so both lists must keep the same order and
    // length. The result is stored under the table's own value, which must lie between 0 and
    // kSecciones - 1, so the loop below can look it up by table.
    for (int i = 0; i < kSecciones; ++i) borrado[size_t(orden[size_t(i)])] = escribir(borrados[i]);

    std::vector<Tabla> sinDatos;
    QStringList errores;
    for (const Lote& l : p.lotes) {
        const Seccion& s = seccion(l.tabla);
        if (!s.leyenda.isEmpty() && m_w) m_w->FrEspere->setCaption(s.leyenda);
        // Starts from the outcome of the delete: a table whose delete failed counts as failed
        // without a request, and an empty batch counts as done once its delete was accepted.
        bool ok = borrado[size_t(l.tabla)];
        if (ok && !l.vacio()) ok = escribir(l.sentencia());
        if (ok) continue;
        // Sections marked detiene end the send at the first failure; the others are noted and the
        // rest still goes. There is no transaction on this route, so requests accepted earlier
        // stay on the server either way.
        if (s.detiene) {
            terminar();
            ui::MsgBox(s.error, ui::Buttons::Ok, ui::Icon::Critical, kError, m_w.data());
            return false;
        }
        sinDatos.push_back(l.tabla);
        errores << s.error;
    }
    if (sinDatos.empty()) return true;
    terminar();
    ui::MsgBox(errores.join(QStringLiteral("\n")) +
                   QStringLiteral("\nLa programacion se envió, pero estas tablas quedaron sin los datos de la empresa en "
                                  "el servidor: ") +
                   nombres(sinDatos) + QStringLiteral(". Vuelva a enviar para completarlas."),
               ui::Buttons::Ok, ui::Icon::Critical, kError, m_w.data());
    return false;
}

// Every record written whole and flushed, the link checked after each.
bool Despacho::enviarTableta(const Programa& p) {
    QElapsedTimer reloj;
    reloj.start();
    auto escribir = [&](const QByteArray& bytes) {
        if (ws->state() != QAbstractSocket::ConnectedState) return false;
        if (ws->write(bytes) != bytes.size()) return false;
        ws->flush();
        // flush may leave part of the record in the socket's buffer, and bytesWritten may come for
        // just a piece of it, so the loop ends only when the buffer is empty, the link drops or
        // the time runs out.
        if (ws->bytesToWrite() > 0) {
            QEventLoop loop;
            QTimer tope;
            tope.setSingleShot(true);
            connect(&tope, &QTimer::timeout, &loop, &QEventLoop::quit);
            connect(ws, &QTcpSocket::bytesWritten, &loop, [&] {
                if (ws->bytesToWrite() == 0) loop.quit();
            });
            connect(ws, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
            connect(ws, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
            tope.start(ajustes.esperaEscrituraMs);
            ui::runEventLoop(loop);
        }
        // Judged by the state of the socket and not by which signal ended the wait, so a timeout
        // with bytes still pending counts as a failure.
        return ws->state() == QAbstractSocket::ConnectedState && ws->bytesToWrite() == 0;
    };
    // The extra one is the closing mark. With 12 records the total is 13, and if the sixth record
    // fails the message says 5 of 13.
    const size_t total = p.flujo.size() + 1;
    size_t enviados = 0;
    bool ok = true;
    for (const RegistroTableta& r : p.flujo) {
        if (!escribir(mensajeTableta(r))) {
            ok = false;
            break;
        }
        ++enviados;
        esperar(ajustes.pausaRegistroMs);
        if (!m_w) return false;
    }
    if (ok) {
        // The closing mark goes out only after every record did, so an interrupted programme is
        // never marked as finished.
        ok = escribir(kFinTableta);
        if (ok) {
            ++enviados;
            esperar(ajustes.pausaFinMs);
        }
    }
    m_tiempos.red += reloj.elapsed();
    if (ok) return true;
    // Discards whatever is still buffered and closes the link, so trying again means going through
    // dire_Click and a new connection.
    ws->abort();
    terminar();
    ui::MsgBox(QStringLiteral("Se perdió la conexion WIFI con el Dispositivo %1: llegaron %2 de %3 registros y la "
                              "programacion quedó incompleta. Vuelva a enviarla.")
                   .arg(IP_Dispositivo)
                   .arg(enviados)
                   .arg(total),
               ui::Buttons::Ok, ui::Icon::Critical, kError, m_w.data());
    return false;
}

void instalarEnvioPrograma() {
    // Until this has run, the planning side has no callback from here. The Despacho of a window is
    // created the first time the callback runs for it.
    planning::setEnviarPrograma([](FrmViajes& w) { Despacho::de(w).CmdEnviar_Click(); });
}

}  // namespace pellavo::program
