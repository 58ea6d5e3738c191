// The recipe list and the recipe history list as the recipe screen shows
// them: one row per recipe (or history entry) with its lines beneath, a
// concentrate's components beneath its line level by level, and each
// recipe's price per kilogram as fed. Built from a few queries; the screen
// turns the rows into grid records.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <optional>
#include <vector>

#include "core/vb/VbError.h"
#include "recipes/RecipeHistory.h"

namespace pellavo::db {
class Connection;
}

namespace pellavo::recipes {

class BuscadorReceta;

// A line or component row: its cells 0 to 7 as far as they were filled.
// A row whose building failed keeps the cells filled before the failure and
// carries the error, which the screen reports.
struct FilaAlimento {
    QStringList celdas;
    std::optional<VbError> error;
    std::vector<FilaAlimento> hijos;
};

// The running totals of the recipe being listed: kilograms as fed per head
// and their cost.
struct SumasReceta {
    double kgTc = 0;
    double precioTc = 0;
};

// Insertar_Alim: adds the row of a recipe line (linea true) or of a
// concentrate's component under `destino`. Cells: 0 id, 1 name, 2 amount,
// 3 as fed (amount / dry matter for a recalculated line, water excepted),
// 4 dry matter, 5 price ("$ #,##0.00": the current price, or for no as fed
// the price share plus 7 %, or a concentrate's composed price), 6 and 7
// empty. A recipe line adds to the sums. A concentrate lists its components
// beneath it; one it is already inside is listed but not entered again.
void Insertar_Alim(const BuscadorReceta& b, std::vector<FilaAlimento>& destino, qint64 id, double cantidad,
                   const QString& tipo, bool linea, double tc, bool recalcula, SumasReceta& sumas);

// "Alimento" for a feed whose concentrado flag is off, "Concentrado" for any
// other value, an empty one included.
QString tipoDeAlimento(const QVariant& concentrado);

// A line of a listed recipe, as stored.
struct LineaListada {
    qint64 idAlim = 0;
    double cantidad = 0;  // kg of dry matter per head
    double ctc = 0;       // kg as fed per head
    QVariant concentrado;
};

// A recipe of the list.
struct RecetaListada {
    qint64 id = 0;
    QString descripcion;
    QVariant fecha;
    bool calculaKgtc = false;  // ms stored as 1 or -1
    QVariant nominal;
    double precio = 0;  // per kilogram as fed; 0 without as fed
    std::vector<LineaListada> lineas;  // by orden; lines of deleted feeds left out
    QString calculaTexto() const { return calculaKgtc ? QStringLiteral("SI") : QStringLiteral("NO"); }
};

// Cargar_Recetas: every recipe by name with its lines in order and its price
// per kilogram as fed, the sums that Insertar_Alim would make of its lines.
std::vector<RecetaListada> Cargar_Recetas(db::Connection& conn);
std::vector<RecetaListada> Cargar_Recetas(db::Connection& conn, const BuscadorReceta& b);

// The rows of a listed recipe's lines, built by Insertar_Alim.
std::vector<FilaAlimento> filasDeReceta(const BuscadorReceta& b, const RecetaListada& r);

// The rows of one history entry's lines.
std::vector<FilaAlimento> lineasHistorial(const BuscadorReceta& b, const EntradaHistorial& e);

// A date as the lists show it ("dd/MM/yyyy", with the time when it has one).
QString textoFecha(const QVariant& fecha);

}  // namespace pellavo::recipes
