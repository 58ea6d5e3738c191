/*
 * Turns a grid's header icons into totalling kinds and, from those, its records into footer
 * totals. The kinds are matched to columns by position, so a list taken before columns are moved,
 * added or removed no longer fits the grid. Cells are read through numeroDeCelda and totals
 * written through formatoTotal, while numeroParaEcuacion works apart on text already formatted.
 */
#include "reports/viewer/ReportFill.h"

#include <algorithm>

#include "core/Globals.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"

namespace pellavo::reports {

std::vector<Totaliza> totalesPorIcono(const ui::ReportGrid& grid) {
    std::vector<Totaliza> kinds;
    kinds.reserve(size_t(grid.columnCount()));
    for (int p = 0; p < grid.columnCount(); ++p) {
        const ui::ReportColumn* c = grid.column(p);
        if (c->icon() == icono::Suma) kinds.push_back(Totaliza::Suma);
        else if (c->icon() == icono::Promedio)
            kinds.push_back(c->caption().contains(u'-') ? Totaliza::PromedioDiario : Totaliza::Promedio);
        else kinds.push_back(Totaliza::Nada);
    }
    return kinds;
}

std::optional<double> numeroDeCelda(const QVariant& value, const QString& text) {
    if (isNumberVariant(value)) return value.toDouble();
    if (text.isEmpty()) return std::nullopt;
    return CDbl(text);
}

QString formatoTotal(double value) {
    return Format(value, QStringLiteral("#,##0.00"));
}

QString numeroParaEcuacion(const QString& text) {
    QString t = text;
    if (G().Separador_Decimal != QLatin1String(".")) {
        // Grouping dots go before the comma becomes a dot, or the new decimal mark would be
        // removed too: "1.234,50" becomes "1234,50", then "1234.50".
        t.remove(u'.');
        t.replace(u',', u'.');
    } else {
        t.remove(u',');
    }
    return t;
}

void escribirTotalGeneral(ui::ReportGrid& grid, const std::vector<Totaliza>& kinds, int dias, const QString& rotulo) {
    struct Acum {
        double suma = 0;
        int cuenta = 0;
    };
    const int n = std::min<int>(grid.columnCount(), int(kinds.size()));
    std::vector<Acum> acum(static_cast<size_t>(n));
    std::vector<int> items(static_cast<size_t>(n));
    // Records are read by item index, which need not equal the column's position.
    for (int p = 0; p < n; ++p) items[size_t(p)] = grid.column(p)->itemIndex();
    // All cells are read before any footer is written, so a cell that raises leaves the footers
    // untouched.
    for (int r = 0; r < grid.recordCount(); ++r) {
        const ui::ReportRecord* rec = grid.record(r);
        for (int p = 0; p < n; ++p) {
            if (kinds[size_t(p)] == Totaliza::Nada) continue;
            const ui::ReportItem* it = rec->itemOrNull(items[size_t(p)]);
            if (!it) continue;
            // A number's text is not worked out (a cell keeps the text once it is).
            const QVariant& valor = it->value();
            const auto v = numeroDeCelda(valor, isNumberVariant(valor) ? QString() : it->caption());
            // An empty cell adds nothing to cuenta: 10, empty and 20 average 15, not 10.
            if (!v) continue;
            acum[size_t(p)].suma += *v;
            ++acum[size_t(p)].cuenta;
        }
    }
    if (grid.columnCount() > 0) grid.column(0)->setFooterText(rotulo);
    for (int p = 0; p < n; ++p) {
        const Acum& a = acum[size_t(p)];
        double total = 0;
        switch (kinds[size_t(p)]) {
        case Totaliza::Nada:
            // Goes on to the next column, past the footer writing below the switch.
            continue;
        case Totaliza::Suma:
            total = a.suma;
            break;
        case Totaliza::Promedio:
            total = a.cuenta > 0 ? a.suma / a.cuenta : 0;
            break;
        case Totaliza::PromedioDiario:
            // Divides by days, not cells: 300 over 30 days gives 10, whether 5 or 50 cells hold
            // it.
            total = a.cuenta > 0 && dias >= 1 ? a.suma / dias : 0;
            break;
        }
        ui::ReportColumn* c = grid.column(p);
        c->setFooterText(formatoTotal(total));
        c->setFooterAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    grid.setShowFooter(true);
}

}  // namespace pellavo::reports
