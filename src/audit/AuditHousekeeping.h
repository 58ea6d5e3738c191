// Housekeeping of the stored trip readings from the audit grid: duplicate
// rows found and marked red, trips and lines deleted, trip dates changed and
// trips re-linked to another prescription. What a grid row names is read
// here; the writes run each in one transaction with bound values.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QFrame>
#include <functional>

#include "audit/FrmAuditoria.h"

class QLabel;
class QPushButton;

namespace pellavo::db {
class Connection;
}
namespace pellavo::ui {
class DatePicker;
class ReportGrid;
class ReportRecord;
class ReportRow;
class WaitFrame;
}  // namespace pellavo::ui

namespace pellavo::audit {

// Back colour of a row marked as a duplicate (red).
constexpr qint64 kRojoDuplicado = 255;

// What a row of the audit grid names.
struct FilaAuditoria {
    enum Tipo { Ninguna, Viaje, Carga, Descarga };
    Tipo tipo = Ninguna;  // Ninguna: group rows, headings, group totals, cells naming no number
    qint32 viaje = 0;     // the trip (of a line: its trip, 0 in the trips view)
    qint64 idMod = 0;     // a line's id_mod
};
FilaAuditoria clasificarFila(const ui::ReportRow& row, AuditView v);

// The distinct trips the rows name, in row order: trip rows, and in the
// loads and unloads views the trips of the lines. Line rows of the trips
// view name no trip here.
QList<qint32> viajesDeFilas(const ui::ReportGrid& grid, AuditView v, const QList<int>& rows);

// Duplicate search over every top-level record of the grid (hidden ones
// too), group totals left out: the first of the records equal in the texts
// of cells 1 to 7 stays, each later one gets the red back colour in cells 0
// to 10. Returns how many were marked.
int marcarDuplicados(ui::ReportGrid& grid);
bool marcadoDuplicado(const ui::ReportRecord* record);

// What a delete removes.
struct Borrado {
    QList<qint32> viajes;     // whole trips, their lines with them
    QList<qint64> cargas;     // load lines by id_mod
    QList<qint64> descargas;  // unload lines by id_mod
    bool vacio() const { return viajes.isEmpty() && cargas.isEmpty() && descargas.isEmpty(); }
};
// The displayed rows to delete: trips and lines, each once.
Borrado borradoDeFilas(const ui::ReportGrid& grid, AuditView v, const QList<int>& rows);

// Deletes in one transaction: the trips (their loads, unloads and the
// concentrate breakdown of the loads go with them) and the lines; a trip
// that keeps some lines gets its real kilograms (loads deleted) and its
// heads (unloads deleted) summed again from what is left. An error rolls
// all of it back and passes on.
void eliminarRegistros(db::Connection& conn, const Borrado& b);

// Sets the day of the trips, in one transaction; returns the rows changed.
qint64 cambiarFechaViajes(db::Connection& conn, const QList<qint32>& viajes, const QDate& fecha);

// The re-link of the selected trips through the prescription viewer: shows
// the viewer for the first trip and, on a confirmed id, re-links them all;
// true when it tried (the screen then loads its view again). The shell sets
// it, since the viewer lives in the prescriptions library.
using Reasignacion = std::function<bool(QWidget* owner, const QList<qint32>& viajes, ui::WaitFrame* espera)>;
Reasignacion& reasignarPrescripcion();

// The frame "Modificar Fecha" laid over the grid; it can be dragged by its
// caption.
class MarcoFecha : public QFrame {
    Q_OBJECT
public:
    explicit MarcoFecha(QWidget* parent);
    QLabel* Label3 = nullptr;
    ui::DatePicker* DtFec = nullptr;
    QPushButton* CmdAceptar = nullptr;
    QPushButton* cmdcancelar = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint m_agarre;
};

}  // namespace pellavo::audit
