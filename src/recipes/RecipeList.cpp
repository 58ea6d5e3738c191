/*
 * Builds the recipe list, with a price per kilogram as fed for each recipe, and the feed rows
 * under a recipe or history entry, where a concentrate opens into its components. Both go through
 * insertar: Cargar_Recetas passes no row and keeps the sums, while filasDeReceta and
 * lineasHistorial pass rows and drop the sums. Names, dry matter and prices come from the
 * BuscadorReceta the caller supplies or Cargar_Recetas reads.
 */
#include "recipes/RecipeList.h"

#include <QtCore/QHash>

#include "core/db/Connection.h"
#include "core/vb/Format.h"
#include "feeds/RecipeCalc.h"
#include "recipes/RecipeLookups.h"

namespace pellavo::recipes {

namespace {

const QString k2RecipeList = QStringLiteral("#,##0.00");
const QString kPesos = QStringLiteral("$ #,##0.00");
// Compared as text in insertar, and LineaHistorial::tipo returns the same word, so the two
// spellings must stay equal.
const QString kConcentrado = QStringLiteral("Concentrado");

bool nuloRecipeList(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Insertar_Alim on a row, or without one only for the sums: the same steps
// fail in both, so that a line adds to the sums exactly when its row would.
void insertar(const BuscadorReceta& b, FilaAlimento* f, qint64 id, double cantidad, const QString& tipo, bool linea,
              double tc, bool recalcula, SumasReceta& sumas, QList<qint64>& dentro) {
    try {
        // Cells are appended from left to right as they are worked out, so a step that raises
        // leaves the row with those made so far.
        if (f) f->celdas << QString::number(id) << b.Buscar_Ali(id);
        const double ms = b.Buscar_MS_A(id);
        const double precio = b.Buscar_Precio_A(id);
        if (f) f->celdas << Format(cantidad, k2RecipeList);
        // The recalculated figure is only shown: 4 kg at a fraction of 0,50 reads 8,00, while the
        // sums below keep using the stored tc.
        const double kgTc = id != feeds::kAgua && recalcula ? Dividir(cantidad, ms) : tc;
        if (f) {
            f->celdas << Format(kgTc, k2RecipeList) << Format(ms, k2RecipeList);
            if (tc != 0) {
                f->celdas << Format(precio, kPesos);
            } else {
                // No as fed: the price share of the amount, plus 7 %.
                const double g = precio * cantidad / 100;
                // A price of 200 and an amount of 50 give g = 100 and show 107,00.
                f->celdas << Format(g * 7 / 100 + g, kPesos);
            }
            f->celdas << QString() << QString();
        }
        const bool concentrado = tipo == kConcentrado;
        double precioLinea = precio;
        if (concentrado) {
            precioLinea = b.Buscar_Precio_C(id);
            // Cell 5 is the price written above; a concentrate's own price replaces it, the 7 %
            // figure included.
            if (f) f->celdas[5] = Format(precioLinea, kPesos);
        }
        // Components come in with linea false. Counting them would add their weight on top of the
        // concentrate that already contains it.
        if (linea) {
            sumas.kgTc += tc;
            if (tc != 0) sumas.precioTc += tc * precioLinea;
        }
        // A concentrate the walk is already inside is not entered again.
        if (f && concentrado && !dentro.contains(id)) {
            // Holds the concentrates on the path from the top row down, each taken off again after
            // its components. One that contains itself is shown a second time but not opened,
            // which ends the recursion; the same one in two separate branches opens in both.
            dentro.append(id);
            for (const BuscadorReceta::Componente& c : b.composicion(id)) {
                // A null mark counts as a concentrate, the same rule as in tipoDeAlimento.
                const bool alimento = !nuloRecipeList(c.concentrado) && c.concentrado.toDouble() == 0;
                const double adicionado = nuloRecipeList(c.adicionado) ? 0.0 : CDbl(c.adicionado);
                const double prop = CDbl(c.prop);
                f->hijos.emplace_back();
                insertar(b, &f->hijos.back(), c.idAli, prop, alimento ? QStringLiteral("Alimento") : kConcentrado, false,
                         alimento ? 0.0 : adicionado, false, sumas, dentro);
            }
            dentro.removeLast();
        }
    } catch (const VbError& e) {
        // The error stays with its row, so the other rows are still built. Without a row it is
        // dropped, and the line adds nothing because the sums come after the steps that can raise.
        if (f) f->error = e;
    }
}

}  // namespace

void Insertar_Alim(const BuscadorReceta& b, std::vector<FilaAlimento>& destino, qint64 id, double cantidad,
                   const QString& tipo, bool linea, double tc, bool recalcula, SumasReceta& sumas) {
    QList<qint64> dentro;
    destino.emplace_back();
    insertar(b, &destino.back(), id, cantidad, tipo, linea, tc, recalcula, sumas, dentro);
}

QString tipoDeAlimento(const QVariant& concentrado) {
    return !nuloRecipeList(concentrado) && concentrado.toDouble() == 0 ? QStringLiteral("Alimento") : kConcentrado;
}

std::vector<RecetaListada> Cargar_Recetas(db::Connection& conn) {
    const BuscadorReceta b = BuscadorReceta::leer(conn);
    return Cargar_Recetas(conn, b);
}

std::vector<RecetaListada> Cargar_Recetas(db::Connection& conn, const BuscadorReceta& b) {
    // One query for the lines of all recipes, grouped here by recipe. The join leaves out lines
    // whose feed is not in alimentos.
    QHash<qint64, std::vector<LineaListada>> lineas;
    auto rl = conn.open(QStringLiteral("select d.id_dieta, d.id_alim, d.cantidad, d.CTC, a.concentrado "
                                       "from detalle_dieta d, alimentos a where a.id = d.id_alim "
                                       "order by d.id_dieta, d.orden"),
                        {}, db::LockType::ReadOnly);
    for (; !rl->eof(); rl->moveNext())
        lineas[rl->value(0).toLongLong()].push_back(
            {rl->value(1).toLongLong(), rl->value(2).toDouble(), rl->value(3).toDouble(), rl->value(4)});
    rl->close();

    std::vector<RecetaListada> out;
    auto rs = conn.open(QStringLiteral("select id_dieta, descripcion, fecha, ms, nominal from dietas order by Descripcion"),
                        {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        RecetaListada r;
        r.id = rs->value(0).toLongLong();
        r.descripcion = nuloRecipeList(rs->value(1)) ? QString() : rs->value(1).toString();
        r.fecha = rs->value(2);
        const int ms = rs->value(3).toInt();
        r.calculaKgtc = ms == 1 || ms == -1;
        r.nominal = rs->value(4);
        // A recipe without lines gets an empty list, and so a price of 0 below.
        r.lineas = lineas.value(r.id);
        SumasReceta sumas;
        for (const LineaListada& l : r.lineas) {
            QList<qint64> dentro;
            insertar(b, nullptr, l.idAlim, l.cantidad, tipoDeAlimento(l.concentrado), true, l.ctc, r.calculaKgtc, sumas,
                     dentro);
        }
        // An average weighted by as-fed kilograms: 10 kg at 50 and 30 kg at 70 give 2600 / 40 =
        // 65. The test avoids dividing by zero.
        r.precio = sumas.kgTc > 0 ? sumas.precioTc / sumas.kgTc : 0.0;
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<FilaAlimento> filasDeReceta(const BuscadorReceta& b, const RecetaListada& r) {
    std::vector<FilaAlimento> out;
    // Needed by the call only; the rows are the result.
    SumasReceta sumas;
    for (const LineaListada& l : r.lineas)
        Insertar_Alim(b, out, l.idAlim, l.cantidad, tipoDeAlimento(l.concentrado), true, l.ctc, r.calculaKgtc, sumas);
    return out;
}

std::vector<FilaAlimento> lineasHistorial(const BuscadorReceta& b, const EntradaHistorial& e) {
    std::vector<FilaAlimento> out;
    SumasReceta sumas;
    // The entry holds ids, amounts and the concentrate mark, so names and prices are those in b,
    // not those of the entry's date.
    for (const LineaHistorial& l : e.lineas)
        Insertar_Alim(b, out, l.idAlim, l.cantidad, l.tipo(), true, l.ctc, e.calculaKgtc, sumas);
    return out;
}

QString textoFecha(const QVariant& fecha) { return nuloRecipeList(fecha) ? QString() : CStr(fecha); }

}  // namespace pellavo::recipes
