/*
 * Fills the download grid with trips and, under each, its loads and unloads, coming from a remote
 * database, a web service or a tablet's lists. The row builders never see which one it was:
 * byPosition and byKey wrap a recordset row or a JSON row in the same RowValue function, and
 * addTripRow, addLoadRow and addUnloadRow ask it for columns by name. The grid has to be laid out
 * by prepararGrillaDescarga first, and a trip row has to exist before its readings, which hang
 * from the record addTripRow returns. The local connection supplies the highest stored id, the
 * operators' names and, in Comparar_Guardados, the ids that get the stored mark.
 */
#include "exchange/TripDownload.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QTime>
#include <cmath>

#include "core/db/Connection.h"
#include "core/ui/Icons.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/VbError.h"

namespace pellavo::exchange {

namespace c = tripcell;

namespace {

const QColor kColorCarga(192, 255, 192);
const QColor kColorDescarga(255, 255, 192);

// The leading number of a text, read with "." as the decimal point; 0 when
// it begins with none.
double leadingNumber(const QVariant& v) {
    // Null and missing values end here as 0, and the numeric types below skip the text parsing.
    // Anything else is read through its text form.
    if (v.isNull() || !v.isValid()) return 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    default: break;
    }
    // Only sign, digits and one point are taken, and the rest of the text is ignored: "12.5 kg"
    // gives 12.5, "3,5" gives 3 and "A7" gives 0. The C locale keeps the point as decimal mark
    // whatever the user's regional settings.
    static const QRegularExpression re(QStringLiteral(R"(^\s*[-+]?(\d+(\.\d*)?|\.\d+))"));
    const QRegularExpressionMatch m = re.match(v.toString());
    return m.hasMatch() ? QLocale::c().toDouble(m.captured(0).trimmed()) : 0.0;
}

// The time as "HH:mm:ss"; a text that holds no time stays as it came.
QVariant horaTexto(const QVariant& v) {
    if (v.typeId() == QMetaType::QTime) return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().time().toString(QStringLiteral("HH:mm:ss"));
    // Texts with and without seconds or a leading zero end in the same form, so "7:05" becomes
    // "07:05:00". The ISO form is tried last and loses its date part.
    const QString s = v.toString().trimmed();
    for (const char* f : {"HH:mm:ss", "H:mm:ss", "HH:mm", "H:mm"}) {
        const QTime t = QTime::fromString(s, QLatin1String(f));
        if (t.isValid()) return t.toString(QStringLiteral("HH:mm:ss"));
    }
    const QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
    if (dt.isValid()) return dt.time().toString(QStringLiteral("HH:mm:ss"));
    // An invalid variant stays invalid, so a missing time leaves the cell without a value instead
    // of holding an empty text.
    return v.isValid() ? QVariant(s) : QVariant();
}

// Adds a reading under the trip with all its cells present from the start, since the callers then
// fill them one by one through item(). The kind goes in the Id cell, where a trip row has its
// number, and tells loads from unloads.
ui::ReportRecord* newChild(ui::ReportRecord* trip, const QString& kind, const QColor& color) {
    QVariantList cells;
    cells.reserve(c::Count);
    for (int i = 0; i < c::Count; ++i) cells << QVariant();
    cells[c::Id] = kind;
    ui::ReportRecord* r = trip->addChild(cells);
    for (int i = 0; i < c::Count; ++i) r->item(i)->setBackColor(color);
    return r;
}

// The cell for the id is a parameter because the two kinds of row differ: a load keeps it in cell
// 9, while an unload has cabezas there and keeps it in cell 13. Name and id come from the same
// converted number, so an operario that cannot be read gives id 0 in the cell and the name looked
// up for 0.
void setOperator(ui::ReportRecord* r, int idCell, const QVariant& operario, const OperatorNames& names) {
    const qint64 id = OperatorNames::idOf(operario);
    r->item(c::Cabezas)->setValue(names.name(id));
    r->item(idCell)->setValue(id);
}

}  // namespace

void prepararGrillaDescarga(ui::ReportGrid& grid) {
    // Whatever was in the grid is dropped, records included, so pointers to earlier trip rows must
    // not be kept across this call.
    grid.clearColumns();
    grid.clearRecords();
    ui::useIconTheme();
    grid.setIcon(kIconPosicion, QIcon::fromTheme(QStringLiteral("find-location")));
    grid.setIcon(kIconSinPosicion, QIcon::fromTheme(QStringLiteral("crosshairs")));
    // Widths in the grid's units, in the proportions of the screen.
    const struct {
        // The entries are matched to the tripcell numbers by order alone: entry i becomes column
        // i. A new cell needs its entry at the same place as its number in the enum. The hidden
        // columns still carry data of the rows, such as the ids and the tablet's name.
        const char* caption;
        int width;
        bool right;
        bool shown;
        bool editable;
    } cols[c::Count] = {
        {"Id", 90, false, true, false},          {"Fecha", 90, true, true, true},
        {"Receta", 170, false, true, true},      {"Cabezas Total", 130, true, true, true},
        {"Kg Sugeridos", 90, true, true, true},  {"Kg Reales", 90, true, true, false},
        {"id receta", 40, true, false, false},   {"turno", 40, true, false, false},
        {"id prg", 40, true, false, false},      {"id pres", 40, true, false, false},
        {"", 40, true, false, false},            {"", 40, true, false, false},
        {"", 40, true, false, false},            {"", 40, true, false, false},
        {"GPS", 50, true, true, false},          {"Suceso", 60, true, true, false},
    };
    for (int i = 0; i < c::Count; ++i) {
        ui::ReportColumn* col = grid.addColumn(i, QString::fromUtf8(cols[i].caption), cols[i].width, true);
        col->setAlignment((cols[i].right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        col->setVisible(cols[i].shown);
        col->setEditable(cols[i].editable);
        // Sorting and grouping by the user are off, so the rows keep the order in which they were
        // added.
        col->setSortable(false);
        col->setGroupable(false);
    }
    grid.column(c::Id)->setTreeColumn(true);
    grid.column(c::Gps)->setAutoSize(false);
    grid.column(c::Suceso)->setAutoSize(false);
    // Editing is switched off for the grid as a whole, although some columns are flagged editable
    // above.
    grid.setAllowEdit(false);
    grid.setAllowUserGrouping(false);
    grid.populate();
}

// A null trip or a row without an Id item counts as not stored, so callers need no check of their
// own.
bool marcadoGuardado(const ui::ReportRecord* trip) {
    const ui::ReportItem* id = trip ? trip->itemOrNull(c::Id) : nullptr;
    return id && id->tag().toInt() == 1;
}

void marcarGuardado(ui::ReportRecord* trip) {
    ui::ReportItem* id = trip->itemOrNull(c::Id);
    if (!id) return;
    // The tag is what marcadoGuardado reads; the grey text is only for the user. Marking a row
    // twice changes nothing.
    id->setTag(1);
    // Stored trips show in grey.
    for (int i = 0; i < trip->itemCount(); ++i) trip->item(i)->setTextColor(QColor(128, 128, 128));
}

OperatorNames::OperatorNames(db::Connection& conn) {
    // The whole table is read once into memory, so naming the operator of each reading costs no
    // query. Users added later are not seen by an existing object.
    auto rs = conn.open(QStringLiteral("select id, apellido, nombre from usuario"), {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        const QString ape = rs->value(1).toString();
        const QString nom = rs->value(2).toString();
        m_names.insert(rs->value(0).toLongLong(), ape + QStringLiteral(", ") + nom);
    }
}

qint64 OperatorNames::idOf(const QVariant& operario) {
    if (!operario.isValid() || operario.isNull()) return 0;
    // A double counts only when it is whole: 12.0 gives 12, 12.5 gives 0. The limit of 9e15 lies
    // just under 2^53, up to which a double holds every whole number exactly; infinity fails it,
    // and NaN fails the comparison with its floor.
    if (operario.typeId() == QMetaType::Double) {
        const double d = operario.toDouble();
        return d == std::floor(d) && std::abs(d) < 9e15 ? qint64(d) : 0;
    }
    bool ok = false;
    // The entire trimmed text must be a number, unlike in leadingNumber: " 7 " gives 7, but "7a"
    // gives 0.
    const qint64 id = operario.toString().trimmed().toLongLong(&ok);
    return ok ? id : 0;
}

QString OperatorNames::name(qint64 id) const { return m_names.value(id, kAnonimo); }

QString rangeFilter(db::Connection& local, const DownloadRange& range) {
    if (range.soloNuevos) {
        // max() over an empty table returns null, which becomes 0 and so asks for every positive
        // id. With 120 as the highest stored id the filter is " id_viaje > 120 "; trips with a
        // lower id are reached through the date range instead.
        const QVariant max = local.scalar(QStringLiteral("select max(id) from Lectura_viajes "));
        const qint64 n = max.isNull() || !max.isValid() ? 0 : max.toLongLong();
        return QStringLiteral(" id_viaje > ") + QString::number(n) + QStringLiteral(" ");
    }
    // Both bounds belong to the range, and desde must not be later than hasta or nothing matches.
    return QStringLiteral(" fecha between '") + range.desde.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral("' and '") + range.hasta.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("' ");
}

// The order by id_viaje is what puts the trips in the grid by id, as rows are added in the order
// received. The database route reads the columns of "select *" by position, so naming columns here
// would also mean changing tripPositions.
QString tripsStatement(qint64 clientId, const QString& filter) {
    return QStringLiteral("select * from lectura_viajes_feed where cliente = ") + QString::number(clientId) +
           QStringLiteral(" and ") + filter + QStringLiteral(" order by id_viaje");
}

QString loadsStatement(qint64 tripId) {
    return QStringLiteral("select * from lectura_carga_feed where id_viaje = ") + QString::number(tripId) +
           QStringLiteral(" order by hora");
}

QString unloadsStatement(qint64 tripId) {
    return QStringLiteral("select * from lectura_descarga_feed where id_viaje = ") + QString::number(tripId) +
           QStringLiteral(" order by hora");
}

// Accepts whole numbers that fit in 32 bits, as a double or as text: 12.0 and " 12 " give 12,
// while 12.5, "12a", an empty text and 3000000000 raise error 13. Because the result is an
// integer, loadsStatement and unloadsStatement can put it straight into their SQL.
qint64 tripIdOf(const QVariant& value) {
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        // A double that fails the test leaves the whole if chain and reaches the throw; it is not
        // tried again as text.
        if (d == std::floor(d) && std::abs(d) < 2147483648.0) return qint64(d);
    } else if (value.isValid() && !value.isNull()) {
        bool ok = false;
        const qint64 id = value.toString().trimmed().toLongLong(&ok);
        if (ok && id >= INT32_MIN && id <= INT32_MAX) return id;
    }
    throw VbError(13, QStringLiteral("El número de viaje \"") + value.toString() + QStringLiteral("\" no es válido"));
}

ui::ReportRecord* addTripRow(ui::ReportGrid& grid, const RowValue& v, TripSource source) {
    QVariantList cells;
    cells.reserve(c::Count);
    // These ten values must follow the order of the tripcell numbers, from Id to IdPres, because
    // the list is indexed with them below.
    cells << v(QStringLiteral("id_viaje")) << v(QStringLiteral("fecha")) << v(QStringLiteral("des_receta"))
          << v(QStringLiteral("cab_tot")) << v(QStringLiteral("kg_tot_sug")) << v(QStringLiteral("kg_tot_real"))
          << v(QStringLiteral("id_receta")) << v(QStringLiteral("turno")) << v(QStringLiteral("id_prg"))
          << v(QStringLiteral("id_pres"));
    // The check comes before addRecord, so a trip refused with error 94 leaves no row behind. The
    // other two sources let an absent id_pres through as an empty cell.
    if (source == TripSource::Database) {
        const QVariant pres = cells[c::IdPres];
        if (pres.isNull() || !pres.isValid())
            throw VbError(94, QStringLiteral("Uso no válido de Null: el viaje ") + cells[c::Id].toString() +
                                  QStringLiteral(" no tiene id_pres"));
        cells[c::IdPres] = leadingNumber(pres);
    }
    if (source == TripSource::Tablet) cells[c::Turno] = leadingNumber(cells[c::Turno]);
    // Fills the list up to sixteen cells, so that a trip row also has items for the cells only its
    // readings use.
    for (int i = cells.size(); i < c::Count; ++i) cells << QVariant();
    ui::ReportRecord* r = grid.addRecord(cells);
    // The date shows as the program shows dates, whatever form it came in.
    const QVariant f = cells[c::Fecha];
    // A text is cut to its first ten characters, so "yyyy-MM-ddTHH:mm:ss" is read by its date part
    // alone. Only the caption changes: the cell's value stays as received, and a date that cannot
    // be read is shown without a caption of its own.
    QDate d = f.typeId() == QMetaType::QDate ? f.toDate()
              : f.typeId() == QMetaType::QDateTime ? f.toDateTime().date()
                                                   : QDate::fromString(f.toString().left(10), Qt::ISODate);
    if (d.isValid()) r->item(c::Fecha)->setCaption(d.toString(QStringLiteral("dd/MM/yyyy")));
    return r;
}

// The cells are shared with the trip's columns, so the constant names describe the trip and not
// the load: IdReceta receives id_tablet, Turno nom_tablet and IdPrg id_alim. Code reading a row
// back must look at its kind first.
void addLoadRow(ui::ReportRecord* trip, const RowValue& v, const OperatorNames& names) {
    ui::ReportRecord* r = newChild(trip, kFilaCarga, kColorCarga);
    r->item(c::Fecha)->setValue(horaTexto(v(QStringLiteral("hora"))));
    r->item(c::Receta)->setValue(v(QStringLiteral("des_alim")));
    setOperator(r, c::IdPres, v(QStringLiteral("operario")), names);
    r->item(c::KgSug)->setValue(v(QStringLiteral("kg_sug")));
    r->item(c::KgReal)->setValue(v(QStringLiteral("kg_real")));
    r->item(c::IdReceta)->setValue(v(QStringLiteral("id_tablet")));
    r->item(c::Turno)->setValue(v(QStringLiteral("nom_tablet")));
    r->item(c::IdPrg)->setValue(v(QStringLiteral("id_alim")));
    r->item(c::Suceso)->setValue(v(QStringLiteral("suceso")));
}

void addUnloadRow(ui::ReportRecord* trip, const RowValue& v, const OperatorNames& names) {
    ui::ReportRecord* r = newChild(trip, kFilaDescarga, kColorDescarga);
    r->item(c::Fecha)->setValue(horaTexto(v(QStringLiteral("hora"))));
    r->item(c::Receta)->setValue(v(QStringLiteral("nom_rodeo")));
    // Cell 13 and not 9, because an unload uses cell 9 for its cabezas.
    setOperator(r, c::DesOperario, v(QStringLiteral("operario")), names);
    r->item(c::KgSug)->setValue(v(QStringLiteral("kg_sug")));
    r->item(c::KgReal)->setValue(v(QStringLiteral("kg_real")));
    r->item(c::IdReceta)->setValue(v(QStringLiteral("categoria")));
    r->item(c::Turno)->setValue(v(QStringLiteral("actividad")));
    r->item(c::IdPrg)->setValue(v(QStringLiteral("corral")));
    r->item(c::IdPres)->setValue(v(QStringLiteral("cabezas")));
    r->item(c::DesIdTablet)->setValue(v(QStringLiteral("id_tablet")));
    r->item(c::DesNomTablet)->setValue(v(QStringLiteral("nom_tablet")));
    r->item(c::DesIdRodeo)->setValue(v(QStringLiteral("id_rodeo")));
    const QVariant gps = v(QStringLiteral("gps"));
    r->item(c::Gps)->setValue(gps);
    r->item(c::Suceso)->setValue(v(QStringLiteral("suceso")));
    // A lone comma is treated like an empty text, as a pair of coordinates with both halves
    // missing. The value in the cell is kept as it came; only the choice of icon depends on this.
    const QString g = gps.toString().trimmed();
    r->item(c::Gps)->addButton(g.isEmpty() || g == QLatin1String(",") ? kIconSinPosicion : kIconPosicion, 22);
}

namespace {

// Remote tables read by position on the database route.
const QHash<QString, int>& tripPositions() {
    // Positions count from 0, and column 0 is not read. They have to match the column order of the
    // remote table, since nothing compares them with the field names.
    static const QHash<QString, int> p = {{"id_viaje", 1}, {"turno", 2},       {"id_receta", 3}, {"des_receta", 4},
                                          {"fecha", 5},    {"cab_tot", 6},     {"kg_tot_sug", 7}, {"kg_tot_real", 8},
                                          {"id_prg", 9},   {"id_pres", 10}};
    return p;
}
const QHash<QString, int>& loadPositions() {
    // Position 3 is left out on purpose of the numbering: kg_sug is at 4, not 3.
    static const QHash<QString, int> p = {{"id_alim", 1}, {"des_alim", 2},  {"kg_sug", 4},     {"kg_real", 5},
                                          {"hora", 6},    {"operario", 7},  {"id_tablet", 8},  {"nom_tablet", 9},
                                          {"suceso", 10}};
    return p;
}
const QHash<QString, int>& unloadPositions() {
    // Position 7 is skipped, so kg_sug follows corral at 8.
    static const QHash<QString, int> p = {
        {"id_rodeo", 1}, {"nom_rodeo", 2}, {"cabezas", 3},   {"categoria", 4},  {"actividad", 5},
        {"corral", 6},   {"kg_sug", 8},    {"kg_real", 9},   {"hora", 10},      {"operario", 11},
        {"id_tablet", 12}, {"nom_tablet", 13}, {"gps", 14}, {"suceso", 15}};
    return p;
}

// The returned function holds references and reads the recordset when it is called. It therefore
// gives the values of the current row, and must not be used after the recordset has moved on or is
// gone.
RowValue byPosition(const db::Recordset& rs, const QHash<QString, int>& positions) {
    return [&rs, &positions](const QString& key) -> QVariant {
        const int p = positions.value(key, -1);
        // A column the table does not have reads as a missing value instead of failing here. What
        // follows depends on the column: without id_viaje tripIdOf raises 13, without operario the
        // reading gets operator 0.
        if (p < 0 || p >= rs.fieldCount()) return {};
        return rs.value(p);
    };
}

// The row is held by reference and must outlive the returned function. Absent, empty and null
// fields all come out as an invalid variant, the same as a missing column in byPosition.
RowValue byKey(const JsonValue& row) {
    return [&row](const QString& key) -> QVariant {
        const JsonValue& v = row.item(key);
        if (v.isEmpty() || v.isNull()) return {};
        return v.toVariant();
    };
}

QString stepCaption(const QVariant& a, const QVariant& b) {
    return QStringLiteral("Descargando ") + a.toString() + QStringLiteral(" - ") + b.toString() +
           QStringLiteral(" ... ESPERE");
}

// Has to run after both kinds of readings have been added, and as the last use of the trip
// pointer, because the record may be removed.
void dropIfChildless(ui::ReportGrid& grid, ui::ReportRecord* trip) {
    if (trip->childCount() == 0) grid.removeRecord(trip);
}

}  // namespace

DownloadResult downloadFromCloud(ui::ReportGrid& grid, CloudRoute route, const DownloadRange& range,
                                 db::Connection& local, const DownloadProgress& progress) {
    DownloadResult result;
    CloudChannel channel(variants::kTripDownload, route);
    const ChannelStart start = channel.start();
    // A refused start returns before the grid or the local database is touched.
    if (start != ChannelStart::Accepted) {
        result.end = DownloadEnd::Stopped;
        result.stopText = channelStopText(start);
        return result;
    }
    const QString filter = rangeFilter(local, range);
    const OperatorNames names(local);
    const QString trips = tripsStatement(channel.clientId(), filter);
    QElapsedTimer wait;
    qint64 waitNs = 0;
    // Runs one statement and adds its duration to the total. The sum is kept in nanoseconds and
    // converted afresh each time, so short waits are not lost: three of 0.6 ms count as 1 ms,
    // where rounding each one down would give 0. A statement that throws is not counted.
    auto timed = [&](auto&& f) {
        wait.start();
        auto r = f();
        waitNs += wait.nsecsElapsed();
        result.waitMs = waitNs / 1000000;
        ++result.statements;
        return r;
    };

    if (route == CloudRoute::Database) {
        db::Connection& remote = channel.remote();
        auto rs = timed([&] { return remote.open(trips, {}, db::LockType::ReadOnly); });
        if (rs->eof()) {
            result.end = DownloadEnd::NoTrips;
            result.stopText = kNoHayRegistros;
            return result;
        }
        // Here the maximum is the real number of trips; the web and tablet routes report a fixed
        // 100.
        if (progress.started) progress.started(int(rs->recordCount()));
        // The trips recordset stays open while two more are opened per trip on the same
        // connection, so three trips take seven statements.
        for (; !rs->eof(); rs->moveNext()) {
            const RowValue tv = byPosition(*rs, tripPositions());
            // The id is checked before the row is added, so a bad one raises without leaving a row
            // for that trip.
            const qint64 id = tripIdOf(tv(QStringLiteral("id_viaje")));
            ui::ReportRecord* trip = addTripRow(grid, tv, TripSource::Database);
            if (progress.step) progress.step(stepCaption(tv(QStringLiteral("fecha")), tv(QStringLiteral("des_receta"))));
            // Loads are read completely before unloads, which fixes their order under the trip.
            auto cargas = timed([&] { return remote.open(loadsStatement(id), {}, db::LockType::ReadOnly); });
            for (; !cargas->eof(); cargas->moveNext()) addLoadRow(trip, byPosition(*cargas, loadPositions()), names);
            auto descargas = timed([&] { return remote.open(unloadsStatement(id), {}, db::LockType::ReadOnly); });
            for (; !descargas->eof(); descargas->moveNext())
                addUnloadRow(trip, byPosition(*descargas, unloadPositions()), names);
            dropIfChildless(grid, trip);
        }
        return result;
    }

    // Only the request waits for the service; reading its reply is our work.
    // A status other than 2xx ("Too many connections"...) is no empty list:
    // the download fails, or a trip would be kept without its loads.
    auto ask = [&](const QString& sql, const QString& what) {
        WebRequest& req = channel.request();
        timed([&] {
            req.send(sql);
            // timed stores and returns the result of the function it runs, so the function must
            // return something; the 0 is discarded.
            return 0;
        });
        CloudReply reply = readCloudReply(req.status(), req.responseText());
        raiseIfNotRun(reply, what);
        return reply;
    };
    const CloudReply reply = ask(trips, QStringLiteral("a la lectura de los viajes"));
    // Without rows there are two cases: a reply that could not be read is an error, and only a
    // readable one means that there are no trips.
    if (!reply.hasRows()) {
        if (!reply.error.isEmpty()) throw VbError(13, QStringLiteral("Respuesta de la nube ilegible: ") + reply.error);
        result.end = DownloadEnd::NoTrips;
        result.stopText = kNoExistenDatos;
        return result;
    }
    // A reply can bring rows and an error together. It is refused before the first row is added,
    // so a partly read list does not pass for the full one.
    if (!reply.error.isEmpty()) throw VbError(13, QStringLiteral("Respuesta de la nube ilegible: ") + reply.error);
    if (progress.started) progress.started(100);
    QElapsedTimer rows;
    qint64 rowsNs = 0;
    for (const JsonValue& row : reply.records) {
        const RowValue tv = byKey(row);
        const qint64 id = tripIdOf(tv(QStringLiteral("id_viaje")));
        rows.start();
        ui::ReportRecord* trip = addTripRow(grid, tv, TripSource::Web);
        rowsNs += rows.nsecsElapsed();
        result.rowsMs = rowsNs / 1000000;
        if (progress.step) progress.step(stepCaption(tv(QStringLiteral("fecha")), tv(QStringLiteral("des_receta"))));
        // First pass loads, second pass unloads, giving the same order under the trip as the
        // database route.
        for (int kind = 0; kind < 2; ++kind) {
            const QString what = kind == 0 ? QStringLiteral("a la lectura de las cargas del viaje %1")
                                           : QStringLiteral("a la lectura de las descargas del viaje %1");
            const CloudReply children =
                ask(kind == 0 ? loadsStatement(id) : unloadsStatement(id), what.arg(id));
            // Only an error stops the download. A reply without records is normal and just adds
            // nothing, and a trip left empty by both passes is removed below.
            if (!children.error.isEmpty())
                throw VbError(13, QStringLiteral("Respuesta de la nube ilegible: ") + children.error);
            // Started again after the request has returned, so that waiting for the service is not
            // counted as time spent on rows.
            rows.start();
            for (const JsonValue& ch : children.records) {
                if (kind == 0)
                    addLoadRow(trip, byKey(ch), names);
                else
                    addUnloadRow(trip, byKey(ch), names);
            }
            rowsNs += rows.nsecsElapsed();
            result.rowsMs = rowsNs / 1000000;
        }
        dropIfChildless(grid, trip);
    }
    return result;
}

DownloadResult fillFromTablet(ui::ReportGrid& grid, const TabletLists& lists, db::Connection& local,
                              const DownloadProgress& progress) {
    DownloadResult result;
    // Loads and unloads alone are not enough: without trips there is no row to hang them from.
    if (lists.trips.isEmpty()) {
        result.end = DownloadEnd::NoTrips;
        result.stopText = kNoViajes;
        return result;
    }
    const OperatorNames names(local);
    if (progress.started) progress.started(100);
    // The first trip row of each id takes the readings of that id.
    QHash<qint64, ui::ReportRecord*> first;
    // All trips are added before any reading is placed, because the lists are separate and a
    // reading finds its trip only through the id. Trips that receive no reading stay in the grid.
    for (const JsonValue& t : lists.trips) {
        const RowValue tv = byKey(t);
        const qint64 id = tripIdOf(tv(QStringLiteral("id_viaje")));
        ui::ReportRecord* trip = addTripRow(grid, tv, TripSource::Tablet);
        // insert would replace an earlier entry, so the check keeps the first one. If id 5 comes
        // twice, both rows are shown but all readings of trip 5 go under the first.
        if (!first.contains(id)) first.insert(id, trip);
        if (progress.step) progress.step(stepCaption(tv(QStringLiteral("fecha")), tv(QStringLiteral("des_receta"))));
    }
    auto owner = [&](const RowValue& v) -> ui::ReportRecord* {
        const QVariant idv = v(QStringLiteral("id_viaje"));
        // A reading with an unusable id is skipped, whereas a trip with one stops the whole fill
        // above. The error is caught here so that one stray reading does not lose the rest.
        try {
            return first.value(tripIdOf(idv), nullptr);
        } catch (const VbError&) {
            return nullptr;  // a reading of no trip of the grid
        }
    };
    for (const JsonValue& l : lists.loads) {
        const RowValue v = byKey(l);
        if (ui::ReportRecord* trip = owner(v)) addLoadRow(trip, v, names);
        // Progress is reported for skipped readings too, so the steps follow the lists and not the
        // rows added.
        if (progress.step) progress.step(stepCaption(v(QStringLiteral("hora")), v(QStringLiteral("des_alim"))));
    }
    for (const JsonValue& u : lists.unloads) {
        const RowValue v = byKey(u);
        if (ui::ReportRecord* trip = owner(v)) addUnloadRow(trip, v, names);
        if (progress.step) progress.step(stepCaption(v(QStringLiteral("hora")), v(QStringLiteral("nom_rodeo"))));
    }
    return result;
}

int Comparar_Guardados(db::Connection& local, ui::ReportGrid& grid) {
    // Each id keeps a list of rows, because the grid can hold the same trip more than once and all
    // its rows must be marked.
    QHash<qint64, QList<ui::ReportRecord*>> byId;
    for (int i = 0; i < grid.recordCount(); ++i) {
        ui::ReportRecord* r = grid.record(i);
        try {
            byId[tripIdOf(r->item(c::Id)->value())] << r;
        } catch (const VbError&) {
            // an id that is no number is stored nowhere
        }
    }
    const QList<qint64> ids = byId.keys();
    int marked = 0;
    // The ids go in blocks to keep the number of parameters per query bounded: 1201 ids make
    // queries of 500, 500 and 201. A grid without usable ids sends no query.
    for (qsizetype from = 0; from < ids.size(); from += 500) {
        const qsizetype n = qMin<qsizetype>(500, ids.size() - from);
        QStringList marks;
        db::Params params;
        // One question mark per value, added together so that the two lists cannot differ in
        // length.
        for (qsizetype k = 0; k < n; ++k) {
            marks << QStringLiteral("?");
            params << ids[from + k];
        }
        // Without distinct, an id stored in several records would come back several times, and its
        // rows would be counted again each time.
        auto rs = local.open(QStringLiteral("select distinct id from lectura_viajes where id in (") +
                                 marks.join(QLatin1Char(',')) + QStringLiteral(")"),
                             params, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            for (ui::ReportRecord* r : byId.value(rs->value(0).toLongLong())) {
                marcarGuardado(r);
                // Counts rows and not ids, so a stored trip shown twice adds two. Marks are only
                // added here; none is taken away from a row that already had one.
                ++marked;
            }
        }
    }
    return marked;
}

}  // namespace pellavo::exchange
