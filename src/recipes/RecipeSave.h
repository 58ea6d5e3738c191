// The recipe save and delete: the checks of a recipe as the editor holds
// it, then in one transaction the history copy of the version it replaces,
// the header, the lines and the bunk readings of the pens its planned trips
// unload at; a delete takes the recipe's lines with it.
#pragma once
#include <QtCore/QString>
#include <optional>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::recipes {

// A line of the ingredient grid as the save reads it: the cells' texts.
struct LineaReceta {
    QString cod;       // 0, the feed id
    QString alimento;  // 1
    QString kgMs;      // 2 "KgMS/Cab"
    QString pctMs;     // 3 "% MS"
    QString kgTc;      // 4 "KgTC/Cab"
    QString pctTc;     // 5 "% TC"
    QString orden;     // 10
    bool fijo = false; // 11
};

// The recipe in the editor.
struct RecetaEditada {
    QString descripcion;  // "Descripción:"
    QString nominal;      // "MS Nominal:" as typed
    bool calculaKgtc = false;  // "Recalcula KGTC"
    bool delpro = false;       // "Receta de Fosa (Delpro)"
    std::vector<LineaReceta> lineas;
};

// Why a recipe cannot be saved; the focus goes to the named box.
struct RechazoReceta {
    QString mensaje;
    enum class Foco { Ninguno, Descripcion, Nominal } foco = Foco::Ninguno;
};

// The checks before the question, in order: a description, some line, every
// line with a feed has kilograms (of dry matter or as fed), a line with a
// feed and dry matter has its kilograms as fed, a parlour-pit recipe has one
// line, and the nominal dry matter reads as a number from 0 to 100 (empty is
// none). A quantity cell that is no number raises.
std::optional<RechazoReceta> validarReceta(const RecetaEditada& receta);

// Whether a line is stored: it names a feed and has kilograms as fed.
bool lineaSeGuarda(const LineaReceta& linea);

// The nominal dry matter as stored: empty is 0.
double nominalDe(const QString& texto);

// Grabar_Receta: stores the recipe in one transaction and returns its id.
// With idDieta 0 a new recipe is added and takes the id its insert gives;
// otherwise the stored version goes to the history first and the recipe is
// rewritten (a recipe no longer stored raises). Its lines are replaced, and
// with actualizarLectura the bunk readings follow. Any failure raises and
// leaves nothing written.
qint64 Grabar_Receta(db::Connection& conn, const RecetaEditada& receta, qint64 idDieta, bool actualizarLectura);

// Actualizar_Lectura: for every scenario and every pen that a planned trip
// of the recipe unloads at, the pen's bunk reading in that scenario becomes
// the mean, over every unload at the pen in the scenario's trips, of the
// kilograms of dry matter per head of the unload's trip recipe (0 for a
// recipe without lines or no longer stored). Runs inside the caller's
// transaction.
void Actualizar_Lectura(db::Connection& conn, qint64 idDieta);

// Deletes a recipe with its lines in one transaction. Its history stays;
// trips that name it keep naming it.
void Eliminar_Receta(db::Connection& conn, qint64 idDieta);

}  // namespace pellavo::recipes
