// EnviarQB: the programme send of the trip window. The button "Enviar QB"
// pops the menu "ENVIAR": "Nube" (the cloud's database when the company's
// cloud access is exactly "ODBC", else its web service) and "Conexion
// Directa" (one tablet over the local network, on the port the download
// uses too: PuertoTablet: of Seteos_Nube.ini, 4999 unless set).
//
// A send runs, in order: the cloud account check (cloud only) or the tablet
// connection, awaited with a time-out (tablet only); the milk-production
// sync when it is automatic; the prescription snapshot; every batch built;
// then the deletes and inserts (cloud) or the records streamed (tablet).
// Anything that fails before the deletes stops the send with nothing sent.
//
// - Database route: the deletes and inserts in one remote transaction,
//   rolled back whole on any refusal.
// - Web route: every reply's status is read, a missing reply is a failure;
//   a refusal of sections 1 to 8 stops the send with its message, of
//   sections 9 to 14 goes on, and the end names the tables left without the
//   client's rows instead of claiming success.
// - Tablet: each record written whole and flushed, then a pause on a timer
//   (the window stays responsive); a lost link stops the stream with a
//   message. Whatever the tablet sends back is read and dropped as it
//   comes, so a tablet that floods the link costs no memory.
// A second send is refused while one runs.
#pragma once
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>

#include "trips/dispatch/program/Snapshot.h"

class QMenu;
class QAction;
class QTcpSocket;

namespace pellavo::planning {
class FrmViajes;
}
namespace pellavo::exchange {
class CloudChannel;
}

namespace pellavo::program {

struct Programa;

inline const QString kIpPorDefecto = QStringLiteral("192.168.1.100");
inline const QString kEnvioEnCurso = QStringLiteral("Ya hay un envío de la programación en curso; espere a que termine");
inline const QString kEnvioExitoso = QStringLiteral("Se envió correctamente la informacion al servidor");
inline const QString kEnvioExitosoDispositivo =
    QStringLiteral("Se envió correctamente la informacion al Dispositivo Conectado ");
inline const QString kTituloExito = QStringLiteral("Informacion... Exitosa");

struct AjustesEnvio {
    int pausaConexionMs = 500;  // after the tablet connects
    int pausaRegistroMs = 100;  // after each record to the tablet
    int pausaFinMs = 500;       // after 'fin'
    int esperaConexionMs = -1;  // tablet connect time-out; -1: the cloud settings' one
    int esperaEscrituraMs = 5000;  // a record not taken by the link in this time is a lost link
};

using GuardarInstantanea =
    std::function<ResultadoInstantanea(db::Connection&, const planning::ListadoViajes&, const planning::EntradasViajes&)>;
using SincronizarProduccion = std::function<void(bool quiet)>;

// Times of the last send, in milliseconds.
struct TiemposEnvio {
    qint64 armado = 0;   // every batch built
    qint64 red = 0;      // waiting on the server or the link (pauses included)
    qint64 total = 0;    // from the menu item to the end message
    qint64 propio() const { return total - red; }
};

class Despacho : public QObject {
    Q_OBJECT
public:
    // The window's dispatch, made on first use.
    static Despacho& de(planning::FrmViajes& window);
    explicit Despacho(planning::FrmViajes& window);
    ~Despacho() override;

    // ---- state of the window
    QString Modo_Envio;      // "ODBC", "Nube" or "WIFI"
    QString IP_Dispositivo;  // the tablet address typed last
    QMenu* mnu = nullptr;
    QAction* nube = nullptr;
    QAction* dire = nullptr;

    AjustesEnvio ajustes;
    GuardarInstantanea guardar;         // Guardar_Prescripciones unless a test sets another
    SincronizarProduccion sincronizar;  // Sincronizar_Produccion unless a test sets another
    const TiemposEnvio& tiempos() const { return m_tiempos; }

    void CmdEnviar_Click();
    void nube_Click();
    void dire_Click();
    void EnviarQB();

    // True while a send runs (in any window).
    static bool enCurso();

private:
    bool conectarTableta();
    bool enviarWeb(const Programa& p, exchange::CloudChannel& canal);
    bool enviarBase(const Programa& p, exchange::CloudChannel& canal);
    bool enviarTableta(const Programa& p);
    bool esperar(int ms);
    void terminar();

    QPointer<planning::FrmViajes> m_w;
    QTcpSocket* ws = nullptr;
    TiemposEnvio m_tiempos;
};

// The shell's hook: the button of the trip window pops this window's menu.
void instalarEnvioPrograma();

}  // namespace pellavo::program
