// Feeding outflows: feeding done without a mixer reading, built from a
// recipe and the herds that ate it, and stored either as one trip reading
// made by the program (negative id) or as a daily template that the
// automatic trips turn into one reading a day. Every save stores one
// prescription snapshot that its readings and templates point to.
//
// The outflow screen keeps its pending outflows as Egreso values and shows
// them; composition, save, snapshot and the template reads live here so that
// they can run without the screen.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QTime>
#include <QtCore/QVariant>
#include <functional>
#include <optional>
#include <vector>

#include "core/vb/ErrorMessages.h"
#include "core/vb/VbError.h"

namespace pellavo::db {
class Connection;
}
namespace pellavo::planning {
struct RecetaEditor;
}

namespace pellavo::outflows {

inline const QString kEgresoManual = QStringLiteral("Egreso Manual");
inline const QString kEgresoAutomatizado = QStringLiteral("Egreso Automatizado");
inline const QString kTurnoEgreso = QStringLiteral("Egreso por Alimentacion");

inline const QString kSinReceta = QStringLiteral("Debe seleccionar una receta");
inline const QString kSinRodeo = QStringLiteral("Debe seleccionar un Rodeo por lo menos");
inline const QString kRecetaSinKilos =
    QStringLiteral("Las líneas de la receta elegida suman 0 kg tal cual: no se puede repartir el egreso entre ellas.");
inline const QString kGuardado = QStringLiteral("Datos guardados correctamente");

// One load of an outflow: a line of the recipe.
struct CargaEgreso {
    qint64 idAlim = 0;
    QString nombre;
    double porcentaje = 0;  // share of the load in percent, two decimals
    double kgTc = 0;        // as-fed kilograms, whole
    double kgMs = 0;        // dry-matter kilograms, whole
    double ms = 0;          // the feed's dry-matter fraction, two decimals
    double precio = 0;
    QString tipo;           // "Alimento" or "Concentrado"
};

// One unload of an outflow: a ticked herd with its kilograms.
struct DescargaEgreso {
    QString idRodeo;
    QString nombre;
    double kgCab = 0;    // kilograms per head, two decimals
    double kgTotal = 0;  // the herd's kilograms, whole
    QVariant orden;
    double cabezas = 0;
    QVariant categoria, actividad, corral;
};

struct Egreso {
    QDate fecha;
    QTime hora;  // to the minute
    bool automatizado = false;
    QString receta;
    qint64 idReceta = 0;
    double ms = 0;        // the recipe's dry matter in percent
    double kgTotal = 0;   // the outflow's kilograms: the sum of its unloads
    double cabTot = 0;    // the heads of its herds
    std::vector<CargaEgreso> cargas;
    std::vector<DescargaEgreso> descargas;

    QString escenario() const { return automatizado ? kEgresoAutomatizado : kEgresoManual; }
};

// A herd of the outflow frame.
struct RodeoEgreso {
    QString id;
    QString nombre;
    double cabezas = 0;
    QVariant orden, categoria, actividad, corral;
    bool marcado = false;
    std::optional<double> kgCab;    // as shown, two decimals
    std::optional<double> kgTotal;  // as shown, whole
};

// The herd's kilograms from kilograms per head (heads × value, whole).
void ponerKgCab(RodeoEgreso& rodeo, double kgCab);
// The herd's kilograms per head from its kilograms; false (nothing
// changed) for a herd without heads.
bool ponerKgTotal(RodeoEgreso& rodeo, double kgTotal);

// Heads and kilograms of the ticked herds that have kilograms.
struct Totales {
    double cabezas = 0;
    double kg = 0;
};
Totales totalizar(const std::vector<RodeoEgreso>& rodeos);

// Insertar Registro: one outflow from the ticked recipe (nullptr: none) and
// the ticked herds with kilograms, in the order given. Either the outflow
// or the refusal's text.
struct Composicion {
    std::optional<Egreso> egreso;
    QString rechazo;
};
Composicion componerEgreso(const planning::RecetaEditor* receta, const std::vector<RodeoEgreso>& rodeos,
                           const QDate& fecha, const QTime& hora, bool automatizado);

// Cargar_Recetas: every recipe with its lines and components, priced by the
// outflow's rules (a composition whose proportions add up to 0 costs 0).
std::vector<planning::RecetaEditor> leerRecetasEgreso(db::Connection& conn);

// Cargar_Rodeo: every herd, in the numeric order of its id, unticked.
std::vector<RodeoEgreso> leerRodeosEgreso(db::Connection& conn);

// ------------------------------------------------------------------ save

// A snapshot that could not be stored; the save ends with its message.
class FalloInstantanea : public VbError {
public:
    FalloInstantanea(const VbError& e, ErrorMessage mensaje) : VbError(e), m_mensaje(std::move(mensaje)) {}
    const ErrorMessage& mensaje() const { return m_mensaje; }

private:
    ErrorMessage m_mensaje;
};

// Guardar_Prescripciones: the prescription of one save, inside the caller's
// transaction as a savepoint of its own: the header (today, now, the milk
// price), trips 1…n in the order given with their loads and unloads (kilos
// per head as porc), and the copies of feeds (kind, price), compositions,
// herds and bunk readings. Any failure, a price look-up's included, rolls
// its savepoint back and raises FalloInstantanea (another desk's lock:
// LockConflict, for the caller's transaction to run again). precioLeche is the
// screen's milk price: kept when no milk price is stored, else replaced.
qint64 guardarPrescripcionEgresos(db::Connection& conn, const std::vector<Egreso>& egresos, const QDateTime& momento,
                                  double& precioLeche, const std::function<void()>& ceder = {});

struct OpcionesGrabado {
    QDateTime momento;  // the computer's clock when invalid
    std::function<void()> ceder;
    double precioLeche = 0;  // the screen's milk price
    // Called inside the transaction after the snapshot (tests force faults).
    std::function<void(db::Connection&)> trasInstantanea;
};

struct ResultadoGrabado {
    bool grabado = false;
    qint64 idPrescripcion = 0;
    std::vector<qint64> ids;  // per outflow: the reading's or template's id
    double precioLeche = 0;
    std::optional<ErrorMessage> error;  // shown by the caller; nothing stored
};

// cmdgrabar: one transaction: the snapshot, then each manual outflow as a
// reading (ids below the lowest negative reading id, or from -1) and each
// automated one as a template (Actualizado the later of yesterday and its
// date less one day). With `reemplaza` the template of that id is deleted
// first and its Actualizado kept. All or nothing.
ResultadoGrabado grabarEgresos(db::Connection& conn, const std::vector<Egreso>& egresos,
                               std::optional<qint64> reemplaza, const OpcionesGrabado& opciones = {});

// --------------------------------------------------------------- templates

struct PlantillaLista {
    qint64 id = 0;
    QVariant fecha, receta, cabTot, kgTotPres;
    struct Carga {
        QVariant hora, descripcion, porcentaje, kgSug;
    };
    struct Descarga {
        QVariant cabezas, descripcion, kgSug, kgReal;
    };
    std::vector<Carga> cargas;
    std::vector<Descarga> descargas;
};
// Cargar_Viajes_Automaticos: every template with its loads and unloads, in
// three reads.
std::vector<PlantillaLista> leerPlantillas(db::Connection& conn);

struct PlantillaEdicion {
    bool existe = false;
    qint64 idReceta = 0;
    QDate fecha;
    struct Descarga {
        qint64 idRodeo = 0;
        double kgCab = 0;  // the stored kilograms per head
        QTime hora;
    };
    std::vector<Descarga> descargas;
};
// What "Modificar" loads back: the template's recipe, date and unloads.
PlantillaEdicion leerPlantilla(db::Connection& conn, qint64 id);

// "Eliminar": the templates (loads and unloads with them) in one
// transaction; ids of 0 are skipped. Returns how many were deleted.
int eliminarPlantillas(db::Connection& conn, const QList<qint64>& ids);

}  // namespace pellavo::outflows
