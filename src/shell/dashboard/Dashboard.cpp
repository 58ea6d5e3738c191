/*
 * Turns the recorded trips of a seven day window into operator scores and two kinds of daily kilo
 * chart. Each refresh takes the window from ventanaDe, hands it to a reading function that returns
 * plain data, and passes that data on to a function that fills the grid or draws the chart. Both
 * charts share the widget w.Chart, so the one drawn last is the one on view, and
 * G().Grafico_Sucesos tells the double click which detail screen to open and which chart to
 * redraw. The rest of the shell reaches these procedures through the hooks set by
 * installDashboard.
 */
#include "shell/dashboard/Dashboard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QProgressBar>
#include <algorithm>
#include <map>
#include <optional>

#include "audit/FrmAuditoria.h"
#include "audit/Score.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Icons.h"
#include "core/ui/Messages.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "prescriptions/Frminfter.h"
#include "shell/MdiPrincipal.h"
#include "shell/Panels.h"
#include "shell/ShellHooks.h"
#include "core/ui/EventWaits.h"

namespace pellavo::shell::dashboard {

namespace {

// Chart labels are written in this format and Chart_DblClickHotSpot reads them back with it, so
// both sides have to change together.
const QString kDia = QStringLiteral("dd/MM/yyyy");
constexpr int kIconoOperario = 5;

// The day of a date read from the database: a date, a date and time, or
// their text ("yyyy-MM-dd ..." or "dd/MM/yyyy"). Anything else is a type
// mismatch.
QDate diaDe(const QVariant& v) {
    // Tested before the types: a null variant can still carry a date type, and would then give an
    // invalid date instead of an error.
    if (!v.isValid() || v.isNull()) pellavo::raise(err::InvalidUseOfNull);
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    const QString t = v.toString().trimmed();
    // Ten characters drop the time: "2024-03-05 14:30:00" is read as "2024-03-05". The separators
    // differ, so a text can match only one of the two formats.
    QDate d = QDate::fromString(t.left(10), Qt::ISODate);
    if (!d.isValid()) d = QDate::fromString(t.left(10), kDia);
    if (!d.isValid()) pellavo::raise(err::TypeMismatch);
    return d;
}

// A number read from the database; null is 0.
double numero(const QVariant& v) {
    // A sum() over a trip without lines comes back null, so that trip adds 0 kilos instead of
    // failing.
    if (!v.isValid() || v.isNull()) return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok) pellavo::raise(err::TypeMismatch);
    return d;
}

QString texto(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); }

// The window's bounds as bound values: from its first day up to (not
// including) the day after its last.
db::Params limites(const Ventana& v) { return {v.desde, v.hasta.addDays(1)}; }

// 0 for the first day and 6 for the last. A date outside the window gives a negative number or 7
// and more, so callers test the range before indexing.
int slotDe(const Ventana& v, const QDate& d) { return int(v.desde.daysTo(d)); }

// Length of the window and size of the per-day vectors; ventanaDe counts back by it, which keeps
// slots 0 to 6 on the window's days.
constexpr int kDias = 7;

// Series of the window from per-day values: 0 before the last day with a
// value, that day's value where there is one, empty after it.
ui::ChartValues serie(const std::vector<std::optional<double>>& porDia) {
    // Stays -1 when no day has a value, and then every point is left empty. With values only on
    // the second day (5) and the fourth (8) the series is 0, 5, 0, 8 and three empty points.
    int ultimo = -1;
    for (int i = 0; i < int(porDia.size()); ++i)
        if (porDia[size_t(i)]) ultimo = i;
    ui::ChartValues out;
    for (int i = 0; i < int(porDia.size()); ++i) {
        if (i > ultimo) out << std::nullopt;
        else out << porDia[size_t(i)].value_or(0.0);
    }
    return out;
}

// The frame both charts share. Every day gets its label: slanted when
// seven of them do not fit side by side under the plot area.
void marco(ui::Chart& chart, const QString& titulo, const Ventana& v) {
    // The widget may still hold the other chart, so it is cleared before the new title and labels
    // go in.
    chart.clear();
    chart.setTitle(titulo);
    const QStringList dias = v.dias();
    chart.setXLabels(dias);
    chart.style().lineWidth = 3;
    // Pixels per day, with 100 set aside for what surrounds the plot; the max avoids a division by
    // zero. A chart 800 wide gives 100 per day, so a label of 92 plus the 12 of spacing no longer
    // fits and is turned. Measuring the first label is enough, as they all have ten characters.
    const int porDia = (chart.width() - 100) / std::max<int>(1, int(dias.size()));
    if (QFontMetrics(chart.font()).horizontalAdvance(dias.value(0)) + 12 > porDia) chart.setXLabelAngle(90);
}

// The key of a recipe and feed sum (texts compared as they are).
QString clave(const QString& a, const QString& b) { return a + QChar(0x1f) + b; }

}  // namespace

// Both ends are included, and a label's position equals slotDe of its day, which is what keeps the
// labels in line with the series.
QStringList Ventana::dias() const {
    QStringList out;
    for (QDate d = desde; d <= hasta; d = d.addDays(1)) out << d.toString(kDia);
    return out;
}

// For 10/03 the window runs from 03/03 to 09/03; the given date itself is left out.
Ventana ventanaDe(const QDate& fechaDatosReales) {
    const QDate f = fechaDatosReales.isValid() ? fechaDatosReales : QDate::currentDate();
    return {f.addDays(-kDias), f.addDays(-1)};
}

QString tituloPuntajes(const Ventana& v) {
    return QStringLiteral("Puntaje desde ") + v.desde.toString(kDia) + QStringLiteral(" hasta ") + v.hasta.toString(kDia);
}

QString tituloComparativo(const Ventana& v) {
    return QStringLiteral("Sucesos desde ") + v.desde.toString(kDia) + QStringLiteral(" hasta ") + v.hasta.toString(kDia);
}

QString tituloPrescriptoReal(const Ventana& v) {
    return QStringLiteral("Prescripto Vs Real - desde ") + v.desde.toString(kDia) + QStringLiteral(" hasta ") +
           v.hasta.toString(kDia);
}

// ---- Operators' scores ------------------------------------------------------

std::vector<PuntajeOperario> puntajesOperarios(db::Connection& conn, const Ventana& v) {
    std::vector<PuntajeOperario> out;
    {
        // By position, as the login reads a user: 1 first name, 2 surname, 10 id.
        auto rs = conn.open(QStringLiteral("select * from usuario where operario <> 0 order by id"), {},
                            db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            PuntajeOperario p;
            p.nombre = texto(rs->value(1)) + QStringLiteral(", ") + texto(rs->value(2));
            // These positions depend on the column order of usuario: a column inserted before them
            // would change what is read here.
            p.id = rs->value(10).toLongLong();
            out.push_back(p);
        }
    }
    if (out.empty()) return out;

    // Total and count per operator, so the result is a plain mean in which a small load weighs as
    // much as a large one.
    struct Suma {
        double total = 0;
        qint64 lineas = 0;
    };
    // Keyed by the operator id found on the loads. An id that is not in the operator list is
    // summed too, but nothing below picks it up.
    QHash<qint64, Suma> sumas;
    auto rs = conn.open(QStringLiteral("select c.Operario, c.Kg_Sug, c.Kg_Real, a.rigurosidad from lectura_viajes v "
                                       "inner join lectura_carga c on c.id_viaje = v.id "
                                       "inner join alimentos a on a.id = c.id_alim "
                                       "where v.fecha >= ? and v.fecha < ? and c.Kg_Real <> 0 and c.Kg_Sug > 0 "
                                       "and a.rigurosidad > 0"),
                        limites(v), db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        const QVariant op = rs->value(0);
        // A load without an operator counts for nobody; converted, its null would be credited to
        // id 0.
        if (!op.isValid() || op.isNull()) continue;
        const std::optional<double> s =
            audit::bonusScore(numero(rs->value(1)), numero(rs->value(2)), numero(rs->value(3)));
        if (!s) continue;  // kilos that round to nothing
        Suma& x = sumas[op.toLongLong()];
        x.total += *s;
        ++x.lineas;
    }
    for (PuntajeOperario& p : out) {
        // An operator without loads gets an empty Suma, and the test on lineas then avoids
        // dividing by zero. Scores of 90, 80 and 100 give 270 / 3 = 90.
        const Suma x = sumas.value(p.id);
        p.lineas = x.lineas;
        p.puntaje = x.lineas > 0 ? x.total / double(x.lineas) : 0.0;
    }
    return out;
}

void llenarPuntajes(ui::ReportGrid& grid, const std::vector<PuntajeOperario>& filas) {
    // The icon is loaded on the first fill only; later refreshes find it in the grid.
    if (grid.icon(kIconoOperario).isNull())
        grid.setIcon(kIconoOperario, ui::programIcon(ui::ImageSet::Alarm, kIconoOperario, QSize(16, 16)));
    grid.clearColumns();
    grid.clearRecords();
    {
        // The inner braces end the batch once both columns exist, before any row is added.
        ui::ReportGrid::UpdateScope batch(grid);
        ui::ReportColumn* a = grid.addColumn(0, QStringLiteral("Operario"), 100, true);
        a->setEditable(false);
        a->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        ui::ReportColumn* b = grid.addColumn(1, QStringLiteral("Puntaje"), 50, true);
        b->setEditable(false);
        b->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    grid.setAllowEdit(false);
    for (const PuntajeOperario& p : filas) {
        ui::ReportRecord* r = grid.addRecord({p.nombre, Format(p.puntaje, QStringLiteral("#,##0.0"))});
        r->item(0)->setIcon(kIconoOperario);
    }
    grid.populate();
}

// ---- Charts -------------------------------------------------------------------

ComparativoDiario comparativoDiario(db::Connection& conn, const Ventana& v) {
    // An empty slot means no trip that day, while a day whose trips add up to 0 holds 0. The
    // series treat the two differently.
    std::vector<std::optional<double>> pres(kDias), carga(kDias), descarga(kDias);
    ComparativoDiario out;
    // Loads and unloads are summed in separate subqueries. Joined together, a trip with 3 loads
    // and 4 unloads would come back as 12 rows and its kilos would be counted several times.
    auto rs = conn.open(QStringLiteral("select v.fecha, v.kg_tot_pres, "
                                       "(select sum(c.Kg_Real) from lectura_carga c where c.id_viaje = v.id), "
                                       "(select sum(d.Kg_Real) from lectura_descarga d where d.id_viaje = v.id) "
                                       "from lectura_viajes v where v.fecha >= ? and v.fecha < ?"),
                        limites(v), db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        const int i = slotDe(v, diaDe(rs->value(0)));
        if (i < 0 || i >= kDias) continue;
        // The day's first trip turns the empty slot into a number. All three slots are filled
        // together, even with 0, so the three series end on the same day.
        pres[size_t(i)] = pres[size_t(i)].value_or(0) + numero(rs->value(1));
        carga[size_t(i)] = carga[size_t(i)].value_or(0) + numero(rs->value(2));
        descarga[size_t(i)] = descarga[size_t(i)].value_or(0) + numero(rs->value(3));
        ++out.filas;
    }
    out.prescripto = serie(pres);
    out.carga = serie(carga);
    out.descarga = serie(descarga);
    // The running maximum is already rounded when the next value is compared, which does not alter
    // the result: 1200.4 gives 1200, then 1200.3 passes the test and gives 1200 again. Without a
    // value above 0 it stays 0.
    for (const ui::ChartValues* s : {&out.prescripto, &out.carga, &out.descarga})
        for (const auto& x : *s)
            if (x && *x > out.maximo) out.maximo = audit::roundHalfAway(*x, 0);
    return out;
}

PrescriptoReal prescriptoReal(db::Connection& conn, const Ventana& v) {
    // The prescriptions stored in the window, by day, and the latest one
    // stored before it.
    std::vector<std::vector<qint64>> delDia(kDias);
    {
        auto rs = conn.open(QStringLiteral("select id, fecha from prescripcion where fecha >= ? and fecha < ?"),
                            limites(v), db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const int i = slotDe(v, diaDe(rs->value(1)));
            if (i >= 0 && i < kDias) delDia[size_t(i)].push_back(rs->value(0).toLongLong());
        }
    }
    std::optional<qint64> anterior;
    {
        // Over no rows max() still returns one row holding null, which leaves anterior empty.
        const QVariant m = conn.scalar(QStringLiteral("select max(id) from prescripcion where fecha < ?"), {v.desde});
        if (m.isValid() && !m.isNull()) anterior = m.toLongLong();
    }
    std::vector<std::optional<qint64>> enVigor(kDias);
    // The days are walked in order because each one hands its highest id on to the next. With 40
    // stored earlier and 42 and 45 stored on the second day, the first day uses 40, the second 42
    // and the third 45.
    for (int i = 0; i < kDias; ++i) {
        const auto& ids = delDia[size_t(i)];
        if (!ids.empty()) enVigor[size_t(i)] = *std::min_element(ids.begin(), ids.end());
        else enVigor[size_t(i)] = anterior;
        // Done after the day's choice, so that its own ids count as earlier ones only from the
        // next day on.
        for (qint64 id : ids) anterior = anterior ? std::max(*anterior, id) : id;
    }

    // Prescribed: per prescription, its scenario 1 recipe and feed sums.
    QHash<qint64, double> prescripto;
    {
        // One prescription can be in force on several days; each id is asked for once.
        std::vector<qint64> ids;
        for (const auto& id : enVigor)
            if (id && std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
        // Without ids the list would be "in ()", which MySQL does not accept, and there would be
        // nothing to read.
        if (!ids.empty()) {
            QString marcas;
            db::Params params;
            // One placeholder per id, in the order of the parameters: three ids give "?, ?, ?".
            for (qint64 id : ids) {
                marcas += marcas.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
                params << id;
            }
            auto rs = conn.open(QStringLiteral("select p.id_prescripcion, p.descripcion, d.Alimento, d.Kilos "
                                               "from prescripcion_viajes p inner join prescripcion_detalle_alimentos d "
                                               "on d.id_prescripcion = p.id_prescripcion and d.id_viaje = p.id_viaje "
                                               "where p.id_escenario = 1 and p.id_prescripcion in (") +
                                    marcas + QStringLiteral(")"),
                                params, db::LockType::ReadOnly);
            std::map<qint64, QHash<QString, double>> grupos;
            for (; !rs->eof(); rs->moveNext())
                grupos[rs->value(0).toLongLong()][clave(texto(rs->value(1)), texto(rs->value(2)))] +=
                    numero(rs->value(3));
            // Rounding comes after grouping, and the order matters: two lines of 10.4 for the same
            // recipe and feed make 20.8 and count as 21, while for two different feeds they count
            // as 10 + 10 = 20.
            for (const auto& [id, g] : grupos) {
                double total = 0;
                for (double kg : g) total += audit::roundHalfAway(kg, 0);
                prescripto.insert(id, total);
            }
        }
    }

    // Real: the loads of the window's trips, per day, recipe and feed.
    std::vector<QHash<QString, double>> real(kDias);
    {
        auto rs = conn.open(QStringLiteral("select v.fecha, v.des_receta, c.Descripcion, c.Kg_Real from lectura_viajes v "
                                           "inner join lectura_carga c on c.id_viaje = v.id "
                                           "where v.fecha >= ? and v.fecha < ?"),
                            limites(v), db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const int i = slotDe(v, diaDe(rs->value(0)));
            if (i < 0 || i >= kDias || !enVigor[size_t(i)]) continue;
            // Grouped by the same kind of key as the prescribed kilos, so that both totals are
            // rounded at the same level.
            real[size_t(i)][clave(texto(rs->value(1)), texto(rs->value(2)))] += numero(rs->value(3));
        }
    }

    std::vector<std::optional<double>> p(kDias), r(kDias);
    for (int i = 0; i < kDias; ++i) {
        const auto& id = enVigor[size_t(i)];
        if (!id) continue;
        const auto pit = prescripto.constFind(*id);
        // A day is skipped only when both sides are missing; with just one of them the other is
        // drawn as 0.
        if (pit == prescripto.constEnd() && real[size_t(i)].isEmpty()) continue;  // nothing collected that day
        double totalReal = 0;
        for (double kg : std::as_const(real[size_t(i)])) totalReal += audit::roundHalfAway(kg, 0);
        p[size_t(i)] = pit == prescripto.constEnd() ? 0.0 : *pit;
        r[size_t(i)] = totalReal;
    }
    return {serie(p), serie(r)};
}

// The three series share one vertical axis: with a largest value of 1500 it runs from 0 to 1800.
void dibujarComparativo(ui::Chart& chart, const Ventana& v, const ComparativoDiario& datos) {
    marco(chart, tituloComparativo(v), v);
    chart.setYTitle(QStringLiteral("Comparativo"));
    chart.addSeries(QStringLiteral("Prescripto"), datos.prescripto, 0x0000FF);
    chart.addSeries(QStringLiteral("Carga"), datos.carga, 0xFF0000);
    chart.addSeries(QStringLiteral("Descarga"), datos.descarga, 0x00FF00);
    // From 0 to one fifth above the largest value; with nothing above 0 the
    // chart picks its own top.
    if (datos.maximo > 0) chart.setYRange(0, datos.maximo + datos.maximo * 20 / 100);
    chart.render();
}

void dibujarPrescriptoReal(ui::Chart& chart, const Ventana& v, const PrescriptoReal& datos) {
    marco(chart, tituloPrescriptoReal(v), v);
    chart.setYTitle(QStringLiteral("Kilos"));
    chart.setXTitle(QStringLiteral("Fechas"));
    chart.addSeries(QStringLiteral("Prescripto"), datos.prescripto, 0x0000FF);
    chart.addSeries(QStringLiteral("Real"), datos.real, 0xFF0000);
    chart.render();
}

// ---- The main window's procedures ---------------------------------------------

namespace {

// Raises instead of returning a missing or closed connection, so the callers' catch blocks treat
// it like a failed query. Ask for it again after letting events run, as the global connection may
// have been replaced.
db::Connection& conexion() {
    const auto& c = G().Conexion_Principal;
    if (!c) pellavo::raise(err::ObjectNotSet);
    if (!c->isOpen()) pellavo::raise(err::ObjectClosed);
    return *c;
}

}  // namespace

void Buscar_Puntaje_OP(MdiPrincipal& w) {
    try {
        const Ventana v = ventanaDe(G().Fecha_Datos_Reales);
        w.FrAlaPunt->setCaption(tituloPuntajes(v));
        // The rows are complete before the grid is touched, so a failed query leaves the previous
        // ones in place.
        const std::vector<PuntajeOperario> filas = puntajesOperarios(conexion(), v);
        llenarPuntajes(*w.ReportOP, filas);
    } catch (const VbError& e) {
        ui::showError(errorInProcedure(e, QStringLiteral("Buscar_Puntaje_OP"), QStringLiteral("MdiPrincipaL"),
                                       InProcedureTitle::ErrorNumber, MsgIcon::Critical),
                      &w);
    }
}

void Grafico_Comparativo(MdiPrincipal& w) {
    try {
        const Ventana v = ventanaDe(G().Fecha_Datos_Reales);
        // Shown at 0 before events are let through, which gives the bar a chance to be painted
        // before the query blocks the window.
        w.Bar->setValue(0);
        w.Bar->show();
        w.Bar->raise();
        // What runs meanwhile may replace the connection (a backup): the
        // chart reads on the one in place after it.
        ui::letEventsThrough();
        const ComparativoDiario datos = comparativoDiario(conexion(), v);
        // A maximum of 0 would switch QProgressBar to its busy animation. The maximum is set
        // before the value because the bar ignores a value outside its range.
        if (datos.filas > 0) {
            w.Bar->setMaximum(datos.filas);
            w.Bar->setValue(datos.filas);
        }
        dibujarComparativo(*w.Chart, v, datos);
        w.Bar->hide();
    } catch (...) {
        // The chart keeps its picture.
    }
}

void Grafico_Prescripto_Real(MdiPrincipal& w) {
    try {
        const Ventana v = ventanaDe(G().Fecha_Datos_Reales);
        const PrescriptoReal datos = prescriptoReal(conexion(), v);
        dibujarPrescriptoReal(*w.Chart, v, datos);
        w.Bar->hide();
    } catch (...) {
        // The chart keeps its picture.
    }
}

void Chart_DblClickHotSpot(MdiPrincipal& w, const QString& xLabel) {
    const QDate dia = QDate::fromString(xLabel, kDia);
    // Raised outside any try block, so unlike the errors of the chart procedures this one reaches
    // the caller.
    if (!dia.isValid()) pellavo::raise(err::TypeMismatch);
    const QString& kind = G().Grafico_Sucesos;
    // An empty kind counts as the daily comparison; any other text but "PCD" means the prescribed
    // against real chart.
    if (kind == QLatin1String("PCD") || kind.isEmpty()) {
        audit::abrirAuditoria(&w, dia, dia);
        Grafico_Comparativo(w);
    } else {
        prescriptions::abrirComparativo(&w, dia);
        Grafico_Prescripto_Real(w);
    }
}

void installDashboard() {
    // The hooks capture nothing and look the main window up at each call, so they hold no pointer
    // that could outlive it and do nothing while there is none.
    ShellHooks& h = shellHooks();
    h.Buscar_Puntaje_OP = [] {
        if (MdiPrincipal* w = mdiPrincipal()) Buscar_Puntaje_OP(*w);
    };
    h.Grafico_Comparativo = [] {
        if (MdiPrincipal* w = mdiPrincipal()) Grafico_Comparativo(*w);
    };
    h.Grafico_Prescripto_Real = [] {
        if (MdiPrincipal* w = mdiPrincipal()) Grafico_Prescripto_Real(*w);
    };
    h.Chart_DblClickHotSpot = [](const QString& xLabel) {
        if (MdiPrincipal* w = mdiPrincipal()) Chart_DblClickHotSpot(*w, xLabel);
    };
}

}  // namespace pellavo::shell::dashboard
