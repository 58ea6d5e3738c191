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

using namespace pellavo;

namespace {

bench::CompanyDataFile& empresa() {
    static std::unique_ptr<bench::CompanyDataFile> f = [] {
        bench::CompanyDataOptions o;
        o.prescriptionsPerDay = 1;
        o.unloadsPerTrip = 10;
        o.unloadGps = true;
        o.spreadUnloads = true;
        o.users = 12;
        o.operators = 8;
        o.corrections = 1000;
        auto file = bench::makeCompanyDataFile(o);
        const auto& n = file->counts;
        std::printf("Empresa: %lld lecturas, %lld cargas, %lld descargas, %lld prescripciones, %lld viajes "
                    "prescriptos\n",
                    n.trips, n.loads, n.unloads, n.prescriptions, n.prescribedTrips);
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
    auto& e = empresa();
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
    auto& e = empresa();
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

// The chart of a month's view grouped by day, drawn from the group totals
// already in the grid, against the statement that totals the month by day.
void BM_Auditoria_GraficoMes(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    auto& e = empresa();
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
