// Report grid: filling, grouping and sorting 20,000 rows of 12 columns, and
// painting 20,000 long names that begin and end alike cut in a narrow column
// (after a fill, after a change of the grid's height, while its width is
// dragged and once the width settles); a report of 25,380 different herds
// and trips shown and its herd column dragged narrower.
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeView>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

#include "BenchSupport.h"
#include "FarmNames.h"

#include "core/ui/grid/ReportGrid.h"
#include "core/ui/controls/NameCut.h"

using pellavo::ui::ReportGrid;

namespace {

constexpr int kRowsGrid = 20000;
constexpr int kColumnsGrid = 12;

const QStringList& recipes() {
    static const QStringList list = [] {
        QStringList l;
        for (int i = 0; i < 40; ++i) l << QStringLiteral("Receta %1").arg(i * 7919 % 97);
        return l;
    }();
    return list;
}

void setColumns(ReportGrid& grid) {
    for (int c = 0; c < kColumnsGrid; ++c) grid.addColumn(c, QStringLiteral("Columna %1").arg(c), 60);
    grid.column(0)->setVisible(false);
}

// Values that fit their columns (a grid 1,200 pixels wide shares about 109
// pixels to each), so that a fill cuts no text whether the grid sizes its
// columns or not.
void fill(ReportGrid& grid) {
    const QStringList& names = recipes();
    const QDate first(2025, 1, 1);
    QVariantList values;
    for (int r = 0; r < kRowsGrid; ++r) {
        values.clear();
        values << r << first.addDays(r % 365) << names[r % names.size()]
               << QStringLiteral("Alimento %1").arg((r * 31) % 500) << double(r % 1000) * 1.5
               << QString::number((r * 17) % 10000) << (r * 13) % 7 << QStringLiteral("Turno %1").arg(r % 3)
               << double(r % 10000) / 8.0 << QStringLiteral("Op %1").arg(r % 25) << QString() << r % 2;
        grid.addRecord(values);
    }
}

// Fills the grid again and again, laying out and painting the first screen
// each time. Without sizing the grid stays inside a batch, which holds the
// widths back (and so never measures the cells) until its end: the
// difference between the two is what sizing the columns costs. Neither cuts
// a text: the columns hold their cells either way.
void fillAgain(benchmark::State& state, bool sizing) {
    if (!pellavo::bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    ReportGrid grid;
    setColumns(grid);
    grid.resize(1200, 800);
    grid.show();
    if (!sizing) {
        QCoreApplication::processEvents();
        grid.beginUpdate();
    }
    for (auto _ : state) {
        grid.clearRecords();
        fill(grid);
        grid.populate();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(grid.rowCount());
    }
}

void BM_GridFill(benchmark::State& state) { fillAgain(state, true); }
BENCHMARK(BM_GridFill)->Unit(benchmark::kMillisecond);

void BM_GridFillNoSizing(benchmark::State& state) { fillAgain(state, false); }
BENCHMARK(BM_GridFillNoSizing)->Unit(benchmark::kMillisecond);

void BM_GridGroup(benchmark::State& state) {
    if (!pellavo::bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    ReportGrid grid;
    setColumns(grid);
    grid.resize(1200, 800);
    grid.show();
    fill(grid);
    grid.populate();
    for (auto _ : state) {
        grid.clearGroupColumns();
        grid.addGroupColumn(grid.column(2));
        grid.populate();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(grid.rowCount());
    }
}
BENCHMARK(BM_GridGroup)->Unit(benchmark::kMillisecond);

// Sorts alternately by a text column and by a number column.
void BM_GridSort(benchmark::State& state) {
    if (!pellavo::bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    ReportGrid grid;
    setColumns(grid);
    grid.resize(1200, 800);
    grid.show();
    fill(grid);
    grid.populate();
    bool text = true;
    for (auto _ : state) {
        grid.sortBy(grid.column(text ? 3 : 4), text);
        text = !text;
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(grid.rowCount());
    }
}
BENCHMARK(BM_GridSort)->Unit(benchmark::kMillisecond);

// A grid fitted to its width whose pens' names are cut in their middle.
void setNameColumns(ReportGrid& grid) {
    grid.setFitColumnsToWidth(true);
    grid.setTextElideMode(Qt::ElideMiddle);
    grid.addColumn(0, QStringLiteral("Corral"), 100);
    grid.addColumn(1, QStringLiteral("Cabezas"), 40);
}

// 20,000 different pen names that begin and end alike.
void fillNames(ReportGrid& grid) {
    for (int r = 0; r < kRowsGrid; ++r)
        grid.addRecord({QStringLiteral("Corral del sector norte %1 de terminación").arg(r), r % 300});
    grid.populate();
}

// 20,000 different pen names that begin and end alike, cut in the middle to
// a grid 60 to 250 pixels wide, fitted to its width: the first paint after
// the rows are filled again cuts the column's names apart, once.
void BM_GridCutNamesApart(benchmark::State& state) {
    if (!pellavo::bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    ReportGrid grid;
    setNameColumns(grid);
    grid.resize(int(state.range(0)), 800);
    grid.show();
    for (auto _ : state) {
        grid.clearRecords();
        fillNames(grid);
        grid.view()->viewport()->grab();
        benchmark::DoNotOptimize(grid.rowCount());
    }
}
BENCHMARK(BM_GridCutNamesApart)->Arg(60)->Arg(100)->Arg(150)->Arg(250)->Unit(benchmark::kMillisecond);

// The same grid made taller and shorter again: its columns keep their
// widths, and their names keep their cuts.
void BM_GridCutNamesHeightChanged(benchmark::State& state) {
    if (!pellavo::bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    ReportGrid grid;
    setNameColumns(grid);
    grid.resize(150, 800);
    grid.show();
    fillNames(grid);
    for (const int height : {900, 800}) {  // laid out and painted at both heights once
        grid.resize(150, height);
        QCoreApplication::processEvents();
        grid.view()->viewport()->grab();
    }
    bool taller = true;
    for (auto _ : state) {
        grid.resize(150, taller ? 900 : 800);
        taller = !taller;
        QCoreApplication::processEvents();
        grid.view()->viewport()->grab();
        benchmark::DoNotOptimize(grid.rowCount());
    }
}
BENCHMARK(BM_GridCutNamesHeightChanged)->Unit(benchmark::kMillisecond);

// 20,000 names of a grid fitted to its width while the window's edge is
// dragged: each step narrows or widens the grid by 5 pixels, lays it out and
// paints it. Long names that begin and end alike, cut in the middle, against
// names that fit the column at every step ("Corral norte 19999", about as
// long as what the cut ones show): the cuts wait for the width to settle
// (the cells keep the cuts they had when the column is no narrower, else a
// plain cut), so a step costs about what the same step costs over names
// that fit. "cuts" counts the names cut apart during the drag.
void dragEdge(benchmark::State& state, bool longNames) {
    if (!pellavo::bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    ReportGrid grid;
    setNameColumns(grid);
    grid.resize(250, 800);
    grid.show();
    for (int r = 0; r < kRowsGrid; ++r)
        grid.addRecord({longNames ? QStringLiteral("Corral del sector norte %1 de terminación").arg(r)
                                  : QStringLiteral("Corral norte %1").arg(r),
                        r % 300});
    grid.populate();
    QCoreApplication::processEvents();
    grid.view()->viewport()->grab();  // cut once at the first width
    grid.setCutSettleDelay(3600 * 1000);
    const quint64 before = pellavo::ui::setsCutApart();
    int step = 0;
    for (auto _ : state) {
        const int width = 190 + 5 * std::abs(step++ % 24 - 12);  // 250 down to 190 and back
        grid.resize(width, 800);
        QCoreApplication::processEvents();
        grid.view()->viewport()->grab();
        benchmark::DoNotOptimize(grid.rowCount());
    }
    state.counters["cuts"] = double(pellavo::ui::setsCutApart() - before);  // names cut apart during the drag
}

void BM_GridDragEdgeCutNames(benchmark::State& state) { dragEdge(state, true); }
BENCHMARK(BM_GridDragEdgeCutNames)->Unit(benchmark::kMillisecond);

void BM_GridDragEdgeNamesFit(benchmark::State& state) { dragEdge(state, false); }
BENCHMARK(BM_GridDragEdgeNamesFit)->Unit(benchmark::kMillisecond);

// The same grid of 20,000 long names once its width settles at a new
// width: the names cut apart again (the study of them kept), laid out and
// painted.
void BM_GridCutNamesWidthSettled(benchmark::State& state) {
    if (!pellavo::bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    ReportGrid grid;
    setNameColumns(grid);
    grid.setCutSettleDelay(0);
    grid.resize(250, 800);
    grid.show();
    fillNames(grid);
    QCoreApplication::processEvents();
    grid.view()->viewport()->grab();
    bool narrow = true;
    for (auto _ : state) {
        grid.resize(narrow ? 200 : 250, 800);
        narrow = !narrow;
        for (int pass = 0; pass < 2; ++pass) QCoreApplication::processEvents();  // the width settles at once
        grid.view()->viewport()->grab();
        benchmark::DoNotOptimize(grid.rowCount());
    }
}
BENCHMARK(BM_GridCutNamesWidthSettled)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The report of unloads by herd and trip: 25,380 rows, every one its own
// herd and trip (FarmNames.h), its herd column cut in its middle.
constexpr int kHerdTrips = 25380;

QStringList herdTrips() {
    QStringList names;
    for (int i = 0; i < kHerdTrips; ++i) names << pellavo::test::farmHerdTrip(i);
    return names;
}

void fillHerdTrips(ReportGrid& grid, const QStringList& names) {
    grid.setTextElideMode(Qt::ElideMiddle);
    grid.addColumn(0, QStringLiteral("Rodeo"), 250);
    grid.addColumn(1, QStringLiteral("Kilos"), 60);
    for (int r = 0; r < names.size(); ++r) grid.addRecord({names[r], r % 500});
    grid.populate();
}

// The thread's CPU time and the wall clock of one frame, in milliseconds.
struct Frame {
    double wall = 0, cpu = 0;
};
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
template <typename F>
Frame frame(F&& f) {
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadCpuMs();
    f();
    return {double(wall.nsecsElapsed()) / 1e6, threadCpuMs() - cpu};
}

}  // namespace

// The report's 25,380 rows filled and shown in a grid fitted to a narrow
// width: the first paint studies the herd column's names and cuts them
// apart to its room. "bare_ms" is the bare work of the names in the same
// run: their study and one cutting to that room, without the grid.
void BM_GridHerdTripsShown(benchmark::State& state) {
    if (!pellavo::bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    const QStringList names = herdTrips();
    Frame longest;
    int room = 0;
    for (auto _ : state) {
        ReportGrid grid;
        grid.setFitColumnsToWidth(true);
        grid.resize(260, 600);
        grid.show();
        const Frame f = frame([&] {
            fillHerdTrips(grid, names);
            QCoreApplication::processEvents();
            grid.view()->viewport()->grab();
        });
        longest.wall = std::max(longest.wall, f.wall);
        longest.cpu = std::max(longest.cpu, f.cpu);
        room = grid.view()->header()->sectionSize(0) -
               2 * (grid.view()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    }
    const QFontMetrics fm(QApplication::font());
    const Frame bare = frame([&] { benchmark::DoNotOptimize(pellavo::ui::NameCutter(names).cut(fm, room).size()); });
    state.counters["room_px"] = room;
    state.counters["longest_wall_ms"] = longest.wall;
    state.counters["longest_cpu_ms"] = longest.cpu;
    state.counters["bare_ms"] = bare.wall;
    state.counters["ratio"] = longest.wall / std::max(bare.wall, 1e-3);
}
BENCHMARK(BM_GridHerdTripsShown)->Unit(benchmark::kMillisecond)->Iterations(3);

// The report's herd column dragged narrower by the user, from 250 to 110
// pixels 10 at a time, each step laid out and painted, then its width left
// to settle: the longest frame of the drag, the frame where the column's
// 25,380 names are cut apart once the width settles, and beside them, in the
// same run, the bare cutting of those names to that room.
void BM_GridHerdTripsNarrowingDrag(benchmark::State& state) {
    if (!pellavo::bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    const QStringList names = herdTrips();
    ReportGrid grid;
    grid.resize(700, 600);
    grid.show();
    fillHerdTrips(grid, names);
    QCoreApplication::processEvents();
    grid.view()->viewport()->grab();
    QHeaderView* h = grid.view()->header();
    Frame step, settle;
    int room = 0;
    for (auto _ : state) {
        h->resizeSection(0, 250);
        grid.setCutSettleDelay(0);
        QCoreApplication::processEvents();
        grid.view()->viewport()->grab();
        grid.setCutSettleDelay(3600 * 1000);
        for (int width = 240; width >= 110; width -= 10) {
            const Frame f = frame([&] {
                h->resizeSection(0, width);
                QCoreApplication::processEvents();
                grid.view()->viewport()->grab();
            });
            step.wall = std::max(step.wall, f.wall);
            step.cpu = std::max(step.cpu, f.cpu);
        }
        const Frame f = frame([&] {
            grid.setCutSettleDelay(0);
            QCoreApplication::processEvents();
            grid.view()->viewport()->grab();
        });
        settle.wall = std::max(settle.wall, f.wall);
        settle.cpu = std::max(settle.cpu, f.cpu);
        room = h->sectionSize(0) - 2 * (grid.view()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    }
    const pellavo::ui::NameCutter study(names);
    const QFontMetrics fm(grid.view()->font());
    const Frame bare = frame([&] { benchmark::DoNotOptimize(study.cut(fm, room).size()); });
    state.counters["longest_step_ms"] = step.wall;
    state.counters["settle_wall_ms"] = settle.wall;
    state.counters["settle_cpu_ms"] = settle.cpu;
    state.counters["bare_cut_ms"] = bare.wall;
    state.counters["ratio"] = settle.wall / std::max(bare.wall, 1e-3);
}
BENCHMARK(BM_GridHerdTripsNarrowingDrag)->Unit(benchmark::kMillisecond)->Iterations(3);
