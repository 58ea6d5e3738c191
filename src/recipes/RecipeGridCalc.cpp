/*
 * Works out shares, as-fed kilograms and footers from the dry matter on the grid, then moves the
 * water line towards the nominal dry matter. calcular and ajustar call each other: new water
 * changes the as-fed total, so the whole pass runs again until ajustar has nothing more to move or
 * the nesting limit is reached. Between passes the state lives in the text cells, already rounded.
 */
#include "recipes/RecipeGridCalc.h"

#include "core/ui/Messages.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "feeds/RecipeCalc.h"

namespace pellavo::recipes {

namespace {

// A water change leaves at most 0.005 kg to go, so one nested pass settles
// it; the bound only guards against lines that never settle.
constexpr int kMaxAnidadas = 50;

const QString k2RecipeGridCalc = QStringLiteral("#,##0.00");
const QString kKg = QStringLiteral("#,##0.00 Kg");

// Runs one step; a cell that is no number or a 0 / 0 passes it over.
template <class F>
void paso(F&& f) {
    try {
        f();
    } catch (const VbError& e) {
        if (!feeds::errorSalteable(e.number())) throw;
    }
}

bool esAgua(const LineaGrilla& l) {
    if (!IsNumeric(l.cod)) return true;  // a new empty line
    // A cod of 1 is not enough: without kind "A" the line is calculated as a feed.
    return CDbl(l.cod) == 1 && l.tipo == QLatin1String("A");
}

void ajustar(GrillaReceta& g, double kgTc, double kgMs, int nivel);

void calcular(GrillaReceta& g, int nivel) {
    try {
        double kgMs = 0;
        // The full sum comes first because each share below divides by it.
        for (const LineaGrilla& l : g.lineas) paso([&] { kgMs += CDbl(l.kgMs); });

        double kgTc = 0, sumaMs = 0;
        for (LineaGrilla& l : g.lineas) {
            double tc = 0;
            // For water the as-fed cell is an input, typed or last adjusted, and is kept. A blank
            // new line takes the same path and comes out as 0,00.
            if (esAgua(l)) {
                if (!l.kgTc.trimmed().isEmpty()) paso([&] { tc = CDbl(l.kgTc); });
            } else {
                double parte = 0;
                paso([&] { parte = feeds::redondear3(Dividir(CDbl(l.kgMs), kgMs) * 100); });
                l.pctMs = Format(parte, k2RecipeGridCalc);
                sumaMs += parte;
                paso([&] { tc = feeds::kgTalCual(CDbl(l.kgMs), CDbl(l.ms)); });
            }
            l.kgTc = Format(tc, k2RecipeGridCalc);
            kgTc += tc;
        }
        g.pieKgMs = Format(kgMs, kKg);
        g.piePctMs = QStringLiteral("% ") + Format(sumaMs, k2RecipeGridCalc);
        g.pieKgTc = Format(kgTc, kKg);

        double sumaTc = 0;
        for (LineaGrilla& l : g.lineas) {
            double parte = 0;
            paso([&] { parte = feeds::redondear(Dividir(CDbl(l.kgTc), kgTc) * 100, QStringLiteral(" #,##0.000")); });
            l.pctTc = Format(parte, k2RecipeGridCalc);
            sumaTc += parte;
        }
        g.piePctTc = QStringLiteral("% ") + Format(sumaTc, k2RecipeGridCalc);

        if (kgTc > 0) paso([&] { ajustar(g, kgTc, kgMs, nivel); });
    } catch (const VbError& e) {
        ui::showError(errorInProcedure(e, QStringLiteral("Calcular"), QStringLiteral("FrmRecetas"),
                                       InProcedureTitle::Program, MsgIcon::None));
    }
}

void ajustar(GrillaReceta& g, double kgTc, double kgMs, int nivel) {
    // 7 kg of dry matter in 20 kg as fed gives 35,00. Needs kgTc above 0, which calcular checks
    // before the call.
    g.txtMsA = Format(Dividir(kgMs, kgTc) * 100, k2RecipeGridCalc);
    if (g.txtMs.isEmpty() || g.txtMs == QLatin1String("0,00")) return;
    const double nominal = CDbl(g.txtMs);
    if (!(nominal > 0)) return;
    const feeds::AjusteNominal a = feeds::ajusteNominal(kgMs, kgTc, nominal);
    if (a.enObjetivo) {
        // On target, the box takes the nominal's own text, so a last-decimal difference does not
        // show.
        if (g.txtMsA != g.txtMs) g.txtMsA = g.txtMs;
        return;
    }
    auto agua = std::find_if(g.lineas.begin(), g.lineas.end(),
                             [](const LineaGrilla& l) { return l.cod == QLatin1String("1"); });
    if (agua == g.lineas.end()) return;
    agua->kgTc = Format(feeds::aguaAjustada(CDbl(agua->kgTc), a.diferencia), k2RecipeGridCalc);
    if (CDbl(agua->kgTc) >= 0) {
        // At the limit the new water stays in its cell without another pass.
        if (nivel < kMaxAnidadas) calcular(g, nivel + 1);
    } else {
        agua->kgTc = Format(0.0, k2RecipeGridCalc);
    }
}

}  // namespace

void Calcular(GrillaReceta& grilla) { calcular(grilla, 0); }

void Ajustar_MS_Nominal(GrillaReceta& grilla, double kgTc, double kgMs) { ajustar(grilla, kgTc, kgMs, 0); }

void TxtMs_Confirmar(GrillaReceta& grilla) {
    // Formatted before the calculation because ajustar compares this box as text, with "0,00" and
    // with txtMsA; a typed "0" then reads as no nominal.
    grilla.txtMs = Format(QVariant(grilla.txtMs), k2RecipeGridCalc);
    Calcular(grilla);
}

}  // namespace pellavo::recipes
