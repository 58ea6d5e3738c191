#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "core/ui/ScriptedMessages.h"
#include "feeds/FeedRecalc.h"
#include "recipes/StoredRecipeCalc.h"
#include "shell/CompanyCatalog.h"

using namespace pellavo;

namespace {

constexpr qint64 kMaiz = 2;  // the feed whose dry matter changes: in every recipe and concentrate

// A company database with 300 feeds, 80 concentrates of up to 15 components
// nested two deep (20 of them mixes) and 150 recipes of up to 25 lines.
struct Catalogo {
    QTemporaryDir dir;
    std::shared_ptr<db::Connection> conn;

    Catalogo() {
        shell::installCompanyCatalog();
        const QString path = dir.filePath(QStringLiteral("empresa.mdb"));
        schema::buildBlankDatabase(path, schema::companyCatalog());
        conn = db::openSqlite(path);
        db::Connection& c = *conn;
        db::Transaction tx(c);
        const QString alta = QStringLiteral(
            "insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, sobrante, rigurosidad, Total, "
            "inactivo) values (?, ?, ?, ?, ?, ?, 0, 10, 0, 0)");
        for (qint64 f = 2; f <= 300; ++f)
            c.execute(alta, {f, QStringLiteral("Alimento %1").arg(f), 0.25 + double(f % 70) / 100, -1, 0, 0});
        const QString componente =
            QStringLiteral("insert into detalle_concentrado (id_con, id_ali, prop, orden, prop_ms) values (?, ?, ?, ?, ?)");
        for (int k = 0; k < 80; ++k) {
            const qint64 id = 1000 + k;
            const bool mezcla = k >= 60;
            c.execute(alta, {id, QStringLiteral("Concentrado %1").arg(k), 0.85, 0, -1, mezcla ? -1 : 0});
            const int n = 8 + k % 8;  // 8 to 15 components
            const bool porMs = k % 3 == 0;
            for (int j = 0; j < n; ++j) {
                qint64 ali = 3 + (k * 7 + j * 13) % 297;
                if (j == 0) ali = kMaiz;
                // Second level: a concentrate of the first 30; mixes hold a second-level one.
                if (j == 1 && k >= 30) ali = 1000 + (k >= 60 ? 30 + k % 30 : k % 30);
                c.execute(componente, {id, ali, 100.0 / n, j + 1, porMs && j != 1 ? 5.0 + j : (porMs ? 5.0 : 0.0)});
            }
        }
        const QString receta = QStringLiteral(
            "insert into dietas (id_dieta, descripcion, fecha, ms, nominal, delpro) values (?, ?, ?, ?, ?, 0)");
        const QString linea = QStringLiteral(
            "insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, no_modif) "
            "values (?, ?, ?, ?, ?, ?, 0, 0)");
        for (int r = 0; r < 150; ++r) {
            const qint64 id = 5000 + r;
            c.execute(receta, {id, QStringLiteral("Receta %1").arg(r), QDate(2024, 3, 1), r % 3 ? -1 : 0,
                               r % 2 ? 40.0 + r % 10 : 0.0});
            const int n = 20 + r % 6;  // up to 25 lines
            for (int j = 0; j < n - 1; ++j) {
                qint64 ali = j == 0 ? kMaiz : (j % 5 == 0 ? 1000 + (r + j) % 80 : 3 + (r * 11 + j * 17) % 297);
                c.execute(linea, {id, ali, 0.5 + j % 4, 4.0, j + 1, 1.5 + j % 5});
            }
            c.execute(linea, {id, 1, 0.0, 0.0, n, 8.0});
        }
        tx.commit();
    }
};

// A change of one feed's dry matter, as the feed save runs it: the feed row,
// then the recipes and the concentrates that use it, in one transaction.
void BM_CambioMsAlimento(benchmark::State& state) {
    ui::ScopedScriptedMessages mensajes;
    Catalogo cat;
    db::Connection& c = *cat.conn;
    int n = 0;
    for (auto _ : state) {
        const double ms = n++ % 2 ? 0.35 : 0.36;
        db::Transaction tx(c);
        c.execute(QStringLiteral("update alimentos set ms = ? where id = ?"), {ms, kMaiz});
        feeds::Recalcular_Recetas(c, ms, kMaiz);
        feeds::Modificar_Concentrados(c, kMaiz);
        tx.commit();
    }
    if (!mensajes->calls().isEmpty()) state.SkipWithError(mensajes->messageTexts().join('\n').toUtf8().constData());
}
BENCHMARK(BM_CambioMsAlimento)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The herds screen's recipe list: every stored recipe calculated once.
void BM_CalcularMsTodasLasRecetas(benchmark::State& state) {
    ui::ScopedScriptedMessages mensajes;
    Catalogo cat;
    db::Connection& c = *cat.conn;
    for (auto _ : state) {
        for (int r = 0; r < 150; ++r) {
            double ms = 0;
            recipes::rodeos::Calcular_Ms(c, 5000 + r, ms, r % 2 ? 40.0 + r % 10 : 0.0);
        }
    }
    if (!mensajes->calls().isEmpty()) state.SkipWithError(mensajes->messageTexts().join('\n').toUtf8().constData());
}
BENCHMARK(BM_CalcularMsTodasLasRecetas)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
