/*
 * Reads feeds, current prices and compositions with three queries into hashes keyed by feed id,
 * and then answers name, dry matter, price and composition questions from memory. leer fills the
 * object in that order because the composition rows are matched against the feeds already read.
 * The look-ups run no query, so their answers show the data as it stood when leer ran. Composed
 * prices are worked out on first request and kept in a cache that the const look-ups share.
 */
#include "recipes/RecipeLookups.h"

#include "core/db/Connection.h"
#include "core/vb/Format.h"
#include "feeds/Lookups.h"
#include "feeds/RecipeCalc.h"

namespace pellavo::recipes {

namespace {

bool nuloRecipeLookups(const QVariant& v) { return !v.isValid() || v.isNull(); }

// A column that is present but empty reads as a typed Null, so that a
// conversion of it raises as the single-item look-ups do.
QVariant valor(const QVariant& v) { return v.isValid() ? v : QVariant(QMetaType(QMetaType::Double)); }

}  // namespace

BuscadorReceta BuscadorReceta::leer(db::Connection& conn) {
    BuscadorReceta b;
    auto ra = conn.open(QStringLiteral("select id, descripcion, ms, concentrado, adicionado from alimentos"), {},
                        db::LockType::ReadOnly);
    for (; !ra->eof(); ra->moveNext()) {
        Alimento a{ra->value(1), valor(ra->value(2)), ra->value(3), ra->value(4)};
        // Rounded once here rather than at each look-up. An empty dry matter is kept as it is and
        // raises when asked for, so one incomplete feed does not stop the whole load.
        if (!nuloRecipeLookups(a.ms)) a.ms2 = feeds::redondear2(CDbl(a.ms));
        b.m_alimentos.insert(ra->value(0).toLongLong(), a);
    }
    ra->close();

    auto rp = conn.open(QStringLiteral("select p.id_ali, p.precio from alimentos a, precio_x_alimento p "
                                       "where a.id = p.id_ali and p.vigente <> 0"),
                        {}, db::LockType::ReadOnly);
    for (; !rp->eof(); rp->moveNext()) {
        const qint64 id = rp->value(0).toLongLong();
        // Later rows of the same feed are dropped before their price is converted, so only the
        // first row's price can raise here.
        if (b.m_precios.contains(id)) continue;
        Precio p{valor(rp->value(1))};
        if (!nuloRecipeLookups(p.valor)) p.precio2 = feeds::redondear2(CDbl(p.valor));
        b.m_precios.insert(id, p);
    }
    rp->close();

    auto rc = conn.open(QStringLiteral("select id_con, id_ali, prop from detalle_concentrado order by id_con, orden"), {},
                        db::LockType::ReadOnly);
    for (; !rc->eof(); rc->moveNext()) {
        const qint64 con = rc->value(0).toLongLong();
        const qint64 ali = rc->value(1).toLongLong();
        const QVariant prop = valor(rc->value(2));
        // Every row goes to m_partes, but only rows with a known feed go to m_componentes. The
        // proportion of a missing feed therefore still weighs in the composed price, while
        // composicion does not list it.
        b.m_partes[con].push_back({ali, prop});
        const auto it = b.m_alimentos.constFind(ali);
        if (it != b.m_alimentos.constEnd()) b.m_componentes[con].push_back({ali, prop, it->concentrado, it->adicionado});
    }
    return b;
}

QString BuscadorReceta::Buscar_Ali(qint64 id) const {
    const auto it = m_alimentos.constFind(id);
    if (it == m_alimentos.constEnd()) return feeds::lookup::kNoExiste;
    return nuloRecipeLookups(it->descripcion) ? QString() : it->descripcion.toString();
}

double BuscadorReceta::Buscar_MS_A(qint64 id) const {
    const auto it = m_alimentos.constFind(id);
    if (it == m_alimentos.constEnd()) return 0.0;
    // ms2 would read 0 for an empty dry matter, so the stored Null is converted instead to bring
    // up the error.
    return nuloRecipeLookups(it->ms) ? CDbl(it->ms) : it->ms2;  // an empty dry matter raises
}

double BuscadorReceta::Buscar_Precio_A(qint64 id) const {
    const auto it = m_precios.constFind(id);
    if (it == m_precios.constEnd()) return 0.0;
    return nuloRecipeLookups(it->valor) ? CDbl(it->valor) : it->precio2;  // an empty price raises
}

// Proportions need not add up to 100, since the cost is divided by their sum. With proportions 60
// and 40, prices 2 and 3 and an added 10 %, the cost is 240, the mean 2.4 and the result 2.64. A
// component that is itself a concentrate counts at its own current price, not a composed one. If a
// conversion raises, nothing is cached and the next call tries again.
double BuscadorReceta::Buscar_Precio_C(qint64 id) const {
    const auto hecho = m_compuestos.constFind(id);
    if (hecho != m_compuestos.constEnd()) return *hecho;
    const auto partes = m_partes.constFind(id);
    if (partes == m_partes.constEnd() || partes->empty()) return Buscar_Precio_A(id);
    double adicionado = 0;
    const auto a = m_alimentos.constFind(id);
    if (a != m_alimentos.constEnd() && !nuloRecipeLookups(a->adicionado)) adicionado = CDbl(a->adicionado);
    double costo = 0, cantidad = 0;
    for (const auto& [idAli, prop] : *partes) {
        costo += CDbl(prop) * Buscar_Precio_A(idAli);
        cantidad += CDbl(prop);
    }
    const double p = Dividir(costo, cantidad);
    const double precio = feeds::redondear2(p + p * adicionado / 100);
    m_compuestos.insert(id, precio);
    return precio;
}

QVariant BuscadorReceta::concentrado(qint64 id) const {
    const auto it = m_alimentos.constFind(id);
    return it == m_alimentos.constEnd() ? QVariant() : it->concentrado;
}

// The result is a reference, so a missing concentrate needs an empty list that outlives the call.
// A found list belongs to this object and must not be used after it is gone.
const std::vector<BuscadorReceta::Componente>& BuscadorReceta::composicion(qint64 idConcentrado) const {
    static const std::vector<Componente> ninguno;
    const auto it = m_componentes.constFind(idConcentrado);
    return it == m_componentes.constEnd() ? ninguno : *it;
}

}  // namespace pellavo::recipes
