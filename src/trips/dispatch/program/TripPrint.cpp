/*
 * Turns the trips on screen into two printable sheets. CmdImprimir_Click takes the displayed trips
 * from viajesMostrados, has the trip sheet built from them, shows it in a grid and previews it,
 * then derives the pens sheet from that trip sheet and does the same. The two grids live in a
 * hidden panel of the window and are used again at each print, so they are emptied before being
 * filled. Cell positions are the contract here: each column names the cell it shows, and the rows
 * must be laid out to match.
 */
#include "trips/dispatch/program/TripPrint.h"

#include <QtCore/QHash>
#include <QtCore/QScopeGuard>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>

#include "core/Globals.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/grid/CompanyPrint.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "trips/planning/FrmViajes.h"

namespace pellavo::program {

using planning::FrmViajes;
using planning::ViajeListado;

namespace {

const QString kScreen = QStringLiteral("FrmViajes");
const QColor kGris(192, 192, 192);

// The hidden panel "Vista de Viajes" with its two sheet grids.
QGroupBox* panel(FrmViajes& w) {
    // Found again by object name, so each window builds the panel once; the window is its parent
    // and deletes it.
    if (auto* p = w.findChild<QGroupBox*>(QStringLiteral("FrVia"), Qt::FindDirectChildrenOnly)) return p;
    auto* p = new QGroupBox(QStringLiteral("Vista de Viajes"), &w);
    p->setObjectName(QStringLiteral("FrVia"));
    auto* l = new QHBoxLayout(p);
    // grilla finds the grids by these names, so the two must change together.
    for (const char* nombre : {"ReportVia", "ReportRod"}) {
        auto* g = new ui::ReportGrid(p);
        g->setObjectName(QString::fromLatin1(nombre));
        g->setShowFooter(true);
        g->setShowGroupBox(false);
        l->addWidget(g);
    }
    p->hide();
    return p;
}

ui::ReportGrid& grilla(FrmViajes& w, const QString& nombre) {
    // Dereferenced without a check: nombre must be one of the two names given in panel.
    return *panel(w)->findChild<ui::ReportGrid*>(nombre);
}

// item is the index of the cell the column shows, not its place on the sheet. Sorting and grouping
// are off so the sheet keeps the order in which its rows were added.
ui::ReportColumn* columna(ui::ReportGrid& g, int item, const QString& caption, int width, bool derecha) {
    ui::ReportColumn* c = g.addColumn(item, caption, width, true);
    c->setSortable(false);
    c->setGroupable(false);
    if (derecha) c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return c;
}

// An absent figure leaves the cell blank, where 0 would read as a real quantity.
QVariant numeroTripPrint(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

// A plain number, as the cells show theirs.
QString plano(double v) { return CStr(v); }

void prepararHoja(ui::ReportGrid& g, const QString& titulo) {
    ui::prepararImpresion(g, titulo);
    // Starts from the grid's own header font, so only weight and size change and the family is
    // kept.
    QFont f = g.printHeaderFont();
    f.setBold(true);
    f.setPointSize(12);
    g.setPrintHeaderFont(f);
}

}  // namespace

ui::ReportGrid& grillaViajes(FrmViajes& w) { return grilla(w, QStringLiteral("ReportVia")); }
ui::ReportGrid& grillaRodeos(FrmViajes& w) { return grilla(w, QStringLiteral("ReportRod")); }

std::vector<const ViajeListado*> viajesMostrados(const FrmViajes& w) {
    // Maps each id to the trip inside the window's list. The pointers returned refer to that list,
    // so they must be used before it is loaded again.
    QHash<qint64, const ViajeListado*> porId;
    for (const ViajeListado& v : w.listado().viajes) porId.insert(v.id, &v);
    std::vector<const ViajeListado*> out;
    const ui::ReportGrid* report = w.Report;
    for (int i = 0; i < report->rowCount(); ++i) {
        const ui::ReportRow row = report->row(i);
        if (row.isGroupRow()) continue;
        const ui::ReportRecord* r = row.record();
        // Detail rows have a parent record and are passed over; of the top-level rows only those
        // of kind Viaje count, which leaves the summaries out.
        if (!r || r->parentRecord() || FrmViajes::tipo(r) != FrmViajes::Fila::Viaje) continue;
        // A row whose id is not in the list gives a null pointer and is skipped, so callers
        // receive no nulls.
        if (const ViajeListado* v = porId.value(r->text(FrmViajes::ColId).toLongLong())) out.push_back(v);
    }
    return out;
}

// Empties a sheet grid: its rows first, so that adding the columns again
// does not redraw the last sheet's rows once per column.
static void vaciar(ui::ReportGrid& g) {
    g.clearRecords();
    g.populate();
    g.clearColumns();
}


void mostrarPlanilla(ui::ReportGrid& g, const PlanillaViajes& p) {
    vaciar(g);
    {
        // A hundred feed columns and more: laid out once, as the batch ends.
        const ui::ReportGrid::UpdateScope lote(g);
        // The tree column, where the pens added as children open under their trip.
        columna(g, 0, QStringLiteral("Hora / Cab."), 50, false)->setTreeColumn(true);
        columna(g, 1, QStringLiteral("Receta / Rodeo"), 100, false);
        columna(g, 2, QStringLiteral("Carga / Descarga"), 50, true);
        // Cell 3 stays empty; feed column k shows cell k + 4.
        for (int k = 0; k < p.alimentos.size(); ++k) {
            ui::ReportColumn* c = columna(g, k + 4, p.alimentos[k], 50, true);
            // Totals are matched to feeds by position, so totales needs at least as many entries
            // as alimentos.
            c->setFooterText(plano(p.totales[size_t(k)]));
            c->setFooterAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    for (const ViajePlanilla& t : p.viajes) {
        // The empty value fills cell 3, which puts the first feed in cell 4 as the columns expect.
        // The pens' rows below repeat the same layout.
        QVariantList celdas{t.hora, t.receta, numeroTripPrint(t.kilos), QVariant()};
        for (const auto& a : t.alimentos) celdas << numeroTripPrint(a);
        ui::ReportRecord* r = g.addRecord(celdas);
        for (const RodeoPlanilla& q : t.rodeos) {
            QVariantList c{q.cabezas, q.nombre, numeroTripPrint(q.kilos), QVariant()};
            for (const auto& s : q.partes) c << numeroTripPrint(s);
            ui::ReportRecord* h = r->addChild(c);
            // Greys a pen's shares to set them apart from the trip's own loads; j + 4 is the same
            // offset as the columns', and blank cells are left alone.
            for (size_t j = 0; j < q.partes.size(); ++j)
                if (q.partes[j]) h->item(int(j) + 4)->setTextColor(kGris);
        }
    }
    g.populate();
    g.expandAll();
}

void mostrarPlanillaRodeos(ui::ReportGrid& g, const PlanillaRodeos& p) {
    vaciar(g);
    // The feed count fixes the last column: with 3 feeds, cells 2 to 4 are feeds and cell 5 the
    // total.
    const int f = int(p.alimentos.size());
    {
        const ui::ReportGrid::UpdateScope lote(g);
        columna(g, 0, QStringLiteral("Rodeos"), 100, false);
        columna(g, 1, QStringLiteral("Cabezas"), 40, false);
        for (int k = 0; k < f; ++k) columna(g, k + 2, p.alimentos[k], 50, true);
        columna(g, f + 2, QStringLiteral("Totales"), 50, true);
    }
    for (const RodeoTotales& q : p.rodeos) {
        QVariantList celdas{q.nombre, q.cabezas};
        // Needs exactly one entry per feed column; one fewer would put the total under the last
        // feed.
        for (const auto& x : q.porCabeza) celdas << textoPorCabeza(x);
        celdas << textoPorCabeza(q.total);
        g.addRecord(celdas);
    }
    g.populate();
}

void CmdImprimir_Click(FrmViajes& w) {
    ui::WaitFrame* espere = w.FrEspere;
    // The wait frame belongs to the window, so its caption and maximum are saved and put back on
    // every way out, errors included.
    const QString leyenda = espere->caption();
    const int maximo = espere->maximum();
    const auto fin = qScopeGuard([&] {
        espere->hide();
        espere->setCaption(leyenda);
        espere->setMaximum(maximo);
    });
    try {
        // The list shows its trips without their detail rows.
        for (int i = 0; i < w.Report->recordCount(); ++i) w.Report->record(i)->setExpanded(false);
        espere->setCaption(QStringLiteral("GENERANDO INFORME... ESPERE"));
        espere->setMaximum(100);
        // 15, 50 and 90 of 100 are fixed marks for started, trip sheet ready and pens sheet ready,
        // not measured progress.
        espere->setValue(15);
        espere->showInFront();

        // Kept until the end because the pens sheet is worked out from it, so both sheets describe
        // the same trips.
        const PlanillaViajes viajes = Imprimir_Planilla(viajesMostrados(w));
        ui::ReportGrid& via = grillaViajes(w);
        mostrarPlanilla(via, viajes);
        espere->setValue(50);
        ui::letScreensBreathe();
        prepararHoja(via, QStringLiteral("viajes"));
        via.setPrintLandscape(true);
        // The preview is optional: when none is set, the sheets are still built in the hidden
        // grids.
        if (w.vistaPrevia) w.vistaPrevia(via);

        const PlanillaRodeos rodeos = Imprimir_Planilla_Rodeos(viajes);
        ui::ReportGrid& rod = grillaRodeos(w);
        mostrarPlanillaRodeos(rod, rodeos);
        espere->setValue(90);
        ui::letScreensBreathe();
        prepararHoja(rod, QStringLiteral("Totales por Rodeo / Cabezas"));
        if (w.vistaPrevia) w.vistaPrevia(rod);
    } catch (const VbError& e) {
        ui::showError(errorInProcedure(e, QStringLiteral("CmdImprimir_Click"), kScreen, InProcedureTitle::Program), &w);
    }
}

}  // namespace pellavo::program
