// The sent-prescriptions window, the operators' bonus and the re-link of
// trips to another prescription on five years of trips (15 a day, 8 loads
// and 10 unloads each, one prescription a day with its copies, 8
// operators). Each benchmark times, in the same run, the bare queries the
// work needs and reports the medians and their ratio.
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <vector>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "PrescriptionsCompany.h"
#include "audit/Bonus.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "prescriptions/FrmPrescripciones.h"
#include "prescriptions/Relink.h"

using namespace pellavo;

namespace {

bench::CompanyDataFile& empresaPrescriptions() { return bench::prescriptionsCompany(); }

// The window opened on the last seven days of data: built, shown, tree loaded.
void BM_PrescripcionesAbre(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    bench::CompanyDataFile& e = empresaPrescriptions();
    ui::ScopedScriptedMessages mensajes;
    G().Conexion_Principal = e.conn;
    const QDate hasta(2024, 12, 31), desde = hasta.addDays(-7);
    const db::Params rango{desde, hasta.addDays(1)};
    const QString sub = QStringLiteral(" in (select p.id from prescripcion p where p.fecha >= ? and p.fecha < ?)");
    std::vector<double> sql, obra;
    int filas = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        bench::readAll(*e.conn, QStringLiteral("select p.* from prescripcion p where p.fecha >= ? and p.fecha < ? "
                                               "order by p.fecha desc, p.hora desc"),
                       rango);
        for (const char* tabla : {"prescripcion_viajes", "prescripcion_detalle_alimentos", "prescripcion_sobrantes",
                                  "prescripcion_operarios"})
            bench::readAll(*e.conn, QStringLiteral("select * from %1 where id_prescripcion").arg(QLatin1String(tabla)) + sub,
                           rango);
        bench::readAll(*e.conn,
                       QStringLiteral("select d.*, r.cabezas from prescripcion_descarga d inner join Prescripcion_Rodeos r "
                                      "on d.id_prescripcion = r.id_prescripcion and d.id_corral = r.id "
                                      "where d.id_prescripcion") + sub,
                       rango);
        sql.push_back(double(t.nsecsElapsed()) / 1e6);

        t.restart();
        prescriptions::FrmPrescripciones w;
        w.show();
        w.DTdesde->setValue(desde);
        w.DThasta->setValue(hasta);
        w.Cargar();
        filas = w.Report->recordCount();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        obra.push_back(ms);
        state.SetIterationTime(ms / 1000);
        w.close();
    }
    G().Conexion_Principal.reset();
    state.counters["prescripciones"] = filas;
    bench::reportMedians(state, sql, obra);
    if (!mensajes->calls().isEmpty()) state.SkipWithError(mensajes->messageTexts().join('\n').toUtf8().constData());
}

// The bonus of a month and of the five years (range(0) days).
void BM_Bonificacion(benchmark::State& state) {
    bench::CompanyDataFile& e = empresaPrescriptions();
    const QDate hasta(2024, 12, 31), desde = hasta.addDays(-int(state.range(0)) + 1);
    const db::Params rango{desde, hasta.addDays(1)};
    std::vector<double> sql, obra;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        bench::readAll(*e.conn, QStringLiteral("select id, apellido, nombre from usuario where operario = true"));
        for (const char* tabla : {"lectura_carga", "lectura_descarga"})
            bench::readAll(*e.conn,
                           QStringLiteral("select l.operario, count(distinct l.id_viaje) from %1 l inner join lectura_viajes v "
                                          "on v.id = l.id_viaje where v.fecha >= ? and v.fecha < ? group by l.operario")
                               .arg(QLatin1String(tabla)),
                           rango);
        bench::readAll(*e.conn,
                       QStringLiteral("select l.operario, l.kg_sug, l.kg_real, a.rigurosidad from lectura_carga l "
                                      "inner join lectura_viajes v on v.id = l.id_viaje inner join alimentos a on a.id = l.id_alim "
                                      "where v.fecha >= ? and v.fecha < ? and a.rigurosidad > 0"),
                       rango);
        bench::readAll(*e.conn,
                       QStringLiteral("select l.operario, l.kg_sug, l.kg_real from lectura_descarga l "
                                      "inner join lectura_viajes v on v.id = l.id_viaje where v.fecha >= ? and v.fecha < ?"),
                       rango);
        sql.push_back(double(t.nsecsElapsed()) / 1e6);

        t.restart();
        audit::BonusQuery q;
        q.desde = desde;
        q.hasta = hasta;
        const audit::BonusResult r = audit::calcularBonificacion(*e.conn, q);
        benchmark::DoNotOptimize(r.cargas.size());
        const double ms = double(t.nsecsElapsed()) / 1e6;
        obra.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    bench::reportMedians(state, sql, obra);
}

// Twenty trips re-linked to another prescription and their prescribed
// kilograms filled again, against the bare re-link statements.
void BM_Reenlace20(benchmark::State& state) {
    bench::CompanyDataFile& e = empresaPrescriptions();
    db::Connection& conn = *e.conn;
    QList<qint32> viajes;
    {
        auto rs = conn.open(QStringLiteral("select id from lectura_viajes where turno <> 99 order by id desc"), {},
                            db::LockType::ReadOnly);
        for (int i = 0; i < 20 && !rs->eof(); ++i, rs->moveNext()) viajes << rs->value(0).toInt();
    }
    const qint32 a = conn.scalar(QStringLiteral("select max(id) from prescripcion")).toInt();
    QString marcas;
    db::Params ids;
    for (qint32 v : viajes) {
        marcas += marcas.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
        ids << v;
    }
    std::vector<double> sql, obra;
    int vuelta = 0;
    for (auto _ : state) {
        const qint32 p = (vuelta++ % 2) ? a : a - 1;
        QElapsedTimer t;
        t.start();
        {
            db::Transaction tx(conn);
            conn.execute(QStringLiteral("update lectura_viajes set id_pres = ?, kg_tot_pres = 0 where id in (") + marcas +
                             QStringLiteral(")"),
                         db::Params{p} + ids);
            conn.execute(QStringLiteral("update lectura_carga set kg_prescriptos = 0 where id_viaje in (") + marcas +
                             QStringLiteral(")"),
                         ids);
            conn.execute(QStringLiteral("update lectura_descarga set kg_prescriptos = 0 where id_viaje in (") + marcas +
                             QStringLiteral(")"),
                         ids);
            // Rolled back: the timed re-link below does the real work.
        }
        sql.push_back(double(t.nsecsElapsed()) / 1e6);

        t.restart();
        prescriptions::Guardar_Modif(conn, viajes, p);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        obra.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    bench::reportMedians(state, sql, obra);
}

}  // namespace

BENCHMARK(BM_PrescripcionesAbre)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_Bonificacion)->Arg(31)->Arg(1827)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Reenlace20)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
