/*
 * Turns a report grid into chart series, draws them as lines, bars or a pie, and opens the trip
 * audit when a chart point or a grid row is double-clicked. chartData first builds the x labels,
 * then one value list per chosen column: from the total rows when the report is grouped, or by
 * adding up runs of equal first cells when it is not. Slots lines the values up with the labels,
 * which relies on both coming in the same order. draw also stores the x axis title in
 * Titulo_Eje_X, which pointDoubleClicked later uses to decide whether a label is a day.
 */
#include "reports/viewer/ReportChart.h"

#include <QtCore/QRandomGenerator>

#include "audit/FrmAuditoria.h"
#include "core/Globals.h"
#include "core/ui/Messages.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "reports/viewer/GroupTotals.h"

namespace pellavo::reports {

namespace {

const QString kSinAgruparGrafico = QStringLiteral("Sin Agrupar");
// Lower case because it is compared with lowered captions or without regard to case.
const QString kFecha = QStringLiteral("fecha");
const QString kDayFormat = QStringLiteral("dd/MM/yyyy");
constexpr int kAverageIcon = 11;

// Every row in display order, the rows of collapsed groups included; the
// drill-down rows under records are left out.
void collect(const ui::ReportRow& row, std::vector<ui::ReportRow>& out) {
    out.push_back(row);
    if (!row.isGroupRow()) return;
    for (int i = 0; i < row.childCount(); ++i) collect(row.child(i), out);
}

std::vector<ui::ReportRow> rowsInOrder(const ui::ReportGrid& grid) {
    std::vector<ui::ReportRow> out;
    for (int r = 0; r < grid.rowCount(); ++r) {
        const ui::ReportRow row = grid.row(r);
        // Deeper rows are skipped here because collect reaches them through their parents; taking
        // them again would double their values.
        if (row.depth() == 0) collect(row, out);
    }
    return out;
}

// A group row whose children are records: the groups of the innermost level.
bool isInnermostGroup(const ui::ReportRow& row) {
    return row.isGroupRow() && row.childCount() > 0 && !row.child(0).isGroupRow();
}

// The cell read as a day; nothing when it is no date.
std::optional<QDate> dayOf(const ui::ReportRecord* record, int column) {
    const ui::ReportItem* item = record ? record->itemOrNull(column) : nullptr;
    if (!item) return std::nullopt;
    const QVariant& v = item->value();
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    try {
        return CDate(QVariant(record->text(column))).date();
    } catch (const VbError&) {
        return std::nullopt;
    }
}

// A cell's text read as a number in the user's locale (thousands marks
// allowed); nothing for an empty text or one that is no number.
std::optional<double> numberOf(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    try {
        return CDbl(QVariant(text));
    } catch (const VbError&) {
        return std::nullopt;
    }
}

// The value lists' slots, filled left to right as the totals or runs come.
class Slots {
public:
    Slots(const QStringList& labels, const QDate& desde) : m_labels(labels), m_day(desde) {
        m_values.resize(labels.size());
    }

    // A value at its day: the days skipped get 0. A key that is no date
    // counts as the current day.
    void atDay(const std::optional<QDate>& key, const std::optional<double>& value) {
        ++m_slot;
        if (key)
            while (*key != m_day) {
                set(0.0);
                m_day = m_day.addDays(1);
                ++m_slot;
            }
        set(value);
        m_day = m_day.addDays(1);
    }

    // A value at its label (texts compared exactly): the labels skipped get 0.
    void atLabel(const QString& key, const std::optional<double>& value) {
        ++m_slot;
        while (key != current()) {
            set(0.0);
            ++m_pointer;
            ++m_slot;
        }
        set(value);
        ++m_pointer;
    }

    // Moves the list out, so it is the last call on a Slots object.
    ui::ChartValues take() { return std::move(m_values); }

private:
    // The label pointed at; past the last one it stays on the last.
    const QString& current() const { return m_labels[std::min<qsizetype>(m_pointer, m_labels.size() - 1)]; }
    void set(const std::optional<double>& value) {
        // Walking past the last slot stops the drawing.
        if (m_slot >= m_values.size()) raise(err::SubscriptOutOfRange);
        m_values[m_slot] = value;
    }

    const QStringList& m_labels;
    ui::ChartValues m_values;
    QDate m_day;
    qsizetype m_slot = -1;
    qsizetype m_pointer = 0;
};

// The number is an item index, as in ChartRequest, not a column position; an index that no column
// shows gives an empty caption.
QString captionOf(const ui::ReportGrid& grid, int column) {
    const ui::ReportColumn* c = grid.columnByItemIndex(column);
    return c ? c->caption() : QString();
}

}  // namespace

// The mark is enough whatever the title says. An unmarked record must carry the exact title,
// looked for in the second cell when the first one holds the group, the same placing that
// celdaTitulo uses.
bool isChartTotalRow(const ui::ReportRecord* record, int columnaGrupo) {
    if (!record || record->parentRecord()) return false;
    if (esTotalGrupal(record)) return true;
    return record->text(columnaGrupo == 0 ? 1 : 0) == kTotalGrupal;
}

// Raises when there are no labels or when a value finds no slot; draw turns both into false.
ChartData chartData(const ui::ReportGrid& grid, const ChartRequest& request) {
    ChartData data;
    // An empty CmbColum text counts as grouped.
    const bool grouped = request.agrupadoPor != kSinAgruparGrafico;
    // A grouped report is judged by the name of its grouping, an ungrouped one by the caption of
    // its first cell's column.
    const bool days = grouped ? request.agrupadoPor.contains(kFecha, Qt::CaseInsensitive)
                              : captionOf(grid, 0).contains(kFecha, Qt::CaseInsensitive);
    data.mode = grouped ? (days ? ChartXMode::GroupedDays : ChartXMode::GroupedGroups)
                        : (days ? ChartXMode::UngroupedDays : ChartXMode::UngroupedRuns);
    const std::vector<ui::ReportRow> rows = rowsInOrder(grid);
    const int key = request.columnaGrupo;

    // Labels.
    if (days) {
        // Both ends are included: from the 1st to the 7th is 6 + 1 = 7 labels. An invalid date, or
        // a range that ends before it starts, gives no label and so the error below.
        const qint64 n = request.desde.isValid() && request.hasta.isValid() ? request.desde.daysTo(request.hasta) + 1 : 0;
        for (qint64 i = 0; i < n; ++i) data.labels << request.desde.addDays(i).toString(kDayFormat);
    } else if (grouped) {
        for (const ui::ReportRow& row : rows)
            if (isInnermostGroup(row)) data.labels << row.child(0).text(key);
    } else {
        QString run;
        for (const ui::ReportRow& row : rows) {
            if (!row.record()) continue;
            const QString t = row.text(0);
            // Only a change of text adds a label. Empty first cells at the top add none, as run
            // starts empty, but empty ones after "A" do: rows A, empty, B give the labels "A", ""
            // and "B".
            if (t != run) data.labels << t;
            run = t;
        }
    }
    // Also guards Slots, which needs at least one label.
    if (data.labels.isEmpty()) raise(err::InvalidProcedureCall, QStringLiteral("No hay valores para el eje X"));

    // Values, one list per chosen column.
    for (int c : request.columnas) {
        data.columns << c;
        data.names << captionOf(grid, c);
        // A new object for each column, so every list starts at the first label and has one slot
        // per label.
        Slots placer(data.labels, request.desde);
        if (grouped) {
            for (const ui::ReportRow& row : rows) {
                const ui::ReportRecord* r = row.record();
                if (!isChartTotalRow(r, key)) continue;
                const std::optional<double> v = numberOf(r->text(c));
                if (days)
                    placer.atDay(dayOf(r, key), v);
                else
                    placer.atLabel(r->text(key), v);
            }
        } else {
            const ui::ReportColumn* column = grid.columnByItemIndex(c);
            // Any column without the average icon is summed over the run, equation columns
            // included.
            const bool average = column && column->icon() == kAverageIcon;
            double sum = 0;
            int count = 0;
            QString run;
            const ui::ReportRecord* first = nullptr;  // the run's first row
            bool any = false;
            // Writes the finished run and clears its sum, count and first row. It leaves run
            // alone, so the caller must place the old run before storing the new text.
            auto place = [&] {
                const double v = average && count > 0 ? sum / count : sum;
                if (days)
                    placer.atDay(first ? dayOf(first, 0) : std::nullopt, v);
                else
                    placer.atLabel(run, v);
                sum = 0;
                count = 0;
                first = nullptr;
            };
            for (const ui::ReportRow& row : rows) {
                const ui::ReportRecord* r = row.record();
                if (!r) continue;
                const QString t = r->text(0);
                // An empty run is not placed here, so its amounts carry over to the next one. For
                // rows A, empty, B the "" label gets 0 and B receives the amounts of both last
                // rows.
                if (t != run && !run.isEmpty()) place();
                run = t;
                // Rows with an empty first cell join the run that follows.
                if (!first || first->text(0).isEmpty()) first = r;
                any = true;
                const QString cell = r->text(c);
                if (cell.isEmpty()) continue;
                // Empty cells are left out of the average: "10", "" and "20" give 30 / 2 = 15.
                ++count;
                if (const std::optional<double> x = numberOf(cell)) sum += *x;
            }
            // The last run has no change of text after it, so it is placed here; a grid without
            // records places nothing.
            if (any) place();
        }
        data.values.push_back(placer.take());
    }
    return data;
}

// False means that the data could not be built, and the chart then still shows what it had. An
// unknown tipo also leaves the chart untouched but returns true.
bool ReportChart::draw(const ui::ReportGrid& grid, ui::Chart& chart, const ChartRequest& request) {
    const bool lineas = request.tipo == QLatin1String("Lineas");
    const bool barras = request.tipo == QLatin1String("Barras");
    const bool torta = request.tipo == QLatin1String("Torta");
    QString xTitle;
    if (lineas || barras)
        for (int i = 0; i < grid.groupColumnCount(); ++i) {
            xTitle = grid.groupColumn(i)->caption();
            Titulo_Eje_X = xTitle;
        }
    ChartData data;
    try {
        data = chartData(grid, request);
    } catch (const VbError&) {
        return false;
    }
    if (!lineas && !barras && !torta) return true;

    chart.clear();
    ui::ChartStyle& st = chart.style();
    // st refers to the chart's own style, so this resets it; otherwise the metallic background of
    // an earlier pie would remain under lines or bars.
    st = ui::ChartStyle();
    chart.setTitle(request.titulo);
    chart.setXLabels(data.labels);
    QRandomGenerator& random = *QRandomGenerator::global();
    // Packs three random bytes as 0xRRGGBB: 255, 128 and 0 give 0xFF8000. Colours therefore differ
    // from one drawing to the next.
    auto colour = [&random] {
        const quint32 r = random.bounded(256), g = random.bounded(256), b = random.bounded(256);
        return (r << 16) | (g << 8) | b;
    };
    if (torta) {
        st.metallicBackground = true;
        st.background = ui::chartColor(0xE8E8E8);
        st.titleBox = ui::chartColor(0xFF9999);
        ui::PieOptions& pie = chart.pieOptions();
        pie.center = QPointF(350, 300);
        pie.radius = 140;
        pie.startAngle = 135;
        pie.labelsOutside = true;
        // Every series replaces the one before: the pie shows the last.
        for (size_t s = 0; s < data.values.size(); ++s)
            chart.addSeries(data.names[qsizetype(s)], data.values[s], colour(), ui::ChartKind::Pie);
    } else {
        st.background = ui::chartColor(0xEEEEFF);
        st.titleBox = ui::chartColor(0xCCCCFF);
        st.plotBackground = ui::chartColor(0xFFFFFF);
        st.gridColor = ui::chartColor(0xCCCCCC);
        st.legendFont.setPointSize(barras ? 10 : 9);
        st.lineWidth = 3;
        if (barras) {
            st.plotAlternate = ui::chartColor(0xF8F8F8);
            st.dashedGrid = true;
            st.axisLineWidth = 2;
            st.barLighting = true;
            st.barWidth = 0.8;  // a gap of 0.2 between x positions
        }
        // Empty when the grid has no grouping columns.
        chart.setXTitle(xTitle);
        chart.setYTitle(QStringLiteral("Comparativo según lo seleccionado"));
        chart.setXLabelAngle(20);
        for (size_t s = 0; s < data.values.size(); ++s)
            chart.addSeries(data.names[qsizetype(s)], data.values[s], colour(),
                            barras ? ui::ChartKind::Bar : ui::ChartKind::Line);
    }
    chart.render();
    return true;
}

namespace {

// A new trip audit, modal, listing the trips of the range.
void openAudit(QWidget* owner, const QDate& desde, const QDate& hasta) { audit::abrirAuditoria(owner, desde, hasta); }

}  // namespace

// A VbError raised while reading the date or opening the audit ends here as a message box; the
// window being open already gets its own, milder text.
void ReportChart::pointDoubleClicked(const QString& xLabel, QWidget* owner) const {
    try {
        // The audit's own range: the week up to the latest real data.
        const QDate latest = G().Fecha_Datos_Reales.isValid() ? G().Fecha_Datos_Reales : QDate::currentDate();
        QDate desde = latest.addDays(-7), hasta = latest;
        // The whole title must be "fecha", in any case, for the label to be read as a day; with
        // any other title the audit opens on the range above.
        if (Titulo_Eje_X.toLower() == kFecha) desde = hasta = CDate(QVariant(xLabel)).date();
        openAudit(owner, desde, hasta);
    } catch (const VbError& e) {
        if (e.number() == err::FormAlreadyDisplayed) {
            ui::MsgBox(QStringLiteral("La Pantalla ANTERIOR ya esta abierto"), ui::Buttons::Ok, ui::Icon::Exclamation,
                       kProgramTitle, owner);
            return;
        }
        ui::showError(errorInProcedure(e, QStringLiteral("Chart_DblClickHotSpot"), QStringLiteral("FrmComparativo"),
                                       InProcedureTitle::Error, MsgIcon::Critical),
                      owner);
    }
}

// Without a column captioned "fecha" the audit opens for today, even from a group row. With
// several such columns the first one counts.
void rowDoubleClicked(const ui::ReportGrid& grid, int row, QWidget* owner) {
    try {
        const ui::ReportRow r = grid.row(row);
        QDate day = QDate::currentDate();
        for (int p = 0; p < grid.columnCount(); ++p) {
            const ui::ReportColumn* c = grid.column(p);
            if (c->caption().toLower() != kFecha) continue;
            // A group row has no cells.
            if (!r.record()) raise(err::ObjectNotSet);
            const std::optional<QDate> d = dayOf(r.record(), c->itemIndex());
            // dayOf hides the reason for a failure, so the text is converted again here to raise
            // the error that the handler below shows.
            day = d ? *d : CDate(QVariant(r.record()->text(c->itemIndex()))).date();  // raises for no date
            break;
        }
        openAudit(owner, day, day);
    } catch (const VbError& e) {
        if (e.number() == err::FormAlreadyDisplayed) {
            ui::MsgBox(QStringLiteral("La Pantalla MAYOR ya esta abierta"), ui::Buttons::Ok, ui::Icon::Exclamation,
                       kProgramTitle, owner);
            return;
        }
        ui::showError(errorInProcedure(e, QStringLiteral("Report_RowDblClick"), QStringLiteral("FrmReportes"),
                                       InProcedureTitle::Error, MsgIcon::Critical),
                      owner);
    }
}

}  // namespace pellavo::reports
