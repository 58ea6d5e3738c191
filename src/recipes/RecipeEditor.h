// The recipe editor's loading and line editing, on the cells of its
// ingredient grid: a recipe's header fields, its lines as the grid shows
// them with totals and as-fed shares, the feed list of the "Alimento"
// column, and what picking a feed or typing kilograms of dry matter or as
// fed does to the lines, the footers and the water line.
#pragma once
#include <QtCore/QString>
#include <array>
#include <optional>
#include <vector>

#include "core/vb/VbError.h"
#include "recipes/RecipeGridCalc.h"

namespace pellavo::db {
class Connection;
}

namespace pellavo::recipes {

// Item indexes of the ingredient grid.
enum ColA {
    ACod = 0, AAlimento = 1, AKgMs = 2, APctMs = 3, AKgTc = 4, APctTc = 5, ATipo = 6, AMs = 7,
    ABorrar = 8, AInsertar = 9, AOrden = 10, AFijo = 11
};

// The header fields of a stored recipe as the editor shows them.
struct CabeceraReceta {
    bool existe = false;
    bool calculaKgtc = false;  // only a stored true (-1) ticks "Recalcula KGTC"
    QString nominal;           // "#,##0.00"; 0 when the recipe is missing
    bool delpro = false;
};
CabeceraReceta leerCabecera(db::Connection& conn, qint64 idDieta);

// A loaded line: cells 0 to 9 as text, its order number and its fixed tick.
struct LineaDetalle {
    std::array<QString, 10> celdas;
    int orden = 0;
    bool fijo = false;
};

// Buscar_Det: the recipe's lines by orden, numbered 1, 2, 3 ... With
// "Recalcula KGTC" ticked the as-fed kilograms of every line but water come
// from its dry matter and the as-fed shares are worked out again. A load
// that fails keeps the lines read so far and carries the error; the footers
// are set only when every line was read.
struct DetalleReceta {
    std::vector<LineaDetalle> lineas;
    double kgMs = 0;   // to two decimals: Total_Kg_MS
    double kgTc = 0;
    bool conPies = false;
    QString pieKgMs, piePctMs, pieKgTc, piePctTc;
    std::optional<VbError> error;
};
DetalleReceta Buscar_Det(db::Connection& conn, qint64 idDieta, bool recalcula);

// The entries of the "Alimento" column's list: every plain feed and every
// concentrate that is not inactive, by name, each with its id.
struct OpcionAlimento {
    QString nombre;
    qint64 id = 0;
};
std::vector<OpcionAlimento> opcionesAlimento(db::Connection& conn);

// A typed quantity as the grid keeps it: "." becomes the decimal mark
// where that is ",".
QString cantidadTipeada(const QString& texto);

// A feed picked on a line: its id (from the list entry of that name, when
// there is one), kind and dry matter; a feed already on a line is refused
// and the line emptied. Recalculates when the line holds dry matter, or when
// it is water on a blank line and a nominal dry matter is set. Returns false
// when the edit is refused.
bool Elegir_Alimento(db::Connection& conn, GrillaReceta& grilla, size_t linea, const QString& nombre,
                     std::optional<qint64> idLista);

// Kilograms of dry matter typed on a line (texto as the grid will keep it):
// refused on a line without dry matter; otherwise the shares and as-fed
// kilograms of every line that holds dry matter, the footers and the water
// line follow. Returns false when refused.
bool Tipear_KgMs(GrillaReceta& grilla, size_t linea, const QString& texto);

// Kilograms as fed typed on a line: its dry matter follows, then the shares
// of every line with kilograms as fed, the footers and the water line.
void Tipear_KgTc(GrillaReceta& grilla, size_t linea, const QString& texto);

}  // namespace pellavo::recipes
