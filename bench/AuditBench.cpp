// The trip audit on five years of readings (15 trips a day, 8 loads and 10
// unloads each, one prescription a day with its copies, 8 operators): the
// screen's opening and each view of a month, grouped by day with its group
// totals, against the bare statements the views need.
#include <benchmark/benchmark.h>

#include <QtCore/QDateTime>
#include <QtWidgets/QComboBox>

#include <cstdio>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "audit/AuditData.h"
#include "audit/FrmAuditoria.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/charts/Chart.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "audit/AuditHousekeeping.h"
#include "prescriptions/Relink.h"

using namespace pellavo;

namespace {

bench::CompanyDataFile& empresaAudit() {
    static std::unique_ptr<bench::CompanyDataFile> f = [] {
        bench::CompanyDataOptions o;
        o.prescriptionsPerDay = 1;
        o.unloadsPerTrip = 10;
        o.unloadGps = true;
        o.spreadUnloads = true;
        o.users = 12;
        o.operators = 8;
        o.corrections = 1000;
        o.herds = 60;
        o.auditReadings = true;
        auto file = bench::makeCompanyDataFile(o);
        const auto& n = file->counts;
        std::printf("Empresa: %lld lecturas, %lld cargas, %lld descargas, %lld prescripciones, %lld viajes "
                    "prescriptos\n",
                    n.trips, n.loads, n.unloads, n.prescriptions, n.prescribedTrips);
        db::Connection& c = *file->conn;
        std::printf("Rodeos: %lld, descargas sin su rodeo o corral: %lld, estados: %lld, viajes con hora: %lld, "
                    "operarios: %lld, historial: %lld\n",
                    c.scalar(QStringLiteral("select count(*) from rodeos")).toLongLong(),
                    c.scalar(QStringLiteral("select count(*) from lectura_descarga d where not exists (select 1 from "
                                            "rodeos r where r.id = d.id_rodeo and r.corral = d.corral and r.id_cat = "
                                            "d.categoria and r.actividad = d.actividad and r.descripcion = "
                                            "d.descripcion)"))
                        .toLongLong(),
                    c.scalar(QStringLiteral("select count(distinct coalesce(estado, 'null')) from lectura_descarga"))
                        .toLongLong(),
                    c.scalar(QStringLiteral("select count(*) from lectura_viajes where length(fecha) > 10")).toLongLong(),
                    c.scalar(QStringLiteral("select count(distinct operario) from lectura_carga")).toLongLong(),
                    c.scalar(QStringLiteral("select count(*) from historial_modificaciones")).toLongLong());
        return file;
    }();
    return *f;
}

// The last whole month of the readings.
std::pair<QDate, QDate> lastMonth(db::Connection& c) {
    const QVariant v = c.scalar(QStringLiteral("select max(fecha) from lectura_viajes"));
    QDate last = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
    if (!last.isValid()) last = QDate::fromString(v.toString().left(10), Qt::ISODate);
    const QDate first(last.year(), last.month(), 1);
    return {first.addMonths(-1), first.addDays(-1)};
}

// The bare statements of a view over the month.
void bareSql(db::Connection& c, audit::AuditView v, const QDate& desde, const QDate& hasta) {
    const db::Params p{QDateTime(desde, QTime(0, 0)), QDateTime(hasta.addDays(1), QTime(0, 0))};
    bench::readAll(c, QStringLiteral("select p.id_prescripcion, p.id_viaje, p.turno, p.escenario from "
                                     "prescripcion_viajes p where p.id_prescripcion in (select v.id_pres from "
                                     "lectura_viajes v where v.fecha >= ? and v.fecha < ?)"),
                   p);
    bench::readAll(c, QStringLiteral("select id, apellido, nombre from usuario"));
    const QString range = QStringLiteral(" from lectura_viajes v inner join %1 c on c.id_viaje = v.id "
                                         "where v.fecha >= ? and v.fecha < ?");
    if (v == audit::AuditView::Viajes)
        bench::readAll(c, QStringLiteral("select v.id, v.fecha, v.id_prg, v.id_pres, v.des_receta, v.turno, "
                                         "v.kg_tot_pres from lectura_viajes v where v.fecha >= ? and v.fecha < ?"),
                       p);
    if (v != audit::AuditView::Descargas) {
        bench::readAll(c, QStringLiteral("select id, rigurosidad from alimentos"));
        bench::readAll(c, QStringLiteral("select c.*, v.fecha, v.des_receta") + range.arg("lectura_carga"), p);
    }
    if (v != audit::AuditView::Cargas)
        bench::readAll(c, QStringLiteral("select c.*, v.fecha, v.des_receta") + range.arg("lectura_descarga"), p);
}

void BM_Auditoria_Abrir(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    auto& e = empresaAudit();
    G().Conexion_Principal = e.conn;
    db::Connection& c = *e.conn;
    bench::timeAgainstSql(
        state, [] { audit::FrmAuditoria s; },
        [&] {
            bench::readAll(c, QStringLiteral("select id, descripcion from rodeos order by descripcion"));
            bench::readAll(c, QStringLiteral("select distinct des_receta from lectura_viajes order by des_receta"));
            bench::readAll(c, QStringLiteral("select id, descripcion from turnos order by descripcion"));
            bench::readAll(c, QStringLiteral("select id, descripcion from escenarios order by descripcion"));
            bench::readAll(c, QStringLiteral("select distinct Id_Ope, Nom_Ope from prescripcion_operarios "
                                             "order by Nom_Ope"));
        });
    G().Conexion_Principal.reset();
}

void BM_Auditoria_VistaMes(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    auto& e = empresaAudit();
    G().Conexion_Principal = e.conn;
    G().Mostrar_Grafico = true;
    G().Puntaje_Bien = 9;
    G().Puntaje_Regular_Desde = 5;
    G().Puntaje_Regular_Hasta = 8.9;
    G().Puntaje_Mal = 4.9;
    const auto view = static_cast<audit::AuditView>(state.range(0));
    const auto [desde, hasta] = lastMonth(*e.conn);
    audit::FrmAuditoria s;
    if (view == audit::AuditView::Cargas) s.OptCargas_Click();
    if (view == audit::AuditView::Descargas) s.OptDescargas_Click();
    s.DTdesde->setValue(desde);
    s.DThasta->setValue(hasta);
    s.CmbColum->setCurrentIndex(s.CmbColum->findText(QStringLiteral("Fecha")));
    int rows = 0;
    bench::timeAgainstSql(
        state,
        [&] {
            s.CmdVer_Click();
            s.T1_Timer();  // the group totals, without the timer's delay
            rows = s.Report->recordCount();
        },
        [&] { bareSql(*e.conn, view, desde, hasta); });
    state.counters["records"] = rows;
    G().Conexion_Principal.reset();
}

}  // namespace

BENCHMARK(BM_Auditoria_Abrir)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Auditoria_VistaMes)
    ->Arg(static_cast<int>(audit::AuditView::Viajes))
    ->Arg(static_cast<int>(audit::AuditView::Cargas))
    ->Arg(static_cast<int>(audit::AuditView::Descargas))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

namespace {

// What a duplicate search of a view finds in bare SQL: the groups of equal
// rows of the month.
void bareDuplicates(db::Connection& c, audit::AuditView v, const QDate& desde, const QDate& hasta) {
    const db::Params p{QDateTime(desde, QTime(0, 0)), QDateTime(hasta.addDays(1), QTime(0, 0))};
    QString cols, from = QStringLiteral(" from lectura_viajes v");
    switch (v) {
    case audit::AuditView::Viajes:
        cols = QStringLiteral("v.fecha, v.turno, v.id_pres, v.id_prg, v.des_receta, v.kg_tot_pres, v.kg_tot_sug, v.kg_tot_real");
        break;
    case audit::AuditView::Cargas:
        cols = QStringLiteral("v.fecha, c.hora, v.des_receta, c.descripcion, c.kg_prescriptos, c.kg_sug, c.kg_real");
        from += QStringLiteral(" inner join lectura_carga c on c.id_viaje = v.id");
        break;
    case audit::AuditView::Descargas:
        cols = QStringLiteral("v.fecha, c.hora, c.categoria, c.actividad, c.corral, c.descripcion, c.cabezas");
        from += QStringLiteral(" inner join lectura_descarga c on c.id_viaje = v.id");
        break;
    }
    bench::readAll(c, QStringLiteral("select ") + cols + QStringLiteral(", count(*)") + from +
                          QStringLiteral(" where v.fecha >= ? and v.fecha < ? group by ") + cols +
                          QStringLiteral(" having count(*) > 1"),
                   p);
}

// "Buscar Duplicados" on a month's view as loaded.
void BM_Auditoria_DuplicadosMes(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    auto& e = empresaAudit();
    G().Conexion_Principal = e.conn;
    G().Mostrar_Grafico = true;
    const auto view = static_cast<audit::AuditView>(state.range(0));
    const auto [desde, hasta] = lastMonth(*e.conn);
    audit::FrmAuditoria s;
    if (view == audit::AuditView::Cargas) s.OptCargas_Click();
    if (view == audit::AuditView::Descargas) s.OptDescargas_Click();
    s.DTdesde->setValue(desde);
    s.DThasta->setValue(hasta);
    s.CmdVer_Click();
    bench::timeAgainstSql(state, [&] { s.mnubus_Click(); }, [&] { bareDuplicates(*e.conn, view, desde, hasta); });
    int marked = 0;
    for (int i = 0; i < s.Report->recordCount(); ++i) marked += audit::marcadoDuplicado(s.Report->record(i));
    state.counters["records"] = s.Report->recordCount();
    state.counters["marked"] = marked;
    G().Conexion_Principal.reset();
}

// The re-link of 20 trips (the last ones recorded) to another prescription,
// back and forth, with the prescribed kilos filled again; against the bare
// updates of those trips and their lines.
void BM_Auditoria_Reasignar20(benchmark::State& state) {
    auto& e = empresaAudit();
    db::Connection& c = *e.conn;
    QList<qint32> trips;
    QString in;
    auto rs = c.open(QStringLiteral("select id from lectura_viajes where turno <> 99 order by id desc limit 20"));
    for (; !rs->eof(); rs->moveNext()) {
        trips << rs->value(0).toInt();
        in += (in.isEmpty() ? QString() : QStringLiteral(", ")) + rs->value(0).toString();
    }
    const qint32 last = c.scalar(QStringLiteral("select max(id) from prescripcion")).toInt();
    int k = 0;
    qint32 target = last;
    bench::timeAgainstSql(
        state,
        [&] {
            target = k++ % 2 ? last : last - 1;
            prescriptions::Guardar_Modif(c, trips, target);
        },
        [&] {
            db::Transaction tx(c);
            c.execute(QStringLiteral("update lectura_viajes set id_pres = ?, id_prg = coalesce((select min(p.id_viaje) "
                                     "from prescripcion_viajes p where p.id_prescripcion = ? and p.descripcion = "
                                     "lectura_viajes.des_receta), id_prg) where id in (") + in + u')',
                      {target, target});
            c.execute(QStringLiteral("update lectura_viajes set kg_tot_pres = coalesce((select p.kilos from "
                                     "prescripcion_viajes p where p.id_prescripcion = lectura_viajes.id_pres and "
                                     "p.id_viaje = lectura_viajes.id_prg), 0) where id in (") + in + u')');
            c.execute(QStringLiteral("update lectura_carga set kg_prescriptos = coalesce((select p.kilos from "
                                     "prescripcion_detalle_alimentos p, lectura_viajes v where v.id = "
                                     "lectura_carga.id_viaje and p.id_prescripcion = v.id_pres and p.id_viaje = "
                                     "v.id_prg and p.id_alimento = lectura_carga.id_alim), 0) where id_viaje in (") +
                      in + u')');
            c.execute(QStringLiteral("update lectura_descarga set kg_prescriptos = coalesce((select p.kilos from "
                                     "prescripcion_descarga p, lectura_viajes v where v.id = lectura_descarga.id_viaje "
                                     "and p.id_prescripcion = v.id_pres and p.id_viaje = v.id_prg and p.id_corral = "
                                     "lectura_descarga.id_rodeo), 0) where id_viaje in (") +
                      in + u')');
            tx.commit();
        });
    state.counters["trips"] = trips.size();
}

}  // namespace

BENCHMARK(BM_Auditoria_DuplicadosMes)
    ->Arg(static_cast<int>(audit::AuditView::Viajes))
    ->Arg(static_cast<int>(audit::AuditView::Cargas))
    ->Arg(static_cast<int>(audit::AuditView::Descargas))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_Auditoria_Reasignar20)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

namespace {

// The chart of a month's view grouped by day, drawn from the group totals
// already in the grid, against the statement that totals the month by day.
void BM_Auditoria_GraficoMes(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    auto& e = empresaAudit();
    G().Conexion_Principal = e.conn;
    G().Mostrar_Grafico = true;
    const auto view = static_cast<audit::AuditView>(state.range(0));
    const auto [desde, hasta] = lastMonth(*e.conn);
    audit::FrmAuditoria s;
    if (view == audit::AuditView::Cargas) s.OptCargas_Click();
    if (view == audit::AuditView::Descargas) s.OptDescargas_Click();
    s.DTdesde->setValue(desde);
    s.DThasta->setValue(hasta);
    s.CmbColum->setCurrentIndex(s.CmbColum->findText(QStringLiteral("Fecha")));
    s.CmdVer_Click();
    s.T1_Timer();
    const db::Params p{QDateTime(desde, QTime(0, 0)), QDateTime(hasta.addDays(1), QTime(0, 0))};
    const QString table = view == audit::AuditView::Descargas ? QStringLiteral("lectura_descarga")
                                                               : QStringLiteral("lectura_carga");
    bench::timeAgainstSql(
        state, [&] { s.Graficar(); },
        [&] {
            bench::readAll(*e.conn,
                           QStringLiteral("select v.fecha, sum(c.kg_prescriptos), sum(c.kg_sug), sum(c.kg_real) from "
                                          "lectura_viajes v inner join %1 c on c.id_viaje = v.id where v.fecha >= ? "
                                          "and v.fecha < ? group by v.fecha")
                               .arg(table),
                           p);
        });
    state.counters["points"] = s.Chart->xLabels().size();
    G().Conexion_Principal.reset();
}

}  // namespace

BENCHMARK(BM_Auditoria_GraficoMes)
    ->Arg(static_cast<int>(audit::AuditView::Viajes))
    ->Arg(static_cast<int>(audit::AuditView::Cargas))
    ->Arg(static_cast<int>(audit::AuditView::Descargas))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
