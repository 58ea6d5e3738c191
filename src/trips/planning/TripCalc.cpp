/*
 * Works on plain values and keeps no results between calls. Displayed figures pass through
 * redondeo, which rounds by way of the format itself, so that they agree with the grids. A figure
 * that cannot be worked out comes back as an empty optional, except in Cargas_Insercion, where
 * Dividir raises.
 */
#include "trips/planning/TripCalc.h"

#include <QtCore/QHash>
#include <cmath>

#include "core/vb/Format.h"
#include "core/vb/VbError.h"

namespace pellavo::planning {

namespace {

const QString& patron(int decimals) {
    static const QString p[] = {QStringLiteral("0"), QStringLiteral("0.0"), QStringLiteral("0.00"),
                                QStringLiteral("0.000"), QStringLiteral("0.0000")};
    // Decimals outside 0 to 4 are brought to the nearest end, so 6 rounds as 4.
    return p[std::clamp(decimals, 0, 4)];
}

}  // namespace

double redondeo(double value, int decimals) { return CDbl(Format(value, patron(decimals))); }

std::optional<CalculoViaje> Calcular_Viaje(std::optional<double> msReceta, const std::vector<RodeoDelViaje>& rodeos) {
    CalculoViaje c;
    c.kilos.reserve(rodeos.size());
    for (const RodeoDelViaje& r : rodeos) {
        if (!msReceta || *msReceta == 0) return std::nullopt;
        // Share and dry matter are both percentages, so their hundreds cancel: 1000 kg at 50 %
        // with 40 % dry matter gives 1250.
        const double kg = r.total * r.porcentaje / *msReceta;
        if (!std::isfinite(kg)) return std::nullopt;
        const double entero = redondeo(kg, 0);
        c.kilos.push_back(entero);
        // Adds the rounded kilograms, so the total equals the sum of the pens as shown: two pens
        // of 10.4 make 20, not 21.
        c.total += entero;
        c.porcentajes += r.porcentaje;
        c.cabezas += r.cabezas;
    }
    return c;
}

QString piePorcentajes(double porcentajes) { return QStringLiteral("% ") + Format(porcentajes, kFmtPct); }

CargasDelViaje Cargas_Detalle(const std::vector<LineaDeReceta>& lineas, std::optional<double> totalViaje,
                              double cabezasViaje) {
    CargasDelViaje out;
    double s = 0;
    for (const LineaDeReceta& l : lineas) s += l.kgTc;
    for (const LineaDeReceta& l : lineas) {
        Carga c;
        std::optional<double> k;
        if (!l.fijo) {
            if (s != 0) {
                // The sum s includes the fixed lines: with ordinary lines of 6 and 3 and a fixed
                // one of 1, the ordinary shares are 60 and 30.
                const double p = l.kgTc * 100 / s;
                c.porcentaje = redondeo(p, 2);
                if (totalViaje) k = p * *totalViaje / 100;
            } else {
                out.fallo = true;
            }
        } else if (totalViaje) {
            k = l.kgTc * cabezasViaje;
            c.porcentaje = *totalViaje > 0 ? redondeo(*k * 100 / *totalViaje, 2) : 0.0;
        }
        if (k) {
            c.kgTc = redondeo(*k, 0);
            // Starts from the unrounded kilograms: 10.6 at 0.5 gives 5, where the rounded 11 would
            // give 6.
            c.kgMs = redondeo(*k * l.ms, 0);
        }
        out.lineas.push_back(c);
    }
    return out;
}

std::vector<Carga> Cargas_Insercion(const std::vector<LineaDeReceta>& lineas, double totalViaje) {
    double s = 0;
    for (const LineaDeReceta& l : lineas) s += l.kgTc;
    std::vector<Carga> out;
    for (const LineaDeReceta& l : lineas) {
        const double p = Dividir(l.kgTc * 100, s);
        const double k = totalViaje * p / 100;
        out.push_back({redondeo(p, 2), redondeo(k, 0), redondeo(k * l.ms, 0)});
    }
    return out;
}

std::optional<double> kilosSobrante(std::optional<double> totalViaje, std::optional<double> msReceta,
                                    double fraccionMs, double porcentaje) {
    if (!totalViaje || !msReceta || fraccionMs == 0) return std::nullopt;
    // With 1000 kg, 40 % dry matter, a fraction of 0.8 and a share of 10, this is 400 / 0.8 = 500,
    // then 50 kg.
    const double kg = *totalViaje * (*msReceta / 100) / fraccionMs * porcentaje / 100;
    if (!std::isfinite(kg)) return std::nullopt;
    return redondeo(kg, 0);
}

std::vector<RestanteRodeo> Sumar_Porcentajes_Rodeos(const std::vector<ViajeConocido>& viajes) {
    std::vector<RestanteRodeo> out;
    QHash<QPair<QString, QString>, size_t> donde;
    for (const ViajeConocido& v : viajes)
        for (const DescargaConocida& d : v.descargas) {
            const QPair<QString, QString> clave(d.idRodeo, v.escenario);
            const auto it = donde.constFind(clave);
            if (it != donde.constEnd()) {
                // Not held at 0: shares of 60 and 50 leave -10, which shows the excess.
                out[*it].porcentaje -= d.porcentaje;
            } else {
                // Stores the position, not a pointer, since out may move its elements as it grows.
                donde.insert(clave, out.size());
                out.push_back({d.idRodeo, d.nombre, v.escenario, 100 - d.porcentaje});
            }
        }
    return out;
}

// An empty text also reads as 0.
bool esLibre(const QString& kilosViaje) { return Val(kilosViaje) == 0; }

}  // namespace pellavo::planning
