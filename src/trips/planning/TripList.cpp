#include "trips/planning/TripList.h"

#include <algorithm>

#include "core/db/Connection.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "trips/dispatch/TripNames.h"

namespace pellavo::planning {

namespace {

QString txtTripList(const QVariant& v) { return IsNull(v) ? QString() : CStr(v); }
QString kg(double v) { return Format(v, kFmtKg); }
QString pct(double v) { return Format(v, kFmtPct); }

struct Descarga {
    QString idRodeo;
    QVariant porc;
};
struct Hijos {
    std::vector<Descarga> descargas;
    std::vector<std::pair<qint64, QVariant>> sobrantes;
    std::vector<qint64> operarios;
};

// The children of the listed trips, in a few queries of at most 500 ids.
QHash<qint64, Hijos> leerHijos(db::Connection& conn, const std::vector<qint64>& ids) {
    QHash<qint64, Hijos> out;
    for (size_t i = 0; i < ids.size(); i += 500) {
        QStringList lista;
        for (size_t j = i; j < std::min(ids.size(), i + 500); ++j) lista << QString::number(ids[j]);
        const QString en = lista.join(QLatin1Char(','));
        {
            auto rs = conn.open(QStringLiteral("select id_via, id_corral, porc from viajes_descarga where id_via in (%1) "
                                               "order by id_via, orden").arg(en),
                                {}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext())
                out[rs->value(0).toLongLong()].descargas.push_back({txtTripList(rs->value(1)), rs->value(2)});
        }
        {
            auto rs = conn.open(QStringLiteral("select id_viaje, id_sobrante, porc from viajes_sobrantes "
                                               "where id_viaje in (%1)").arg(en),
                                {}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext())
                out[rs->value(0).toLongLong()].sobrantes.push_back({rs->value(1).toLongLong(), rs->value(2)});
        }
        {
            auto rs = conn.open(QStringLiteral("select id_viaje, ID_OPE from viajes_operarios where id_viaje in (%1)")
                                    .arg(en),
                                {}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext())
                out[rs->value(0).toLongLong()].operarios.push_back(rs->value(1).toLongLong());
        }
    }
    return out;
}

FilaDetalle encabezado(Seccion s) {
    switch (s) {
    case Seccion::Alimentos:
        return {TipoFila::Encabezado, s, {"", "Id", "ALIMENTOS", "% CARGA", "KGTC", "KGMS", "MS", "", ""}};
    case Seccion::Sobrantes:
        return {TipoFila::Encabezado, s, {"", "Id", "SOBRANTES", "% CARGA", "TC CARGA", "", "MS", "", ""}};
    case Seccion::Rodeos:
        return {TipoFila::Encabezado, s, {"", "Id", "RODEOS", "% DESCARGA", "Kg TC DESCARGA", "", "", "", ""}};
    case Seccion::Operarios:
        break;
    }
    return {TipoFila::Encabezado, s, {"", "Id", "OPERARIOS", "", "", "", "", "", ""}};
}

QString opt(const std::optional<double>& v, bool entero) {
    if (!v) return QString();
    return entero ? kg(*v) : pct(*v);
}

}  // namespace

EntradasViajes EntradasViajes::leer(db::Connection& conn, AvisoPrecios* aviso, bool componentes) {
    EntradasViajes e;
    e.escenarios = leerEscenarios(conn);
    e.recetas = leerRecetas(conn, aviso, componentes);
    e.rodeos = leerRodeos(conn);
    e.lecturas = Lecturas::leer(conn);
    e.operarios = leerOperarios(conn);
    e.sobrantes = leerSobrantes(conn);
    return e;
}

const RecetaEditor* EntradasViajes::receta(qint64 id) const {
    for (const RecetaEditor& r : recetas)
        if (r.id == id) return &r;
    return nullptr;
}

QString EntradasViajes::escenario(qint64 id) const {
    for (const Entrada& e : escenarios)
        if (e.id == id) return e.descripcion;
    return dispatch::kEliminada;
}

ListadoViajes cargarViajes(db::Connection& conn, const EntradasViajes& ent, const FiltrosViajes& f,
                           const std::function<bool()>& seguir) {
    ListadoViajes out;
    QString sql = QStringLiteral("select v.id, v.descripcion, v.fecha, v.hora, v.turno, v.receta, v.escenario "
                                 "from viajes v");
    db::Params p;
    const bool porRodeo = !f.idRodeo.isEmpty() && f.idRodeo != QStringLiteral("0");
    if (porRodeo) {
        sql += QStringLiteral(", viajes_descarga d where v.id = d.id_via and d.id_corral = ?");
        p << f.idRodeo;
    } else {
        sql += QStringLiteral(" where v.id > 0");
    }
    if (f.fechas) {
        sql += QStringLiteral(" and v.fecha between ? and ?");
        p << QDateTime(f.fechas->first, QTime()) << QDateTime(f.fechas->second, QTime());
    }
    if (f.receta) {
        sql += QStringLiteral(" and v.descripcion = ?");
        p << *f.receta;
    }
    if (f.turno) {
        sql += QStringLiteral(" and v.turno = ?");
        p << *f.turno;
    }
    if (f.escenario) {
        sql += QStringLiteral(" and v.escenario = ?");
        p << *f.escenario;
    }
    sql += QStringLiteral(" order by v.hora");

    struct Fila {
        qint64 id;
        QVariantList v;
    };
    std::vector<Fila> filas;
    std::vector<qint64> ids;
    {
        auto rs = conn.open(sql, p, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            QVariantList v;
            for (int i = 0; i < 7; ++i) v << rs->value(i);
            filas.push_back({v[0].toLongLong(), v});
            ids.push_back(v[0].toLongLong());
        }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    const QHash<qint64, Hijos> hijos = leerHijos(conn, ids);

    QHash<QString, size_t> rodeoPorId;
    for (size_t i = 0; i < ent.rodeos.size(); ++i)
        if (!rodeoPorId.contains(ent.rodeos[i].id)) rodeoPorId.insert(ent.rodeos[i].id, i);

    qint64 secuencia = 0;
    qint64 orden = 0;
    for (const Fila& fila : filas) {
        const QVariantList& v = fila.v;
        ViajeListado t;
        t.id = fila.id;
        t.orden = ++orden;
        t.fecha = v[2];
        const qint64 idEscenario = IsNull(v[6]) ? 0 : v[6].toLongLong();
        const qint64 idReceta = IsNull(v[5]) ? 0 : v[5].toLongLong();
        const RecetaEditor* receta = ent.receta(idReceta);
        const QString nombreEscenario = ent.escenario(idEscenario);
        const QString hora = IsNull(v[3]) ? QString() : v[3].toDateTime().time().toString(QStringLiteral("HH:mm"));
        t.celdas = {QString::number(t.id), txtTripList(v[2]).section(QLatin1Char(' '), 0, 0), hora, txtTripList(v[4]), nombreEscenario,
                    receta ? receta->descripcion : dispatch::kEliminada, QString(), txtTripList(v[6]), txtTripList(v[5])};
        if (IsNull(v[2])) t.celdas[1].clear();
        else t.celdas[1] = Format(v[2].toDateTime().date(), QStringLiteral("dd/mm/yyyy"));
        t.hora = v[3];
        t.idReceta = idReceta;
        t.idEscenario = idEscenario;
        t.recetaEliminada = receta == nullptr;
        std::optional<double> ms;
        if (receta) {
            ms = receta->ms;
            t.ms = receta->ms;
            t.msReceta = pct(receta->ms);
        }
        t.descargas.escenario = nombreEscenario;

        // Pens: each unload ticks the first herd of its id; a herd unloaded
        // twice keeps its last share and place, and counts its heads twice.
        const Hijos h = hijos.value(t.id);
        struct Marcado {
            size_t rodeo;
            std::optional<double> porc;
            qint64 lugar;
        };
        std::vector<Marcado> marcados;
        double cabezasViaje = 0;
        qint64 lugar = 0;
        for (const Descarga& d : h.descargas) {
            const auto it = rodeoPorId.constFind(d.idRodeo);
            if (it == rodeoPorId.constEnd()) continue;
            const std::optional<double> porc = IsNull(d.porc) ? std::nullopt : std::optional(redondeo(CDbl(d.porc), 2));
            ++lugar;
            auto m = std::find_if(marcados.begin(), marcados.end(), [&](const Marcado& x) { return x.rodeo == *it; });
            if (m != marcados.end()) *m = {*it, porc, lugar};
            else marcados.push_back({*it, porc, lugar});
            const QVariant& cab = ent.rodeos[*it].cabezas;
            cabezasViaje += IsNull(cab) ? 0.0 : double(CLng(cab));
        }
        std::sort(marcados.begin(), marcados.end(), [](const Marcado& a, const Marcado& b) { return a.lugar < b.lugar; });
        std::vector<RodeoDelViaje> rodeos;
        bool sinPorcentaje = false;
        for (const Marcado& m : marcados) {
            const RodeoEditor& r = ent.rodeos[m.rodeo];
            const KgRodeo k = kgDeRodeo(ent.lecturas, r, idEscenario);
            if (!m.porc) sinPorcentaje = true;
            rodeos.push_back({IsNull(r.cabezas) ? 0.0 : CDbl(r.cabezas), k.total, m.porc.value_or(0)});
        }
        std::optional<CalculoViaje> calculo = Calcular_Viaje(ms, rodeos);
        if (sinPorcentaje) calculo.reset();
        if (calculo) t.kilos = calculo->total;

        auto agregar = [&](FilaDetalle fila) {
            fila.secuencia = ++secuencia;
            t.hijos.push_back(std::move(fila));
        };
        // Foods.
        agregar(encabezado(Seccion::Alimentos));
        if (receta) {
            std::vector<LineaDeReceta> lineas;
            for (const FilaAlimentoReceta& l : receta->lineas) lineas.push_back({l.kgTc.value_or(0), l.ms, l.fijo == 1});
            const CargasDelViaje cargas = Cargas_Detalle(lineas, t.kilos, cabezasViaje);
            for (size_t i = 0; i < lineas.size(); ++i) {
                const FilaAlimentoReceta& l = receta->lineas[i];
                const Carga& c = cargas.lineas[i];
                FilaDetalle f{TipoFila::Alimento,
                              Seccion::Alimentos,
                              {"", QString::number(l.id), l.nombre, opt(c.porcentaje, false), opt(c.kgTc, true),
                               opt(c.kgMs, true), pct(l.ms), pct(l.precio), l.tipo}};
                f.porcentaje = c.porcentaje;
                f.kilos = c.kgTc;
                f.kgMs = c.kgMs;
                f.ms = l.ms;
                f.precio = l.precio;
                agregar(std::move(f));
            }
        }
        // Leftovers, in the leftovers' name order.
        agregar(encabezado(Seccion::Sobrantes));
        for (const SobranteEditor& s : ent.sobrantes) {
            const std::pair<qint64, QVariant>* marcado = nullptr;
            for (const auto& x : h.sobrantes)
                if (x.first == s.id) marcado = &x;
            if (!marcado) continue;
            std::optional<double> kilos;
            QString porc;
            if (!IsNull(marcado->second)) {
                porc = pct(CDbl(marcado->second));
                if (!IsNull(s.ms)) kilos = kilosSobrante(t.kilos, ms, CDbl(s.ms), redondeo(CDbl(marcado->second), 2));
            }
            FilaDetalle f{TipoFila::Sobrante,
                          Seccion::Sobrantes,
                          {"", QString::number(s.id), s.nombre, porc, opt(kilos, true), "", txtTripList(s.ms), "", "Sobrante"}};
            if (!IsNull(marcado->second)) f.porcentaje = CDbl(marcado->second);
            f.kilos = kilos;
            if (!IsNull(s.ms)) f.ms = CDbl(s.ms);
            agregar(std::move(f));
        }
        // Pens in unload order; a pen that receives nothing is left out.
        agregar(encabezado(Seccion::Rodeos));
        for (size_t i = 0; i < marcados.size(); ++i) {
            const RodeoEditor& r = ent.rodeos[marcados[i].rodeo];
            const QString porc = marcados[i].porc ? pct(*marcados[i].porc) : QString();
            if (calculo && calculo->kilos[i] == 0) continue;
            FilaDetalle f{TipoFila::Rodeo,
                          Seccion::Rodeos,
                          {"", r.id, r.nombre, porc, calculo ? QString::number(qint64(calculo->kilos[i])) : QString(), "", "",
                           QString::number(marcados[i].lugar), txtTripList(r.cabezas)}};
            f.porcentaje = marcados[i].porc;
            if (calculo) f.kilos = calculo->kilos[i];
            if (!IsNull(r.cabezas)) f.cabezas = CDbl(r.cabezas);
            agregar(std::move(f));
            t.descargas.descargas.push_back({r.id, r.nombre, marcados[i].porc.value_or(0)});
        }
        // Operators, by surname and first name.
        agregar(encabezado(Seccion::Operarios));
        for (const OperarioEditor& o : ent.operarios)
            if (std::find(h.operarios.begin(), h.operarios.end(), o.id) != h.operarios.end())
                agregar({TipoFila::Operario, Seccion::Operarios, {"", QString::number(o.id), o.nombre, "", "", "", "", "", ""}});

        if (t.kilos) {
            t.celdas[6] = kg(*t.kilos);
            out.totalKg += *t.kilos;
        }
        out.viajes.push_back(std::move(t));
        if (seguir && !seguir()) {
            out.cancelado = true;
            break;
        }
    }
    return out;
}

std::vector<RestanteRodeo> restantes(const ListadoViajes& listado, const std::vector<ViajeConocido>& pendientes) {
    std::vector<ViajeConocido> todos;
    for (const ViajeListado& v : listado.viajes) todos.push_back(v.descargas);
    todos.insert(todos.end(), pendientes.begin(), pendientes.end());
    return Sumar_Porcentajes_Rodeos(todos);
}

}  // namespace pellavo::planning
