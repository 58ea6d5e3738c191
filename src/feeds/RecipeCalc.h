// The recipe arithmetic: as-fed kilograms from dry matter, the recipe's
// dry-matter percentage and the water line moved to the nominal. One set of
// formulas; the stored variant (recipe lines in detalle_dieta) lives here,
// the grid variant of the recipe screen builds on the same formulas.
#pragma once
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <optional>
#include <vector>
#include "core/Globals.h"

namespace pellavo::db {
class Connection;
class Recordset;
}

namespace pellavo::feeds {

// The feed id of water.
inline constexpr qint64 kAgua = 1;

// ---------------------------------------------------------------- formulas

// A value rounded through a pattern: formatted with it and read back.
double redondear(double value, const QString& pattern);
double redondear2(double value);  // "#,##0.00"
double redondear3(double value);  // "#,##0.000"
double redondear5(double value);  // "#,##0.00000"

// Kilograms as fed from kilograms of dry matter and the dry-matter fraction,
// to three decimals. Raises 6 for 0 / 0 and 11 for x / 0.
double kgTalCual(double kgMs, double fraccion);
// Dry matter of a recipe in %, to two decimals.
double porcentajeMs(double kgMs, double kgTalCual);

// The water adjustment towards the nominal dry matter: the as-fed total the
// nominal needs, and the difference to the current total (both to five
// decimals). On target when the difference rounds to zero at one decimal.
struct AjusteNominal {
    double necesario = 0;
    double diferencia = 0;
    bool enObjetivo = false;
};
AjusteNominal ajusteNominal(double kgMs, double kgTalCual, double nominal);
// The water line's new as-fed amount, to two decimals.
double aguaAjustada(double agua, double diferencia);

// The overflow and type-mismatch errors that the calculations pass over,
// skipping the step that failed.
bool errorSalteable(int number);

// ------------------------------------------------------------ stored variant

// One line of detalle_dieta, all its columns, in store order.
struct LineaDieta {
    qint64 idDieta = 0;
    qint64 idAlim = 0;
    QVariant cantidad;  // kg of dry matter per head
    QVariant porc;
    QVariant orden;
    QVariant ctc;  // kg as fed per head
    QVariant ptc;
    QVariant noModif;
};

// The columns of `detalle_dieta` a LineaDieta holds, in the order
// lineaDieta() reads them.
inline const QString kColumnasLineaDieta =
    QStringLiteral("id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, no_modif");

// The line at the recordset's current row, selected as kColumnasLineaDieta.
LineaDieta lineaDieta(const db::Recordset& rs);

// Dry matter of the feeds as stored (Null when empty); a missing id is a
// feed that does not exist.
using MsPorAlimento = QHash<qint64, QVariant>;

// Who reports the failures: the calculation and its screen, and the screen
// of the dry-matter look-up.
struct NombresCalculo {
    QString procedimiento;
    QString pantalla;
    QString pantallaBusqueda;
};
// The feed module's names (Calcular of FrmRecetas, Buscar_MS_A of FrmConcentrados).
const NombresCalculo& nombresModulo();

// Buscar_MS_A on a table of dry matters: MS_Alimento := the feed's dry
// matter to two decimals, 0 when the feed does not exist. An empty dry
// matter is reported and leaves MS_Alimento as it was. Returns MS_Alimento.
double buscarMsEn(const MsPorAlimento& ms, qint64 id, const QString& pantalla);

// Calcular on lines held in memory: pct := the recipe's dry matter in %, and
// with a nominal above 0 the first water line is moved to reach it (0 when
// it would go negative). pct always describes the lines as they are left,
// the water at 0 included, so the first call gives what every later call
// gives. An overflow or a value that is no number skips its step (and ends
// the adjustment); any other failure is reported and ends the calculation.
// pct keeps its value when it cannot be worked out. Returns true when the
// water line changed.
bool calcularLineas(std::vector<LineaDieta>& lineas, const MsPorAlimento& ms, double& pct, double nominal,
                    const NombresCalculo& nombres);

// Reads the dry matter of every feed in one query.
MsPorAlimento leerMsAlimentos(db::Connection& conn);

// The stored recipe calculation on a recipe's lines in detalle_dieta; the
// water line is written back when it moves. Reports its own failures.
void calcularReceta(db::Connection& conn, qint64 idDieta, double& pct, double nominal, const NombresCalculo& nombres);

// Calcular of the feed module: the recipe's dry-matter percentage to two
// decimals, and the water line moved to the nominal when there is one.
void Calcular(db::Connection& conn, qint64 idDieta, double& pct, double nominal);
void Calcular(qint64 idDieta, double& pct, double nominal);  // on Conexion_Principal

// Buscar_MS_A reading the feed's row, its failures reported as of the screen.
double buscarMsAlimento(db::Connection& conn, qint64 id, const QString& pantalla);

// Buscar_MS_A of the feed module: sets and returns MS_Alimento.
double Buscar_MS_A(db::Connection& conn, qint64 id);
double Buscar_MS_A(qint64 id);

using pellavo::conexionPrincipal;

}  // namespace pellavo::feeds
