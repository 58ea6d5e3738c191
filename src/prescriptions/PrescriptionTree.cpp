/*
 * Builds the prescription tree in two stages: columnasArbol resets the grid and lays out its
 * columns, then agregarPrescripciones appends the records. The second reads the prescriptions and
 * their five child tables with queries that share one filter, groups the child rows in hashes, and
 * nests them under their prescription and trip in a single pass. Rows travel as plain lists of
 * values read by position, so the column order of the tables is part of the contract. Lay out the
 * columns first, because doing so also clears the records.
 */
#include "prescriptions/PrescriptionTree.h"

#include <QtCore/QHash>
#include <QtCore/QPair>

#include "core/ui/WaitFrame.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/Format.h"

namespace pellavo::prescriptions {

namespace {

using Fila_ = QVariantList;
using Clave = QPair<qint64, qint64>;  // prescription, planned trip

// Null and invalid values become an empty cell and are not passed to CStr.
QString textoPrescriptionTree(const QVariant& v) { return v.isNull() || !v.isValid() ? QString() : CStr(v); }

// The time a prescription was sent, whatever day the engine gives it.
QString hora(const QVariant& v) {
    // A full date and time loses its date here, so 30/12/1899 07:05:09 shows as "07:05:09". A
    // value that is neither a date-time nor a time, such as text, falls through and is shown as it
    // is.
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().time().toString(QStringLiteral("HH:mm:ss"));
    if (v.typeId() == QMetaType::QTime) return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    return textoPrescriptionTree(v);
}

// An index past the end of the row gives an invalid QVariant, which then shows as an empty cell or
// counts as 0 in a key.
QVariant en(const Fila_& f, int i) { return i < f.size() ? f.at(i) : QVariant(); }

// Every row of a statement, each as its values by position.
QList<Fila_> filas(db::Connection& conn, const QString& sql, const db::Params& params) {
    // The values are copied out so that the rows can still be used once the recordset is gone.
    QList<Fila_> out;
    auto rs = conn.open(sql, params, db::LockType::ReadOnly);
    const int n = rs->fieldCount();
    for (; !rs->eof(); rs->moveNext()) {
        Fila_ f;
        f.reserve(n);
        for (int i = 0; i < n; ++i) f << rs->value(i);
        out << std::move(f);
    }
    return out;
}

// Rows of a copy table grouped by prescription and planned trip, in the
// order they came.
QHash<Clave, QList<Fila_>> porViaje(const QList<Fila_>& rows) {
    // Columns 0 and 1 of each row must be the prescription and the trip; a null in either counts
    // as 0. The hash itself has no order, but the list under each key keeps the order of arrival.
    QHash<Clave, QList<Fila_>> out;
    for (const Fila_& f : rows) out[{en(f, 0).toLongLong(), en(f, 1).toLongLong()}] << f;
    return out;
}

// The caption row is a child of the same parent as the data rows it heads, not their parent. It
// therefore has to be added just before them, and its tag is what tells it apart from data.
ui::ReportRecord* encabezado(ui::ReportRecord* parent, const QStringList& captions, const QColor& color) {
    ui::ReportRecord* r = parent->addChild();
    r->setTag(int(Fila::Encabezado));
    for (const QString& c : captions) {
        ui::ReportItem* it = r->addItem(c);
        it->setBold(true);
        it->setBackColor(color);
        it->setEditable(false);
    }
    return r;
}

// Returns the new record so that a trip can become the parent of its own blocks.
ui::ReportRecord* dato(ui::ReportRecord* parent, Fila tipo, const QStringList& cells) {
    ui::ReportRecord* r = parent->addChild();
    r->setTag(int(tipo));
    for (const QString& c : cells) r->addItem(c)->setEditable(false);
    return r;
}

}  // namespace

// No record gives 0, which matches none of the kinds because they start at 1. Callers can compare
// the result without testing the pointer first.
Fila tipoFila(const ui::ReportRecord* record) { return static_cast<Fila>(record ? record->tag().toInt() : 0); }

QColor colorViajes() { return QColor(255, 224, 192); }
QColor colorAlimentos() { return QColor(255, 192, 192); }
QColor colorSobrantes() { return QColor(192, 192, 255); }
QColor colorRodeos() { return QColor(255, 255, 192); }
QColor colorOperarios() { return QColor(192, 255, 192); }

void columnasArbol(ui::ReportGrid& grid) {
    grid.clearColumns();
    grid.clearRecords();
    const Qt::Alignment izq = Qt::AlignLeft | Qt::AlignVCenter, der = Qt::AlignRight | Qt::AlignVCenter;
    struct Col {
        const char* caption;
        int width;
        Qt::Alignment align;
    };
    const Col cols[] = {{"id_prescripcion", 50, izq}, {"Fecha", 100, izq}, {"Hora", 30, der},
                        {"Precio Leche", 50, der},    {"seleccion para exportar", 50, Qt::AlignCenter},
                        {"", 100, der}};
    // The column index is also the cell position: records fill their cells from left to right in
    // this order. The captions describe the prescription level, while deeper levels reuse the same
    // columns under their own caption rows. The sixth column has no caption because only the trip
    // rows reach it, with their kilos. The loop bound must match the length of cols.
    for (int i = 0; i < 6; ++i) {
        ui::ReportColumn* c = grid.addColumn(i, QString::fromUtf8(cols[i].caption), cols[i].width, true);
        c->setAlignment(cols[i].align);
        c->setSortable(false);
        c->setGroupable(false);
    }
    grid.column(0)->setTreeColumn(true);
    // Only the check boxes of the prescriptions are ticked in place.
    grid.column(4)->setEditable(true);
    // Editing is on for the whole grid, so each text cell is switched off as it is added; the
    // check item of a prescription is the one left editable.
    grid.setAllowEdit(true);
    grid.setAllowUserGrouping(false);
}

void agregarPrescripciones(ui::ReportGrid& grid, db::Connection& conn, const Consulta& q, ui::WaitFrame* espera) {
    // The filter becomes part of the SQL text, so it must be a complete condition; an empty one
    // would leave "where" with nothing after it. Each query contains it once, which is why the
    // same q.params fit all of them.
    const QString sub = QStringLiteral(" in (select p.id from prescripcion p where ") + q.filtro + QStringLiteral(")");
    const QList<Fila_> pres =
        filas(conn, QStringLiteral("select p.* from prescripcion p where ") + q.filtro +
                        QStringLiteral(" order by p.fecha desc, p.hora desc"),
              q.params);
    // Leaves before the child queries and before the wait frame is touched.
    if (pres.isEmpty()) return;

    // Trips need only the prescription as key, since they are listed whole under it. No order is
    // requested, so they appear as the database returns them.
    QHash<qint64, QList<Fila_>> viajes;
    for (const Fila_& f : filas(conn, QStringLiteral("select v.* from prescripcion_viajes v where v.id_prescripcion") + sub,
                                q.params))
        viajes[en(f, 0).toLongLong()] << f;
    const auto alimentos = porViaje(filas(
        conn, QStringLiteral("select a.* from prescripcion_detalle_alimentos a where a.id_prescripcion") + sub, q.params));
    const auto sobrantes = porViaje(
        filas(conn, QStringLiteral("select s.* from prescripcion_SOBRANTES s where s.id_prescripcion") + sub, q.params));
    // With heads, the inner join drops unload lines whose pen has no row in Prescripcion_Rodeos
    // for that prescription. Its column list puts the values at the positions read below, 2 to 5,
    // as the plain select must too, and adds the heads at position 6.
    const auto rodeos = porViaje(filas(
        conn,
        q.conCabezas
            ? QStringLiteral("select d.id_prescripcion, d.id_viaje, d.id_corral, d.Nom_corral, d.porc, d.Kilos, r.cabezas "
                             "from prescripcion_descarga d inner join Prescripcion_Rodeos r "
                             "on d.id_prescripcion = r.id_prescripcion and d.id_corral = r.id "
                             "where d.id_prescripcion") + sub
            : QStringLiteral("select d.* from prescripcion_descarga d where d.id_prescripcion") + sub,
        q.params));
    const auto operarios = porViaje(
        filas(conn, QStringLiteral("select o.* from prescripcion_operarios o where o.id_prescripcion") + sub, q.params));

    if (espera) {
        espera->setMaximum(int(pres.size()));
        // Starting from 0 lets the loop count up to the maximum: three prescriptions give 1, 2 and
        // 3.
        espera->setValue(0);
        espera->showInFront();
        ui::letScreensBreathe();
        espera->raise();
    }
    const QList<Fila_> ninguna;
    for (const Fila_& p : pres) {
        if (espera) espera->setValue(espera->value() + 1);
        const qint64 id = en(p, 0).toLongLong();
        ui::ReportRecord* top = grid.addRecord();
        top->setTag(int(Fila::Prescripcion));
        // The id goes in as a number, unlike the trip ids below, which are added as text.
        top->addItem(en(p, 0).toLongLong())->setEditable(false);
        top->addItem(textoPrescriptionTree(en(p, 1)))->setEditable(false);
        top->addItem(hora(en(p, 2)))->setEditable(false);
        top->addItem(textoPrescriptionTree(en(p, 3)))->setEditable(false);
        // The cell has no text, just an unticked box, and it must be the fifth item to land in the
        // editable column.
        ui::ReportItem* check = top->addItem(QString());
        check->setHasCheckbox(true);
        check->setChecked(false);

        // Caption rows are added without looking at the data, so a prescription with no trips
        // still shows this one, and a trip with an empty block still shows that block's caption.
        encabezado(top,
                   {QStringLiteral("Viaje"), QStringLiteral("Dieta"), QStringLiteral("Fecha ultima modificacion"),
                    QStringLiteral("Turno"), QStringLiteral("Escenario"), QStringLiteral("Kilos Viaje")},
                   colorViajes());
        for (const Fila_& v : viajes.value(id)) {
            const qint64 viaje = en(v, 1).toLongLong();
            ui::ReportRecord* trip = dato(top, Fila::Viaje,
                                          {QString::number(viaje), textoPrescriptionTree(en(v, 2)), textoPrescriptionTree(en(v, 3)), textoPrescriptionTree(en(v, 5)),
                                           textoPrescriptionTree(en(v, 7)), Format(en(v, 9), QStringLiteral("#,##0"))});
            // Both numbers are needed: if prescriptions 7 and 8 each have a trip 1, the keys {7,
            // 1} and {8, 1} keep their feeds apart. A key with no rows yields the empty list and
            // its loop adds nothing.
            const Clave k{id, viaje};
            encabezado(trip, {QStringLiteral("Id_Alimento"), QStringLiteral("Alimentos"), QStringLiteral("Porcentaje"),
                              QStringLiteral("Kilos")},
                       colorAlimentos());
            for (const Fila_& a : alimentos.value(k, ninguna))
                dato(trip, Fila::Alimento,
                     {textoPrescriptionTree(en(a, 2)), textoPrescriptionTree(en(a, 3)), Format(en(a, 4), QStringLiteral("#,##0.00")),
                      Format(en(a, 5), QStringLiteral("#,##0"))});
            encabezado(trip, {QStringLiteral("id_sobrante"), QStringLiteral("Sobrante"), QStringLiteral("Porcentaje")},
                       colorSobrantes());
            // The leftover percentage is shown as stored, without the two decimals given to feeds
            // and unloads.
            for (const Fila_& s : sobrantes.value(k, ninguna))
                dato(trip, Fila::Sobrante, {textoPrescriptionTree(en(s, 2)), textoPrescriptionTree(en(s, 3)), textoPrescriptionTree(en(s, 4))});
            QStringList capRodeo{QStringLiteral("Id_Corral"), QStringLiteral("Corral"), QStringLiteral("Porcentaje"),
                                 QStringLiteral("Kilos")};
            // The same flag governs this caption, the heads cell below and the joined query, so
            // the three must change together.
            if (q.conCabezas) capRodeo << QStringLiteral("Cabezas");
            encabezado(trip, capRodeo, colorRodeos());
            for (const Fila_& d : rodeos.value(k, ninguna)) {
                QStringList cells{textoPrescriptionTree(en(d, 2)), textoPrescriptionTree(en(d, 3)), Format(en(d, 4), QStringLiteral("#,##0.00")),
                                  Format(en(d, 5), QStringLiteral("#,##0"))};
                if (q.conCabezas) cells << Format(en(d, 6), QStringLiteral("#,##0"));
                dato(trip, Fila::Rodeo, cells);
            }
            encabezado(trip, {QStringLiteral("Id_op"), QStringLiteral("Operarios")}, colorOperarios());
            for (const Fila_& o : operarios.value(k, ninguna))
                dato(trip, Fila::Operario, {textoPrescriptionTree(en(o, 2)), textoPrescriptionTree(en(o, 3))});
        }
    }
}

}  // namespace pellavo::prescriptions
