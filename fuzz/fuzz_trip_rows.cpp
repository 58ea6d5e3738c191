// The tablet download's reading of the remote rows' values: a tablet reply
// framed and cut into its three lists, then laid into the download grid the
// way the download screen does it (fillFromTablet, the stored marks, the
// grid drawn), on a company file holding operators and a stored trip.
#include <cstddef>
#include <cstdint>

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include "core/db/Connection.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/VbError.h"
#include "exchange/TabletLink.h"
#include "exchange/TripDownload.h"

using namespace pellavo;
using namespace pellavo::exchange;

namespace {
std::shared_ptr<db::Connection> g_conn;
ui::ReportGrid* g_grid = nullptr;
}  // namespace

// The system's font configuration keeps a few blocks of its first look-up
// for good (inside libfontconfig, not this program).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept to the end of the process: nothing of the screen is torn down
    // while the fuzzer exits.
    new QApplication(*argc, *argv);
    static QTemporaryDir dir;
    g_conn = db::openSqlite(dir.filePath(QStringLiteral("empresa.mdb")), db::OpenMode::Create);
    g_conn->execute(QStringLiteral("PRAGMA synchronous = OFF"));
    // The two tables the grid reads: the operators' names and the trips stored.
    g_conn->execute(QStringLiteral("create table usuario (id integer primary key, nombre text, apellido text)"));
    g_conn->execute(QStringLiteral("insert into usuario values (7, 'Juan', 'Perez'), (9, '-', 'Anonimo')"));
    g_conn->execute(QStringLiteral("create table lectura_viajes (id integer primary key)"));
    g_conn->execute(QStringLiteral("insert into lectura_viajes values (501), (7)"));
    g_grid = new ui::ReportGrid;
    ui::ReportGrid& grid = *g_grid;
    grid.resize(1024, 600);
    // Font configuration is read (and partly kept for good) the first time
    // a text is laid out: done here once, not inside a run.
    prepararGrillaDescarga(grid);
    grid.addRecord({QStringLiteral("1"), QStringLiteral("05/03/2024"), QStringLiteral("Vacas ñ")});
    grid.populate();
    grid.grab();
    prepararGrillaDescarga(grid);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TabletReplyReader reader;
    if (reader.add(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))) != TabletReplyReader::State::Complete)
        return 0;
    const TabletLists lists = reader.lists();
    ui::ReportGrid& grid = *g_grid;
    // The columns and icons were laid out once (prepararGrillaDescarga looks
    // the icons up in the theme: slow, and no reading of the reply).
    grid.clearRecords();
    int steps = 0;
    DownloadProgress progress;
    progress.started = [](int) {};
    progress.step = [&steps](const QString& caption) { steps += caption.isEmpty() ? 0 : 1; };
    try {
        const DownloadResult r = fillFromTablet(grid, lists, *g_conn, progress);
        if (r.end == DownloadEnd::Complete && lists.ok()) Comparar_Guardados(*g_conn, grid);
    } catch (const VbError& e) {
        (void)e.description();  // the screen shows it; the rows read so far stay
    }
    // The rows' values as the grid keeps them (drawing them is the grid's own
    // business, left out to keep the runs fast).
    for (int i = 0; i < grid.recordCount(); ++i) {
        const ui::ReportRecord* r = grid.record(i);
        for (int k = 0; k < r->itemCount(); ++k) (void)r->item(k)->value().toString();
    }
    // The rows go with the input (the grid frees removed records at its next
    // populate): what one run allocates it also frees, so the fuzzer's leak
    // check, run again whenever an input ends holding more blocks than it
    // started with, is not run after every input.
    grid.clearRecords();
    grid.populate();
    return 0;
}
