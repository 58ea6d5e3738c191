// Results that cost the program much memory as held, for the report screens'
// tests on both engines (SQLite file and MariaDB), shown by a screen in a
// process of its own (test::ChildProcess) that measures its peak and tells
// what came of it: "name=value" lines, "mensaje=" once per message box.
#pragma once
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "CellFit.h"
#include "PeakMemory.h"
#include "TestSupport.h"
#include "core/db/Connection.h"
#include "core/db/ReadOnly.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/grid/ReportGrid.h"

namespace pellavo::test {

// A result: its SQL on each engine, the rows it gives and what one of them
// costs as held; the longest value it holds, in UTF-8 bytes; and the row
// bound it is read under (0: the program's own).
struct ResultShape {
    const char* name;
    QString sqlite;
    QString mysql;
    qint64 rows;
    qint64 rowCost;
    qint64 longestValue = 0;
    qint64 rowBound = 0;

    const QString& sql(db::Engine engine) const { return engine == db::Engine::Sqlite ? sqlite : mysql; }
    // The rows a budget keeps (all of them, or a cut).
    qint64 rowsWithin(qint64 budget) const {
        const qint64 bound = rowBound > 0 ? rowBound : db::ReadBounds().rows;
        return std::min({rows, bound, budget / rowCost});
    }
};

namespace shapes {

inline QString columns(int n, const char* value) {
    QStringList c;
    for (int i = 1; i <= n; ++i) c << QStringLiteral("%1 AS c%2").arg(QLatin1String(value)).arg(i);
    return c.join(QStringLiteral(", "));
}

inline const QString kEndless = QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) ");

// `n` columns of empty texts, endless on SQLite, a million rows on MariaDB.
inline ResultShape emptyColumns(const char* name, int n) {
    return {name, kEndless + QStringLiteral("SELECT ") + columns(n, "''") + QStringLiteral(" FROM r"),
            QStringLiteral("SELECT ") + columns(n, "''") + QStringLiteral(" FROM seq_1_to_1000000"), 1'000'000,
            db::heldRowBytes(n)};
}

// A text of `millions` million letters a on the server, joined of REPEATs
// of a million each (the most a report's REPEAT builds).
inline QString serverMillions(int millions) {
    return QStringLiteral("CONCAT(") + QStringList(millions, QStringLiteral("repeat('a', 1000000)")).join(u", ") + u')';
}

// Four rows of a row number and a text of 60 MB. (A MariaDB server gives
// them only with a packet larger than its default: the tests' server has
// one of 128 MB.)
inline ResultShape sixtyMegabyteTexts() {
    return {"cuatro textos de 60 MB",
            kEndless + QStringLiteral("SELECT n AS fila, printf('%.*c', 60000000, 'a') AS texto FROM r LIMIT 4"),
            QStringLiteral("SELECT seq AS fila, %1 AS texto FROM seq_1_to_4").arg(serverMillions(60)), 4,
            db::heldRowBytes(2) + db::heldTextBytes(60'000'000), 60'000'000};
}

// Rows of a single empty text, read past the program's row bound so that
// the budget cuts them: what a row costs besides its values decides how
// many are kept.
inline ResultShape oneEmptyColumn() {
    return {"una columna vacia", kEndless + QStringLiteral("SELECT '' AS c1 FROM r"),
            QStringLiteral("SELECT '' AS c1 FROM seq_1_to_2000 a, seq_1_to_2000 b"), 4'000'000, db::heldRowBytes(1), 0, 4'000'000};
}

// A million rows of a number, a totalled number and a short text ("Maiz 0"
// to "Maiz 49").
inline ResultShape threeNarrowColumns() {
    return {"tres columnas angostas",
            kEndless + QStringLiteral("SELECT n AS id, n * 1.5 AS [kilos'], 'Maiz ' || (n % 50) AS alimento FROM r "
                                      "LIMIT 1000000"),
            QStringLiteral("SELECT seq AS id, seq * 1.5 AS [kilos'], concat('Maiz ', seq % 50) AS alimento FROM "
                           "seq_1_to_1000000"),
            1'000'000, db::heldRowBytes(3) + db::heldTextBytes(7)};
}

}  // namespace shapes

// What a measuring child wrote.
struct ChildFigures {
    QHash<QString, QString> values;
    QStringList messages;

    explicit ChildFigures(const QString& output) {
        for (const QString& line : output.split(u'\n')) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq <= 0) continue;
            if (line.startsWith(QLatin1String("mensaje="))) messages << line.mid(eq + 1);
            else values.insert(line.left(eq), line.mid(eq + 1));
        }
    }
    QString text(const char* name) const { return values.value(QLatin1String(name)); }
    qint64 number(const char* name) const { return text(name).toLongLong(); }
};

// The program's peak may grow by this much while a screen shows a shape:
// the budget of what the rows cost as held (768 MB) and a third more, for
// what a read holds for a moment and for the screen.
inline constexpr qint64 kShapePeakMb = 1024;
// And by no more than what its rows were counted to cost, besides the
// screen's own and what a read holds for a moment: the engine's copy of the
// value being read and the client's packet, each up to the longest value.
// A cost counted at half of what the rows really take passes this: the
// shapes cut by the budget then keep about twice their rows, the others
// hold twice what was counted.
inline constexpr qint64 kShapeScreenMb = 64;
inline qint64 shapePeakAllowedMb(const ResultShape& shape, qint64 rows) {
    return (rows * shape.rowCost + 2 * shape.longestValue) / (1 << 20) + kShapeScreenMb;
}
// Under AddressSanitizer the shapes run on a smaller budget: its allocator
// takes several times what the program does.
inline constexpr qint64 kAsanShapeBudget = qint64(128) << 20;
inline qint64 shapeBudget() { return kAddressSanitizer ? kAsanShapeBudget : db::ReadBounds().bytes; }

// The child's side, from the arguments the test gave: the company, what to
// show (SQL or a report's name), the budget (0: the program's own), the
// pictures' name and the row bound (0: the program's own). Its address space may grow by 3 GB at most, its message
// boxes are scripted, its program folder a temporary one.
class ShapeChild {
public:
    explicit ShapeChild(const QStringList& args) : m_args(args) {
        capAddressSpaceGrowth(qint64(3) << 30);
        if (args.value(2).toLongLong() > 0) m_bounds.bytes = args.value(2).toLongLong();
        if (args.value(4).toLongLong() > 0) m_bounds.rows = args.value(4).toLongLong();
    }
    // The bounds the screen reads within.
    const db::ReadBounds& bounds() const { return m_bounds; }
    QString company() const { return m_args.value(0); }
    QString what() const { return m_args.value(1); }
    void forgetMessages() { m_messages->clear(); }

    // Runs `work` on the shown screen with the peak measured, paints the
    // screen, and tells what the grid holds (and `more`, the screen's own
    // lines); then the screen's pictures at 1024x768 and 1366x768.
    void tell(QWidget& screen, const ui::ReportGrid& grid, const std::function<void()>& work,
              const std::function<void()>& more) {
        const PeakMeter peak;
        work();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        screen.grab();
        const qint64 paint = clock.elapsed();
        std::printf("filas=%d\npico_mb=%lld\npintar_ms=%lld\n", grid.recordCount(), peak.growthMb(), paint);
        if (grid.columnCount() > 0) std::printf("pie=%s\n", qPrintable(grid.column(0)->footerText()));
        for (const QString& m : m_messages->messageTexts()) std::printf("mensaje=%s\n", qPrintable(m));
        if (grid.recordCount() > 0 && grid.columnCount() > 1) {
            const ui::ReportItem* it = grid.record(0)->item(1);
            std::printf("largo=%lld\nmostrado=%lld\n", qint64(it->caption().size()), qint64(it->shownText().size()));
        }
        more();
        std::fflush(stdout);
        saveShot(&screen, m_args.value(3));
        screen.resize(1366, 768);
        QApplication::processEvents();
        saveShot(&screen, m_args.value(3) + QStringLiteral("_1366"));
    }

private:
    QStringList m_args;
    db::ReadBounds m_bounds;
    ProgramDir m_folder;
    ui::ScopedScriptedMessages m_messages;
};

// The test's side: `role` shows the shape (`what`: its SQL or a report of
// it) over `company` in a process of its own, on the shapes' budget. The
// rows it kept, its cut flag ("cortado") and footer, and its peak (not
// under AddressSanitizer) are checked here; the screen's messages by the
// caller, with `rows` and `cut` as expected.
struct ShapeRun {
    ChildFigures figures;
    qint64 rows = 0;
    bool cut = false;
};
inline ShapeRun runShape(const char* role, const QString& company, const QString& what, const ResultShape& shape,
                         const QString& picture) {
    const qint64 budget = shapeBudget();
    ShapeRun run{ChildFigures(QString()), shape.rowsWithin(budget), false};
    run.cut = run.rows < shape.rows;
    ChildProcess child(QString::fromLatin1(role), {company, what, QString::number(kAddressSanitizer ? budget : 0),
                                                   picture, QString::number(shape.rowBound)});
    const int end = child.finish(240'000);
    const QString output = child.output();
    run.figures = ChildFigures(output);
    const ChildFigures& r = run.figures;
    EXPECT_EQ(end, 0) << qPrintable(output);
    std::printf("%s: %lld filas, pico %lld MB, pintar %lld ms\n", shape.name, r.number("filas"), r.number("pico_mb"),
                r.number("pintar_ms"));
    EXPECT_GT(run.rows, 0);
    EXPECT_EQ(r.number("filas"), run.rows) << qPrintable(output);
    EXPECT_EQ(r.number("cortado"), run.cut ? 1 : 0);
    EXPECT_EQ(r.text("pie"), run.cut ? QStringLiteral("TOTAL PARCIAL") : QStringLiteral("TOTAL GENERAL"));
    if (kAddressSanitizer)
        std::printf("(AddressSanitizer: the peak is not checked, its allocator pads and keeps freed blocks)\n");
    else {
        EXPECT_LT(r.number("pico_mb"), kShapePeakMb) << qPrintable(output);
        EXPECT_LE(r.number("pico_mb"), shapePeakAllowedMb(shape, run.rows))
            << "the rows take more than they were counted to cost\n" << qPrintable(output);
    }
    return run;
}

// After sixtyMegabyteTexts(): each value is whole (export, print and totals
// read it) and its cell shows the start only, which is all a paint or a
// measure of it goes over.
inline void expectHugeTextsShownShort(const ShapeRun& run) {
    ASSERT_GT(run.rows, 0);
    EXPECT_EQ(run.figures.number("largo"), 60'000'000);
    EXPECT_EQ(run.figures.number("mostrado"), ui::ReportItem::kShownChars);
}

}  // namespace pellavo::test
