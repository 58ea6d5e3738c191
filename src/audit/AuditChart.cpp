/*
 * Turns the grouped rows of the audit grid into a line chart of three weight columns.
 * calcularGrafico collects labels and group-total records through Walk, then places the totals on
 * the labels in one forward pass, so totals must come in the same order as the labels. Grouped by
 * date, the labels are the days from desde to hasta; otherwise they are the groups' own texts.
 * dibujarGrafico only draws the finished data, and bad rows surface earlier as VB errors.
 */
#include "audit/AuditChart.h"

#include "audit/FrmAuditoria.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "core/vb/VbNumber.h"

namespace pellavo::audit {

namespace {

constexpr int kObjectNotSet = 91;
const QString kFormatoDia = QStringLiteral("dd/MM/yyyy");

// A typed date is used directly; a missing item or another type goes through the record's text and
// CDate, which can raise.
QDate diaDe(const ui::ReportRecord* r, int column) {
    const ui::ReportItem* it = r->itemOrNull(column);
    const QVariant v = it ? it->value() : QVariant();
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    return CDate(r->text(column)).date();
}

double numeroDe(const ui::ReportRecord* r, int column) {
    const ui::ReportItem* it = r->itemOrNull(column);
    const QVariant v = it ? it->value() : QVariant();
    if (isNumberVariant(v)) return v.toDouble();
    return CDbl(r->text(column));
}

// The rows the chart reads, in row order: each group row's first record
// (its label, per group) and the group-total records.
struct Walk {
    int columnaAgrupada = 0;
    bool perDay = false;
    QStringList groupLabels;
    std::vector<const ui::ReportRecord*> totals;

    void record(const ui::ReportRecord* r) {
        if (r && r->text(0) == kTotalGrupal) totals.push_back(r);
    }

    void group(const ui::ReportRow& g) {
        if (!perDay) {
            // The label comes from the first child's record, so an empty group raises error 91.
            // Per-day charts skip this because their labels come from the date range.
            const ui::ReportRecord* first = g.childCount() > 0 ? g.child(0).record() : nullptr;
            if (!first) raise(kObjectNotSet);
            groupLabels << first->text(columnaAgrupada);
        }
        // Nested groups are walked in place, which keeps labels and totals in grid order.
        for (int k = 0; k < g.childCount(); ++k) {
            const ui::ReportRow c = g.child(k);
            if (c.isGroupRow()) group(c);
            else record(c.record());
        }
    }
};

}  // namespace

// The order matters: calcularGrafico pairs each position with the colour at the same index.
std::array<int, 3> columnasGrafico(AuditView v) {
    if (v == AuditView::Descargas) return {cold::KgPres, cold::KgSug, cold::KgReal};
    if (v == AuditView::Cargas) return {colc::KgPres, colc::KgSug, colc::KgReal};
    return {colv::KgPres, colv::KgCarga, colv::KgDescarga};
}

QString tituloGrafico(const QStringList& filtros) {
    QString title = QStringLiteral("Comparativo por: ");
    bool any = false;
    for (const QString& f : filtros) {
        if (f.isEmpty() || f == kTodos) continue;
        title += QStringLiteral(" - ") + f;
        any = true;
    }
    return any ? title : QStringLiteral("Comparativo");
}

AuditChartData calcularGrafico(const ui::ReportGrid& grid, AuditView v, int columnaAgrupada, const QDate& desde,
                               const QDate& hasta, const QStringList& filtros) {
    AuditChartData data;
    data.title = tituloGrafico(filtros);
    data.yTitle = QStringLiteral("Comparativo según lo seleccionado");
    // With several grouping columns the last caption wins.
    for (int i = 0; i < grid.groupColumnCount(); ++i) data.xTitle = grid.groupColumn(i)->caption();
    data.perDay = columnaAgrupada == kColumnaFecha;

    Walk walk;
    walk.columnaAgrupada = columnaAgrupada;
    walk.perDay = data.perDay;
    const int rows = grid.rowCount();
    for (int i = 0; i < rows; ++i) {
        const ui::ReportRow row = grid.row(i);
        // Deeper rows are reached through their group; taking them here too would collect their
        // totals twice.
        if (row.depth() != 0) continue;
        if (row.isGroupRow()) walk.group(row);
        else walk.record(row.record());
    }

    if (data.perDay) {
        // Both ends are included, so label i is desde plus i days. An invalid or reversed range
        // gives no labels and raises below.
        for (QDate d = desde; d.isValid() && d <= hasta; d = d.addDays(1)) data.labels << d.toString(kFormatoDia);
    } else {
        data.labels = walk.groupLabels;
    }
    const qsizetype n = data.labels.size();
    if (n == 0) raise(err::SubscriptOutOfRange);

    static const quint32 colours[3] = {0x0000FF, 0xFF0000, 0x00FF00};
    const std::array<int, 3> columns = columnasGrafico(v);
    for (int s = 0; s < 3; ++s) {
        AuditChartSeries series;
        series.column = columns[size_t(s)];
        const ui::ReportColumn* c = grid.columnByItemIndex(series.column);
        series.name = c ? c->caption() : QString();
        series.rgb = colours[s];
        series.values = ui::ChartValues(n);
        data.series.push_back(std::move(series));
    }

    // One walk over the totals fills the three series: each total lands on
    // its day (or group); the labels passed over before it get 0.
    qsizetype pos = -1;
    QDate expectedDay = desde;
    qsizetype expectedLabel = 0;
    auto matches = [&](const ui::ReportRecord* r) {
        return data.perDay ? diaDe(r, kColumnaFecha) == expectedDay
                           : r->text(columnaAgrupada) == data.labels[expectedLabel];
    };
    auto moveOn = [&] {
        // The last label is never passed, so labels[expectedLabel] stays in range while pos goes
        // on counting.
        if (data.perDay) expectedDay = expectedDay.addDays(1);
        else if (expectedLabel + 1 < n) ++expectedLabel;
    };
    for (const ui::ReportRecord* r : walk.totals) {
        ++pos;
        // With desde 01/03 and totals on 01/03 and 04/03, the second total starts at pos 1, writes
        // 0 at 1 and 2, and lands on 3. A repeated or out-of-order day finds no match and ends in
        // the range error.
        while (!matches(r)) {
            if (pos >= n) raise(err::SubscriptOutOfRange);
            for (AuditChartSeries& s : data.series) s.values[pos] = 0.0;
            moveOn();
            ++pos;
        }
        // Still needed after a match: a total one day past hasta can match expectedDay when pos
        // already equals n.
        if (pos >= n) raise(err::SubscriptOutOfRange);
        for (AuditChartSeries& s : data.series) s.values[pos] = numeroDe(r, s.column);
        moveOn();
    }
    return data;
}

void dibujarGrafico(ui::Chart& chart, const AuditChartData& data) {
    chart.clear();
    chart.setTitle(data.title);
    chart.setXTitle(data.xTitle);
    chart.setYTitle(data.yTitle);
    chart.setXLabels(data.labels);
    // Twelve labels stay level; from thirteen on they are turned upright.
    chart.setXLabelAngle(data.labels.size() > 12 ? 90 : 0);
    for (const AuditChartSeries& s : data.series) chart.addSeries(s.name, s.values, s.rgb, ui::ChartKind::Line);
    chart.render();
}

}  // namespace pellavo::audit
