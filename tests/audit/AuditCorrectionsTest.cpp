/*
 * Checks how corrections to audited trip lines are stored and shown, first through free functions
 * such as saveCorrection and completeWithSuggested, then through FrmAuditoria and its grid. Every
 * test starts from emptied tables refilled by fixture(). The helpers read the line, the history
 * table and the trip's stored totals straight from the database, so a grid that merely looks right
 * is not enough. Failures are forced with database triggers. Stored trip totals start at 0 in the
 * fixture, so an expected sum appears only after a correction has recomputed it, and a 0 means
 * nothing did.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeView>

#include "AuditDb.h"
#include "audit/AuditCorrections.h"
#include "audit/FrmAuditoria.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/Format.h"
#include "recipes/FrmHistorialModif.h"

using namespace pellavo;
using namespace pellavo::audit;
using pellavo::test::AuditDbTest;

namespace {

// The apostrophe would break a statement that pasted the name between quotes, and the history rows
// must give it back unchanged.
const QString kUsuario = QStringLiteral("O'Brien, Ana");

// Adds the signed-in user, the loaded fixture and database readers to AuditDbTest. GetParam()
// gives the engine a test runs on.
class Corrections : public AuditDbTest {
protected:
    // The base SetUp has to come first: it provides the connection and empties the tables that
    // fixture() fills. The user name set here is the one the screen tests expect in the history
    // rows.
    void SetUp() override {
        AuditDbTest::SetUp();
        m_usuario = G().Nombre_Usuario;
        G().Nombre_Usuario = kUsuario;
        G().Fecha_Datos_Reales = QDate(2024, 5, 6);
        fixture();
    }
    // The user name is put back before the base class lets go of the connection, so later suites
    // in the same process do not run as kUsuario.
    void TearDown() override {
        G().Nombre_Usuario = m_usuario;
        AuditDbTest::TearDown();
    }

    // Looks a line up by trip and name, because its id_mod is generated by the database. Where a
    // trip has the same name twice, nth counts from 0 in id order: "Rodeo A" with nth 1 is the
    // line of 101 heads in trip 101. The line must exist, as an empty result is not checked for.
    qint64 lineId(const QString& table, int trip, const QString& name, int nth = 0) {
        auto rs = conn().open(QStringLiteral("select id_mod from %1 where id_viaje = ? and Descripcion = ? order by "
                                             "id_mod")
                                  .arg(table),
                              {trip, name});
        for (int i = 0; i < nth; ++i) rs->moveNext();
        return rs->value(0).toLongLong();
    }
    // kg_real, cabezas (unloads) and estado of a line.
    QVariantList line(const QString& table, qint64 idMod) {
        // Loads have no heads column to read, so a load gives two values and an unload three.
        // Estado is last in both, which is what the loop below and callers using last() rely on.
        const QString cols = table == QLatin1String("lectura_carga") ? QStringLiteral("kg_real, estado")
                                                                     : QStringLiteral("kg_real, cabezas, estado");
        auto rs = conn().open(QStringLiteral("select %1 from %2 where id_mod = ?").arg(cols, table), {idMod});
        QVariantList out;
        // The bound i + 1 < fieldCount() stops before estado. The figures become doubles, so
        // expected lists must hold 100.0 and not 100. A null estado reads as an empty string and
        // matches QString().
        for (int i = 0; i + 1 < rs->fieldCount(); ++i) out << rs->value(i).toDouble();
        out << rs->value(rs->fieldCount() - 1).toString();  // estado
        return out;
    }
    // Reads the stored totals and not a sum over the lines, so it shows whether the correction
    // itself updated the trip.
    std::pair<double, double> tripTotals(int trip) {
        auto rs = conn().open(QStringLiteral("select kg_tot_real, cab_tot from lectura_viajes where id = ?"), {trip});
        return {rs->value(0).toDouble(), rs->value(1).toDouble()};
    }
    // Tabla, Id_Tabla, usuario, descripcion, val_ant, val_act of each history row, in order.
    QList<QStringList> history() {
        // The table is emptied before each test, so the size counts only this test's corrections.
        // Values come back as text, with the previous value at index 4 and the new one at index 5.
        QList<QStringList> out;
        auto rs = conn().open(QStringLiteral("select Tabla, Id_Tabla, usuario, descripcion, val_ant, val_act from "
                                             "historial_modificaciones order by Id"));
        for (; !rs->eof(); rs->moveNext()) {
            QStringList r;
            for (int i = 0; i < 6; ++i) r << rs->value(i).toString();
            out << r;
        }
        return out;
    }
    // Makes the next statement of the given kind fail (a trigger); the
    // returned guard drops the trigger.
    auto failOn(const QString& event) {
        // Each engine has its own way to raise an error inside a trigger. Both use the text 'falla
        // forzada', which the screen test looks for in the message shown.
        if (GetParam() == db::Engine::Sqlite)
            conn().execute(QStringLiteral("CREATE TRIGGER falla %1 BEGIN SELECT RAISE(ABORT, 'falla forzada'); END")
                               .arg(event));
        else
            conn().execute(QStringLiteral("CREATE TRIGGER falla %1 FOR EACH ROW SIGNAL SQLSTATE '45000' SET "
                                          "MESSAGE_TEXT = 'falla forzada'")
                               .arg(event));
        // The guard must be kept in a named variable, or the trigger is gone at once. Dropping it
        // matters beyond the test: the database is shared by the suite, and a second trigger of
        // the same name could not be created.
        return qScopeGuard([this] { conn().execute(QStringLiteral("DROP TRIGGER falla")); });
    }

    // Covers the whole of May 2024, which takes in trips 101 to 104 and leaves out 105 of 10 June.
    // Only the dates are set, so a filter or grouping chosen beforehand stays in force.
    static void loadRange(FrmAuditoria& s) {
        s.DTdesde->setValue(day(1));
        s.DThasta->setValue(day(31));
        s.CmdVer_Click();
    }
    // Takes the click handler of the wanted view as a member pointer and runs it before loading,
    // since the view chosen decides which lines are listed.
    static void loadView(FrmAuditoria& s, void (FrmAuditoria::*view)()) {
        (s.*view)();
        loadRange(s);
    }

    QString m_usuario;
};

}  // namespace

TEST_P(Corrections, EachKindWritesTheLineItsStateAHistoryRowAndTheTripTotalItFeeds) {
    struct Case {
        CorrectionKind kind;
        QString table, name;
        double anterior, nuevo;
        QString descripcion;
        std::pair<double, double> totals;  // kg_tot_real, cab_tot of trip 101 afterwards
    };
    // The cases run in this order on the same trip without a reset, so each expected total
    // includes the earlier ones: Silo stays at 110 kg in all three, giving 1250.
    const Case cases[] = {
        // Loads: the real total becomes the sum of the trip's loads.
        {CorrectionKind::KgCarga, "lectura_carga", "Silo", 125, 110, "modificacion de kilos reales",
         {1000 + 110 + 50 + 90, 0}},
        // Unload kilograms leave the trip's totals as they were.
        {CorrectionKind::KgDescarga, "lectura_descarga", "Rodeo A", 500, 480.5, "modificacion de Kg Reales",
         {1000 + 110 + 50 + 90, 0}},
        // Heads: the trip's heads become the sum over its unloads.
        {CorrectionKind::Cabezas, "lectura_descarga", "Rodeo B", 100, 90, "modificacion de Cabezas",
         {1000 + 110 + 50 + 90, 100 + 101 + 90}},
    };
    // A fixed moment with single-digit minutes and seconds, so the stored time text must show its
    // zero padding.
    const QDateTime when(QDate(2024, 6, 1), QTime(14, 5, 9));
    int rows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descripcion.toStdString());
        EXPECT_EQ(correctionTable(c.kind), c.table);
        EXPECT_EQ(correctionDescription(c.kind), c.descripcion);
        const qint64 id = lineId(c.table, 101, c.name);
        saveCorrection(conn(), {c.kind, id, c.anterior, c.nuevo}, kUsuario, when);
        const QVariantList l = line(c.table, id);
        EXPECT_EQ(l.last().toString(), kEstadoModif);
        // Heads are the second value line() returns for an unload, kilograms the first for either
        // table.
        EXPECT_EQ(c.kind == CorrectionKind::Cabezas ? l[1].toDouble() : l[0].toDouble(), c.nuevo);
        EXPECT_EQ(tripTotals(101), c.totals);
        const auto h = history();
        // Each case must add exactly one row. This is an ASSERT because last() on an empty list is
        // not allowed.
        ASSERT_EQ(h.size(), ++rows);
        EXPECT_EQ(h.last(), (QStringList{c.table, QString::number(id), kUsuario, c.descripcion,
                                         CStr(QVariant(c.anterior)), CStr(QVariant(c.nuevo))}));
    }
    EXPECT_EQ(history()[1][5], "480,5");  // the locale's number text
    // Day without time, time as text.
    auto rs = conn().open("select fecha, hora from historial_modificaciones");
    // The first row is enough and needs no ordering, as all three corrections were saved with the
    // same moment.
    EXPECT_EQ(rs->value(0).toDateTime(), QDateTime(QDate(2024, 6, 1), QTime(0, 0)));
    EXPECT_EQ(rs->value(1).toString(), "14:05:09");
    // The history keeps the number as text with a comma, while the line itself must hold the
    // number 480.5.
    EXPECT_EQ(scalar("select kg_real from lectura_descarga where id_mod = ?",
                     {lineId("lectura_descarga", 101, "Rodeo A")})
                  .toDouble(),
              480.5);
}

TEST_P(Corrections, TwoCorrectionsOfALineChainTheirValues) {
    const qint64 id = lineId("lectura_carga", 101, "Maiz");
    // Maiz goes 1000 to 990 to 1005. The second row's previous value must be the same text as the
    // first row's new one, and the total ends at 1005 + 125 + 50 + 90 = 1270, with no trace of
    // 990.
    saveCorrection(conn(), {CorrectionKind::KgCarga, id, 1000, 990}, kUsuario, QDateTime::currentDateTime());
    saveCorrection(conn(), {CorrectionKind::KgCarga, id, 990, 1005}, kUsuario, QDateTime::currentDateTime());
    const auto h = history();
    ASSERT_EQ(h.size(), 2);
    EXPECT_EQ(h[1][4], h[0][5]);
    EXPECT_EQ(tripTotals(101).first, 1005 + 125 + 50 + 90);
}

// Whatever statement fails, the line, its history and the trip's totals
// stay as they were.
TEST_P(Corrections, AForcedFailureChangesNothing) {
    struct Case {
        CorrectionKind kind;
        QString table, name, failing;
    };
    // The failing statement is chosen by what each kind writes. Unload kilograms never update the
    // trip, so that case has to fail on the history insert instead.
    const Case cases[] = {
        {CorrectionKind::KgCarga, "lectura_carga", "Silo", "BEFORE UPDATE ON lectura_viajes"},  // the last statement
        {CorrectionKind::Cabezas, "lectura_descarga", "Rodeo A", "BEFORE UPDATE ON lectura_viajes"},
        {CorrectionKind::KgDescarga, "lectura_descarga", "Rodeo A", "BEFORE INSERT ON historial_modificaciones"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing.toStdString());
        const qint64 id = lineId(c.table, 101, c.name);
        const QVariantList before = line(c.table, id);
        const auto totals = tripTotals(101);
        {
            // The inner block ends the guard's life before the checks, so the trigger is dropped
            // and its name is free for the next case.
            const auto dropped = failOn(c.failing);
            // The new value 2 differs from every stored figure used here, so a write that was not
            // rolled back would show in the comparisons below.
            EXPECT_THROW(saveCorrection(conn(), {c.kind, id, 1, 2}, kUsuario, QDateTime::currentDateTime()), VbError);
            // The completion always runs on the Silo load, whatever the case's own kind.
            // Completing a load writes both history and trip total, so either trigger stops it.
            EXPECT_THROW(completeWithSuggested(conn(), CorrectionKind::KgCarga,
                                               {lineId("lectura_carga", 101, "Silo")}, kUsuario,
                                               QDateTime::currentDateTime()),
                         VbError);
        }
        EXPECT_EQ(line(c.table, id), before);
        EXPECT_EQ(line("lectura_carga", lineId("lectura_carga", 101, "Silo"))[0].toDouble(), 125.0);
        EXPECT_EQ(tripTotals(101), totals);
        EXPECT_TRUE(history().isEmpty());
        // A failed save must also close its transaction; one left open would swallow the work of
        // the next case.
        EXPECT_EQ(conn().transactionLevel(), 0);
    }
    // A line deleted meanwhile: refused, nothing written.
    try {
        // No line has this id. The error number matters as well as the throw, hence the try block
        // in place of EXPECT_THROW.
        saveCorrection(conn(), {CorrectionKind::KgCarga, 999999, 1, 2}, kUsuario, QDateTime::currentDateTime());
        ADD_FAILURE() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), err::BofOrEof);
    }
    EXPECT_TRUE(history().isEmpty());
}

TEST_P(Corrections, EntriesThatAreNoNumberOfZeroOrMoreAreRefused) {
    struct Case {
        QString typed;
        CorrectionKind kind;
        std::optional<double> read;
    };
    const Case cases[] = {
        {"120", CorrectionKind::KgCarga, 120},
        {"0", CorrectionKind::KgDescarga, 0},
        {"12.5", CorrectionKind::KgCarga, 12.5},  // a typed point is the decimal mark
        {"12,5", CorrectionKind::KgDescarga, 12.5},
        {" 80 ", CorrectionKind::Cabezas, 80},
        {"12,5", CorrectionKind::Cabezas, std::nullopt},  // heads are whole
        {"abc", CorrectionKind::KgCarga, std::nullopt},
        {"", CorrectionKind::KgCarga, std::nullopt},
        {"-3", CorrectionKind::KgDescarga, std::nullopt},
        {"-3", CorrectionKind::Cabezas, std::nullopt},
        {"1e3", CorrectionKind::KgCarga, std::nullopt},
        {"12a", CorrectionKind::Cabezas, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QString message;
        // Entries pass through two steps, as typed text would: normalizing turns the point into a
        // comma, so "12.5" becomes "12,5", and only then is the number read. The reader never sees
        // a point here.
        const QString normal = normalizeCorrectionEntry(c.typed);
        EXPECT_FALSE(normal.contains('.'));
        // Compares optionals, so a refused entry must give nullopt and not 0, which is a valid
        // correction. The message is filled only on refusal.
        EXPECT_EQ(readCorrectionEntry(normal, c.kind, &message), c.read);
        if (c.read)
            EXPECT_TRUE(message.isEmpty());
        else
            EXPECT_EQ(message, c.kind == CorrectionKind::Cabezas
                                   ? "Las cabezas deben ser un numero entero mayor o igual a 0"
                                   : "Los kilos reales deben ser un numero mayor o igual a 0");
    }
}

TEST_P(Corrections, CompletionWritesTheSuggestedKilosAsShownOfEachLineInOneGo) {
    // A fifth load for trip 101, whose suggested 100.4 kg has a fraction that the other loads
    // lack.
    const qint64 frac = load(101, 1, QStringLiteral("Maiz"), 100.4, 90, at(8, 20), 1);
    const qint64 silo = lineId("lectura_carga", 101, "Silo");
    const qint64 maiz = lineId("lectura_carga", 101, "Maiz");  // already equal: still recorded
    const qint64 other = lineId("lectura_carga", 102, "Maiz");
    // Mixes a fraction, a plain difference, an id that does not exist, a line already equal and a
    // line of another trip, to show that one call can span trips.
    const auto done = completeWithSuggested(conn(), CorrectionKind::KgCarga, {frac, silo, 424242, maiz, other},
                                            kUsuario, QDateTime::currentDateTime());
    // Results keep the order of the ids given, without the missing one: frac, Silo, Maiz, then the
    // load of trip 102.
    ASSERT_EQ(done.size(), 4u);  // the missing line passed over
    EXPECT_EQ(done[0].idMod, frac);
    EXPECT_EQ(done[0].anterior, 90.0);
    EXPECT_EQ(done[0].nuevo, 100.0);  // the whole kilograms shown, not 100.4
    EXPECT_EQ(line("lectura_carga", frac), (QVariantList{100.0, kEstadoModif}));
    EXPECT_EQ(line("lectura_carga", silo), (QVariantList{100.0, kEstadoModif}));
    // Both trips are recomputed. Sal and Nucleo were not in the list and keep 50 and 90, so trip
    // 101 comes to 1340.
    EXPECT_EQ(tripTotals(101).first, 1000 + 100 + 50 + 90 + 100);
    EXPECT_EQ(tripTotals(102).first, 200.0);
    const auto h = history();
    ASSERT_EQ(h.size(), 4);
    EXPECT_EQ(h[0], (QStringList{"lectura_carga", QString::number(frac), kUsuario, "modificacion de kilos reales",
                                 "90", "100"}));
    // The third row is Maiz, already at its suggested 1000 kg: previous and new values are the
    // same, yet the row is written.
    EXPECT_EQ(h[2][4], h[2][5]);

    // Unload lines: the trip's totals stay.
    const qint64 a = lineId("lectura_descarga", 101, "Rodeo A", 1);
    completeWithSuggested(conn(), CorrectionKind::KgDescarga, {a}, kUsuario, QDateTime::currentDateTime());
    EXPECT_EQ(line("lectura_descarga", a), (QVariantList{500.0, 101.0, kEstadoModif}));
    EXPECT_EQ(history().last()[3], "modificacion de Kg Reales");
    EXPECT_EQ(tripTotals(101).second, 0.0);
}

// ---- The screen --------------------------------------------------------------

TEST_P(Corrections, EditingKgRealesOfALoadSavesItAndRedrawsTheLine) {
    FrmAuditoria s;
    loadView(s, &FrmAuditoria::OptCargas_Click);
    ui::ReportGrid& g = *s.Report;
    ui::ReportRecord* r = g.record(1);  // Silo 100/125, strictness 5
    ASSERT_EQ(r->text(colc::Alimento), "Silo");
    // Taken before any edit, since the database checks below need the line's key and not its place
    // in the grid.
    const qint64 id = r->item(colc::IdMod)->value().toLongLong();

    // Letters are refused with a message; nothing changes.
    const int before = messages().size();
    // applyEdit returns false when the change is refused, and the cell keeps its old text.
    EXPECT_FALSE(g.applyEdit(1, colc::KgReal, QStringLiteral("abc")));
    EXPECT_EQ(messages().mid(before), QStringList{"Los kilos reales deben ser un numero mayor o igual a 0"});
    EXPECT_EQ(r->text(colc::KgReal), "125");
    EXPECT_EQ(line("lectura_carga", id), (QVariantList{125.0, QString()}));
    EXPECT_TRUE(history().isEmpty());

    // A number equal to the suggested kilograms: no difference, full score.
    EXPECT_TRUE(g.applyEdit(1, colc::KgReal, QStringLiteral("100")));
    EXPECT_EQ(r->text(colc::KgReal), "100");
    EXPECT_EQ(r->item(colc::Dif)->value().toDouble(), 0.0);
    EXPECT_EQ(r->text(colc::DifPct), "0,00");
    EXPECT_EQ(r->text(colc::Puntos), "10,0");
    EXPECT_EQ(r->item(colc::IdViaje)->icon(), 1);
    EXPECT_EQ(r->text(colc::Estado), "modif");
    ASSERT_EQ(r->item(colc::Estado)->buttonCount(), 1);
    EXPECT_EQ(r->item(colc::Estado)->button(0).icon, 2);
    EXPECT_EQ(line("lectura_carga", id), (QVariantList{100.0, kEstadoModif}));
    EXPECT_EQ(tripTotals(101).first, 1000 + 100 + 50 + 90);

    // A typed point is the decimal mark; the grid shows whole kilograms.
    EXPECT_TRUE(g.applyEdit(1, colc::KgReal, QStringLiteral("1234.6")));
    EXPECT_EQ(r->text(colc::KgReal), "1.235");
    // The difference is in whole kilograms, 1235 - 100 = 1135, and so is the percentage: the
    // stored 1234.6 would have given 1.134,60. The database keeps the fraction that the grid
    // rounds away.
    EXPECT_EQ(r->item(colc::Dif)->value().toDouble(), 1135.0);
    EXPECT_EQ(r->text(colc::DifPct), "1.135,00");
    EXPECT_EQ(r->text(colc::Puntos), "0,0");
    EXPECT_EQ(r->item(colc::IdViaje)->icon(), 3);
    EXPECT_EQ(line("lectura_carga", id)[0].toDouble(), 1234.6);
    const auto h = history();
    ASSERT_EQ(h.size(), 2);
    EXPECT_EQ(h[0], (QStringList{"lectura_carga", QString::number(id), kUsuario, "modificacion de kilos reales", "125",
                                 "100"}));
    // The previous value of the second edit is what the first one saved, not the 125 the view was
    // loaded with.
    EXPECT_EQ(h[1][4], "100");
    EXPECT_EQ(h[1][5], "1234,6");

    // The state button of the corrected line opens its history about 300 ms later.
    QStringList listed;
    // This handler takes the place of opening a window: it loads the history form without showing
    // it and notes each row as "previous->inserted".
    s.verHistorial = [&](const QString& tabla, const QString& idText) {
        recipes::FrmHistorialModif v;
        v.Tabla = tabla;
        v.Id = idText;
        v.Form_Load();
        for (int i = 0; i < v.Report->recordCount(); ++i)
            listed << v.Report->record(i)->text(recipes::FrmHistorialModif::ColAnterior) + "->" +
                          v.Report->record(i)->text(recipes::FrmHistorialModif::ColInsertado);
    };
    QElapsedTimer clock;
    clock.start();
    // The list must still be empty right after the click, as the opening is delayed by a timer.
    // The lower bound of 250 ms leaves room for timer inaccuracy, and the timer must have stopped
    // afterwards.
    s.Report_ItemButtonClick(1, colc::Estado, 0);
    EXPECT_EQ(s.QA, 1);
    EXPECT_TRUE(listed.isEmpty());
    EXPECT_TRUE(test::processEventsUntil([&] { return !listed.isEmpty(); }));
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_EQ(listed.size(), 2);
    // Looks for the entry anywhere in the list, so the order in which the history form shows its
    // rows is left open.
    EXPECT_TRUE(listed.contains("125->100"));
    EXPECT_FALSE(s.Timer1->isActive());

    // The reload scores the line from what was stored.
    s.CmdVer_Click();
    // Records are fetched from the grid again, because r was taken before the reload.
    EXPECT_EQ(g.record(1)->text(colc::KgReal), "1.235");
    EXPECT_EQ(g.record(1)->text(colc::Estado), "modif");
}

TEST_P(Corrections, UnloadEditsOfHeadsAndKilosTouchOnlyWhatTheyFeed) {
    FrmAuditoria s;
    loadView(s, &FrmAuditoria::OptDescargas_Click);
    ui::ReportGrid& g = *s.Report;
    ui::ReportRecord* r = g.record(1);  // Rodeo A 500/450, 101 heads, score 9.0
    const qint64 id = r->item(cold::IdMod)->value().toLongLong();

    // Heads: whole numbers only; the score and grade stay.
    EXPECT_FALSE(g.applyEdit(1, cold::Cabezas, QStringLiteral("99.5")));
    EXPECT_EQ(messages().last(), "Las cabezas deben ser un numero entero mayor o igual a 0");
    EXPECT_TRUE(g.applyEdit(1, cold::Cabezas, QStringLiteral("99")));
    EXPECT_EQ(r->text(cold::Cabezas), "99");
    EXPECT_EQ(r->text(cold::Puntos), "9,0");
    EXPECT_EQ(r->item(cold::IdViaje)->icon(), 1);
    EXPECT_EQ(r->item(cold::Dif)->value().toDouble(), -50.0);
    EXPECT_EQ(r->text(cold::Estado), "modif");
    EXPECT_EQ(r->item(cold::Estado)->button(0).icon, 2);
    EXPECT_EQ(line("lectura_descarga", id), (QVariantList{450.0, 99.0, kEstadoModif}));
    // Heads are summed over the three unloads, 100 + 99 + 100 = 299. The trip's kilograms remain
    // at the fixture's 0, since they come from loads alone.
    EXPECT_EQ(tripTotals(101), std::make_pair(0.0, 100.0 + 99 + 100));

    // Kilograms: scored loosely; the trip's kilograms stay.
    EXPECT_TRUE(g.applyEdit(1, cold::KgReal, QStringLiteral("500")));
    EXPECT_EQ(r->text(cold::Puntos), "10,0");
    EXPECT_EQ(r->text(cold::DifPct), "0,00");
    EXPECT_EQ(line("lectura_descarga", id), (QVariantList{500.0, 99.0, kEstadoModif}));
    EXPECT_EQ(tripTotals(101).first, 0.0);
    const auto h = history();
    ASSERT_EQ(h.size(), 2);
    EXPECT_EQ(h[0][3], "modificacion de Cabezas");
    EXPECT_EQ(h[0][4], "101");
    EXPECT_EQ(h[1][3], "modificacion de Kg Reales");

    // Nothing suggested: the percent shows 0.
    ui::ReportRecord* b = g.record(2);  // Rodeo B 0/20
    // Rodeo B has 0 kg suggested, so a percentage would divide by zero. The difference is still
    // worked out, 30 - 0.
    EXPECT_TRUE(g.applyEdit(2, cold::KgReal, QStringLiteral("30")));
    EXPECT_EQ(b->text(cold::DifPct), "0,00");
    EXPECT_EQ(b->item(cold::Dif)->value().toDouble(), 30.0);

    // The other cells of a line view, and the trips view, save nothing.
    ui::ReportValueChange other{0, cold::Operario, g.record(0), g.record(0)->item(cold::Operario),
                                QStringLiteral("x"), false};
    s.report_ValueChanging(other);
    EXPECT_FALSE(other.cancel);
    loadView(s, &FrmAuditoria::OpTViajes_Click);
    ui::ReportValueChange trip{0, colv::KgCarga, s.Report->record(0), s.Report->record(0)->item(colv::KgCarga),
                               QStringLiteral("5"), false};
    s.report_ValueChanging(trip);
    EXPECT_FALSE(trip.cancel);
    // Two edits of Rodeo A and one of Rodeo B; neither of the direct calls added a row.
    EXPECT_EQ(history().size(), 3);
}

TEST_P(Corrections, AFailedSaveLeavesTheGridAndTheDatabaseAsTheyWere) {
    FrmAuditoria s;
    loadView(s, &FrmAuditoria::OptCargas_Click);
    ui::ReportGrid& g = *s.Report;
    const qint64 id = g.record(1)->item(colc::IdMod)->value().toLongLong();
    {
        // The trip total is written last, so the line and its history row have already been
        // changed inside the transaction when this fails.
        const auto dropped = failOn(QStringLiteral("BEFORE UPDATE ON lectura_viajes"));
        EXPECT_FALSE(g.applyEdit(1, colc::KgReal, QStringLiteral("100")));
    }
    ASSERT_FALSE(messages().isEmpty());
    // Only the ending and the trigger's own text are compared, so the test does not depend on how
    // an engine words the rest.
    EXPECT_TRUE(messages().last().endsWith(") in procedure report_ValueChanging of Formulario FrmAuditoria"))
        << messages().last().toStdString();
    EXPECT_TRUE(messages().last().contains("falla forzada"));
    EXPECT_EQ(g.record(1)->text(colc::KgReal), "125");
    EXPECT_EQ(g.record(1)->text(colc::Puntos), "5,0");
    EXPECT_EQ(g.record(1)->text(colc::Estado), "");
    // The grid and the database must agree after the failure: both still hold 125 kg and no state.
    EXPECT_EQ(line("lectura_carga", id), (QVariantList{125.0, QString()}));
    EXPECT_TRUE(history().isEmpty());
    EXPECT_EQ(tripTotals(101).first, 0.0);
}

// The completion on a grouped grid with its totals: every selected reading
// line, and nothing else, gets its suggested kilograms; scores stay.
TEST_P(Corrections, CompletionOnAMixedSelectionSkipsGroupAndTotalRows) {
    FrmAuditoria s;
    s.OptCargas_Click();
    // Grouping is chosen before loading. Grouped by feed, the view gains a total for each of Maiz,
    // Silo, Sal and Nucleo, hence the four totals counted below.
    s.CmbColum->setCurrentIndex(s.CmbColum->findText(QStringLiteral("Alimento")));
    loadRange(s);
    s.T1_Timer();
    ui::ReportGrid& g = *s.Report;
    // The groups are opened first, so that the walk over the rows reaches the lines inside them.
    g.expandAll();
    int lines = 0, totals = 0, groups = 0;
    for (int i = 0; i < g.rowCount(); ++i) {
        ui::ReportRow row = g.row(i);
        row.setSelected(true);
        if (row.isGroupRow()) ++groups;
        else if (row.record()->text(0) == kTotalGrupal) ++totals;
        else ++lines;
    }
    // Four loads of trip 101 and one of trip 102. These counts prove that the selection really is
    // mixed; without them the test could pass with no total row selected.
    ASSERT_EQ(lines, 5);
    ASSERT_EQ(totals, 4);
    ASSERT_GT(groups, 0);
    QStringList scores;
    // Indexed by record, totals included, so the comparison after the completion relies on the
    // records keeping their order.
    for (int i = 0; i < g.recordCount(); ++i) scores << g.record(i)->text(colc::Puntos);
    const int before = messages().size();
    s.mnucomp_Click();
    EXPECT_EQ(messages().size(), before);
    EXPECT_EQ(history().size(), 5);
    // Includes the lines that already matched, Maiz and Sal of trip 101. Maiz also loses its
    // earlier state "M" to 'modif'.
    EXPECT_EQ(scalar("select count(*) from lectura_carga where kg_real = kg_sug and estado = 'modif'").toInt(), 5);
    EXPECT_EQ(tripTotals(101).first, 1000 + 100 + 50 + 100);
    EXPECT_EQ(tripTotals(102).first, 200.0);
    for (int i = 0; i < g.recordCount(); ++i) {
        ui::ReportRecord* r = g.record(i);
        if (r->text(0) == kTotalGrupal) {
            EXPECT_NE(r->text(colc::Estado), "modif");
            continue;
        }
        SCOPED_TRACE(r->text(colc::Alimento).toStdString());
        EXPECT_EQ(r->text(colc::KgReal), r->text(colc::KgSug));
        EXPECT_EQ(r->item(colc::Dif)->value().toDouble(), 0.0);
        EXPECT_EQ(r->text(colc::Estado), "modif");
        EXPECT_EQ(r->text(colc::Puntos), scores[i]);  // until the view is loaded again
    }

    // Nothing selected: only the grid is rebuilt.
    g.clearSelection();
    s.mnucomp_Click();
    EXPECT_EQ(history().size(), 5);

    // A failure is reported and rolls the whole completion back.
    loadView(s, &FrmAuditoria::OptDescargas_Click);
    for (int i = 0; i < g.rowCount(); ++i) g.row(i).setSelected(true);
    {
        // The first history insert fails, so no line may keep its new kilograms or state. Rodeo B
        // carried 'modif' from the start, which leaves a count of 1.
        const auto dropped = failOn(QStringLiteral("BEFORE INSERT ON historial_modificaciones"));
        s.mnucomp_Click();
    }
    // The completion words its error message differently from the cell edit, which says "in
    // procedure".
    EXPECT_TRUE(messages().last().contains("en procedimiento mnucomp_Click de Formulario FrmAuditoria"));
    EXPECT_EQ(scalar("select count(*) from lectura_descarga where estado = 'modif'").toInt(), 1);  // the fixture's
    EXPECT_EQ(history().size(), 5);
}

// A suggested figure with a fraction: the line gets the whole kilograms the
// row shows, its difference 0, and keeps the score and grade shown until
// the view is loaded again, which scores the stored kilograms.
TEST_P(Corrections, CompletionWritesTheWholeKilosShownAndKeepsTheScoreShown) {
    const qint64 frac = load(101, 1, QStringLiteral("Maiz"), 100.4, 90, at(8, 20), 1);
    FrmAuditoria s;
    loadView(s, &FrmAuditoria::OptCargas_Click);
    ui::ReportGrid& g = *s.Report;
    g.clearSelection();
    ui::ReportRecord* r = nullptr;
    for (int i = 0; i < g.rowCount(); ++i) {
        ui::ReportRow row = g.row(i);
        // Group rows are passed over before record() is used; the order of the two conditions
        // matters.
        if (row.isGroupRow() || row.record()->item(colc::IdMod)->value().toLongLong() != frac) continue;
        row.setSelected(true);
        r = row.record();
    }
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->text(colc::KgSug), "100");
    const QString puntos = r->text(colc::Puntos);
    const int grade = r->item(colc::IdViaje)->icon();
    // The score a reload should give: 100 kg real against 100.4 suggested, at the strictness of 10
    // that the fixture gives Maiz.
    const LineScore after = calcularPuntaje(100, 100.4, true, 10);
    // If both scores read the same, the later check that the score stays would prove nothing.
    ASSERT_NE(Format(after.puntaje, QStringLiteral("0.0")), puntos);  // the fixture shows the difference

    s.mnucomp_Click();
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(line("lectura_carga", frac), (QVariantList{100.0, kEstadoModif}));
    EXPECT_EQ(history().last(), (QStringList{"lectura_carga", QString::number(frac), kUsuario,
                                             "modificacion de kilos reales", "90", "100"}));
    EXPECT_EQ(tripTotals(101).first, 1000 + 125 + 50 + 90 + 100);
    // r was taken before the completion, so these checks also need the completion to update the
    // existing record and not replace it.
    EXPECT_EQ(r->text(colc::KgReal), "100");
    EXPECT_EQ(r->text(colc::Dif), "0");
    EXPECT_EQ(r->text(colc::DifPct), "0,00");
    EXPECT_EQ(r->text(colc::Estado), "modif");
    EXPECT_EQ(r->text(colc::Puntos), puntos);
    EXPECT_EQ(r->item(colc::IdViaje)->icon(), grade);

    s.CmdVer_Click();
    for (int i = 0; i < g.recordCount(); ++i) {
        if (g.record(i)->item(colc::IdMod)->value().toLongLong() == frac) {
            EXPECT_EQ(g.record(i)->text(colc::Puntos), Format(after.puntaje, QStringLiteral("0.0")));
        }
    }
}

// A saved edit keeps the rows and the selection, so Enter opens the next
// row's cell for the next value.
TEST_P(Corrections, EnterAfterASavedEditEditsTheNextRow) {
    FrmAuditoria s;
    s.resize(1024, 768);
    // The window has to be shown, because the editor count below uses isVisible(), which is false
    // for any child of a hidden window.
    s.show();
    loadView(s, &FrmAuditoria::OptCargas_Click);
    ui::ReportGrid& g = *s.Report;
    g.clearSelection();
    g.row(1).setSelected(true);
    // The form's handlers are called directly with the row and the key, so no real key events are
    // needed.
    s.Report_BeginEdit(1, colc::KgReal);
    EXPECT_TRUE(g.applyEdit(1, colc::KgReal, QStringLiteral("100")));
    EXPECT_EQ(g.selectedRows(), QList<int>{1});
    s.Report_KeyUp(Qt::Key_Return);
    EXPECT_EQ(g.selectedRows(), QList<int>{2});
    int editors = 0;  // the in-place editor open on the next row
    // Qt makes in-place editors children of the view's viewport. Hidden ones are not counted, so
    // exactly one open editor is expected, on row 2.
    for (QLineEdit* e : g.view()->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) ++editors;
    EXPECT_EQ(editors, 1);
    EXPECT_EQ(g.focusedRow(), 2);
    s.close();
}

// The footers follow every correction at once, from the stored figures of
// the lines the view lists (a line the filters leave out counts nothing);
// a total that rounds to nothing shows 0.
TEST_P(Corrections, FootersFollowEachCorrection) {
    const qint64 frac = load(101, 1, QStringLiteral("Maiz"), 100.4, 90, at(8, 20), 1);
    FrmAuditoria s;
    s.OptCargas_Click();
    s.Cmbesce->setCurrentIndex(s.Cmbesce->findText(QStringLiteral("Invierno")));  // trip 102 left out
    loadRange(s);
    ui::ReportGrid& g = *s.Report;
    // Footer texts of the columns asked for, in the order given.
    auto pies = [&](std::initializer_list<int> cols) {
        QStringList out;
        for (int c : cols) out << g.columnByItemIndex(c)->footerText();
        return out;
    };
    // Finds a line's row from its id, or -1 if the view does not list it. It reads the record of
    // every row, so it suits only an ungrouped grid.
    auto fila = [&](qint64 idMod) {
        for (int i = 0; i < g.rowCount(); ++i)
            if (g.row(i).record()->item(colc::IdMod)->value().toLongLong() == idMod) return i;
        return -1;
    };
    // Loaded: 1000 + 100 + 50 + 100 + 100.4 suggested, 1000 + 125 + 50 + 90 + 90 real.
    EXPECT_EQ(pies({colc::IdViaje, colc::KgPres, colc::KgSug, colc::KgReal, colc::Dif, colc::DifPct}),
              (QStringList{"Cargas: 5", "1.000", "1.350", "1.355", "5", "0,34"}));

    // 1,350 real against 1,350.4 suggested: a difference of -0.4 shows 0.
    ASSERT_TRUE(g.applyEdit(fila(lineId("lectura_carga", 101, "Silo")), colc::KgReal, QStringLiteral("120")));
    // The percentage comes from the unrounded figures: -0.4 of 1350.4 is -0.03, even though the
    // difference itself shows 0.
    EXPECT_EQ(pies({colc::IdViaje, colc::KgPres, colc::KgSug, colc::KgReal, colc::Dif, colc::DifPct}),
              (QStringList{"Cargas: 5", "1.000", "1.350", "1.350", "0", "-0,03"}));
    // Nucleo goes from 90 to 100, so the real kilograms reach 1360. The difference of 9.6 shows as
    // 10, and 9.6 of 1350.4 is 0.71; the rounded 10 would have given 0.74.
    ASSERT_TRUE(g.applyEdit(fila(lineId("lectura_carga", 101, "Nucleo")), colc::KgReal, QStringLiteral("100")));
    EXPECT_EQ(pies({colc::KgReal, colc::Dif, colc::DifPct}), (QStringList{"1.360", "10", "0,71"}));

    // The completion: the line gets the whole kilograms shown.
    g.clearSelection();
    g.row(fila(frac)).setSelected(true);
    s.mnucomp_Click();
    // The line rises from 90 to 100, not to 100.4, so the total is 1370. The suggested sum still
    // holds its fraction: 19.6 shows as 20 and makes 1.45 percent.
    EXPECT_EQ(pies({colc::KgReal, colc::Dif, colc::DifPct}), (QStringList{"1.370", "20", "1,45"}));
    // A reload shows the same.
    const QStringList corregidos =
        pies({colc::IdViaje, colc::KgPres, colc::KgSug, colc::KgReal, colc::Dif, colc::DifPct});
    s.CmdVer_Click();
    EXPECT_EQ(pies({colc::IdViaje, colc::KgPres, colc::KgSug, colc::KgReal, colc::Dif, colc::DifPct}), corregidos);

    // Unloads: heads per line and real kilograms.
    s.OptDescargas_Click();
    // Removes the "Invierno" filter, so the unload of trip 103 is listed beside the three of trip
    // 101.
    s.Cmbesce->setCurrentIndex(0);
    loadRange(s);
    // The heads footer is an average: (100 + 101 + 100 + 80) / 4 = 95.25, shown as 95. Real
    // kilograms are 1270 against 1300 suggested, hence -30.
    EXPECT_EQ(pies({cold::IdViaje, cold::Cabezas, cold::KgReal, cold::Dif}),
              (QStringList{"Descargas: 4", "95", "1.270", "-30"}));
    ASSERT_TRUE(g.applyEdit(1, cold::Cabezas, QStringLiteral("41")));   // Rodeo A, 101 heads
    ASSERT_TRUE(g.applyEdit(1, cold::KgReal, QStringLiteral("500")));  // 450 kg
    // With 41 heads the average is 321 / 4 = 80.25. Adding 50 kg brings the real kilograms to
    // 1320, 20 above the suggested 1300, which is 1.54 percent.
    EXPECT_EQ(pies({cold::IdViaje, cold::Cabezas, cold::KgReal, cold::Dif, cold::DifPct}),
              (QStringList{"Descargas: 4", "80", "1.320", "20", "1,54"}));
}

// TEST_P bodies do not run by themselves; they need to be instantiated with parameter values, here
// the engines that GetParam() returns.
PELLAVO_BOTH_ENGINES(Corrections);
