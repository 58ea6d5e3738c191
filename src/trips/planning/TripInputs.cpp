#include "trips/planning/TripInputs.h"

#include <QtCore/QSet>
#include <algorithm>

#include "core/db/Connection.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "feeds/RecipeCalc.h"
#include "recipes/RecipeLookups.h"
#include "trips/planning/TripCalc.h"
#include "trips/planning/TripPrices.h"

namespace pellavo::planning {

namespace {

const QString kPantalla = QStringLiteral("FrmViajes");

QString txt(const QVariant& v) { return IsNull(v) ? QString() : CStr(v); }

std::vector<Entrada> entradas(db::Connection& conn, const QString& sql) {
    std::vector<Entrada> out;
    auto rs = conn.open(sql, {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) out.push_back({rs->value(0).toLongLong(), txt(rs->value(1))});
    return out;
}

struct Contexto {
    const recipes::BuscadorReceta& feeds;
    const PreciosAlimentos& precios;
    AvisoPrecios* aviso;
    bool componentes;
    bool sinPesoEsCero = false;
};

// Insertar_Alim: one feed row; a concentrate's components beneath it, each
// concentrate expanded once along a path.
FilaAlimentoReceta insertarAlim(const Contexto& c, qint64 id, const QVariant& cantidad, const QString& tipo,
                                const QVariant& ctc, bool calcula, int fijo, QSet<qint64>& camino) {
    FilaAlimentoReceta f;
    f.id = id;
    f.nombre = c.feeds.Buscar_Ali(id);
    f.cantidad = cantidad;
    f.tipo = tipo;
    f.fijo = fijo;
    f.ctc = ctc;
    try {
        f.ms = c.feeds.Buscar_MS_A(id);
        f.precio = c.precios.Buscar_Precio_C(id, c.aviso, c.sinPesoEsCero);
        if (id == 1 || !calcula) f.kgTc = redondeo(CDbl(ctc), 2);
        else f.kgTc = redondeo(Dividir(CDbl(cantidad), f.ms), 2);
    } catch (const VbError& e) {
        f.kgTc.reset();
        f.fallo = errorConTitulo(e.description() + QStringLiteral(" en procedimiento Insertar_Alim of Formulario FrmViajes"),
                                 NumberTitle::ErrorColon, e.number());
        return f;
    }
    if (c.componentes && tipo == kConcentrado && !camino.contains(id)) {
        camino.insert(id);
        for (const auto& k : c.feeds.composicion(id)) {
            const QString t = IsNull(k.concentrado) || !CBool(k.concentrado) ? kAlimento : kConcentrado;
            f.componentes.push_back(insertarAlim(c, k.idAli, k.prop, t, 0.0, false, 0, camino));
        }
        camino.remove(id);
    }
    return f;
}

}  // namespace

std::vector<Entrada> leerEscenarios(db::Connection& conn) {
    return entradas(conn, QStringLiteral("select id, descripcion from escenarios"));
}
std::vector<Entrada> leerTurnos(db::Connection& conn) {
    return entradas(conn, QStringLiteral("select id, descripcion from turnos"));
}

std::vector<RecetaEditor> leerRecetas(db::Connection& conn, AvisoPrecios* aviso, bool componentes,
                                      bool sinPesoEsCero) {
    std::vector<RecetaEditor> out;
    std::vector<double> nominales;
    {
        auto rs = conn.open(QStringLiteral("select id_dieta, descripcion, fecha, ms, nominal from dietas order by descripcion"),
                            {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            RecetaEditor r;
            r.id = rs->value(0).toLongLong();
            r.descripcion = txt(rs->value(1));
            r.fecha = rs->value(2);
            r.calcula = !IsNull(rs->value(3)) && CDbl(rs->value(3)) != 0;
            out.push_back(r);
            nominales.push_back(IsNull(rs->value(4)) ? 0.0 : CDbl(rs->value(4)));
        }
    }
    if (out.empty()) return out;
    // Lines without a fixed mark get 0, written only when there are some.
    if (conn.scalar(QStringLiteral("select count(*) from detalle_dieta where no_modif is null")).toLongLong() > 0)
        conn.execute(QStringLiteral("update detalle_dieta set no_modif = 0 where no_modif is null"));
    // Each recipe's dry matter, over lines and dry matters read once; a
    // recipe that gives none shows 0. A water line moved to the nominal is
    // stored (a recipe with two water lines goes the long way, which moves
    // only the first).
    {
        QHash<qint64, std::vector<feeds::LineaDieta>> lineas;
        {
            auto rs = conn.open(QStringLiteral("select id_dieta, id_alim, cantidad, porc, orden, ctc, ptc, no_modif "
                                               "from detalle_dieta"),
                                {}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext())
                lineas[rs->value(0).toLongLong()].push_back({rs->value(0).toLongLong(), rs->value(1).toLongLong(),
                                                            rs->value(2), rs->value(3), rs->value(4), rs->value(5),
                                                            rs->value(6), rs->value(7)});
        }
        const feeds::MsPorAlimento msAlimentos = feeds::leerMsAlimentos(conn);
        for (size_t i = 0; i < out.size(); ++i) {
            double pct = 0;
            std::vector<feeds::LineaDieta>& ls = lineas[out[i].id];
            const auto aguas = std::count_if(ls.begin(), ls.end(), [](const feeds::LineaDieta& l) {
                return l.idAlim == feeds::kAgua;
            });
            if (aguas > 1) {
                feeds::Calcular(conn, out[i].id, pct, nominales[i]);
            } else if (feeds::calcularLineas(ls, msAlimentos, pct, nominales[i], feeds::nombresModulo())) {
                for (const feeds::LineaDieta& l : ls)
                    if (l.idAlim == feeds::kAgua)
                        conn.execute(QStringLiteral("update detalle_dieta set ctc = ? where id_dieta = ? and id_alim = ?"),
                                     {l.ctc, out[i].id, feeds::kAgua});
            }
            out[i].ms = redondeo(pct, 2);
        }
    }
    const recipes::BuscadorReceta buscador = recipes::BuscadorReceta::leer(conn);
    const PreciosAlimentos precios = PreciosAlimentos::leer(conn);
    const Contexto c{buscador, precios, aviso, componentes, sinPesoEsCero};
    QHash<qint64, size_t> donde;
    for (size_t i = 0; i < out.size(); ++i) donde.insert(out[i].id, i);
    auto rs = conn.open(QStringLiteral("select d.id_dieta, d.id_alim, d.cantidad, d.ctc, a.concentrado, d.no_modif "
                                       "from detalle_dieta d, alimentos a where a.id = d.id_alim "
                                       "order by d.id_dieta, d.orden"),
                        {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        const auto it = donde.constFind(rs->value(0).toLongLong());
        if (it == donde.constEnd()) continue;
        RecetaEditor& r = out[*it];
        const QString tipo = IsNull(rs->value(4)) || !CBool(rs->value(4)) ? kAlimento : kConcentrado;
        const int fijo = IsNull(rs->value(5)) ? 0 : int(CDbl(rs->value(5)));
        QSet<qint64> camino;
        r.lineas.push_back(
            insertarAlim(c, rs->value(1).toLongLong(), rs->value(2), tipo, rs->value(3), r.calcula, fijo, camino));
        if (fijo == 1) ++r.fijos;
    }
    return out;
}

Lecturas Lecturas::leer(db::Connection& conn) {
    Lecturas l;
    auto rs = conn.open(QStringLiteral("select id_cor, escenario, kgcab, porc from lectura_comederos"), {},
                        db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        const QPair<QString, qint64> clave(txt(rs->value(0)).toLower(), rs->value(1).toLongLong());
        if (l.m_texto.contains(clave)) continue;
        QString texto = kSinEscenario;
        if (!IsNull(rs->value(2)) && !IsNull(rs->value(3)))
            texto = Format(CDbl(rs->value(3)) * CDbl(rs->value(2)) / 100, kFmtPct);
        l.m_texto.insert(clave, texto);
    }
    return l;
}

QString Lecturas::Buscar_Kg_Cab(const QString& idRodeo, qint64 escenario) const {
    return m_texto.value(QPair<QString, qint64>(idRodeo.toLower(), escenario), kSinEscenario);
}

std::vector<RodeoEditor> leerRodeos(db::Connection& conn) {
    std::vector<RodeoEditor> out;
    auto rs = conn.open(QStringLiteral("select id, descripcion, cabezas, Prioridad from rodeos"), {},
                        db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext())
        out.push_back({txt(rs->value(0)), txt(rs->value(1)), rs->value(2), rs->value(3)});
    std::stable_sort(out.begin(), out.end(),
                     [](const RodeoEditor& a, const RodeoEditor& b) { return Val(a.id) < Val(b.id); });
    return out;
}

KgRodeo kgDeRodeo(const Lecturas& lecturas, const RodeoEditor& rodeo, qint64 escenario) {
    KgRodeo k;
    k.kgCab = lecturas.Buscar_Kg_Cab(rodeo.id, escenario);
    k.kgCabNumero = k.kgCab == kSinEscenario ? 0.0 : CDbl(k.kgCab);
    const double cabezas = IsNull(rodeo.cabezas) ? 0.0 : CDbl(rodeo.cabezas);
    k.total = redondeo(cabezas * k.kgCabNumero, 0);
    return k;
}

std::vector<SobranteEditor> leerSobrantes(db::Connection& conn) {
    std::vector<SobranteEditor> out;
    QHash<qint64, size_t> donde;
    {
        auto rs = conn.open(QStringLiteral("select id, descripcion, ms from alimentos where sobrante <> 0 "
                                           "order by descripcion"),
                            {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            donde.insert(rs->value(0).toLongLong(), out.size());
            out.push_back({rs->value(0).toLongLong(), txt(rs->value(1)), rs->value(2), {}});
        }
    }
    if (out.empty()) return out;
    auto rs = conn.open(QStringLiteral("select s.id_sobrante, r.id, r.descripcion from sobrantes_x_rodeos s, rodeos r "
                                       "where s.id_rodeo = r.id"),
                        {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        const auto it = donde.constFind(rs->value(0).toLongLong());
        if (it != donde.constEnd()) out[*it].rodeos.push_back({txt(rs->value(1)), txt(rs->value(2))});
    }
    return out;
}

std::vector<OperarioEditor> leerOperarios(db::Connection& conn) {
    std::vector<OperarioEditor> out;
    auto rs = conn.open(QStringLiteral("select id, nombre, apellido from usuario where operario <> 0 "
                                       "order by apellido, nombre"),
                        {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext())
        out.push_back({rs->value(0).toLongLong(), txt(rs->value(2)) + QStringLiteral(", ") + txt(rs->value(1))});
    return out;
}

QString Buscar_Ali(db::Connection& conn, qint64 idAlimento) {
    auto rs = conn.open(QStringLiteral("select descripcion from alimentos where id = ?"), {idAlimento},
                        db::LockType::ReadOnly);
    if (rs->eof()) return kNoExiste;
    return txt(rs->value(0));
}

}  // namespace pellavo::planning
