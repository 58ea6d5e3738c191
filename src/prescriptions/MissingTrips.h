// The data of "Viajes Faltantes": for every day of a range, the trips of the
// prescriptions that the day's trip readings refer to, with the kilograms
// really loaded and unloaded for each that day. Read in four statements
// whatever the length of the range; the window builds its rows from them
// day by day.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::prescriptions {

struct FiltroFaltantes {
    QDate desde, hasta;
    qint64 idEscenario = 0;  // 0: every scenario
    QString turno;           // empty: every shift; else the stored name, exactly
    QString receta;          // empty: every recipe; else the stored name, exactly
};

// One prescribed trip of a prescription the day's readings refer to.
struct ViajePrescripto {
    qint64 prescripcion = 0;
    QVariant viaje;  // id_viaje
    QVariant receta, turno, escenario, idEscenario;
    double kilos = 0;
    // Real kilograms of that day's readings of the trip; none when there
    // is no load (unload) line.
    std::optional<double> carga, descarga;
};

struct DiaFaltantes {
    QDate dia;
    std::vector<ViajePrescripto> viajes;
};

// Every day from desde to hasta (none when the range is reversed), in
// order. The prescriptions of a day come in ascending id, their trips in
// ascending trip id. A reading of the range without a prescription id
// raises 94 (invalid use of Null).
std::vector<DiaFaltantes> leerViajesFaltantes(db::Connection& conn, const FiltroFaltantes& filtro);

// The drill-down statement of one day: per activity and herd, the heads and
// the prescribed and real kilograms unloaded, with their difference, over
// the day's readings whose totals are both non-zero. idEscenario 0: every
// scenario. The texts are written for the current connection kind
// (Tipo_Conexion) with the day through the dialect's date strings; the
// kilogram columns end in an apostrophe so that the dynamic report totals them.
QString sqlDescargaRealVsSugerida(const QDate& dia, qint64 idEscenario);

// The dynamic report window ("Reporte Dinamico"): runs SQL_Reporte, takes
// the caption given, and is shown modally over the owner. Filled by the
// program once that window exists; until then it says the screen is not
// available.
using AbridorReporteDinamico = std::function<void(const QString& caption, QWidget* owner)>;
AbridorReporteDinamico setAbridorReporteDinamico(AbridorReporteDinamico abridor);
void abrirReporteDinamico(const QString& caption, QWidget* owner);

}  // namespace pellavo::prescriptions
