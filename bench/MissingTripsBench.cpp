// "Viajes Faltantes" and the sheet of the ticked prescriptions on five years
// of trips (15 a day, 8 loads and 10 unloads each, one prescription a day
// with its copies). Each benchmark times, in the same run, the bare queries
// the work needs and reports the medians and their ratio.
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QPushButton>
#include <benchmark/benchmark.h>
#include <vector>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "PrescriptionsCompany.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/charts/Chart.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/excel/ExcelExport.h"
#include "core/ui/grid/ReportGrid.h"
#include "prescriptions/FrmPrescripciones.h"
#include "prescriptions/FrmViaFalt.h"
#include "prescriptions/PrescriptionSheet.h"

using namespace pellavo;

namespace {

// The data comes from the shared prescriptions company, and the three benchmarks below all read it
// through this function.
bench::CompanyDataFile& empresaMissingTrips() { return bench::prescriptionsCompany(); }

// The four statements of a load of the range, read whole.
void sqlDeLaCarga(db::Connection& c, const db::Params& rango) {
    // The range is half open: the first parameter is the first day and the second is the day after
    // the last one, so trips at any hour of the last day are included.
    bench::readAll(c, QStringLiteral("select date(fecha), id_pres from lectura_viajes where fecha >= ? and fecha < ? "
                                     "order by fecha, id_pres"),
                   rango);
    bench::readAll(c, QStringLiteral("select id_prescripcion, id_viaje, descripcion, turno, escenario, id_escenario, kilos "
                                     "from prescripcion_viajes where id_prescripcion in "
                                     "(select id_pres from lectura_viajes where fecha >= ? and fecha < ?) "
                                     "order by id_prescripcion, id_viaje"),
                   rango);
    // Loads and unloads are read with the same statement. A table name cannot be a bound
    // parameter, so it is put into the text from this fixed list, while the dates stay bound.
    for (const char* t : {"lectura_carga", "lectura_descarga"})
        bench::readAll(c, QStringLiteral("select date(l.fecha), l.id_pres, l.id_prg, sum(c.Kg_Real) from lectura_viajes l "
                                         "inner join %1 c on l.id = c.id_viaje where l.fecha >= ? and l.fecha < ? "
                                         "and l.id_pres is not null and l.id_prg is not null "
                                         "group by l.fecha, l.id_pres, l.id_prg")
                              .arg(QLatin1String(t)),
                       rango);
}

// A load of range(0) days up to the last one, with the day totals and the chart.
void BM_ViaFaltCarga(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    bench::CompanyDataFile& e = empresaMissingTrips();
    ui::ScopedScriptedMessages mensajes;
    G().Conexion_Principal = e.conn;
    // Both ends count as days of the range, hence the + 1. With 31 the range starts on 01/12/2024,
    // and with 1827 it starts on 01/01/2020, which covers five whole years including the leap days
    // of 2020 and 2024.
    const QDate hasta(2024, 12, 31), desde = hasta.addDays(-int(state.range(0)) + 1);
    const db::Params rango{desde, hasta.addDays(1)};
    prescriptions::FrmViaFalt w;
    w.show();
    // The pickers take the inclusive last day, whereas the bare statements take the day after it.
    // The two must describe the same days or the ratio compares different work.
    w.DTdesde->setValue(desde);
    w.DThasta->setValue(hasta);
    std::vector<double> sql, obra;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        sqlDeLaCarga(*e.conn, rango);
        sql.push_back(double(t.nsecsElapsed()) / 1e6);

        t.restart();
        w.CmdVer_Click();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        obra.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    // These counters are read from the window after the last load and before it closes. The chart
    // is asked for its first series only when it has one, so a load without data reports 0 points.
    state.counters["dias"] = w.Report->recordCount();
    state.counters["puntos"] = w.Chart->seriesCount() ? w.Chart->seriesValues(0).size() : 0;
    w.close();
    G().Conexion_Principal.reset();
    bench::reportMedians(state, sql, obra);
    if (!mensajes->calls().isEmpty()) state.SkipWithError(mensajes->messageTexts().join('\n').toUtf8().constData());
}

// The window made and shown with its filter boxes filled.
void BM_ViaFaltAbre(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    bench::CompanyDataFile& e = empresaMissingTrips();
    ui::ScopedScriptedMessages mensajes;
    G().Conexion_Principal = e.conn;
    G().Fecha_Datos_Reales = QDate(2025, 1, 1);
    std::vector<double> sql, obra;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // These three reads are the bare counterpart of filling the filter boxes: scenarios,
        // shifts and the distinct trip descriptions.
        bench::readAll(*e.conn, QStringLiteral("select * from escenarios order by descripcion"));
        bench::readAll(*e.conn, QStringLiteral("select * from turnos"));
        bench::readAll(*e.conn, QStringLiteral("select distinct descripcion from viajes order by descripcion"));
        sql.push_back(double(t.nsecsElapsed()) / 1e6);

        t.restart();
        prescriptions::FrmViaFalt w;
        w.show();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        obra.push_back(ms);
        state.SetIterationTime(ms / 1000);
        w.close();
    }
    G().Conexion_Principal.reset();
    bench::reportMedians(state, sql, obra);
    if (!mensajes->calls().isEmpty()) state.SkipWithError(mensajes->messageTexts().join('\n').toUtf8().constData());
}

// The sheet of the prescriptions of the last 35 days, all ticked, up to the
// workbook handed to the spreadsheet program.
void BM_HojaPrescripciones(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    bench::CompanyDataFile& e = empresaMissingTrips();
    ui::ScopedScriptedMessages mensajes;
    G().Conexion_Principal = e.conn;
    QStringList abiertos;
    // The replacement opener notes the path and reports success, so no spreadsheet program is
    // started during the timing. It captures a local list by reference, so the previous opener
    // must be put back before this function returns.
    const ui::excel::WorkbookOpener previo = ui::excel::setWorkbookOpener([&](const QString& path) {
        abiertos << path;
        return true;
    });
    prescriptions::FrmPrescripciones w;
    w.show();
    // Going back 34 days from 31/12/2024 gives 27/11/2024, which makes 35 days with both ends
    // included.
    const QDate hasta(2024, 12, 31), desde = hasta.addDays(-34);
    w.DTdesde->setValue(desde);
    w.DThasta->setValue(hasta);
    // The list has to be loaded after the dates are set and before the rows are ticked, because
    // the loop below works on the records it brings.
    w.Cargar();
    QString marcas;
    db::Params ids;
    // Ticking a row also adds one placeholder and one bound id, so the bare queries cover exactly
    // the ticked prescriptions. Three rows give "?,?,?" and three ids; the two must stay equal in
    // number and are reused by all four statements.
    for (int i = 0; i < w.Report->recordCount(); ++i) {
        w.Report->record(i)->item(4)->setChecked(true);
        marcas += marcas.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
        ids << w.Report->record(i)->item(0)->value();
    }
    std::vector<double> sql, obra;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        bench::readAll(*e.conn, QStringLiteral("select id_prescripcion, nombre from prescripcion_alimentos where "
                                               "id_prescripcion in (%1) order by id_prescripcion, id_alim").arg(marcas), ids);
        bench::readAll(*e.conn, QStringLiteral("select id_prescripcion, id_viaje, nom_corral, kilos from prescripcion_descarga "
                                               "where id_prescripcion in (%1) order by id_prescripcion, id_viaje, id_corral")
                                    .arg(marcas), ids);
        bench::readAll(*e.conn, QStringLiteral("select id_prescripcion, id_viaje, alimento, kilos from "
                                               "prescripcion_detalle_alimentos where id_prescripcion in (%1) "
                                               "order by id_prescripcion, id_viaje, id_alimento").arg(marcas), ids);
        bench::readAll(*e.conn, QStringLiteral("select id_prescripcion, id_viaje, descripcion, turno, escenario from "
                                               "prescripcion_viajes where id_prescripcion in (%1) "
                                               "order by id_prescripcion, id_viaje").arg(marcas), ids);
        sql.push_back(double(t.nsecsElapsed()) / 1e6);

        t.restart();
        // The click goes through the button, so the sample includes all that the export does up to
        // the call of the opener.
        w.CmdExportar->click();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        obra.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["marcadas"] = double(ids.size());
    // The opener is restored first, and then the workbooks noted during the loop are deleted.
    // Deleting them here keeps the file removal out of the samples.
    ui::excel::setWorkbookOpener(previo);
    for (const QString& f : abiertos) QFile::remove(f);
    w.close();
    G().Conexion_Principal.reset();
    bench::reportMedians(state, sql, obra);
    if (!mensajes->calls().isEmpty()) state.SkipWithError(mensajes->messageTexts().join('\n').toUtf8().constData());
}

}  // namespace

BENCHMARK(BM_ViaFaltAbre)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
// The two arguments are the days loaded: one month and the full five years. Manual time leaves the
// bare statements out of the reported time.
BENCHMARK(BM_ViaFaltCarga)->Arg(31)->Arg(1827)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_HojaPrescripciones)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
