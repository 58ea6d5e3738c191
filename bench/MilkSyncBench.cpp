// The milk-production sync with nothing pending over 5 years of milkings
// (two a day, a line for each of 20 herds: 3,654 milkings, 73,080 lines,
// every one already sent), on a SQLite company file, against the cloud's
// web service standing in on 127.0.0.1 (its tables on the private MariaDB
// server; skipped without it). Each iteration also runs bare what the sync
// needs: the account check and the new-milkings query of the download, the
// highest local cloud id, the account check of the push and its queue read.
// Target: under 300 ms, within 3x of the bare requests and queries.
#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "CloudBenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/ScriptedMessages.h"
#include "exchange/MilkSync.h"
#include "exchange/WebRequest.h"

using namespace pellavo;

namespace {

// The generated company is kept in a function static, so it is built on the first call and later
// calls reuse it until the program ends. The reference stays valid for that whole time. Callers
// must leave the milkings as they found them, since a second run of the benchmark would start from
// the same data.
bench::CompanyDataFile& empresaMilkSync() {
    static std::unique_ptr<bench::CompanyDataFile> f = [] {
        bench::CompanyDataOptions o;
        o.years = 1;
        o.corrections = 0;
        o.historyVersions = 0;
        o.milkingYears = 5;
        o.milkedHerds = 20;
        o.milkingsSynced = true;
        return bench::makeCompanyDataFile(o);
    }();
    return *f;
}

// Each iteration times the sync first and then the bare requests and queries, but only the sync's
// time becomes the iteration time. Both samples go into vectors whose medians give the counters
// and the printed line. The checks before the loop make sure nothing is pending, and those after
// it reject a run that showed a message or changed the number of local milkings.
void BM_SincronizarProduccionNadaPendiente(benchmark::State& state) {
    bench::NubeDePrueba* nube = bench::nubeDePrueba();
    if (!nube) {
        state.SkipWithError(bench::kSinServidorMariaDb);
        return;
    }
    bench::CompanyDataFile& f = empresaMilkSync();
    db::Connection& local = *f.conn;
    // The sync is called without a connection, so the company file has to be the global main
    // connection before the loop starts.
    G().Conexion_Principal = f.conn;
    bench::usarNube(*nube);
    // Rows left in the cloud tables with an id above the highest local Id_Remoto would match the
    // download query as new milkings, and the run would no longer measure a sync with nothing to
    // do.
    nube->web.db().execute(QStringLiteral("delete from cabezas_produccion"));
    nube->web.db().execute(QStringLiteral("delete from detalle_cabezas_produccion"));
    const auto contar = [&](const char* sql) { return local.scalar(QString::fromLatin1(sql)).toLongLong(); };
    const qint64 ordenies = contar("select count(*) from Produccion_Lactea");
    const qint64 lineas = contar("select count(*) from Detalle_Produccion_Lactea");
    // A single unsent milking would give the push real work, so the benchmark stops here instead
    // of reporting a misleading time.
    if (contar("select count(*) from Produccion_Lactea where Actualizado = 0") != 0) {
        state.SkipWithError("la empresa generada tiene ordeñes pendientes");
        return;
    }

    ui::ScopedScriptedMessages mensajes;
    const QString verificacion =
        QStringLiteral("http://") + nube->web.hostPort() + QStringLiteral("/vremoto.php?");
    const QString cuenta = QStringLiteral("select * from clientes where id = 17 and password = 'secreto'");
    std::vector<double> tNuestro, tDesnudo;
    qsizetype pedidos = 0;
    for (auto _ : state) {
        // The request log is emptied before each sync and read right after it, before the bare
        // part sends its own requests to the same server. The counter therefore holds the requests
        // of the last sync alone.
        nube->web.clearRequests();
        QElapsedTimer t;
        t.start();
        exchange::Sincronizar_Produccion(true);
        const double nuestro = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(nuestro / 1000);
        pedidos = nube->web.requests().size();
        t.restart();
        // Round 0 stands for the download and round 1 for the push. Both send the account check;
        // round 0 then sends the new-milkings query, while round 1 reads the local queue. That
        // makes three requests sent per iteration.
        for (int k = 0; k < 2; ++k) {
            exchange::WebRequest r;
            r.open(verificacion);
            r.send(cuenta);
            benchmark::DoNotOptimize(r.responseText().size());
            r.open(QStringLiteral("http://") + G().Servidor_Nube);
            if (k == 0) {
                const qint64 n = local.scalar(QStringLiteral("select max(Id_Remoto) from Produccion_Lactea")).toLongLong();
                r.send(QStringLiteral("select id, fecha, usuario, turno, total_cabezas, total_litros, id_prg from "
                                      "cabezas_produccion where cliente = 17 and id > ") +
                       QString::number(n) + QStringLiteral(" order by id"));
                benchmark::DoNotOptimize(r.responseText().size());
            } else {
                benchmark::DoNotOptimize(bench::readAll(
                    local, QStringLiteral("select Id, Fecha, Usuario, Turno, Total_Cabezas, Total_Litros, Proceso, "
                                          "Id_Remoto from Produccion_Lactea where Actualizado = 0 order by Id")));
            }
        }
        tDesnudo.push_back(double(t.nsecsElapsed()) / 1e6);
        tNuestro.push_back(nuestro);
    }
    if (!mensajes->calls().isEmpty()) {
        state.SkipWithError(mensajes->messageTexts().join('\n').toUtf8().constData());
        return;
    }
    // This compares the row count with the one taken before the loop, so it notices milkings added
    // or removed, not values changed inside existing rows.
    if (contar("select count(*) from Produccion_Lactea") != ordenies) {
        state.SkipWithError("la sincronización cambió los ordeñes locales");
        return;
    }
    const double m = bench::median(tNuestro), b = bench::median(tDesnudo);
    state.counters["ordenies"] = double(ordenies);
    state.counters["lineas"] = double(lineas);
    state.counters["pedidos"] = double(pedidos);
    state.counters["nuestro_ms"] = m;
    state.counters["desnudo_ms"] = b;
    state.counters["razon"] = b > 0 ? m / b : 0;
    std::printf("Sincronizar_Produccion, nada pendiente (%lld ordeñes, %lld líneas, %lld pedidos): mediana %.1f ms, "
                "pedidos y consultas desnudos %.1f ms, razón %.2f\n",
                qlonglong(ordenies), qlonglong(lineas), qlonglong(pedidos), m, b, b > 0 ? m / b : 0);
}

}  // namespace

// Manual time is needed because the bare work runs inside the same loop and would otherwise be
// counted in the reported time.
BENCHMARK(BM_SincronizarProduccionNadaPendiente)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
