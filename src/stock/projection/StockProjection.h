// The stock projection without its screen: each feed's daily consumption
// (the last prescription's kilograms, or the real loads of the last day with
// trips), the concentrates broken down into their feeds, and for every row
// its stock now, the consumption and stock projected to a date and its days
// of cover, with the colours of the level bands. Each step reads the
// database a fixed number of times whatever the number of feeds.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <unordered_map>
#include <vector>

#include "stock/StockBalance.h"

namespace pellavo::db {
class Connection;
}

namespace pellavo::stock::projection {

struct OpcionesConsumo {
    bool real = false;                // "Real": loads of the last day with trips; else the last prescription
    bool incluirConcentrados = true;  // "Incluir Con. x Concentrado" (last prescription only)
    qint64 escenario = 0;             // 0 = every scenario (last prescription only)
    QStringList recetas;              // ticked recipe names; empty = every recipe
};

// One feed consumed inside one concentrate of the prescription.
struct LineaDesglose {
    qint64 idConc = 0;
    QString nomConc;
    qint64 idAlim = 0;
    QString nomAlim;
    double kg = 0;
};

struct RenglonConsumo {
    QVariant id;
    QString nombre;
    QString consumo;  // daily kilograms, "#,##0"
    QVariant ms;      // dry matter; invalid on rows the breakdown adds
};

struct ConsumoDiario {
    // False when there is no prescription (no trip reading): nothing else is set.
    bool hayFuente = false;
    QString etiqueta;      // "Datos tomados de ..."
    QString tituloColumna; // caption of the consumption column ("Consumo" when no row)
    std::vector<RenglonConsumo> renglones;
    double total = 0;      // sum of the whole kilograms shown
    std::vector<LineaDesglose> desglose;
};

// Rows in the order of the consumption query (by name), then the feeds only
// the breakdown adds. Errors are raised (VbError).
ConsumoDiario cargarConsumo(db::Connection& conn, const OpcionesConsumo& opciones);

// Text colours (red + 256 green + 65536 blue).
constexpr qint64 kRojo = 255;
constexpr qint64 kNaranja = 33023;
constexpr qint64 kOliva = 49344;
constexpr qint64 kVerde = 32768;
constexpr qint64 kNegro = 0;

// Colour of a stock value v against a daily consumption d, by the company's
// thresholds when they are on (compared with the kilograms) or the fixed bands.
qint64 colorBanda(double v, double d);

struct CeldasProyeccion {
    QString stockActual, consumoProyectado, stockProyectado, enElTiempo;
    qint64 colorActual = 0, colorProyectado = 0, colorTiempo = 0;
};
// One row: balance b, daily consumption d (as shown), days of the projection.
CeldasProyeccion proyectarRenglon(double saldo, double consumoDiario, double dias);

// Feed kinds and balances of every feed for one projection: one kind query
// and one grouped balance (with the FIFO pass of the plain feeds).
struct Saldos {
    enum class Clase { Alimento, Concentrado, Mezcla, Otra };
    std::unordered_map<qint64, Clase> clases;
    std::unordered_map<qint64, SaldoAlimento> saldos;
    // The balance through the slot of the feed's kind; 0 for other kinds
    // and unknown ids.
    double saldo(qint64 id) const;
    Clase clase(qint64 id) const;
};
Saldos leerSaldos(db::Connection& conn);

// Days of the projection: today and the projection date both count.
double diasHasta(const QDate& fecha);

}  // namespace pellavo::stock::projection
