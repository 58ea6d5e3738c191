#include "trips/dispatch/program/TripSheets.h"

#include <QtCore/QHash>
#include <cmath>

#include "core/vb/Format.h"
#include "trips/planning/TripCalc.h"

namespace pellavo::program {

using planning::FilaDetalle;
using planning::TipoFila;
using planning::ViajeListado;

namespace {

// To the nearest whole number, a half to the even neighbour.
double aEntero(double v) { return std::nearbyint(v); }

}  // namespace

PlanillaViajes Imprimir_Planilla(const std::vector<const ViajeListado*>& viajes) {
    PlanillaViajes p;
    QHash<QString, int> columna;  // feed caption -> column
    p.viajes.reserve(viajes.size());
    for (const ViajeListado* v : viajes) {
        if (!v) continue;
        ViajePlanilla t;
        t.id = v->id;
        t.hora = v->hora.isValid() && !v->hora.isNull() ? v->hora.toDateTime().time().toString(QStringLiteral("HH:mm"))
                                                        : QString();
        t.receta = v->celdas.value(5);  // the recipe's name, as the list shows it
        if (v->kilos) t.kilos = planning::redondeo(*v->kilos, 0);
        t.alimentos.assign(size_t(p.alimentos.size()), std::nullopt);

        // Feeds: a column per feed name, added when first met; a feed met
        // twice in one trip keeps its last line.
        for (const FilaDetalle& f : v->hijos) {
            if (f.tipo != TipoFila::Alimento) continue;
            const QString nombre = f.celdas.value(2);
            auto it = columna.constFind(nombre);
            int c;
            if (it == columna.constEnd()) {
                c = int(p.alimentos.size());
                columna.insert(nombre, c);
                p.alimentos << nombre;
                t.alimentos.push_back(std::nullopt);
            } else {
                c = *it;
            }
            t.alimentos[size_t(c)] = f.kilos ? std::optional<double>(planning::redondeo(*f.kilos, 0)) : std::nullopt;
        }

        // Pens: each one's share of every feed the trip carries, as whole
        // kilograms. A trip whose kilograms are unknown or round to 0 gives
        // its pens no shares.
        const double total = t.kilos ? aEntero(*t.kilos) : 0.0;
        for (const FilaDetalle& f : v->hijos) {
            if (f.tipo != TipoFila::Rodeo) continue;
            RodeoPlanilla r;
            r.idRodeo = f.celdas.value(1);
            r.nombre = f.celdas.value(2);
            r.cabezas = f.celdas.value(8);
            r.nCabezas = f.cabezas;
            r.kilos = f.kilos;
            r.partes.assign(t.alimentos.size(), std::nullopt);
            if (total != 0 && r.kilos) {
                const double s = *r.kilos * 100 / total;
                for (size_t j = 0; j < t.alimentos.size(); ++j)
                    if (t.alimentos[j]) r.partes[j] = aEntero(aEntero(*t.alimentos[j]) * s / 100);
            }
            t.rodeos.push_back(std::move(r));
        }
        p.viajes.push_back(std::move(t));
    }

    // Rows built before a feed was met have nothing under it.
    const size_t n = size_t(p.alimentos.size());
    p.totales.assign(n, 0.0);
    for (ViajePlanilla& t : p.viajes) {
        t.alimentos.resize(n);
        for (RodeoPlanilla& r : t.rodeos) r.partes.resize(n);
        for (size_t j = 0; j < n; ++j)
            if (t.alimentos[j]) p.totales[j] += *t.alimentos[j];
    }
    return p;
}

PlanillaRodeos Imprimir_Planilla_Rodeos(const PlanillaViajes& planilla) {
    PlanillaRodeos p;
    p.alimentos = planilla.alimentos;
    const size_t n = size_t(p.alimentos.size());
    QHash<QString, size_t> fila;  // herd id -> row
    for (const ViajePlanilla& t : planilla.viajes)
        for (const RodeoPlanilla& r : t.rodeos) {
            auto it = fila.constFind(r.idRodeo);
            if (it == fila.constEnd()) {
                RodeoTotales q;
                q.idRodeo = r.idRodeo;
                q.nombre = r.nombre;
                q.cabezas = r.cabezas;
                q.nCabezas = r.nCabezas;
                q.kilos.assign(n, 0.0);
                it = fila.insert(r.idRodeo, p.rodeos.size());
                p.rodeos.push_back(std::move(q));
            }
            RodeoTotales& q = p.rodeos[*it];
            for (size_t j = 0; j < n && j < r.partes.size(); ++j)
                if (r.partes[j]) q.kilos[j] += *r.partes[j];
        }

    // Per head, each figure to two decimals; the total adds the figures as
    // shown. A pen without heads shows no per-head figures.
    for (RodeoTotales& q : p.rodeos) {
        q.porCabeza.assign(n, std::nullopt);
        if (!q.nCabezas || !(*q.nCabezas > 0)) continue;
        double total = 0;
        for (size_t j = 0; j < n; ++j) {
            const double x = planning::redondeo(q.kilos[j] / *q.nCabezas, 2);
            q.porCabeza[j] = x;
            total += x;
        }
        q.total = planning::redondeo(total, 2);
    }
    return p;
}

QString textoPorCabeza(const std::optional<double>& valor) {
    return valor ? Format(*valor, QStringLiteral("0.00")) : QString();
}

}  // namespace pellavo::program
