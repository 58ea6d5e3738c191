/*
 * Loads every concentrate's components into one hash and walks it in memory. recorrer() reports
 * components depth first, while formaCiclo() asks through alcanza() whether a proposed composition
 * leads back to its own concentrate.
 */
#include "feeds/Composition.h"

#include "core/db/Connection.h"

namespace pellavo::feeds {

Composiciones Composiciones::leer(db::Connection& conn) {
    Composiciones c;
    auto rs = conn.open(QStringLiteral("select d.id_con, d.id_ali, d.prop, a.concentrado, a.adicionado "
                                       "from detalle_concentrado d, alimentos a where a.id = d.id_ali "
                                       "order by d.id_con, d.orden"),
                        {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext())
        c.m_filas[rs->value(0).toLongLong()].push_back(
            {rs->value(1).toLongLong(), rs->value(2).toDouble(), rs->value(3).toInt() != 0, rs->value(4)});
    return c;
}

const std::vector<ComponenteConcentrado>& Composiciones::de(qint64 idConcentrado) const {
    static const std::vector<ComponenteConcentrado> ninguno;
    const auto it = m_filas.constFind(idConcentrado);
    return it == m_filas.constEnd() ? ninguno : *it;
}

void Composiciones::recorrer(qint64 idConcentrado, const std::function<void(const PasoComposicion&)>& visita) const {
    QList<qint64> dentro;
    recorrer(idConcentrado, 1, dentro, visita);
}

// dentro is the path from the root to id, not a list of all visited: a concentrate used in two
// branches is entered in both. If 1 holds 2 and 2 holds 1, the visits are 2 at level 1, then 1 at
// level 2 with ciclo set, and the walk ends.
void Composiciones::recorrer(qint64 id, int nivel, QList<qint64>& dentro,
                             const std::function<void(const PasoComposicion&)>& visita) const {
    dentro.append(id);
    for (const ComponenteConcentrado& c : de(id)) {
        const bool ciclo = c.concentrado && dentro.contains(c.idAli);
        visita({id, nivel, c, ciclo});
        if (c.concentrado && !ciclo) recorrer(c.idAli, nivel + 1, dentro, visita);
    }
    dentro.removeLast();
}

bool Composiciones::formaCiclo(qint64 idConcentrado, const QList<qint64>& componentes) const {
    for (qint64 c : componentes) {
        if (c == idConcentrado) return true;
        QList<qint64> dentro;
        if (alcanza(c, idConcentrado, dentro)) return true;
    }
    return false;
}

// Here dentro is never popped, so each id is expanded once per search. With 5 holding 7 and 7
// holding 9, formaCiclo(9, {5}) is true.
bool Composiciones::alcanza(qint64 desde, qint64 buscado, QList<qint64>& dentro) const {
    if (dentro.contains(desde)) return false;
    dentro.append(desde);
    for (const ComponenteConcentrado& c : de(desde))
        if (c.idAli == buscado || alcanza(c.idAli, buscado, dentro)) return true;
    return false;
}

}  // namespace pellavo::feeds
