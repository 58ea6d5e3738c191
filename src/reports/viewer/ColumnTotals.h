// Column total settings of the report window: how a result column is
// totalled (sum, average or an equation over other columns' totals), the
// rows of the equation frame and the storing of the equations in
// detalle_reporte_totaliza.operacion.
#pragma once
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <vector>

namespace pellavo::db {
class Connection;
}
namespace pellavo::ui {
class ReportGrid;
}

namespace pellavo::reports {

// Longest text detalle_reporte_totaliza.operacion holds.
inline constexpr int kLargoOperacion = 255;

// Header icon (10 sum, 11 average, 12 equation, -1 none) and equation of a
// result column, from its name's markers and the operation stored for it:
// "Suma" and "Promedia" (as the designer writes them) make a sum or an
// average column; any other non-empty text makes an equation column with
// that text, whatever the markers say.
struct ModoColumna {
    int icono = -1;
    QString ecuacion;
};
ModoColumna modoDeColumna(const QString& nombre, const QString& operacionGuardada);

// The stored operations of one option of a report, by the column's name as
// the SQL gives it (markers included), read in one query with bound values.
// Names compare without regard to case, as the database compares them; the
// first row of a name counts.
class OperacionesGuardadas {
public:
    OperacionesGuardadas() = default;
    OperacionesGuardadas(db::Connection& conn, qint64 idReporte, int opcion);
    // The operation stored for campo; empty when none.
    QString de(const QString& campo) const;

private:
    QHash<QString, QString> m_porCampo;  // lower-case name -> operation
};

// Sets the total mode (the header icon) of column columnaMenu; nothing when
// it is 0 (the first column carries the totals' label) or past the grid.
// Returns whether it changed anything.
bool fijarModoColumna(ui::ReportGrid& grid, int columnaMenu, int icono);

// One row of the equation frame per grid column, hidden ones included:
// "(" + index + ") " + caption, and the column's equation text.
struct FilaEcuacion {
    QString columna;
    QString calculo;
};
std::vector<FilaEcuacion> filasEcuacion(const ui::ReportGrid& grid);

// Index of the first text longer than operacion holds, or nullopt.
std::optional<int> ecuacionDemasiadoLarga(const QStringList& calculos);
// "La ecuación de la columna (n) tiene más de 255 caracteres y no se puede
// guardar; no se guardó ninguna ecuación".
QString textoEcuacionLarga(int columna);

// Stores calculos[i] as operacion of the row (idReporte, opcion, Id_Campo =
// i) for every i, in one transaction; a column without a row stores
// nothing (none is created). Returns how many rows were written. Refuses a
// text longer than operacion holds before writing anything (raises 13);
// any database error rolls the whole back and is raised.
int guardarEcuaciones(db::Connection& conn, qint64 idReporte, int opcion, const QStringList& calculos);

// Applies the frame's texts to the grid: every column's equation (its tag)
// from calculos (in column order), and the equation mode (icon 12) for
// column columnaMenu, whatever its text holds.
void aplicarEcuaciones(ui::ReportGrid& grid, int columnaMenu, const QStringList& calculos);

}  // namespace pellavo::reports
