/*
 * Turns the ticked prescriptions into a flat sheet and exports it. Four statements load feeds, pen
 * lines, feed lines and trips into hashes by prescription id, and the rows are then built in
 * memory, trip by trip. A column register gives each feed or pen name its place in the sheet,
 * adding columns as new names turn up. The finished sheet is wrapped as a read-only recordset, the
 * form in which the spreadsheet export takes it.
 */
#include "prescriptions/PrescriptionSheet.h"

#include <QtCore/QHash>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/db/RecordsetBase.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/excel/ExcelExport.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/VbError.h"
#include "prescriptions/FrmPrescripciones.h"
#include "prescriptions/PrescriptionTree.h"

namespace pellavo::prescriptions {

namespace {

// Their order must match the first four cells that armarHojaPrescripciones puts in each row.
const QStringList kFijas = {QStringLiteral("Fecha"), QStringLiteral("Receta"), QStringLiteral("Turno"),
                            QStringLiteral("Escenario")};

// The sheet's columns: every caption once, feeds and pens each by name.
class Columnas {
public:
    // Registers the captions already in the sheet, so that a feed or pen named "Fecha" is seen as
    // a clash. The sheet's fixed columns must therefore be set before this object is made.
    explicit Columnas(HojaPrescripciones& hoja) : m_hoja(hoja) {
        for (int i = 0; i < m_hoja.columnas.size(); ++i) m_captions.insert(m_hoja.columnas[i], i);
    }
    int alimento(const QString& nombre) { return columna(m_alimentos, nombre, QStringLiteral(" (Alimento)")); }
    int corral(const QString& nombre) { return columna(m_corrales, nombre, QStringLiteral(" (Corral)")); }
    int buscarAlimento(const QString& nombre) const { return m_alimentos.value(nombre, -1); }
    int buscarCorral(const QString& nombre) const { return m_corrales.value(nombre, -1); }

private:
    // Finds the column of a name or appends one. The lookup goes by the plain name within its own
    // kind, while clashes are checked against all captions: after the four fixed columns, a feed
    // "X" takes index 4, and a pen "X" takes index 5 as "X (Corral)" and is still found later as
    // "X".
    int columna(QHash<QString, int>& propias, const QString& nombre, const QString& sufijo) {
        if (const auto it = propias.constFind(nombre); it != propias.constEnd()) return *it;
        QString caption = nombre;
        while (m_captions.contains(caption)) caption += sufijo;
        const int i = int(m_hoja.columnas.size());
        m_hoja.columnas << caption;
        m_captions.insert(caption, i);
        propias.insert(nombre, i);
        return i;
    }

    HojaPrescripciones& m_hoja;
    QHash<QString, int> m_captions, m_alimentos, m_corrales;
};

// Writes one placeholder per prescription and appends its id to the parameters in the same order;
// three prescriptions give "?,?,?". An empty list would give an empty "in ()", so the caller
// returns before that.
QString inList(const QList<PrescripcionMarcada>& marcadas, db::Params& p) {
    QString s;
    for (const PrescripcionMarcada& m : marcadas) {
        if (!s.isEmpty()) s += u',';
        s += u'?';
        p << m.id;
    }
    return s;
}

// One feed or pen line of a trip. The kilograms stay a QVariant so that Null is not confused with
// 0.
struct Linea {
    qint64 viaje;
    QString nombre;
    QVariant kilos;
};

// Keeps Null as an empty cell instead of turning it into an empty text.
QVariant textoPrescriptionSheet(const QVariant& v) { return v.isNull() ? QVariant() : QVariant(v.toString()); }

// Widens the row first, because looking up the column may have just added it to the sheet after
// the row was made. A second line for the same column replaces the first.
void poner(QVariantList& fila, int columna, const QVariant& kilos) {
    while (fila.size() <= columna) fila << QVariant();
    fila[columna] = kilos.isNull() ? QVariant() : QVariant(kilos.toDouble());
}

// The sheet as a read-only recordset, one field per column.
class HojaRecordset : public db::RecordsetBase {
public:
    // Keeps a reference to the sheet, which must outlive the recordset. The position starts on the
    // first row, so reading can begin without moveFirst.
    explicit HojaRecordset(const HojaPrescripciones& hoja) : m_hoja(hoja) { m_fieldNames = hoja.columnas; }
    bool isOpen() const override { return m_open; }
    void close() override { m_open = false; }
    bool eof() const override { return m_pos >= qsizetype(m_hoja.filas.size()); }
    // A sheet without rows is at both ends from the start, so reading a value or moving raises
    // instead of indexing an empty vector.
    bool bof() const override { return m_pos < 0 || m_hoja.filas.empty(); }
    void moveNext() override {
        if (eof()) raise(err::BofOrEof);
        ++m_pos;
    }
    void movePrevious() override {
        if (bof()) raise(err::BofOrEof);
        // From the first row this leads to -1, the position before the start that bof() reports.
        --m_pos;
    }
    void moveFirst() override { m_pos = 0; }
    void moveLast() override { m_pos = qsizetype(m_hoja.filas.size()) - 1; }
    qint64 recordCount() override { return qint64(m_hoja.filas.size()); }
    QVariant value(int index) const override {
        if (bof() || eof()) raise(err::BofOrEof);
        if (index < 0 || index >= fieldCount()) raise(err::ItemNotFound);
        // Rows built before a later column was added are shorter than the column list;
        // QList::value gives an invalid QVariant there, which reads as an empty cell.
        return m_hoja.filas[size_t(m_pos)].value(index);
    }
    void addNew() override { raise(err::NotUpdatable); }
    void setValue(int, const QVariant&) override { raise(err::NotUpdatable); }
    void update() override { raise(err::NotUpdatable); }
    // No edit can ever be pending, so there is nothing to undo and no reason to raise.
    void cancelUpdate() override {}
    void deleteCurrent() override { raise(err::NotUpdatable); }

private:
    const HojaPrescripciones& m_hoja;
    qsizetype m_pos = 0;
    bool m_open = true;
};

}  // namespace

QList<PrescripcionMarcada> prescripcionesMarcadas(const ui::ReportGrid& report) {
    QList<PrescripcionMarcada> out;
    for (int i = 0; i < report.recordCount(); ++i) {
        const ui::ReportRecord* r = report.record(i);
        // Cell 4 carries the tick, cell 0 the id and cell 1 the date text; a record without a cell
        // 4 counts as not ticked.
        const ui::ReportItem* tick = r->itemOrNull(4);
        if (!tick || !tick->checked()) continue;
        out.append({r->item(0)->value().toLongLong(), r->text(1)});
    }
    return out;
}

void armarHojaPrescripciones(db::Connection& conn, const QList<PrescripcionMarcada>& marcadas,
                             HojaPrescripciones& hoja) {
    // The sheet is reset before anything can fail, so an error leaves only what this call built,
    // and an empty selection leaves just the fixed headings.
    hoja.columnas = kFijas;
    hoja.filas.clear();
    if (marcadas.isEmpty()) return;
    Columnas columnas(hoja);

    QHash<qint64, QStringList> alimentos;
    QHash<qint64, QList<Linea>> lineas, descargas;
    QHash<qint64, QList<QVariantList>> viajes;
    {
        // All four statements filter on the same id list, so one placeholder text and one
        // parameter list serve them all.
        db::Params p;
        const QString in = inList(marcadas, p);
        // The order by id_alim decides the order of the feed columns, since they are registered in
        // the order read here.
        auto rs = conn.open(QStringLiteral("select id_prescripcion, nombre from prescripcion_alimentos "
                                           "where id_prescripcion in (%1) order by id_prescripcion, id_alim")
                                .arg(in),
                            p, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) alimentos[rs->value(0).toLongLong()] << rs->value(1).toString();
        rs = conn.open(QStringLiteral("select id_prescripcion, id_viaje, nom_corral, kilos from prescripcion_descarga "
                                      "where id_prescripcion in (%1) order by id_prescripcion, id_viaje, id_corral")
                           .arg(in),
                       p, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            descargas[rs->value(0).toLongLong()].append(
                Linea{rs->value(1).toLongLong(), rs->value(2).toString(), rs->value(3)});
        rs = conn.open(QStringLiteral("select id_prescripcion, id_viaje, alimento, kilos "
                                      "from prescripcion_detalle_alimentos where id_prescripcion in (%1) "
                                      "order by id_prescripcion, id_viaje, id_alimento")
                           .arg(in),
                       p, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            lineas[rs->value(0).toLongLong()].append(
                Linea{rs->value(1).toLongLong(), rs->value(2).toString(), rs->value(3)});
        rs = conn.open(QStringLiteral("select id_prescripcion, id_viaje, descripcion, turno, escenario "
                                      "from prescripcion_viajes where id_prescripcion in (%1) "
                                      "order by id_prescripcion, id_viaje")
                           .arg(in),
                       p, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            viajes[rs->value(0).toLongLong()] << QVariantList{rs->value(1), rs->value(2), rs->value(3), rs->value(4)};
    }

    qint64 actual = 0;
    bool primera = true;
    for (const PrescripcionMarcada& m : marcadas) {
        // The flag is needed because 0 in actual could otherwise be taken for a prescription
        // already handled. Columns are registered when the id changes; names already known just
        // return their index.
        if (primera || m.id != actual) {
            primera = false;
            actual = m.id;
            // Registering a prescription's feeds and then its pens before its rows keeps the
            // columns grouped, whatever order its trips use them in.
            for (const QString& a : alimentos.value(m.id)) columnas.alimento(a);
            for (const Linea& d : descargas.value(m.id)) columnas.corral(d.nombre);
        }
        const QList<Linea> deAlimentos = lineas.value(m.id);
        const QList<Linea> deDescarga = descargas.value(m.id);
        for (const QVariantList& v : viajes.value(m.id)) {
            // Element 0 of the trip is its id, used only for matching; recipe, shift and scenario
            // follow in 1 to 3.
            QVariantList fila{m.fecha, textoPrescriptionSheet(v[1]), textoPrescriptionSheet(v[2]), textoPrescriptionSheet(v[3])};
            while (fila.size() < hoja.columnas.size()) fila << QVariant();
            const qint64 viaje = v[0].toLongLong();
            // The lines cover the whole prescription, so those of other trips are passed over. A
            // feed missing from the prescription's feed list still gets a column here, at the end.
            for (const Linea& l : deAlimentos)
                if (l.viaje == viaje) poner(fila, columnas.alimento(l.nombre), l.kilos);
            for (const Linea& l : deDescarga)
                if (l.viaje == viaje) poner(fila, columnas.corral(l.nombre), l.kilos);
            hoja.filas.push_back(std::move(fila));
        }
    }
}

bool exportarHojaPrescripciones(const HojaPrescripciones& hoja) {
    HojaRecordset rs(hoja);
    return ui::Exportar_Excel(rs, QStringLiteral("Hoja1"), QStringLiteral("Historial de Prescripciones"), QString(),
                              QString());
}

void exportarPrescripciones(FrmPrescripciones& w) {
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    HojaPrescripciones hoja;
    // Sets the headings before the try, so the export below has them even if reading the ticks
    // raises before the sheet is built.
    hoja.columnas = kFijas;
    try {
        w.FrEspere->setMaximum(100);
        w.FrEspere->setValue(0);
        w.FrEspere->showInFront();
        armarHojaPrescripciones(*G().Conexion_Principal, prescripcionesMarcadas(*w.Report), hoja);
        w.FrEspere->hide();
    } catch (const VbError& e) {
        // The error skipped the hide above, so the wait frame is taken away here before the
        // message appears.
        w.FrEspere->hide();
        ui::showError(e, QStringLiteral("Exportar_Planilla"), QStringLiteral("FrmPrescripcion"), &w);
    }
    // A separate try: after a failed build is reported, the export still runs with the rows
    // gathered so far.
    try {
        exportarHojaPrescripciones(hoja);
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("ExportarReportExcel"), QStringLiteral("FrmPrescripciones"), &w);
    }
    // Undoes the override set at the start; both handlers fall through to here, so a reported
    // error does not leave the busy cursor on.
    QGuiApplication::restoreOverrideCursor();
}

}  // namespace pellavo::prescriptions
