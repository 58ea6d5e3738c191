/*
 * Builds the total records of a grouped grid in two stages: the rows are first read into lists of
 * records per innermost group, then a marked record is appended for a group and its cells are
 * filled. Cell filling runs plain, sum and average columns first, equations next and styling last,
 * because an equation reads the texts the earlier cells already show. The mark in the record's tag
 * links the steps: adding skips groups that hold a marked record, removal deletes marked records,
 * and the summary view keeps them. The column kinds come from a rule the caller passes in, so the
 * same pass serves different windows.
 */
#include "reports/viewer/GroupTotals.h"

#include <QtCore/QDateTime>
#include <optional>
#include <vector>

#include "core/ui/grid/ReportGrid.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "reports/viewer/Equation.h"

namespace pellavo::reports {

namespace {

constexpr qint64 kNegro = 0;
// 255 * 65536 + 255 * 256 + 255, so white reads the same in BGR and in RGB order.
constexpr qint64 kBlanco = 16777215;
// Tag of a total record.
const QString kMarca = QStringLiteral("pellavo:total-grupal");

const QString kFormatoTotal = QStringLiteral("#,##0.00");

QString totalTexto(double v) { return Format(v, kFormatoTotal); }

// The number a sum or average cell holds; nullopt for an empty cell (null
// or empty text), which is neither summed nor counted. Text is read in the
// user's locale; text that is no number raises 13.
std::optional<double> numeroDeItem(const ui::ReportItem* item) {
    if (!item) return std::nullopt;
    const QVariant& v = item->value();
    if (!v.isValid() || v.isNull()) {
        // A cell may carry a caption without a value; what the user sees then counts as its
        // number.
        if (item->hasCaption() && !item->caption().isEmpty()) return CDbl(item->caption());
        return std::nullopt;
    }
    // A numeric value is taken as stored, so a sum does not pick up the rounding of the displayed
    // caption.
    if (isNumberVariant(v)) return v.toDouble();
    const QString t = item->caption();
    if (t.isEmpty()) return std::nullopt;
    return CDbl(t);
}

bool esFecha(const QVariant& v) {
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime;
}

// Without a source item the target keeps the empty text it was created with.
void copiarCelda(const ui::ReportItem* desde, ui::ReportItem* hacia) {
    if (!desde) return;
    hacia->setValue(desde->value());
    if (desde->hasCaption()) hacia->setCaption(desde->caption());
}

// A plain cell of a total row when the first column is not grouped.
void celdaSimple(const ui::ReportItem* ultima, ui::ReportItem* celda, bool numeroInicial) {
    if (!ultima) return;
    const QVariant& v = ultima->value();
    if (esFecha(v)) {
        copiarCelda(ultima, celda);
        return;
    }
    const QString t = ultima->caption();
    if (t.contains(QLatin1Char('/')) || t.contains(QLatin1Char(':'))) {
        if (numeroInicial) {
            celda->setValue(CDate(t));  // no date: 13, which ends the pass
            return;
        }
        if (IsDate(t)) {
            celda->setValue(CDate(t));
            return;
        }
        celda->setValue(t);
        return;
    }
    if (numeroInicial && !t.isEmpty()) {
        const double n = Val(t);
        if (n > 0) {
            celda->setValue(n);
            return;
        }
    }
    copiarCelda(ultima, celda);
}

// The innermost groups under a row, in display order, with their records.
void juntarGrupos(const ui::ReportRow& fila, std::vector<std::vector<ui::ReportRecord*>>& grupos) {
    std::vector<ui::ReportRecord*> registros;
    for (int k = 0; k < fila.childCount(); ++k) {
        const ui::ReportRow hijo = fila.child(k);
        if (hijo.isGroupRow()) {
            juntarGrupos(hijo, grupos);
        } else if (ui::ReportRecord* r = hijo.record()) {
            registros.push_back(r);
        }
    }
    if (!registros.empty()) grupos.push_back(std::move(registros));
}

// What a pass needs to know of a column. Its index in the vector is the grid position, which
// equations refer to; item is the index of the cell inside a record.
struct Columna {
    const ui::ReportColumn* col = nullptr;
    int item = 0;
    TipoColumna tipo = TipoColumna::Simple;
    bool agrupada = false;
};

std::vector<Columna> columnas(const ui::ReportGrid& grid, const ReglasTotales& reglas) {
    std::vector<Columna> out;
    out.reserve(size_t(grid.columnCount()));
    for (int p = 0; p < grid.columnCount(); ++p) {
        const ui::ReportColumn* c = grid.column(p);
        Columna x;
        x.col = c;
        x.item = c->itemIndex();
        // An empty rule function makes all columns plain instead of failing on the call.
        x.tipo = reglas.tipo ? reglas.tipo(*c) : TipoColumna::Simple;
        for (int g = 0; g < grid.groupColumnCount(); ++g)
            if (grid.groupColumn(g) == c) x.agrupada = true;
        out.push_back(x);
    }
    return out;
}

bool esTotal(TipoColumna t) { return t != TipoColumna::Simple; }

// Fills the total record of one group. Raises what a cell raises.
void llenarTotal(const std::vector<Columna>& cols, const std::vector<ui::ReportRecord*>& registros,
                 ui::ReportRecord* total, int titulo, bool primera, const ReglasTotales& reglas) {
    const ui::ReportRecord* ultimo = registros.back();
    const size_t n = cols.size();
    // Texts the equations may read, by column position; nullopt until known.
    std::vector<std::optional<QString>> textos(n);

    for (size_t p = 0; p < n; ++p) {
        const Columna& c = cols[p];
        ui::ReportItem* celda = total->item(c.item);
        // Tested before the kind, so a grouped column that is also a sum column holds the group's
        // value and no sum.
        if (c.agrupada) {
            copiarCelda(ultimo->itemOrNull(c.item), celda);
        } else if (!primera && int(p) == titulo) {
            celda->setValue(reglas.titulo);  // whatever the first column's kind
        } else if (c.tipo == TipoColumna::Suma || c.tipo == TipoColumna::Promedio) {
            double suma = 0;
            int cuenta = 0;
            for (const ui::ReportRecord* r : registros) {
                if (const std::optional<double> v = numeroDeItem(r->itemOrNull(c.item))) {
                    suma += *v;
                    ++cuenta;
                }
            }
            double v = suma;
            // The check on cuenta keeps a group with only empty cells from dividing 0 by 0.
            if (c.tipo == TipoColumna::Promedio) v = cuenta > 0 ? suma / cuenta : 0.0;
            celda->setValue(totalTexto(v));
        } else if (c.tipo == TipoColumna::Ecuacion) {
            // Skipping the assignment at the end of the loop leaves this text unset, and that is
            // what makes a reference to an equation not yet worked out fail.
            continue;  // after the others
        } else if (int(p) == titulo) {
            celda->setValue(reglas.titulo);
        } else if (primera) {
            copiarCelda(ultimo->itemOrNull(c.item), celda);
        } else {
            celdaSimple(ultimo->itemOrNull(c.item), celda, reglas.numeroInicial);
        }
        textos[p] = celda->caption();
    }

    for (size_t p = 0; p < n; ++p) {
        const Columna& c = cols[p];
        // An equation column in first position may already hold the title; its text is then set
        // and the equation must not overwrite it.
        if (c.tipo != TipoColumna::Ecuacion || c.agrupada || textos[p]) continue;
        const QString ecuacion = c.col->tag().toString();
        const double v = calcularEcuacion(ecuacion, [&](int k) -> std::optional<QString> {
            if (k < 0 || size_t(k) >= n) return std::nullopt;
            return textos[size_t(k)];
        });
        ui::ReportItem* celda = total->item(c.item);
        celda->setValue(totalTexto(v));
        textos[p] = celda->caption();
    }

    // Styling waits until no cell can raise any more. The title position turns black whatever was
    // written there, even a group value when the second column is grouped too.
    for (size_t p = 0; p < n; ++p) {
        const Columna& c = cols[p];
        ui::ReportItem* celda = total->item(c.item);
        celda->setBold(true);
        celda->setEditable(false);
        const bool negro = int(p) == titulo || (esTotal(c.tipo) && !c.agrupada);
        celda->setTextColorBgr(negro ? kNegro : kBlanco);
    }
}

}  // namespace

TipoColumna tipoPorIcono(const ui::ReportColumn& columna) {
    switch (columna.icon()) {
        case icono::Suma: return TipoColumna::Suma;
        case icono::Promedio: return TipoColumna::Promedio;
        case icono::Ecuacion: return TipoColumna::Ecuacion;
        default: return TipoColumna::Simple;
    }
}

TipoColumna tipoPorTitulo(const ui::ReportColumn& columna) {
    const QString t = columna.caption();
    if (t.contains(QLatin1Char('\''))) return TipoColumna::Suma;
    if (t.contains(QLatin1Char('^'))) return TipoColumna::Promedio;
    return TipoColumna::Simple;
}

bool esTotalGrupal(const ui::ReportRecord* registro) {
    if (!registro) return false;
    const QVariant tag = registro->tag();
    // The type is checked first so that a tag of another type that merely converts to the same
    // text is not taken for the mark.
    return tag.typeId() == QMetaType::QString && tag.toString() == kMarca;
}

void marcarTotalGrupal(ui::ReportRecord* registro) { registro->setTag(kMarca); }

int quitarTotalesGrupales(ui::ReportGrid& grid) {
    int quitados = 0;
    // Runs backwards because a removal shifts the later records down: after removing record 3, the
    // old record 4 sits at 3 and has been checked already.
    for (int i = grid.recordCount() - 1; i >= 0; --i) {
        if (esTotalGrupal(grid.record(i))) {
            grid.removeRecord(i);
            ++quitados;
        }
    }
    return quitados;
}

// The result is compared with column positions in llenarTotal, and agregarTotalesGrupales also
// reads a 1 as "the first column is grouped".
int celdaTitulo(const ui::ReportGrid& grid) {
    for (int g = 0; g < grid.groupColumnCount(); ++g)
        if (grid.groupColumn(g)->itemIndex() == 0) return 1;
    return 0;
}

int agregarTotalesGrupales(ui::ReportGrid& grid, const ReglasTotales& reglas,
                           const std::function<void(const VbError&)>& errorDeGrupo) {
    if (grid.groupColumnCount() == 0) return 0;
    const std::vector<Columna> cols = columnas(grid, reglas);
    const int titulo = celdaTitulo(grid);
    const bool primera = titulo == 1;
    int items = 0;
    // Sized by the highest item index, not by the number of columns: indexes 0, 3 and 1 need 4
    // items.
    for (const Columna& c : cols) items = std::max(items, c.item + 1);

    // The groups as the rows stand now; the records added below join them at
    // the next populate.
    std::vector<std::vector<ui::ReportRecord*>> grupos;
    const int filas = grid.rowCount();
    for (int i = 0; i < filas; ++i) {
        const ui::ReportRow fila = grid.row(i);
        // Walks start at top-level rows alone; juntarGrupos reaches the nested groups itself, and
        // starting there as well would collect them twice.
        if (fila.depth() == 0 && fila.isGroupRow()) juntarGrupos(fila, grupos);
    }

    int agregados = 0;
    for (const auto& registros : grupos) {
        bool tiene = false;
        for (const ui::ReportRecord* r : registros)
            if (esTotalGrupal(r)) tiene = true;
        if (tiene) continue;

        ui::ReportRecord* total = grid.addRecord();
        // Marked before any cell is filled, so a record whose filling raises is still found by
        // quitarTotalesGrupales and is counted below.
        marcarTotalGrupal(total);
        for (int k = 0; k < items; ++k) total->addItem(QString());
        ++agregados;
        try {
            llenarTotal(cols, registros, total, titulo, primera, reglas);
        } catch (const VbError& e) {
            if (primera || !errorDeGrupo) throw;
            errorDeGrupo(e);
        }
    }
    return agregados;
}

void calcularPiesEcuacion(ui::ReportGrid& grid, const ReglasTotales& reglas) {
    const std::vector<Columna> cols = columnas(grid, reglas);
    const size_t n = cols.size();
    std::vector<bool> hecho(n);
    // Footers of the other columns count as ready from the start; an equation footer becomes
    // readable once written. With a sum at 0 and equations at 1 and 2, column 1 may read 0, and
    // column 2 may read 0 and 1.
    for (size_t p = 0; p < n; ++p) hecho[p] = cols[p].tipo != TipoColumna::Ecuacion;
    OpcionesEcuacion op;
    // Applies to the footers alone; the total rows call calcularEcuacion without these options.
    op.divisorCeroDaCero = true;
    for (size_t j = 0; j < n; ++j) {
        if (hecho[j]) continue;
        ui::ReportColumn* col = grid.column(int(j));
        const double v = calcularEcuacion(
            col->tag().toString(),
            [&](int k) -> std::optional<QString> {
                if (k < 0 || size_t(k) >= n || !hecho[size_t(k)]) return std::nullopt;
                return grid.column(k)->footerText();
            },
            op);
        col->setFooterText(totalTexto(v));
        col->setFooterAlignment(Qt::AlignRight | Qt::AlignVCenter);
        hecho[j] = true;
    }
}

bool vistaResumida(ui::ReportGrid& grid, const QString& columnaAgrupada) {
    if (grid.recordCount() == 0) return false;
    grid.clearGroupColumns();
    for (int p = 0; p < grid.columnCount(); ++p) {
        ui::ReportColumn* c = grid.column(p);
        if (c->caption() == columnaAgrupada) c->setVisible(true);
    }
    bool alguno = false;
    for (int i = 0; i < grid.recordCount() && !alguno; ++i) alguno = esTotalGrupal(grid.record(i));
    // Without total records there is nothing to summarise, so the grid is emptied; the result is
    // still true because the grid has changed.
    if (!alguno) {
        grid.clearRecords();
        return true;
    }
    for (int i = grid.recordCount() - 1; i >= 0; --i)
        if (!esTotalGrupal(grid.record(i))) grid.removeRecord(i);

    // Item indexes, not positions, since they address cells inside the records. llenarTotal left
    // grouping and plain cells white, and these must become readable once the rows stand alone.
    std::vector<int> negras;
    for (int p = 0; p < grid.columnCount(); ++p) {
        const ui::ReportColumn* c = grid.column(p);
        if (c->caption() == columnaAgrupada || c->caption() == QLatin1String("Fecha")) negras.push_back(c->itemIndex());
    }
    for (int i = 0; i < grid.recordCount(); ++i) {
        ui::ReportRecord* r = grid.record(i);
        for (int k : negras)
            if (ui::ReportItem* it = r->itemOrNull(k)) it->setTextColorBgr(kNegro);
    }
    return true;
}

}  // namespace pellavo::reports
