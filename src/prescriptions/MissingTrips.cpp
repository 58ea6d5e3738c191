#include "prescriptions/MissingTrips.h"

#include <QtCore/QHash>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Messages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"

namespace pellavo::prescriptions {

namespace {

struct Clave {
    qint64 dia;  // Julian day
    qint64 prescripcion;
    qint64 viaje;
    bool operator==(const Clave&) const = default;
};

size_t qHash(const Clave& k, size_t seed = 0) noexcept {
    return qHashMulti(seed, k.dia, k.prescripcion, k.viaje);
}

QDate diaDe(const QVariant& v) {
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

// Sums of the real kilograms of the range's readings by day, prescription
// and planned trip, over the load or the unload lines.
QHash<Clave, double> sumasReales(db::Connection& conn, const QString& tabla, const db::Params& rango) {
    QHash<Clave, double> out;
    // The day alone is read (a date and time would be put into local time
    // row by row); the groups stay those of the reading's date and time.
    auto rs = conn.open(QStringLiteral("select date(l.fecha), l.id_pres, l.id_prg, sum(c.Kg_Real) from lectura_viajes l "
                                       "inner join %1 c on l.id = c.id_viaje "
                                       "where l.fecha >= ? and l.fecha < ? and l.id_pres is not null "
                                       "and l.id_prg is not null group by l.fecha, l.id_pres, l.id_prg")
                            .arg(tabla),
                        rango, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        const QVariant suma = rs->value(3);
        if (suma.isNull()) continue;  // lines without kilograms: no sum, as with no line
        const Clave k{diaDe(rs->value(0)).toJulianDay(), rs->value(1).toLongLong(), rs->value(2).toLongLong()};
        out[k] += suma.toDouble();
    }
    return out;
}

AbridorReporteDinamico& abridor() {
    static AbridorReporteDinamico a;
    return a;
}

}  // namespace

std::vector<DiaFaltantes> leerViajesFaltantes(db::Connection& conn, const FiltroFaltantes& f) {
    std::vector<DiaFaltantes> dias;
    if (!f.desde.isValid() || !f.hasta.isValid() || f.hasta < f.desde) return dias;
    const db::Params rango{f.desde, f.hasta.addDays(1)};

    // The prescriptions each day's readings refer to.
    QHash<qint64, QList<qint64>> porDia;
    {
        // In the readings' order; the day alone is read, and each day keeps
        // its prescriptions once, in the order they first appear.
        auto rs = conn.open(QStringLiteral("select date(fecha), id_pres from lectura_viajes "
                                           "where fecha >= ? and fecha < ? order by fecha, id_pres"),
                            rango, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const QVariant p = rs->value(1);
            if (p.isNull()) raise(err::InvalidUseOfNull);
            QList<qint64>& lista = porDia[diaDe(rs->value(0)).toJulianDay()];
            const qint64 id = p.toLongLong();
            if (!lista.contains(id)) lista.append(id);
        }
    }

    // Their trips, under the filters.
    QHash<qint64, std::vector<ViajePrescripto>> viajes;
    if (!porDia.isEmpty()) {
        QString sql = QStringLiteral("select id_prescripcion, id_viaje, descripcion, turno, escenario, id_escenario, "
                                     "kilos from prescripcion_viajes where id_prescripcion in "
                                     "(select id_pres from lectura_viajes where fecha >= ? and fecha < ?)");
        db::Params p = rango;
        if (f.idEscenario != 0) {
            sql += QStringLiteral(" and id_escenario = ?");
            p << f.idEscenario;
        }
        if (!f.turno.isEmpty()) {
            sql += QStringLiteral(" and turno = ?");
            p << f.turno;
        }
        if (!f.receta.isEmpty()) {
            sql += QStringLiteral(" and descripcion = ?");
            p << f.receta;
        }
        sql += QStringLiteral(" order by id_prescripcion, id_viaje");
        auto rs = conn.open(sql, p, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            ViajePrescripto v;
            v.prescripcion = rs->value(0).toLongLong();
            v.viaje = rs->value(1);
            v.receta = rs->value(2);
            v.turno = rs->value(3);
            v.escenario = rs->value(4);
            v.idEscenario = rs->value(5);
            v.kilos = rs->value(6).toDouble();
            // The texts compare exactly on every engine (a server's collation
            // would ignore case and trailing blanks).
            if (!f.turno.isEmpty() && v.turno.toString() != f.turno) continue;
            if (!f.receta.isEmpty() && v.receta.toString() != f.receta) continue;
            viajes[v.prescripcion].push_back(std::move(v));
        }
    }

    const QHash<Clave, double> cargas =
        viajes.isEmpty() ? QHash<Clave, double>{} : sumasReales(conn, QStringLiteral("lectura_carga"), rango);
    const QHash<Clave, double> descargas =
        viajes.isEmpty() ? QHash<Clave, double>{} : sumasReales(conn, QStringLiteral("lectura_descarga"), rango);

    const qint64 n = f.desde.daysTo(f.hasta);
    dias.reserve(size_t(n + 1));
    for (qint64 i = 0; i <= n; ++i) {
        DiaFaltantes d;
        d.dia = f.desde.addDays(i);
        const qint64 jd = d.dia.toJulianDay();
        const auto deDia = porDia.constFind(jd);
        if (deDia != porDia.constEnd()) {
            for (const qint64 p : *deDia) {
                const auto it = viajes.constFind(p);
                if (it == viajes.constEnd()) continue;
                for (ViajePrescripto v : *it) {
                    if (!v.viaje.isNull()) {
                        const Clave k{jd, p, v.viaje.toLongLong()};
                        if (const auto c = cargas.constFind(k); c != cargas.constEnd()) v.carga = *c;
                        if (const auto c = descargas.constFind(k); c != descargas.constEnd()) v.descarga = *c;
                    }
                    d.viajes.push_back(std::move(v));
                }
            }
        }
        dias.push_back(std::move(d));
    }
    return dias;
}

QString sqlDescargaRealVsSugerida(const QDate& dia, qint64 idEscenario) {
    const Globals& g = G();
    const QString fecha = g.Delimitador_Fecha + Format(dia, g.Formato_Fecha) + g.Delimitador_Fecha;
    // The sums, once per activity and herd, in an inner select; the outer one
    // writes them in whole kilograms with the locale's grouping mark (on a
    // server the Access rewrite writes Format in MySQL's words, reading its
    // value more than once). The difference is that of the two whole figures
    // shown, as the Access text subtracts its formatted columns: the last
    // digits of two equal sums, which engines work out apart, never show as
    // "-0".
    QString sql = QStringLiteral(
        "select Actividad, Rodeo, format(cab,'#,##0') as Cabezas, format(kg_pres,'#,##0') as [Prescripto'], "
        "format(kg_real,'#,##0') as [Real'], format(format(kg_real,'0') - format(kg_pres,'0'),'#,##0') as "
        "[Diferencia'] from (select a.descripcion as Actividad, d.descripcion as Rodeo, avg(d.cabezas) as cab, "
        "sum((c.kg_prescriptos * d.kg_prescriptos) / v.kg_tot_pres) as kg_pres, "
        "sum((c.kg_real * d.kg_real) / v.kg_tot_real) as kg_real "
        "from lectura_viajes v, lectura_carga c, lectura_descarga d, ");
    if (idEscenario != 0) sql += QStringLiteral("prescripcion_viajes p, ");
    sql += QStringLiteral("actividad a, categorias_hacienda ca where v.id = c.id_viaje and v.id = d.id_viaje ");
    if (idEscenario != 0)
        sql += QStringLiteral("and p.id_prescripcion = v.id_pres and v.id_prg = p.id_viaje ");
    sql += QStringLiteral("and a.id = d.actividad and ca.id_cat = d.categoria and v.fecha = ") + fecha;
    if (idEscenario != 0) sql += QStringLiteral(" and p.id_escenario = ") + QString::number(idEscenario);
    sql += QStringLiteral(" and v.kg_tot_real <> 0 and v.kg_tot_pres <> 0 group by a.descripcion, d.descripcion) t "
                          "order by Actividad, Rodeo");
    return sql;
}

AbridorReporteDinamico setAbridorReporteDinamico(AbridorReporteDinamico a) {
    AbridorReporteDinamico previo = std::move(abridor());
    abridor() = std::move(a);
    return previo;
}

void abrirReporteDinamico(const QString& caption, QWidget* owner) {
    if (abridor()) {
        abridor()(caption, owner);
        return;
    }
    ui::MsgBox(ui::kScreenNotAvailable, ui::Buttons::Ok, ui::Icon::Information, kProgramTitle, owner);
}

}  // namespace pellavo::prescriptions
