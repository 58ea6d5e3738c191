/*
 * Walks the grouped rows of a report grid and adds one total record per group of records, with
 * helpers that read kilograms from cells and write them as text. A recursive walk finds the groups
 * whose children are records and hands those records to a callback, and the day totals are such a
 * callback. The totals are appended as grid records, so the rows being walked are read first and
 * the caller populates afterwards. Total rows are recognised by the text of their label cell
 * alone, both when skipping finished groups and when removing them.
 */
#include "prescriptions/GroupTotals.h"

#include <QtCore/QDate>
#include <cmath>

#include "core/Globals.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"

namespace pellavo::prescriptions {

namespace {

// All three colour bytes are 255, so the value is white in BGR as well as in RGB order.
constexpr qint64 kBlanco = 16777215;

QString entero(double v) { return kilosTexto(v, 0); }
QString dosDecimales(double v) { return kilosTexto(v, 2); }

// Goes down through group rows at every level and appends the records in row order; a row that is
// neither a group nor backed by a record is skipped.
void collect(const ui::ReportRow& row, std::vector<ui::ReportRecord*>& out) {
    if (!row.isGroupRow()) {
        if (ui::ReportRecord* r = row.record()) out.push_back(r);
        return;
    }
    for (int k = 0; k < row.childCount(); ++k) collect(row.child(k), out);
}

// Nested groups are visited before the group that holds them, and a group passes on only its
// direct records, never those of its subgroups.
void visitGroup(const ui::ReportRow& g,
                const std::function<void(const ui::ReportRow&, const std::vector<ui::ReportRecord*>&)>& visit) {
    std::vector<ui::ReportRecord*> records;
    for (int k = 0; k < g.childCount(); ++k) {
        const ui::ReportRow c = g.child(k);
        if (c.isGroupRow()) {
            visitGroup(c, visit);
        } else if (ui::ReportRecord* r = c.record()) {
            records.push_back(r);
        }
    }
    // The list handed over is never empty, which is what lets addDayTotals call records.back()
    // unchecked.
    if (!records.empty()) visit(g, records);
}

// The day a cell holds, as the grid shows it.
QString dayText(const ui::ReportItem* it) {
    if (!it) return QString();
    const QVariant& v = it->value();
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
    return it->caption();
}

}  // namespace

QString kilosTexto(double value, int decimals) {
    // Below 1e15 the value times 100 stays under 1e17 and fits a qint64; NaN, infinity and larger
    // figures could not be cast, so Format writes them.
    if (!std::isfinite(value) || std::abs(value) >= 1e15) {
        return Format(value, decimals > 0 ? QStringLiteral("#,##0.00") : QStringLiteral("#,##0"));
    }
    const qint64 scale = decimals > 0 ? 100 : 1;
    // Rounds the magnitude as a scaled integer: 1234.565 kg aside, 1234.5 with no decimals gives
    // 1235, and 2.25 with decimals gives 225, split below into 2 and 25.
    const qint64 r = static_cast<qint64>(std::round(std::abs(value) * static_cast<double>(scale)));
    const QString digits = QString::number(r / scale);
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 5);
    // The sign depends on the rounded figure, so -0.4 without decimals comes out as "0".
    if (value < 0 && r != 0) out += QLatin1Char('-');
    const QChar group = groupMark();
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A mark goes in wherever the digits left are a multiple of three: 1234567 gets one before
        // the 2 and one before the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += group;
        out += digits[i];
    }
    if (decimals > 0) {
        const qint64 f = r % scale;
        out += decimalMark();
        // The fraction is 0 to 99 and both digits are written, so 5 becomes "05".
        out += QLatin1Char(static_cast<char>('0' + f / 10));
        out += QLatin1Char(static_cast<char>('0' + f % 10));
    }
    return out;
}

double kilos(const QVariant& value) {
    if (value.isValid() && !value.isNull() && isNumberVariant(value)) return value.toDouble();
    if (!value.isValid() || value.isNull()) return CDbl(value);  // raises the null error
    QString t = value.toString();
    if (G().Separador_Decimal == QLatin1String(",")) t.remove(QLatin1Char(','));
    return CDbl(t);
}

bool isTotalRow(const ui::ReportRecord* record, int labelCell) {
    const ui::ReportItem* it = record ? record->itemOrNull(labelCell) : nullptr;
    return it && it->caption().contains(kTotalGrupal);
}

int removeTotalRows(ui::ReportGrid& grid, int labelCell) {
    int gone = 0;
    // Runs from the end so that a removal does not shift the records still to be checked.
    for (int i = grid.recordCount() - 1; i >= 0; --i)
        if (isTotalRow(grid.record(i), labelCell)) {
            grid.removeRecord(i);
            ++gone;
        }
    return gone;
}

void forEachRecordGroup(const ui::ReportGrid& grid,
                        const std::function<void(const ui::ReportRow&, const std::vector<ui::ReportRecord*>&)>& visit) {
    const int n = grid.rowCount();
    for (int i = 0; i < n; ++i) {
        const ui::ReportRow row = grid.row(i);
        // Nested groups are reached by the recursion; starting from them as well would visit them
        // twice.
        if (row.depth() == 0 && row.isGroupRow()) visitGroup(row, visit);
    }
}

std::vector<ui::ReportRecord*> recordsInDisplayOrder(const ui::ReportGrid& grid) {
    std::vector<ui::ReportRecord*> out;
    const int n = grid.rowCount();
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const ui::ReportRow row = grid.row(i);
        if (row.depth() == 0) collect(row, out);
    }
    return out;
}

int addDayTotals(ui::ReportGrid& grid, const DayTotalCells& c) {
    int added = 0;
    forEachRecordGroup(grid, [&](const ui::ReportRow&, const std::vector<ui::ReportRecord*>& records) {
        double p = 0, r = 0;
        for (const ui::ReportRecord* rec : records) {
            if (isTotalRow(rec, c.label)) return;  // the group has its total already
            p += kilos(rec->item(c.prescribed)->value());
            r += kilos(rec->item(c.real)->value());
        }
        const ui::ReportRecord* last = records.back();
        const ui::ReportItem* key = last->itemOrNull(c.key);
        const QString day = dayText(key);
        double d = std::round(r - p);  // whole kilograms
        if (d == 0) d = 0;  // no "-0"
        // The percentage uses the rounded difference: 1000 prescribed and 1050.4 real give 50 and
        // 5.00, not 5.04. With nothing prescribed it is 0, which avoids a division by zero.
        const double pct = p > 0 ? d / p * 100.0 : 0.0;

        ui::ReportRecord* t = grid.addRecord();
        // The cells must exist before they are filled by index below, so every index in c has to
        // be less than c.count.
        for (int i = 0; i < c.count; ++i) t->addItem(QString());
        ui::ReportItem* k = t->item(c.key);
        if (key) {
            k->setValue(key->value());
            if (key->hasCaption()) k->setCaption(key->caption());
        }
        t->item(c.label)->setValue(QString(kTotalGrupal + QStringLiteral(" - ") + day));
        if (const ui::ReportItem* h = last->itemOrNull(c.hidden)) t->item(c.hidden)->setValue(h->value());
        // The value keeps the unrounded sum; only the caption is cut to whole kilograms.
        t->item(c.prescribed)->setValue(p);
        t->item(c.prescribed)->setCaption(entero(p));
        t->item(c.real)->setValue(r);
        t->item(c.real)->setCaption(entero(r));
        t->item(c.difference)->setValue(d);
        t->item(c.difference)->setCaption(entero(d));
        t->item(c.percent)->setValue(pct);
        t->item(c.percent)->setCaption(dosDecimales(pct));
        for (int i = 0; i < c.count; ++i) {
            ui::ReportItem* it = t->item(i);
            it->setBold(true);
            it->setEditable(false);
            it->setTextColorBgr(i == c.hidden ? kBlanco : 0);
        }
        ++added;
    });
    return added;
}

}  // namespace pellavo::prescriptions
