/*
 * Turns one stock projection into alarm rows and paints them in a grid. pasadaAlarma drives the
 * work: calcularAlarma loads consumption and balances and projects the consumption rows, then
 * llenarGrillaAlarma replaces the grid's content with the result. The rows are complete before the
 * grid is touched, so a VbError raised while reading leaves the earlier content in place. Options
 * and the connection come from the shared Globals object.
 */
#include "stock/projection/StockAlarm.h"

#include <QtWidgets/QApplication>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Icons.h"
#include "core/ui/Messages.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "stock/projection/StockProjection.h"

namespace pellavo::stock::projection {

int iconoNivel(const QString& t) {
    // This test has to come first: the text holds no number, so it would parse as 0 below and,
    // with the thresholds off, give MuyBajo.
    if (t.contains(QStringLiteral("Sin Stock"))) return nivel::SinStock;
    // "12 Días" becomes "12" and then 12. Text that is not a whole number gives 0.
    const double n = QString(t).remove(QStringLiteral(" Días")).trimmed().toLongLong();
    const Globals& g = G();
    if (!g.Usar_Umbrales_Stock) return n <= 30 ? nivel::MuyBajo : nivel::Suficiente;
    if (n <= g.Dias_Sin_Stock) return nivel::SinStock;
    if (n <= g.Dias_Stock_Muy_Bajo) return nivel::MuyBajo;
    if (n <= g.Dias_Stock_Bajo) return nivel::Bajo;
    // Covers the gap between the third and fourth limits. With limits 2, 7, 15 and 30, 20 days is
    // still Bajo and 30 days is Suficiente.
    if (n < g.Dias_Stock_Ok) return nivel::Bajo;
    return nivel::Suficiente;
}

std::vector<FilaAlarma> calcularAlarma(db::Connection& conn) {
    OpcionesConsumo o;
    o.real = G().Alarma_Stock_Real;
    o.incluirConcentrados = true;
    if (!o.real) {
        const QVariant e = conn.scalar(QStringLiteral("select id from escenarios order by descripcion"));
        // With no scenario stored, escenario stays 0 and the prescription is read without that
        // filter.
        if (e.isValid() && !e.isNull()) o.escenario = e.toLongLong();
    }
    const ConsumoDiario consumo = cargarConsumo(conn, o);
    std::vector<FilaAlarma> out;
    if (!consumo.hayFuente) return out;
    const Saldos saldos = leerSaldos(conn);
    // For today this is 1, so the projection takes off one day of consumption. The days of cover
    // don't depend on it.
    const double dias = diasHasta(QDate::currentDate());
    for (const RenglonConsumo& r : consumo.renglones) {
        const qint64 id = r.id.toLongLong();
        const CeldasProyeccion c = proyectarRenglon(saldos.saldo(id), CDbl(r.consumo), dias);
        FilaAlarma f;
        f.id = id;
        f.nombre = r.nombre;
        f.dias = c.enElTiempo;
        f.icono = iconoNivel(c.enElTiempo);
        f.oculta = r.nombre == QStringLiteral("Agua");
        // Lots are taken from the balance map itself, without the feed kind check that saldo()
        // makes.
        if (const auto s = saldos.saldos.find(id); s != saldos.saldos.end()) f.lotes = s->second.lotes;
        out.push_back(std::move(f));
    }
    return out;
}

void llenarGrillaAlarma(ui::ReportGrid& grid, const std::vector<FilaAlarma>& filas) {
    grid.clearColumns();
    grid.clearRecords();
    // The level number is both the grid's icon key and the index in the Alarm image set. Icons the
    // grid already holds are not loaded again.
    for (int n : {nivel::Suficiente, nivel::MuyBajo, nivel::SinStock, nivel::Bajo})
        if (grid.icon(n).isNull()) grid.setIcon(n, ui::programIcon(ui::ImageSet::Alarm, n, QSize(16, 16)));
    {
        ui::ReportGrid::UpdateScope batch(grid);
        ui::ReportColumn* a = grid.addColumn(0, QStringLiteral("Alimento"), 100, true);
        a->setTreeColumn(true);
        a->setEditable(false);
        ui::ReportColumn* d = grid.addColumn(1, QStringLiteral("Dias"), 50, true);
        d->setEditable(false);
        d->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    grid.setAllowEdit(false);
    const QColor gris = ui::colorFromBgr(14737632);
    for (const FilaAlarma& f : filas) {
        ui::ReportRecord* r = grid.addRecord({f.nombre, f.dias});
        r->setVisible(!f.oculta);
        r->item(0)->setIcon(f.icono);
        if (f.lotes.empty()) continue;
        ui::ReportRecord* cab = r->addChild({QStringLiteral("Cantidad Restante"), QStringLiteral("Proximo Precio")});
        cab->item(0)->setBackColor(gris);
        cab->item(1)->setBackColor(gris);
        for (const LoteCompra& l : f.lotes)
            r->addChild({QString(Format(l.restante, QStringLiteral("#,##0")) + QStringLiteral(" Kg")),
                         QString(Format(l.precioUni, QStringLiteral("#,##0.000")) + QStringLiteral(" $"))});
    }
    grid.populate();
}

void pasadaAlarma(ui::ReportGrid& grid) {
    // No pass inside another screen's work: the trigger ignores 401.
    if (QApplication::activeModalWidget()) pellavo::raise(err::CantShowNonModal);
    // The modal check stands outside this try, so its error reaches the caller, while a VbError
    // raised in here ends as a message.
    try {
        const auto& conn = G().Conexion_Principal;
        if (!conn) pellavo::raise(err::ObjectNotSet);
        const std::vector<FilaAlarma> filas = calcularAlarma(*conn);
        llenarGrillaAlarma(grid, filas);
    } catch (const VbError& e) {
        ui::showError(errorEnFormulario(e, QStringLiteral("Pasada_Alarma_Stock"), QStringLiteral("FrmProyStk")),
                      grid.window());
    }
    G().Proyeccion_En_Pantalla = true;
}

}  // namespace pellavo::stock::projection
