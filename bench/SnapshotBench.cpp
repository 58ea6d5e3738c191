// The prescription snapshot of a listed programme (40 trips of 10-line
// recipes, 4 pens, 2 leftovers and 2 operators each) with its master data
// (330 feeds priced, 80 herds, 240 bunk readings), on the five-year company
// with a prescription a day. Timed with the bare SQL it needs in the same
// iterations: the same reads and the same rows written in multi-row inserts.
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/db/RecordsetBase.h"
#include "trips/dispatch/program/Snapshot.h"
#include "trips/planning/TripList.h"

using namespace pellavo;

namespace {

bench::CompanyDataOptions opcionesSnapshot() {
    bench::CompanyDataOptions o;
    o.feeds = 237;  // with water, 80 concentrates, 10 mixes and 2 leftovers: 330 feeds
    o.herds = 80;
    o.scenarios = 3;
    o.pens = 20;
    o.plannedTrips = 40;
    o.unloadsPerPlannedTrip = 4;
    o.recipeLines = 10;
    o.leftovers = 2;
    o.leftoversPerPlannedTrip = 2;
    o.operators = 12;
    o.operatorsPerPlannedTrip = 2;
    o.prescriptionsPerDay = 1;
    o.prescribedUnloadsPerTrip = 4;
    o.snapshotHerds = 80;
    return o;
}

bench::CompanyDataFile& empresaSnapshot() {
    static QTemporaryDir programDir;
    qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
    static std::unique_ptr<bench::CompanyDataFile> f = bench::makeCompanyDataFile(opcionesSnapshot());
    return *f;
}

// Rows under the prescription id, 250 to a statement.
void insertar(db::Connection& c, const QString& tabla, int ancho, qint64 id, const std::vector<QVariantList>& filas) {
    QString marcas = QStringLiteral("(?");
    for (int i = 1; i < ancho; ++i) marcas += QStringLiteral(", ?");
    marcas += QLatin1Char(')');
    for (size_t i = 0; i < filas.size(); i += 250) {
        QString sql = "insert into " + tabla + " values ";
        db::Params p;
        for (size_t k = i; k < std::min(filas.size(), i + 250); ++k) {
            sql += (k > i ? QStringLiteral(", ") : QString()) + marcas;
            p << id;
            p += filas[k];
        }
        c.execute(sql, p);
    }
}

void BM_GuardarPrescripciones(benchmark::State& state) {
    bench::ensureApp();
    bench::CompanyDataFile& e = empresaSnapshot();
    G().Conexion_Principal = e.conn;
    db::Connection& c = *e.conn;
    const planning::EntradasViajes entradas = planning::EntradasViajes::leer(c);
    const planning::ListadoViajes listado = planning::cargarViajes(c, entradas, {});

    // The rows of the trips, as the bare SQL writes them.
    std::vector<QVariantList> viajes, alimentos, sobrantes, descargas, operarios, feeds;
    for (const planning::ViajeListado& v : listado.viajes) {
        viajes.push_back({v.id, v.celdas[5], v.fecha, v.hora, v.celdas[3], QString::number(v.idReceta), v.celdas[4],
                          v.idEscenario, v.kilos.value_or(0), v.ms.value_or(0)});
        for (const planning::FilaDetalle& f : v.hijos) {
            const QVariant pct = f.porcentaje ? QVariant(*f.porcentaje) : QVariant();
            const QVariant kg = f.kilos ? QVariant(*f.kilos) : QVariant();
            switch (f.tipo) {
            case planning::TipoFila::Alimento:
                alimentos.push_back({v.id, f.celdas[1].toLongLong(), f.celdas[2], pct, kg});
                break;
            case planning::TipoFila::Sobrante:
                sobrantes.push_back({v.id, f.celdas[1].toLongLong(), f.celdas[2], pct});
                break;
            case planning::TipoFila::Rodeo:
                descargas.push_back({v.id, f.celdas[1], f.celdas[2], pct, kg});
                break;
            case planning::TipoFila::Operario:
                operarios.push_back({v.id, f.celdas[1].toLongLong(), f.celdas[2]});
                break;
            case planning::TipoFila::Encabezado:
                break;
            }
        }
    }
    {
        auto rs = c.open(QStringLiteral("select id, descripcion, ms from alimentos"), {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) feeds.push_back({rs->value(0), rs->value(1), "Alimento", 0.0, rs->value(2)});
    }

    int cesiones = 0;
    program::OpcionesInstantanea o;
    o.ceder = [&] {
        ++cesiones;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    bool grabada = true;
    bench::timeAgainstSql(
        state, [&] { grabada = program::Guardar_Prescripciones(c, listado, entradas, o).grabada && grabada; },
        [&] {
            db::Transaction tx(c);
            c.execute(QStringLiteral("insert into prescripcion (fecha, hora, precio_leche) values (?, ?, 0)"),
                      {QDateTime(QDate::currentDate(), QTime()), QDateTime(db::vbZeroDate(), QTime(6, 0))});
            const qint64 id = c.lastInsertId();
            insertar(c, QStringLiteral("prescripcion_viajes"), 11, id, viajes);
            insertar(c, QStringLiteral("prescripcion_detalle_alimentos"), 6, id, alimentos);
            insertar(c, QStringLiteral("prescripcion_sobrantes"), 5, id, sobrantes);
            insertar(c, QStringLiteral("prescripcion_descarga"), 6, id, descargas);
            insertar(c, QStringLiteral("prescripcion_operarios"), 4, id, operarios);
            c.execute(QStringLiteral("insert into prescripcion_detalle_concentrado select ?, d.id_con, d.id_ali, d.prop, "
                                     "d.orden from detalle_concentrado d, alimentos a where a.id = d.id_ali"),
                      {id});
            bench::readAll(c, QStringLiteral("select id, descripcion, ms, alimento, mezcla, concentrado, sobrante "
                                             "from alimentos"));
            bench::readAll(c, QStringLiteral("select id_ali, precio from precio_x_alimento where vigente <> 0"));
            bench::readAll(c, QStringLiteral("select id, adicionado from alimentos"));
            bench::readAll(c, QStringLiteral("select id_con, id_ali, prop from detalle_concentrado"));
            insertar(c, QStringLiteral("prescripcion_alimentos"), 6, id, feeds);
            c.execute(QStringLiteral("insert into Prescripcion_Rodeos select ?, id, id_cat, descripcion, produce, consumo, "
                                     "entrega, cabezas, produccion, actividad, corral from rodeos"),
                      {id});
            c.execute(QStringLiteral("insert into Prescripcion_lectura_Comederos select ?, id_cor, escenario, kgcab, porc, "
                                     "kgcab * porc / 100 from lectura_comederos"),
                      {id});
            tx.commit();
        });
    if (!grabada) state.SkipWithError("the snapshot was not stored");
    state.counters["viajes"] = double(listado.viajes.size());
    state.counters["alimentos"] = double(feeds.size());
    state.counters["cesiones"] = double(cesiones) / double(state.iterations());
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_GuardarPrescripciones)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
