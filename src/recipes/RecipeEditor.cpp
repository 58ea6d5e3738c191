/*
 * Loads a stored recipe into text cells and recalculates the ingredient grid after a feed is
 * picked or kilograms are typed. The edit functions work on a GrillaReceta in memory whose cells
 * are both input and output, so figures are read back from their two-decimal text. After a
 * quantity is typed the totals come first, then the shares, and last Ajustar_MS_Nominal, which may
 * run Calcular and rewrite the grid. Failures are VbError: paso passes over the skippable ones,
 * the edit functions show the others, and Buscar_Det returns its error with the lines.
 */
#include "recipes/RecipeEditor.h"

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Messages.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "feeds/Lookups.h"
#include "feeds/RecipeCalc.h"

namespace pellavo::recipes {

namespace {

const QString k2RecipeEditor = QStringLiteral("#,##0.00");
const QString kKg = QStringLiteral("#,##0.00 Kg");
// The comparison is on text, so a cell matches only after going through the two-decimal format: a
// plain "0" does not equal it.
const QString kCero = QStringLiteral("0,00");  // the text of zero the editor compares with
const QString kScreenRecipeEditor = QStringLiteral("FrmRecetas");

QString pie(double v) { return Format(v, kKg); }
QString piePct(double v) { return QStringLiteral("% ") + Format(v, k2RecipeEditor); }

// Runs one step of a grid pass: a value that is no number, or 0 / 0, skips it.
template <class F>
void paso(F&& f) {
    // A skipped step leaves its target as it was, which is why callers set the target to 0
    // beforehand; a running total just misses that line. Any other error goes on to the caller's
    // catch.
    try {
        f();
    } catch (const VbError& e) {
        if (!feeds::errorSalteable(e.number())) throw;
    }
}

// A line holds kilograms of dry matter when its "KgMS/Cab" is neither empty nor zero.
bool tieneKgMs(const LineaGrilla& l) { return !l.kgMs.isEmpty() && l.kgMs != kCero; }

void informarError(const VbError& e) {
    ui::showError(errorInProcedure(e, QStringLiteral("ReportA_ValueChanging"), kScreenRecipeEditor, InProcedureTitle::Program,
                                   MsgIcon::None));
}

}  // namespace

CabeceraReceta leerCabecera(db::Connection& conn, qint64 idDieta) {
    CabeceraReceta c;
    auto rs = conn.open(QStringLiteral("select ms, nominal, delpro from dietas where id_dieta = ?"), {idDieta},
                        db::LockType::ReadOnly);
    if (rs->eof()) {
        c.nominal = Format(0.0, k2RecipeEditor);
        return c;
    }
    c.existe = true;
    // Any nonzero value sets the flag, 1 as well as -1; a null reads as 0 and leaves it off.
    c.calculaKgtc = rs->value(0).toInt() != 0;
    c.nominal = Format(rs->value(1), k2RecipeEditor);
    c.delpro = rs->value(2).toInt() != 0;
    return c;
}

DetalleReceta Buscar_Det(db::Connection& conn, qint64 idDieta, bool recalcula) {
    DetalleReceta d;
    double kgMs = 0, pctMs = 0, kgTc = 0, pctTc = 0;
    try {
        auto rs = conn.open(QStringLiteral("select id_alim, cantidad, porc, CTC, ptc, no_modif from detalle_dieta "
                                           "where id_dieta = ? order by orden"),
                            {idDieta}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            // The line joins the list before its cells are filled, so a lookup or conversion that
            // raises leaves a partly filled last line.
            d.lineas.emplace_back();
            LineaDetalle& l = d.lineas.back();
            const qint64 ali = rs->value(0).toLongLong();
            const QVariant cantidad = rs->value(1), porc = rs->value(2), ctc = rs->value(3), ptc = rs->value(4);
            pctMs += CDbl(porc);
            kgMs += feeds::redondear2(CDbl(cantidad));
            l.celdas[ACod] = QString::number(ali);
            l.celdas[AAlimento] = feeds::lookup::Recetas::Buscar_Ali(conn, ali);
            double ms = 0;
            const bool agua = ali == feeds::kAgua;
            if (agua) {
                // Water carries no dry matter, so its as-fed cells come from the stored values
                // whether or not recalcula is set.
                l.celdas[AKgMs] = l.celdas[APctMs] = Format(0.0, k2RecipeEditor);
                l.celdas[AKgTc] = Format(CDbl(ctc), k2RecipeEditor);
                l.celdas[APctTc] = Format(CDbl(ptc), k2RecipeEditor);
            } else {
                l.celdas[AKgMs] = Format(CDbl(cantidad), k2RecipeEditor);
                l.celdas[APctMs] = Format(CDbl(porc), k2RecipeEditor);
                ms = feeds::lookup::Recetas::Buscar_MS_A(conn, ali);
                if (recalcula) {
                    // 5,00 kg of dry matter at a fraction of 0,50 shows 10,00 as fed. The share
                    // cell stays empty for now, because it needs the total of all the lines.
                    l.celdas[AKgTc] = Format(Dividir(feeds::redondear2(CDbl(cantidad)), ms), k2RecipeEditor);
                } else {
                    l.celdas[AKgTc] = Format(CDbl(ctc), k2RecipeEditor);
                    l.celdas[APctTc] = Format(CDbl(ptc), k2RecipeEditor);
                }
            }
            l.celdas[ATipo] = QStringLiteral("A");
            l.celdas[AMs] = Format(ms, k2RecipeEditor);
            l.orden = int(d.lineas.size());
            l.fijo = rs->value(5).toInt() == 1;
            if (recalcula && !agua) {
                kgTc += feeds::redondear2(Dividir(CDbl(cantidad), ms));
            } else {
                kgTc += feeds::redondear2(CDbl(ctc));
                pctTc += feeds::redondear2(CDbl(ptc));
            }
        }
        rs->close();
        d.conPies = true;
        d.pieKgMs = pie(kgMs);
        d.piePctMs = piePct(pctMs);
        d.pieKgTc = pie(kgTc);
        d.piePctTc = piePct(pctTc);
        if (recalcula) {
            // The as-fed shares from the as-fed kilograms just worked out.
            pctTc = 0;
            for (LineaDetalle& l : d.lineas) {
                // The total includes water, so water's stored share is replaced too: 10 kg out of
                // 40 gives 25,00. No paso here: a 0 / 0 goes to the catch and is returned as the
                // error, with the footers already set.
                const double parte = feeds::redondear3(Dividir(CDbl(l.celdas[AKgTc]), kgTc) * 100);
                l.celdas[APctTc] = Format(parte, k2RecipeEditor);
                pctTc += parte;
            }
            d.piePctTc = piePct(pctTc);
        }
    } catch (const VbError& e) {
        d.error = e;
    }
    // Set after the catch, so a failed load still returns what had been added up to that point.
    d.kgMs = feeds::redondear2(kgMs);
    d.kgTc = kgTc;
    return d;
}

std::vector<OpcionAlimento> opcionesAlimento(db::Connection& conn) {
    std::vector<OpcionAlimento> out;
    auto rs = conn.open(QStringLiteral("select id, descripcion from Alimentos where alimento = -1 or "
                                       "(concentrado = -1 and inactivo = 0) order by descripcion "),
                        {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        // A null description becomes an empty name; the entry stays in the list with its id.
        const QVariant d = rs->value(1);
        out.push_back({d.isValid() && !d.isNull() ? d.toString() : QString(), rs->value(0).toLongLong()});
    }
    return out;
}

// A lone dot counts as the decimal mark, never as a thousands mark: where the mark is ",", "1.234"
// comes back as "1,234".
QString cantidadTipeada(const QString& texto) {
    // "12.5" is kept as "12,5"; a text with both marks ("1.234,5") reads as it is.
    if (G().Separador_Decimal == QLatin1String(",") && !texto.contains(QLatin1Char(',')))
        return QString(texto).replace(QLatin1Char('.'), QLatin1Char(','));
    return texto;
}

bool Elegir_Alimento(db::Connection& conn, GrillaReceta& g, size_t linea, const QString& nombre,
                     std::optional<qint64> idLista) {
    LineaGrilla& l = g.lineas.at(linea);
    try {
        // Without a list id the line's own cod is used. If that is no whole number or no stored
        // feed has it, only the name is written, and kind and dry matter stay as they were.
        if (idLista) l.cod = QString::number(*idLista);
        bool ok = false;
        const qint64 id = l.cod.trimmed().toLongLong(&ok);
        // The feed is looked up by its id alone.
        if (ok && conn.scalar(QStringLiteral("select count(*) from alimentos where id = ?"), {id}).toLongLong() > 0) {
            // The loop also visits the edited line, which still has its old name here. Writing
            // l.alimento before this check would make a line already of kind "A" collide with
            // itself.
            for (const LineaGrilla& o : g.lineas) {
                if (o.tipo == QLatin1String("A") && o.alimento == nombre) {
                    ui::MsgBox(QStringLiteral("Ya existe este alimento en la grilla"), ui::Buttons::Ok,
                               ui::Icon::Exclamation, QStringLiteral("Alimento ya esta agregado"));
                    l = LineaGrilla{};
                    return false;
                }
            }
            l.tipo = QStringLiteral("A");
            l.ms = Format(feeds::lookup::Recetas::Buscar_MS_A(conn, id), k2RecipeEditor);
        }
        l.alimento = nombre;
        if (!tieneKgMs(l)) {
            // Water on a blank line takes the as-fed kilograms the nominal asks for.
            if (l.cod == QLatin1String("1") && Val(g.txtMs) > 0) {
                // The line starts from zero, and ajustar, at the end of Calcular, moves its kgTc
                // towards the nominal. Calcular does not write kgMs, so water adds weight but no
                // dry matter.
                l.kgMs = l.pctMs = l.kgTc = l.pctTc = Format(0.0, k2RecipeEditor);
                Calcular(g);
            }
        } else {
            Calcular(g);
        }
    } catch (const VbError& e) {
        informarError(e);
    }
    // True even after a reported error; only the repeated feed counts as a refusal.
    return true;
}

bool Tipear_KgMs(GrillaReceta& g, size_t linea, const QString& texto) {
    LineaGrilla& l = g.lineas.at(linea);
    try {
        // A typed text that is no number counts 0.
        const double q = readTypedNumber(texto).value_or(0);
        // Typing 0 passes even on a feed without dry matter; only a real amount is refused.
        if (q != 0 && (l.ms.isEmpty() || l.ms == kCero)) {
            ui::MsgBox(QStringLiteral("El Alimento seleccionado no posee materia seca, no puede ingresar un valor en "
                                      "tal columna"),
                       ui::Buttons::Ok, ui::Icon::Exclamation);
            l.kgMs = l.pctMs = l.kgTc = l.pctTc = Format(0.0, k2RecipeEditor);
            return false;
        }
        // Written back before the totals, because the loop below reads the cells: the sum uses the
        // rounded figure the user will see.
        l.kgMs = Format(q, k2RecipeEditor);
        double totMs = 0;
        for (const LineaGrilla& o : g.lineas) paso([&] { totMs += CDbl(o.kgMs); });
        double sumaMs = 0, totTc = 0;
        for (LineaGrilla& o : g.lineas) {
            // A line with empty or zero dry matter, such as a loaded water line, keeps its cells
            // and adds nothing to totTc.
            if (!tieneKgMs(o)) continue;
            double p = 0;
            // 4 kg out of 16 gives 0.25 * 100 = 25,00. When the step is skipped, p keeps its 0 and
            // the cell shows 0,00.
            paso([&] { p = feeds::redondear3(Dividir(CDbl(o.kgMs), totMs) * 100); });
            o.pctMs = Format(p, k2RecipeEditor);
            sumaMs += p;
            double t = 0;
            paso([&] { t = feeds::kgTalCual(CDbl(o.kgMs), CDbl(o.ms)); });
            o.kgTc = Format(t, k2RecipeEditor);
            totTc += t;
        }
        g.pieKgMs = pie(totMs);
        g.piePctMs = piePct(sumaMs);
        g.pieKgTc = pie(totTc);
        double sumaTc = 0;
        // A second pass, since as-fed shares need totTc complete.
        for (LineaGrilla& o : g.lineas) {
            if (!tieneKgMs(o)) continue;
            double pt = 0;
            paso([&] { pt = feeds::redondear3(Dividir(CDbl(o.kgTc), totTc) * 100); });
            o.pctTc = Format(pt, k2RecipeEditor);
            sumaTc += pt;
        }
        g.piePctTc = piePct(sumaTc);
        // Has to come last: it may run Calcular, which overwrites the cells and footers set above.
        // A skippable failure inside it leaves those figures standing.
        if (totTc > 0) paso([&] { Ajustar_MS_Nominal(g, totTc, totMs); });
    } catch (const VbError& e) {
        informarError(e);
    }
    return true;
}

void Tipear_KgTc(GrillaReceta& g, size_t linea, const QString& texto) {
    LineaGrilla& l = g.lineas.at(linea);
    try {
        const double t = readTypedNumber(texto).value_or(0);
        l.kgTc = Format(t, k2RecipeEditor);
        double kgMs = 0;
        // The fraction turns as fed into dry matter: 20 kg at 0,35 gives 7,00. An ms that is no
        // number leaves 0.
        paso([&] { kgMs = t * CDbl(l.ms); });
        l.kgMs = Format(kgMs, k2RecipeEditor);
        double totMs = 0, totTc = 0;
        for (const LineaGrilla& o : g.lineas) {
            // Two separate steps, so a line whose dry matter cannot be read still adds its as-fed
            // kilograms.
            paso([&] { totMs += CDbl(o.kgMs); });
            paso([&] { totTc += CDbl(o.kgTc); });
        }
        double sumaMs = 0, sumaTc = 0;
        for (LineaGrilla& o : g.lineas) {
            // The test is on as fed and only for empty, unlike in Tipear_KgMs: water with weight
            // gets its share, and a line at 0,00 is rewritten too.
            if (o.kgTc.isEmpty()) continue;
            double p = 0;
            paso([&] { p = feeds::redondear3(Dividir(CDbl(o.kgMs), totMs) * 100); });
            o.pctMs = Format(p, k2RecipeEditor);
            sumaMs += p;
            double pt = 0;
            paso([&] { pt = feeds::redondear3(Dividir(CDbl(o.kgTc), totTc) * 100); });
            o.pctTc = Format(pt, k2RecipeEditor);
            sumaTc += pt;
        }
        g.pieKgMs = pie(totMs);
        g.piePctMs = piePct(sumaMs);
        g.pieKgTc = pie(totTc);
        g.piePctTc = piePct(sumaTc);
        // If this moves the water, Calcular works out the as-fed kilograms of the feed lines again
        // from their rounded dry matter, the line just typed among them, so its last decimals can
        // change.
        if (totTc > 0) paso([&] { Ajustar_MS_Nominal(g, totTc, totMs); });
    } catch (const VbError& e) {
        informarError(e);
    }
}

}  // namespace pellavo::recipes
