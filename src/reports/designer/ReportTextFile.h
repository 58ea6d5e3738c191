// Report definitions as tagged text files in the Windows-1252 code page:
// per report its name and icon, per option its name, main SQL and named
// filters. Ids, parents, drill-down SQL, chart, grouping and totals do not
// travel.
#pragma once
#include <QtCore/QList>
#include <QtCore/QString>

namespace pellavo::db {
class Connection;
}

namespace pellavo::reports {

inline const QString kExportado = QStringLiteral("El archivo se exportó correctamente");
inline const QString kSinDestino = QStringLiteral("No se selecciono el destino del archivo");
inline const QString kFiltroArchivos = QStringLiteral("Archivos de Texto (*.txt)|*.txt");

// The file's text for the reports ids, in that order (a report no longer
// stored adds nothing): CR LF before every line, none after the last.
QString textoReportes(db::Connection& conn, const QList<qint64>& ids);

struct Exportacion {
    bool escrito = false;
    QString reporte;   // when refused: the report holding a character the code page lacks
    QChar caracter;    // and that character
    QString mensaje() const;  // the refusal's text
};
// Writes the reports' text to path through a temporary file renamed at the
// end, so a failure leaves any earlier file whole. A report holding a
// character Windows-1252 cannot hold refuses the whole export. File errors
// raise a VbError.
Exportacion exportarReportes(db::Connection& conn, const QList<qint64>& ids, const QString& path);

struct Importacion {
    QList<qint64> ids;  // reports saved, in file order, each in its own transaction
    bool completa = true;
    int numero = 0;  // when reading stopped: the error
    QString descripcion;
    QString reporte;  // the report being read then, not saved
    QString mensaje() const;
    QString titulo() const;
};
// Adds every report of the file as a new top-level report with three option
// rows. Reading stops at the first failure (a bad byte, icon or option
// number, a line too short for its value, more than 1000 cells for an
// option): the report being read is not saved, those before it stay.
Importacion importarReportes(db::Connection& conn, const QString& path);

}  // namespace pellavo::reports
