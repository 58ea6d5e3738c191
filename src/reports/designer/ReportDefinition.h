// A report definition in memory: the report row and its three options with
// their filters, chart, grouping and totals, as the designer shows them.
// Saving, loading and deleting work on Conexion_Principal's database
// through the connection given, without any screen.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::reports {

inline constexpr int kOpciones = 3;
inline constexpr int kFiltros = 10;

// A column name that carries "'", "^" or "~" is a marked (numeric or
// hidden) column; the others are plain and may be the chart's X column.
bool columnaMarcada(const QString& nombre);

struct Filtro {
    QString nombre, tipo, reemplazo, sql;  // "Nombre", "Tipo", "Texto de Reemplazo", "SQL de Carga"
};

// A row of the totals and chart grid: one per marked result column.
struct ColumnaTotal {
    int idCampo = 0;         // position of the column in the result, from 0
    QString campo;           // name as the result gives it, markers included
    QString calculo;         // "Suma", "Promedia", a formula or empty
    bool seleccion = false;  // drawn on the chart's Y axis
};

// A column of the grouping grid: one per result column.
struct ColumnaAgrupa {
    QString campo;
    bool agrupa = false;  // rows grouped when this column repeats
    QString operacion;    // "Suma", "Promedia" or empty ("Suma")
};

struct Opcion {
    QString nombre;
    QString sql;     // main SQL; empty: the tab has no option row
    QString subSql;  // drill-down SQL
    std::vector<Filtro> filtros;  // the filter grid's rows, in order (ten at most)
    QString tipoGrafico;          // "Lineas", "Barras" or "Torta"
    QString ejeX;                 // the X column; empty: none
    std::vector<std::pair<QString, int>> columnasX;  // plain columns offered for X, with their positions
    std::vector<ColumnaTotal> columnas;
    bool agrupar = false;
    std::vector<ColumnaAgrupa> grupos;
};

struct ReportDefinition {
    qint64 id = 0;  // 0 until stored
    QString nombre;
    int icono = 1;
    std::optional<qint64> hijo;  // the parent report; none for a top-level report
    std::array<Opcion, kOpciones> opciones;
    // Not empty when the stored definition holds an SQL text longer than a
    // report's text may be (from a server company, a text file, a cloud
    // copy or an older program): the notice that says which. Such a
    // definition is only shown, exported, copied or deleted: the grids of
    // an option whose main SQL is that long cannot be built, so a save from
    // the designer would lose its chart, totals and grouping.
    QString soloLectura;
};

enum class ModoEdicion { Agregar, Sub, Modificar };

// The refusal of the first SQL text of an option (its main SQL, its
// drill-down SQL, a filter's load SQL) longer than a report's text may be
// (db::kLongestReportText), saying which text it is and `outcome` ("no se
// guarda"); empty when every text fits. k counts the options from 0.
QString sqlDemasiadoLargo(const Opcion& o, int k, const QString& outcome);
// "La consulta de la opción 2" (k from 0), "La consulta de detalle de la opción 2",
// "La consulta de carga del filtro Alimento de la opción 2".
QString nombreSqlOpcion(int k);
QString nombreSqlDetalle(int k);
QString nombreSqlFiltro(int k, const QString& filtro);
// What a column of an option's row of detalle_reporte holds, named as
// above for its SQL texts (`filtro`: the name of the filter whose load SQL
// it is) and "La columna Filtro2" for the others; the column's name in any
// case.
QString nombreColumnaOpcion(const QString& columna, int k, const QString& filtro);

inline const QString kNombreNulo = QStringLiteral("El campo Nombre no puede ser nulo");
inline const QString kReporteNoExiste = QStringLiteral("El reporte ya no existe");

enum class Guardado { Guardado, NombreVacio, NoExiste };

// Stores def in one transaction, rolled back whole on any failure (the
// VbError is raised again). Agregar adds a top-level report, Sub a child of
// idPadre, Modificar rewrites report def.id with its parent kept and its
// detail written again. On Guardado def.id (and for Sub def.hijo) name the
// stored report. An empty name or, in Modificar, a report no longer stored
// writes nothing. A filter grid of more than ten rows raises, and so does
// an SQL text longer than a report's text may be (err::ReadOnlyRefused with
// sqlDemasiadoLargo's text), before anything is written.
Guardado guardarReporte(db::Connection& conn, ReportDefinition& def, ModoEdicion modo, qint64 idPadre = 0);

// The result column names of an option's SQL, in order, without running it.
// Raises a VbError when the statement fails to prepare.
using ListarColumnas = std::function<QStringList(const QString& sql)>;

// Loads the definition of report id (name and icon as the list shows them)
// from the four detail tables; each option's grids are built from the
// columns listar gives for its SQL, then the stored choices are put back.
// A detail row whose Opcion is null or not 0, 1 or 2 raises; so does listar.
// An SQL text longer than a report's text may be loads with soloLectura
// set; the grids of an option whose main SQL is that long stay empty (its
// text is never given to listar).
ReportDefinition cargarReporte(db::Connection& conn, qint64 id, const QString& nombre, int icono,
                               const ListarColumnas& listar);
// Fills an option's totals, X and grouping grids from its result columns,
// all unticked and empty.
void listarColumnas(Opcion& opcion, const QStringList& columnas);

// Deletes report id and its direct children with all their detail rows, in
// one transaction. The detail rows are deleted explicitly, so a database
// without the cascading relations loses none of them either.
void eliminarReporte(db::Connection& conn, qint64 id);

}  // namespace pellavo::reports
