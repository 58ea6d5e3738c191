#include "exchange/TripStore.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <cmath>
#include <optional>

#include "core/db/Connection.h"
#include "core/schema/Upgrade.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/VbError.h"
#include "exchange/TripDownload.h"

namespace pellavo::exchange {

namespace c = tripcell;

namespace {

bool vacio(const QVariant& v) { return !v.isValid() || v.isNull() || v.toString().trimmed().isEmpty(); }

// que names the value with its adjective, which agrees with the noun ("una
// fecha no válida", "kg reales no válidos").
[[noreturn]] void rechazar(const QString& viaje, const QString& que, const QVariant& v) {
    throw VbError(13, QStringLiteral("El viaje ") + viaje + QStringLiteral(" tiene ") + que + QStringLiteral(": \"") +
                          v.toString() + QStringLiteral("\""));
}

// A number from the grid: a number as it came, or a text read with "." as
// the decimal mark. Empty gives nothing; anything else refuses the store.
std::optional<double> numero(const QVariant& v, const QString& viaje, const QString& que) {
    if (vacio(v)) return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    case QMetaType::Bool: return v.toBool() ? -1.0 : 0.0;
    default: break;
    }
    bool ok = false;
    const double d = QLocale::c().toDouble(v.toString().trimmed(), &ok);
    if (!ok || !std::isfinite(d)) rechazar(viaje, que, v);
    return d;
}

// A whole number ("007" is 7) within 32 bits.
std::optional<qint32> entero(const QVariant& v, const QString& viaje, const QString& que) {
    const std::optional<double> d = numero(v, viaje, que);
    if (!d) return std::nullopt;
    if (*d != std::floor(*d) || std::abs(*d) > 2147483647.0) rechazar(viaje, que, v);
    return qint32(*d);
}

qint32 enteroRequerido(const QVariant& v, const QString& viaje, const QString& que) {
    const std::optional<qint32> n = entero(v, viaje, que);
    if (!n) rechazar(viaje, que, v);
    return *n;
}

QVariant opcional(const std::optional<double>& d) { return d ? QVariant(*d) : QVariant(); }
QVariant opcional(const std::optional<qint32>& d) { return d ? QVariant(*d) : QVariant(); }

QDate fecha(const QVariant& v, const QString& viaje) {
    if (v.typeId() == QMetaType::QDate && v.toDate().isValid()) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime && v.toDateTime().isValid()) return v.toDateTime().date();
    const QString s = v.toString().trimmed();
    for (const char* f : {"yyyy-MM-dd", "dd/MM/yyyy", "yyyy-MM-dd HH:mm:ss", "dd/MM/yyyy HH:mm:ss",
                          "yyyy-MM-ddTHH:mm:ss"}) {
        const QDateTime dt = QDateTime::fromString(s, QLatin1String(f));
        if (dt.isValid()) return dt.date();
        const QDate d = QDate::fromString(s, QLatin1String(f));
        if (d.isValid()) return d;
    }
    rechazar(viaje, QStringLiteral("una fecha no válida"), v);
}

QVariant hora(const QVariant& v, const QString& viaje) {
    if (vacio(v)) return {};
    const QTime t = QTime::fromString(v.toString().trimmed(), QStringLiteral("HH:mm:ss"));
    if (!t.isValid()) rechazar(viaje, QStringLiteral("una hora no válida"), v);
    return t;
}

QVariant texto(const QVariant& v) { return vacio(v) ? QVariant() : QVariant(v.toString()); }

bool hayComposicion(db::Connection& conn) {
    return conn.tableExists(QStringLiteral("prescripcion_detalle_concentrado")) &&
           conn.tableExists(QStringLiteral("prescripcion_alimentos"));
}

// The breakdown, the tables known to exist.
int composicion(db::Connection& conn, qint32 idPres, qint32 idAlim, double kgReal, qint32 idMod, qint32 idViaje,
                double kgSug) {
    auto rs = conn.open(
        QStringLiteral("select d.Id_Ali, (select nombre from prescripcion_alimentos pd where pd.id_prescripcion = ? "
                       "and pd.id_alim = d.id_ali), d.prop from prescripcion_detalle_concentrado d, "
                       "prescripcion_alimentos a where a.id_prescripcion = d.id_prescripcion and a.id_alim = d.id_con "
                       "and a.tipo = 'Concentrado' and d.id_prescripcion = ? and d.id_con = ?"),
        {idPres, idPres, idAlim}, db::LockType::ReadOnly);
    int n = 0;
    for (; !rs->eof(); rs->moveNext()) {
        const double prop = rs->value(2).toDouble();
        conn.execute(QStringLiteral("insert into lectura_carga_detalle_conc (Id_Mod, Id_Viaje, Id_conc, id_alim, "
                                    "Nom_Alim, porc, kg_sug, kg_real) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                     {idMod, idViaje, idAlim, rs->value(0), rs->value(1), prop,
                      qint64(std::round(prop * kgSug / 100.0)), qint64(std::round(prop * kgReal / 100.0))});
        ++n;
    }
    return n;
}

}  // namespace

int Inserta_Composicion_Concentrado(db::Connection& conn, qint32 idPres, qint32 idAlim, double kgReal, qint32 idMod,
                                    qint32 idViaje, double kgSug) {
    try {
        if (!hayComposicion(conn)) return 0;
        return composicion(conn, idPres, idAlim, kgReal, idMod, idViaje, kgSug);
    } catch (const db::LockConflict&) {
        throw;  // the caller's transaction runs again whole
    } catch (const VbError& e) {
        throw VbError(e.number(), e.description() + QStringLiteral(" en Procedimiento Inserta_Composicion_Concentrado"));
    }
}

namespace {

// One run of the store, inside its transaction.
StoreResult guardarViajes(db::Connection& conn, ui::ReportGrid& grid, bool noIncluirRodeos,
                          const StoreProgress& progress) {
    StoreResult result;
    if (progress.started) progress.started(grid.recordCount() - 1);
    const bool conComposicion = hayComposicion(conn);
    QSet<qint32> vistos;
    for (int i = 0; i < grid.recordCount(); ++i) {
        ui::ReportRecord* trip = grid.record(i);
        if (marcadoGuardado(trip)) {
            ++result.skipped;
            continue;
        }
        auto cell = [trip](int k) { return trip->item(k)->value(); };
        const QString nombre = cell(c::Id).toString();
        const qint32 id = enteroRequerido(cell(c::Id), nombre, QStringLiteral("un número de viaje no válido"));
        if (vistos.contains(id) ||
            conn.scalar(QStringLiteral("select count(*) from lectura_viajes where id = ?"), {id}).toLongLong() > 0) {
            ++result.skipped;
            continue;
        }
        vistos.insert(id);
        const std::optional<double> turno = numero(cell(c::Turno), nombre, QStringLiteral("un turno no válido"));
        if (!turno) rechazar(nombre, QStringLiteral("un turno no válido"), cell(c::Turno));
        const qint32 idPrg = enteroRequerido(cell(c::IdPrg), nombre, QStringLiteral("un id prg no válido"));
        const qint32 idPres = enteroRequerido(cell(c::IdPres), nombre, QStringLiteral("un id pres no válido"));
        conn.execute(
            QStringLiteral("insert into lectura_viajes (id, turno, id_receta, des_receta, fecha, cab_tot, "
                           "kg_tot_sug, kg_tot_real, id_prg, id_pres) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, *turno, opcional(entero(cell(c::IdReceta), nombre, QStringLiteral("un id receta no válido"))),
             texto(cell(c::Receta)), fecha(cell(c::Fecha), nombre),
             opcional(numero(cell(c::Cabezas), nombre, QStringLiteral("un total de cabezas no válido"))),
             opcional(numero(cell(c::KgSug), nombre, QStringLiteral("kg sugeridos no válidos"))),
             opcional(numero(cell(c::KgReal), nombre, QStringLiteral("kg reales no válidos"))), idPrg, idPres});
        if (progress.step)
            progress.step(QStringLiteral("Guardando viaje ") + cell(c::Receta).toString() +
                          QStringLiteral(" ... ESPERE"));

        double sumaSug = 0, sumaReal = 0;
        for (int k = 0; k < trip->childCount(); ++k) {
            ui::ReportRecord* ch = trip->child(k);
            auto v = [ch](int n) { return ch->item(n)->value(); };
            const QString kind = v(c::Id).toString();
            if (kind == kFilaCarga) {
                const qint32 idAlim = enteroRequerido(v(c::IdPrg), nombre, QStringLiteral("un alimento no válido"));
                const std::optional<double> sug =
                    numero(v(c::KgSug), nombre, QStringLiteral("kg sugeridos no válidos"));
                const std::optional<double> real = numero(v(c::KgReal), nombre, QStringLiteral("kg reales no válidos"));
                conn.execute(QStringLiteral("insert into lectura_carga (id_viaje, id_alim, Descripcion, Kg_Sug, "
                                            "Kg_Real, Hora, Operario, id_tablet, nom_tablet, estado) "
                                            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                             {id, idAlim, texto(v(c::Receta)), opcional(sug), opcional(real), hora(v(c::Fecha), nombre),
                              OperatorNames::idOf(v(c::IdPres)), texto(v(c::IdReceta)), texto(v(c::Turno)),
                              texto(v(c::Suceso))});
                const qint32 idMod = qint32(conn.lastInsertId());
                ++result.loads;
                sumaSug += sug.value_or(0);
                sumaReal += real.value_or(0);
                if (conComposicion)
                    result.breakdownRows += Inserta_Composicion_Concentrado(conn, idPres, idAlim, real.value_or(0),
                                                                            idMod, id, sug.value_or(0));
            } else if (kind == kFilaDescarga) {
                conn.execute(
                    QStringLiteral("insert into lectura_descarga (id_viaje, id_rodeo, Descripcion, Cabezas, Categoria, "
                                   "Actividad, Corral, Kg_Sug, Kg_Real, Hora, Operario, id_tablet, nom_tablet, gps, "
                                   "estado) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {id, enteroRequerido(v(c::DesIdRodeo), nombre, QStringLiteral("un rodeo no válido")),
                     texto(v(c::Receta)), opcional(numero(v(c::IdPres), nombre, QStringLiteral("cabezas no válidas"))),
                     opcional(entero(v(c::IdReceta), nombre, QStringLiteral("una categoría no válida"))),
                     opcional(entero(v(c::Turno), nombre, QStringLiteral("una actividad no válida"))),
                     opcional(entero(v(c::IdPrg), nombre, QStringLiteral("un corral no válido"))),
                     opcional(numero(v(c::KgSug), nombre, QStringLiteral("kg sugeridos no válidos"))),
                     opcional(numero(v(c::KgReal), nombre, QStringLiteral("kg reales no válidos"))),
                     hora(v(c::Fecha), nombre), OperatorNames::idOf(v(c::DesOperario)), texto(v(c::DesIdTablet)),
                     texto(v(c::DesNomTablet)), texto(v(c::Gps)), texto(v(c::Suceso))});
                ++result.unloads;
            }
        }
        if (*turno != 99 && !noIncluirRodeos) schema::hooks::Cargar_Descarga_Viaje(conn, id, idPrg, idPres);
        conn.execute(QStringLiteral("update lectura_viajes set kg_tot_sug = ?, kg_tot_real = ? where id = ?"),
                     {sumaSug, sumaReal, id});
        ++result.trips;
        result.stored << trip;
    }
    return result;
}

}  // namespace

StoreResult Grabar_Viajes(db::Connection& conn, ui::ReportGrid& grid, bool noIncluirRodeos,
                          const StoreProgress& progress) {
    // Another desk's lock runs the store again whole: its counts and its
    // progress start afresh.
    StoreResult result;
    db::runTransaction(conn, [&] { result = guardarViajes(conn, grid, noIncluirRodeos, progress); });
    for (ui::ReportRecord* r : result.stored) marcarGuardado(r);
    return result;
}

SincroResult SincroCab(db::Connection& conn, const std::function<void(int)>& started,
                       const std::function<void(const QString&)>& step) {
    struct Ultima {
        double cabezas;
        QVariant fecha, hora;
    };
    // The latest unload of every herd number: latest trip date, then the row written last.
    QHash<qint64, Ultima> ultimas;
    {
        auto rs = conn.open(
            QStringLiteral("select id_rodeo, Cabezas, fecha, Hora from (select d.id_rodeo, d.Cabezas, v.fecha, d.Hora, "
                           "row_number() over (partition by d.id_rodeo order by v.fecha desc, d.id_mod desc) as n "
                           "from lectura_viajes v inner join lectura_descarga d on v.id = d.id_viaje) x where n = 1"),
            {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            ultimas.insert(rs->value(0).toLongLong(), {rs->value(1).toDouble(), rs->value(2), rs->value(3)});
    }
    struct Rodeo {
        QVariant id;
        QString descripcion;
    };
    QList<Rodeo> rodeos;
    {
        auto rs = conn.open(QStringLiteral("select id, Descripcion from rodeos"), {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) rodeos.append({rs->value(0), rs->value(1).toString()});
    }
    static const QRegularExpression lead(QStringLiteral(R"(^\s*[-+]?\d+)"));
    SincroResult r;
    // Another desk's lock runs the writes again whole, with a fresh report
    // and a progress started afresh.
    db::runTransaction(conn, [&] {
        r = SincroResult{};
        if (started && !rodeos.isEmpty()) started(int(rodeos.size()));
        r.report = QStringLiteral("\r\n");
        for (const Rodeo& h : rodeos) {
            const QRegularExpressionMatch m = lead.match(h.id.toString());
            const qint64 numero = m.hasMatch() ? m.captured(0).trimmed().toLongLong() : 0;
            const auto it = ultimas.constFind(numero);
            if (it == ultimas.constEnd()) continue;
            const qint32 cabezas = qint32(std::llround(it->cabezas));
            if (step)
                step(QStringLiteral("Sincronizando cabezas de rodeo ") + h.descripcion +
                     QStringLiteral(" con la ultima descarga de la nube "));
            const QDate f =
                it->fecha.typeId() == QMetaType::QDateTime ? it->fecha.toDateTime().date() : it->fecha.toDate();
            const QTime t =
                it->hora.typeId() == QMetaType::QDateTime ? it->hora.toDateTime().time() : it->hora.toTime();
            r.report += h.descripcion + QStringLiteral(": ") + QString::number(cabezas) +
                        QStringLiteral(" Cabezas / FechaHora: ") + f.toString(QStringLiteral("dd/MM/yyyy")) +
                        QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("\r\n");
            conn.execute(QStringLiteral("update rodeos set cabezas = ? where id = ?"), {cabezas, h.id});
            ++r.herds;
        }
    });
    return r;
}

}  // namespace pellavo::exchange
