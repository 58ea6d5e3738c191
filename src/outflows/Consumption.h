// Consumption per herd: what the ticked herds were fed, per pen and date,
// from the trip readings (mixer trips and outflows alike).
//
// The trips of the range, their loads and the ticked herds' unloads are
// read apart, each found by trip, and combined in memory: a herd's part of
// a load is the load's kilograms × the herd's unloaded kilograms ÷ the
// trip's kilograms (real, or suggested), trips of total 0 left out. A
// reading counts for its day, whatever its hour. Per pen and date the heads
// are the ticked herds' heads, each herd counted once, and "Promedio"
// averages the litres those herds gave in their milkings of that date.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace pellavo::db {
class Connection;
class Recordset;
}  // namespace pellavo::db

namespace pellavo::outflows {

inline const QString kNoProgramado = QStringLiteral("No Programado");
inline const QString kDesconocido = QStringLiteral("Desconocido");
inline const QString kSinDatosAlimentacion = QStringLiteral("No existen datos de alimentacion");

struct FiltroConsumo {
    QStringList rodeos;  // herd names as the unloads record them
    QDate desde, hasta;  // both included
    bool real = true;    // "Real"; false: "Sugerido"
    qint64 operario = 0; // the unloads' operator; 0: any
};

struct LineaConsumo {
    QDate fecha;
    double cabezas = 0;
    double promedio = 0;  // litres per head, one decimal
    double kgTc = 0;      // as-fed kilograms per head
    double kgMs = 0;      // dry-matter kilograms per head
    std::optional<double> pctMs;       // dry matter of the ration, percent
    std::optional<double> conversion;  // "Promedio" per dry-matter kilogram
    std::vector<std::optional<double>> alimentos;  // per feed column, as the check boxes ask
};

struct CorralConsumo {
    QString texto;  // the pen, or "No Programado"
    std::vector<LineaConsumo> lineas;
};

struct InformeConsumo {
    QStringList alimentos;  // feed columns, in order of first appearance
    std::vector<CorralConsumo> corrales;
    bool vacio() const { return corrales.empty(); }
};

// No herd, or a reversed range: empty, without a query.
InformeConsumo consultarConsumo(db::Connection& conn, const FiltroConsumo& filtro, bool materiaSeca, bool totales);

// Cargar_Rodeos: the herd names of the unloads, in order.
QStringList leerRodeosConsumo(db::Connection& conn);
// Cargar_Operarios: the operator ids of the unloads with their names from
// the prescriptions ("Desconocido" when none).
std::vector<std::pair<qint64, QString>> leerOperariosConsumo(db::Connection& conn);

// The fixed captions of the grid, before the feed columns.
QStringList columnasFijasConsumo();
// The texts of a date line, in column order (feeds after the fixed ones).
QStringList textosLinea(const LineaConsumo& l, int alimentos);

// The report as a detached table: "Corral" and "Fecha" texts, every other
// field a number (empty cells Null); a pen row, then its date lines.
std::unique_ptr<db::Recordset> tablaConsumo(const InformeConsumo& informe);

}  // namespace pellavo::outflows
