// The bunk readings of the herd shown: one row per scenario it has a reading
// for (kilograms of dry matter per head, the reading %, the final kilograms
// that follow), and the arithmetic of an edit of either number.
#pragma once
#include <QtCore/QString>
#include <optional>
#include <vector>

#include "herds/LecturaComederos.h"  // Escenario

namespace pellavo::db {
class Connection;
}

namespace pellavo::herds {

// A row of the readings grid, as texts.
struct FilaLectura {
    QString cor;          // 0, herd id
    QString escenario;    // 1, the scenario's name
    QString kg;           // 2, "KgMS/Cab"
    QString lectura;      // 3, "Lectura"
    QString final;        // 4, "KgMS/Cab/Final"
    QString idEscenario;  // 5
};

// Every scenario by name.
std::vector<Escenario> Escenarios(db::Connection& conn);

// Cargar_Escenarios: the herd's stored readings in storage order; a herd
// without any gets one row for scenario 1 ("Inexistente" when there is no
// such scenario) with 0,00 kg at 100,00 %.
std::vector<FilaLectura> Cargar_Escenarios(db::Connection& conn, const QString& idRodeo);

// A number of a cell or of an entry, read the one way typed numbers are
// read; nothing when it is empty or no number.
std::optional<double> numeroDe(const QString& texto);
// A number the screen itself showed ("1.000" is a thousand where the point
// groups).
std::optional<double> numeroMostrado(const QString& texto);
// A number shown with "#,##0.00".
QString dosDecimales(double v);

// What an edit of a number in the grid left: the row's cells are updated
// (the edited one too); an error that ends the edit (a final amount over
// 0 kg) is raised as VbError, the row then as it was.
// An entry that is no number counts as 0 in the cells worked out from it.
void editarKg(FilaLectura& fila, const QString& entrada);
void editarLectura(FilaLectura& fila, const QString& entrada);
void editarFinal(FilaLectura& fila, const QString& entrada);

// A row the save stores: it has a scenario, its id, kg and reading.
bool seGuarda(const FilaLectura& fila);

}  // namespace pellavo::herds
