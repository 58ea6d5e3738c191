#include "feeds/FeedRecalc.h"

#include <QtCore/QHash>

#include "core/db/Connection.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "feeds/BatchWrite.h"
#include "feeds/RecipeCalc.h"

namespace pellavo::feeds {

namespace {

bool esNulo(const QVariant& v) { return !v.isValid() || v.isNull(); }

// ------------------------------------------------------------------ recipes

struct Receta {
    qint64 id = 0;
    bool ms = false;  // the kg of dry matter are fixed
    double nominal = 0;
    std::vector<LineaDieta> lineas;
    bool cambio = false;
};

// Shares of the recipe's dry matter after one line changed.
void repartirPorcentajes(Receta& r) {
    double suma = 0;
    for (const LineaDieta& l : r.lineas) suma += CDbl(l.cantidad);
    for (LineaDieta& l : r.lineas) l.porc = redondear2(Dividir(CDbl(l.cantidad) * 100, suma));
}

void escribirRecetas(db::Connection& conn, const std::vector<Receta>& recetas) {
    QVariantList ids;
    std::vector<QVariantList> filas;
    for (const Receta& r : recetas) {
        if (!r.cambio) continue;
        ids << r.id;
        for (const LineaDieta& l : r.lineas)
            filas.push_back({l.idDieta, l.idAlim, l.cantidad, l.porc, l.orden, l.ctc, l.ptc, l.noModif});
    }
    if (ids.isEmpty()) return;
    db::runTransaction(conn, [&] {
        borrarEnLista(conn, QStringLiteral("detalle_dieta"), QStringLiteral("id_dieta"), ids);
        insertarFilas(conn, QStringLiteral("detalle_dieta"), kColumnasLineaDieta, filas);
    });
}

// -------------------------------------------------------------- concentrates

struct Componente {
    qint64 idAli = 0;
    QVariant prop;
    QVariant orden;
    QVariant propMs;
};

struct Item {
    QString descripcion;
    QVariant ms;
    bool mezcla = false;
};

bool mismaComposicion(const std::vector<Componente>& a, const std::vector<Componente>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].idAli != b[i].idAli || a[i].prop != b[i].prop || a[i].orden != b[i].orden ||
            a[i].propMs != b[i].propMs)
            return false;
    return true;
}

// As-fed proportions again from the dry-matter amounts and the components'
// current dry matter; components missing from alimentos are dropped.
std::vector<Componente> proporcionesDesdeMs(const std::vector<Componente>& filas, const QHash<qint64, Item>& items) {
    struct Peso {
        const Componente* c;
        double w;
    };
    std::vector<Peso> pesos;
    double total = 0;
    for (const Componente& c : filas) {
        const auto it = items.constFind(c.idAli);
        if (it == items.constEnd()) continue;
        const double w = Dividir(CDbl(c.propMs), CDbl(it->ms));
        pesos.push_back({&c, w});
        total += w;
    }
    std::vector<Componente> out;
    out.reserve(pesos.size());
    for (const Peso& p : pesos)
        out.push_back({p.c->idAli, redondear(Dividir(p.w, total) * 100, QStringLiteral("0.00")), p.c->orden,
                       redondear(CDbl(p.c->propMs), QStringLiteral("0.00"))});
    return out;
}

// Proportion-weighted mean of the components' dry matter; a component
// missing from alimentos counts in the proportions only.
double msPonderada(const std::vector<Componente>& filas, const QHash<qint64, Item>& items) {
    double s = 0, t = 0;
    for (const Componente& c : filas) {
        const double prop = CDbl(c.prop);
        const auto it = items.constFind(c.idAli);
        if (it != items.constEnd()) s += prop * CDbl(it->ms);
        t += prop;
    }
    return Dividir(s, t);
}

}  // namespace

void Recalcular_Recetas(db::Connection& conn, double nuevaMs, qint64 idAlimento, qint64 idConcentrado) {
    const qint64 id = idAlimento > 0 ? idAlimento : idConcentrado;
    if (id <= 0) return;

    std::vector<Receta> recetas;
    QHash<qint64, size_t> indice;
    bool conNominal = false;
    {
        auto rs = conn.open(QStringLiteral("select id_dieta, ms, nominal from dietas where id_dieta in "
                                           "(select id_dieta from detalle_dieta where id_alim = ?)"),
                            {id}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            Receta r;
            r.id = rs->value(0).toLongLong();
            r.ms = rs->value(1).toInt() != 0;
            r.nominal = rs->value(2).toDouble();
            conNominal = conNominal || r.nominal > 0;
            indice.insert(r.id, recetas.size());
            recetas.push_back(std::move(r));
        }
    }
    if (recetas.empty()) return;
    {
        auto rs = conn.open("select " + kColumnasLineaDieta +
                                " from detalle_dieta where id_dieta in "
                                "(select id_dieta from detalle_dieta where id_alim = ?)",
                            {id}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const auto it = indice.constFind(rs->value(0).toLongLong());
            if (it == indice.constEnd()) continue;
            recetas[*it].lineas.push_back(lineaDieta(*rs));
        }
    }
    const MsPorAlimento ms = conNominal ? leerMsAlimentos(conn) : MsPorAlimento();

    for (Receta& r : recetas) {
        for (size_t i = 0; i < r.lineas.size(); ++i) {
            if (r.lineas[i].idAlim != id) continue;
            if (!r.ms) {
                r.lineas[i].cantidad = redondear(nuevaMs * CDbl(r.lineas[i].ctc), QStringLiteral("0.00"));
                repartirPorcentajes(r);
                r.cambio = true;
            }
            if (r.nominal > 0) {
                double descartado = 0;
                if (calcularLineas(r.lineas, ms, descartado, r.nominal, nombresModulo())) r.cambio = true;
            }
        }
    }
    escribirRecetas(conn, recetas);
}

void Recalcular_Recetas(double nuevaMs, qint64 idAlimento, qint64 idConcentrado) {
    Recalcular_Recetas(conexionPrincipal(), nuevaMs, idAlimento, idConcentrado);
}

void Modificar_Concentrados(db::Connection& conn, qint64 idAlimento) {
    QHash<qint64, Item> items;
    std::vector<qint64> mezclas;
    {
        auto rs = conn.open(QStringLiteral("select id, descripcion, ms, mezcla from alimentos"), {},
                            db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const qint64 id = rs->value(0).toLongLong();
            Item it{rs->value(1).toString(), rs->value(2), rs->value(3).toInt() == -1};
            if (it.mezcla) mezclas.push_back(id);
            items.insert(id, std::move(it));
        }
    }
    QHash<qint64, std::vector<Componente>> composicion;
    std::vector<qint64> trabajo;
    {
        auto rs = conn.open(QStringLiteral("select id_con, id_ali, prop, orden, prop_ms from detalle_concentrado"), {},
                            db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const qint64 idCon = rs->value(0).toLongLong();
            Componente c{rs->value(1).toLongLong(), rs->value(2), rs->value(3), rs->value(4)};
            if (c.idAli == idAlimento) trabajo.push_back(idCon);
            composicion[idCon].push_back(std::move(c));
        }
    }
    // The concentrates that hold the feed first, so that the mixes see their
    // new dry matter.
    for (qint64 m : mezclas)
        if (std::find(trabajo.begin(), trabajo.end(), m) == trabajo.end()) trabajo.push_back(m);

    const QHash<qint64, std::vector<Componente>> original = composicion;
    QHash<qint64, QVariant> msOriginal;
    std::vector<FalloConcentrado> fallos;
    for (qint64 entrada : trabajo) {
        try {
            const std::vector<Componente>& filas = composicion.value(entrada);
            const bool modoMs = !filas.empty() && !esNulo(filas.front().propMs) && filas.front().propMs.toDouble() > 0;
            std::vector<Componente> nuevas = modoMs ? proporcionesDesdeMs(filas, items) : filas;
            const auto it = items.find(entrada);
            QVariant nuevaMs;
            if (it != items.end() && !nuevas.empty()) nuevaMs = msPonderada(nuevas, items);
            if (modoMs) composicion[entrada] = std::move(nuevas);
            if (nuevaMs.isValid()) {
                if (!msOriginal.contains(entrada)) msOriginal.insert(entrada, it->ms);
                it->ms = nuevaMs;
            }
        } catch (const VbError& e) {
            fallos.push_back({entrada, items.value(entrada).descripcion, e.number(), e.description()});
        }
    }

    QVariantList idsComposicion;
    std::vector<QVariantList> filas;
    for (auto it = composicion.cbegin(); it != composicion.cend(); ++it) {
        if (mismaComposicion(it.value(), original.value(it.key()))) continue;
        idsComposicion << it.key();
        for (const Componente& c : it.value()) filas.push_back({it.key(), c.idAli, c.prop, c.orden, c.propMs});
    }
    std::vector<std::pair<QVariant, QVariant>> cambiosMs;
    for (auto it = msOriginal.cbegin(); it != msOriginal.cend(); ++it) {
        const QVariant& nueva = items.value(it.key()).ms;
        if (esNulo(it.value()) || it.value().toDouble() != nueva.toDouble()) cambiosMs.push_back({it.key(), nueva});
    }
    if (!idsComposicion.isEmpty() || !cambiosMs.empty()) {
        db::runTransaction(conn, [&] {
            if (!idsComposicion.isEmpty()) {
                borrarEnLista(conn, QStringLiteral("detalle_concentrado"), QStringLiteral("id_con"), idsComposicion);
                insertarFilas(conn, QStringLiteral("detalle_concentrado"),
                              QStringLiteral("id_con, id_ali, prop, orden, prop_ms"), filas);
            }
            actualizarPorId(conn, QStringLiteral("alimentos"), QStringLiteral("id"), QStringLiteral("ms"), cambiosMs);
        });
    }
    if (!fallos.empty()) raise(fallos.front().numero, textoFallos(fallos));
}

void Modificar_Concentrados(qint64 idAlimento) { Modificar_Concentrados(conexionPrincipal(), idAlimento); }

QString textoFallos(const std::vector<FalloConcentrado>& fallos) {
    QStringList partes;
    for (const FalloConcentrado& f : fallos)
        partes << QStringLiteral("No se pudo recalcular el concentrado ") + f.descripcion + QStringLiteral(" (") +
                      f.error + QLatin1Char(')');
    return partes.join(QStringLiteral("; ")) + QStringLiteral(" en Procedimiento Modificar_Concentrados");
}

}  // namespace pellavo::feeds
