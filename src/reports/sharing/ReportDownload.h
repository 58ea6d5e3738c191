// "Descargar" of the server frame: every ticked shared report of ReportWeb,
// with its direct children and their detail rows, becomes new local
// reports; then the designer's list is reloaded.
//
// Each ticked report is read whole from the server first (its row, its
// detail rows, its children and theirs) and then written in one local
// transaction: a failure, a detail row whose Opcion or Id_Campo is not a
// whole number included, writes nothing of that report and its children,
// is reported, and the next ticked report still comes. A report removed from
// the server since the listing is skipped without a message. The SQL texts
// are stored as received: they only ever run read-only.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <array>
#include <optional>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::reports {

class FrmCreacion;

inline const QString kDescargandoReportes = QStringLiteral("Descargando Reportes... ESPERE");
inline const QString kDebeTildar = QStringLiteral("Debe tildar los reportes que desee guardar en esta base de datos");

// ReportWeb's columns that the download reads.
inline constexpr int kDescargaColId = 0;
inline constexpr int kDescargaColCliente = 3;
inline constexpr int kDescargaColSel = 4;
inline constexpr int kDescargaColIdCli = 5;

// One server report as read for the download.
struct ReporteNube {
    qint64 id = 0;
    QString nombre;
    QString icono;
    // The rows of detalle_reporte, _agrupa, _grafico, _totaliza, each as
    // its local values after the report id (Opcion first).
    std::array<std::vector<QVariantList>, 4> detalle;
};

// The local tables of the detail copy in their order, with their columns.
QString tablaDetalle(int k);
QStringList columnasDetalleLocal(int k);

// Writes a downloaded report as a new local one (Hijo as given) with its
// detail rows, "!" back to "'"; returns its new id. Raises, writing nothing
// more, on a value the local table cannot take (Opcion or Id_Campo that is
// not a whole number). The caller holds the transaction.
qint64 insertarReporteLocal(db::Connection& conn, const ReporteNube& r, const QString& nombre,
                            std::optional<qint64> hijo);

// The hook of "Descargar".
void CmdDescargar_Click(FrmCreacion& form);

}  // namespace pellavo::reports
