#include "herds/AllTrips.h"

#include <QtCore/QHash>
#include <QtCore/QPair>

#include "core/db/Connection.h"
#include "core/vb/Format.h"
#include "herds/HerdValues.h"

namespace pellavo::herds {

namespace {

struct Lectura {
    QString escenario;
    double kg = 0;
};

}  // namespace

std::vector<ViajeListado> Cargar_Viajes(db::Connection& conn, bool todos, const QString& idRodeo,
                                        const ListaRecetas& lista) {
    // Buscar_Lectura for every herd and scenario at once: the first reading
    // of each pair, with the scenario's name and final kg per head.
    QHash<QPair<QString, qint64>, Lectura> lecturas;
    {
        auto rs = conn.open(QStringLiteral("select l.id_cor, l.escenario, e.descripcion, l.kgcab, l.porc "
                                           "from escenarios e, lectura_comederos l where e.id = l.escenario"),
                            {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const QPair<QString, qint64> clave{texto(rs->value(0)), rs->value(1).toLongLong()};
            if (lecturas.contains(clave)) continue;
            const double kg = rs->value(3).toDouble() * rs->value(4).toDouble() / 100;
            lecturas.insert(clave, {texto(rs->value(2)), numeroDe(dosDecimales(kg)).value_or(0.0)});
        }
    }

    QString sql = QStringLiteral("select d.id_corral, v.receta, v.descripcion, v.turno, v.escenario, v.hora, d.id_via, "
                                 "d.porc, r.descripcion, d.orden, r.cabezas "
                                 "from viajes_descarga d, viajes v, rodeos r where d.id_via = v.id and r.id = d.id_corral ");
    db::Params p;
    if (!todos) {
        sql += QStringLiteral("and exists (select * from viajes_descarga vd where vd.id_via = d.id_via and "
                              "vd.id_corral = ?) ");
        p << idRodeo;
    }
    sql += QStringLiteral("order by v.hora, d.orden");

    std::vector<ViajeListado> out;
    QHash<qint64, size_t> indice;
    QHash<qint64, double> sumas;
    auto rs = conn.open(sql, p, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        const qint64 idVia = rs->value(6).toLongLong();
        auto it = indice.constFind(idVia);
        if (it == indice.constEnd()) {
            it = indice.insert(idVia, out.size());
            out.emplace_back();
            out.back().id = idVia;
        }
        ViajeListado& v = out[*it];
        v.hora = horaTexto(rs->value(5));
        v.descripcion = texto(rs->value(2));
        v.turno = texto(rs->value(3));
        const double h = Val(texto(rs->value(10)));
        const Lectura l = lecturas.value({texto(rs->value(0)), rs->value(4).toLongLong()},
                                         {QStringLiteral("Inexistente"), 0.0});
        v.escenario = l.escenario;
        const double t = numeroDe(dosDecimales(h * l.kg)).value_or(0.0);
        const double porc = rs->value(7).toDouble();
        const RecetaLista* r = lista.porId(rs->value(1).toLongLong());
        const std::optional<double> d = r && r->ms ? numeroDe(r->msTexto()) : std::nullopt;
        DescargaListada dl{texto(rs->value(8)), Format(porc, QStringLiteral("0.00")) + QStringLiteral(" %"), {}};
        if (d && *d != 0) {
            dl.kg = Format(porc * t / *d, QStringLiteral("#,##0"));
            sumas[idVia] += numeroMostrado(dl.kg).value_or(0.0);
        }
        v.descargas.push_back(std::move(dl));
    }
    for (ViajeListado& v : out) v.kg = Format(sumas.value(v.id, 0.0), QStringLiteral("#,##0"));
    return out;
}

}  // namespace pellavo::herds
