// "Subir" of the designer's report list: one top-level report with its
// direct children replaces its copy on the cloud server, under the
// company's client id.
//
// Everything local is read before anything goes out: a report no longer
// stored says so and sends nothing, and so does one (or a child) holding a
// text longer than a report's text may be, naming it. On the server, the
// report's copy and every server child of it are deleted first, then each
// table's rows go in one multi-row INSERT (the report's own tables, then
// each local child's).
// Values go as quoted text through the exchange's quoting builder; in the
// four detail tables "'" travels as "!" and, in SQL texts, "!=" as "<>" (so
// a download cannot turn it into "'="). Web route: every statement's status
// is checked, the first failure ends the upload with its table's message.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace pellavo::db {
class Connection;
}

namespace pellavo::reports {

class FrmCreacion;

inline const QString kSubidaExitosa = QStringLiteral("Los datos fueron enviados exitosamente");
inline const QString kIniciandoConexion = QStringLiteral("Iniciando conexion con el servidor");
inline const QString kErrorSubirReportes = QStringLiteral("ERROR en subir Reportes");
inline const QString kErrorSubirDetalle = QStringLiteral("ERROR en subir detalle Reporte");
inline const QString kErrorSubirAgrupa = QStringLiteral("ERROR en subir detalle Reporte agrupa");
inline const QString kErrorSubirGrafico = QStringLiteral("ERROR en subir detalle Reporte Grafico");
inline const QString kErrorSubirTotaliza = QStringLiteral("ERROR en subir detalle Reporte totaliza");
inline const QString kReporteYaNoExiste =
    QStringLiteral("El reporte ya no existe en esta base de datos: no se envió nada al servidor");

// The cloud columns of the five tables after id_cli, in their order.
QStringList columnasNube(const QString& tabla);

// A detail value as it travels: "!=" as "<>" in SQL texts, then "'" as "!".
QString valorDetalleNube(const QString& valor, bool esSql);

// One upload (the hook of "Subir"): wait frame, account check, deletes,
// inserts and the one closing message box.
void CmdSubir_Click(FrmCreacion& form, qint64 idReporte);

}  // namespace pellavo::reports
