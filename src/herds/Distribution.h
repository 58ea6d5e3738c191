// The herd's share of the planned trips: the recipe list with each recipe's
// dry matter, the herd's unloads as distribution rows, the kilograms as fed
// each row carries (T x P / D), the totals per scenario, the start-time
// entry and the bunk readings that follow the recipes.
#pragma once
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <optional>
#include <vector>

#include "herds/BunkReadings.h"

namespace pellavo::db {
class Connection;
}

namespace pellavo::herds {

// A recipe of the list: its id, name and dry matter in % (two decimals);
// no dry matter when its lines give none.
struct RecetaLista {
    qint64 id = 0;
    QString nombre;
    std::optional<double> ms;
    QString msTexto() const;  // "#,##0.00", "" without dry matter
};

struct ListaRecetas {
    std::vector<RecetaLista> recetas;  // by name
    // The first entry of that name or id; nullptr when none.
    const RecetaLista* porNombre(const QString& nombre) const;
    const RecetaLista* porId(qint64 id) const;
};

// Cargar_Recetas: every recipe by name with its dry matter as the stored
// calculation gives it (Calcular_Ms). A recipe with a nominal dry matter has
// its water line moved to it, and the recipes that moved are written back
// in one transaction. Reads in three queries.
ListaRecetas Cargar_Recetas(db::Connection& conn);

// A row of the distribution grid, as texts.
struct FilaDistribucion {
    QString hora;       // 0, "HH:mm"
    QString escenario;  // 1, the scenario's name
    QString turno;      // 2
    QString receta;     // 3, the recipe's name
    QString porc;       // 4, "% Receta"
    QString kg;         // 5, "Kg Totales"
    QVariant t;         // 6, kilograms of dry matter of the herd in the scenario
    bool agrupa = false;  // 8
    QString idVia;      // 9, the trip of the row's unload
};

// Heads as the box holds them: the number at its start, 0 when empty.
double cabezasDe(const QString& txtCab);

// Cargar_Distribucion: the herd's unloads whose trip and recipe exist, by
// start time, with their kilograms worked out; one blank row when none.
std::vector<FilaDistribucion> Cargar_Distribucion(db::Connection& conn, const QString& idRodeo,
                                                  const std::vector<FilaLectura>& lecturas, const QString& txtCab,
                                                  const ListaRecetas& lista);

// One row's T and "Kg Totales": T = heads x the scenario's final kg per head
// (the last reading row of that name, 0 without) to two decimals; kg = T x P
// / D whole. A share that is no number, a recipe not listed or one without
// dry matter leave "Kg Totales" empty.
void calcularFila(FilaDistribucion& fila, const std::vector<FilaLectura>& lecturas, double cabezas,
                  const ListaRecetas& lista);
// Calcular_Distribucion on every row.
void Calcular_Distribucion(std::vector<FilaDistribucion>& filas, const std::vector<FilaLectura>& lecturas,
                           const QString& txtCab, const ListaRecetas& lista);

// A total row: the sum of "% Receta" and of "Kg Totales" of a scenario.
struct TotalEscenario {
    QString escenario, porc, kg;
};
// Totals of rows given in display order: one per scenario in order of first
// appearance; the first row's texts as they stand, sums from the second on
// (a text that is no number counts 0).
std::vector<TotalEscenario> totales(const std::vector<FilaDistribucion>& enPantalla);

// The start time typed as up to four digits: the cell's text ("HH:mm") and
// the warning to show ("" when none), title "Hora Invalida".
struct HoraTipeada {
    QString celda;
    QString mensaje;
};
HoraTipeada leerHora(const QString& entrada);
// "HH:mm" of a stored trip time; "" for Null.
QString horaTexto(const QVariant& hora);
// The time of a cell "HH:mm"; invalid when it is none.
QTime horaDeCelda(const QString& celda);

// Kilograms of dry matter per head of each recipe name, its lines summed
// (recipes that share a name add up), in one grouped query.
QHash<QString, double> kgMsPorReceta(db::Connection& conn);
// With the bunk readings following the recipes: each scenario's "KgMS/Cab"
// becomes the mean, over the distribution rows of that scenario, of the
// rows' recipe kilograms (a row without a recipe or lines counts 0); an
// empty "Lectura" becomes 100 and the final kilograms follow. True when a
// reading row changed.
bool lecturasDesdeRecetas(const std::vector<FilaDistribucion>& filas, std::vector<FilaLectura>& lecturas,
                          const QHash<QString, double>& kgPorReceta);

}  // namespace pellavo::herds
