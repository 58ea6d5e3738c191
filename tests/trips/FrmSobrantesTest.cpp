/*
 * Drives the leftovers editor on a test database: values are typed into its grids, its buttons are
 * pressed, and the stored rows are read back once the window has closed. Both window tests hand
 * openModal a lambda that works on the open screen and finishes by pressing the save or the cancel
 * button, so the checks after it see what that choice left in the tables. Leftovers are rows of
 * alimentos flagged in sobrante, and sobrantes_x_rodeos ties them to herds. The last test opens no
 * window and calls the automatic trips hook directly.
 */
#include <QtWidgets/QFrame>
#include <QtWidgets/QPushButton>

#include "core/ui/grid/ReportGrid.h"
#include "feeds/ScreenFixture.h"
#include "shell/ShellHooks.h"
#include "shell/TripHelpers.h"
#include "trips/planning/AutomaticTrips.h"
#include "trips/planning/FrmSobrantes.h"

using namespace pellavo;
using planning::FrmSobrantes;

namespace {

// Starts from four herds whose ids are text, one with a leading zero and one with a letter, so
// that numeric order and plain text order differ. The helpers turn tables and grid rows into
// strings, which lets one comparison cover a whole list.
class LeftoversEditor : public test::FeedScreenTest {
protected:
    // The base set-up runs first because the settings and the connection are used right after it.
    // With a comma as decimal separator the grid shows 0,50 where the database text reads 0.5.
    void SetUp() override {
        FeedScreenTest::SetUp();
        shell::installTripHelpers();
        G().Separador_Decimal = QStringLiteral(",");
        for (const auto& [id, name] : std::vector<std::pair<QString, QString>>{
                 {"10", "Diez"}, {"07", "Siete"}, {"A12", "Sin numero"}, {"2", "Dos"}})
            conn().execute("insert into rodeos (id, descripcion, cabezas) values (?, ?, 1)", {id, name});
    }
    // Stores a leftover without going through the screen. The flag is written as -1, and the query
    // below accepts whatever is not 0. The dry matter is a fraction of one.
    void leftover(qint64 id, const QString& name, const QVariant& ms) {
        conn().execute("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, sobrante) "
                       "values (?, ?, ?, 0, 0, 0, -1)",
                       {id, name, ms});
    }
    // Leftovers as "id=description|ms", by id.
    QStringList leftovers() {
        QStringList out;
        auto rs = conn().open("select id, descripcion, ms from alimentos where sobrante <> 0 order by id");
        for (; !rs->eof(); rs->moveNext())
            out << rs->value(0).toString() + "=" + rs->value(1).toString() + "|" + rs->value(2).toString();
        return out;
    }
    QStringList pens(qint64 id) {
        QStringList out;
        auto rs = conn().open("select id_rodeo from sobrantes_x_rodeos where id_sobrante = ? order by id_rodeo", {id});
        for (; !rs->eof(); rs->moveNext()) out << rs->value(0).toString();
        return out;
    }
    // The grid row of the leftover whose ID cell shows the text (the n-th).
    static int rowOf(ui::ReportGrid& g, const QString& id, int nth = 0) {
        // Group rows have no record and herd rows have a parent, so both are passed over. The
        // countdown of nth stands last in the condition, so it moves on matching rows alone: with
        // nth = 2 the third match is returned. Without enough matches the result is -1.
        for (int i = 0; i < g.rowCount(); ++i) {
            const ui::ReportRecord* r = g.row(i).record();
            if (r && !r->parentRecord() && g.row(i).text(0) == id && nth-- == 0) return i;
        }
        return -1;
    }
    static QStringList herdsShown(ui::ReportGrid& g, int row) {
        QStringList out;
        const ui::ReportRecord* r = g.row(row).record();
        // A row without a record gives an empty list, because r is tested before its children are
        // counted.
        for (int i = 0; r && i < r->childCount(); ++i) out << r->child(i)->text(0) + " " + r->child(i)->text(1);
        return out;
    }
    // Changes just the state of the box and calls no handler; the panel's ticks take effect later,
    // when its button is pressed. An id that is not in the grid leaves everything as it was.
    static void tick(ui::ReportGrid& g, const QString& id) {
        for (int i = 0; i < g.recordCount(); ++i)
            if (g.record(i)->text(0) == id) g.record(i)->item(0)->setChecked(true);
    }
};

}  // namespace

// An empty table opens with one new row; the dry matter refuses 0 and
// text, takes "0.5" as 0,50; a description keeps its point. Herds are
// ticked in the panel (numeric order, all unticked) and "Asignar" puts them
// under the row. A second new row left empty is not stored.
TEST_F(LeftoversEditor, AddAssignPensAndSave) {
    openModal<FrmSobrantes>(QStringLiteral("sobrantes"), [&](FrmSobrantes& s) {
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Sobrantes"));
        ASSERT_EQ(s.Report->rowCount(), 1);
        EXPECT_EQ(s.Report->row(0).text(FrmSobrantes::ColId), QStringLiteral("999"));
        EXPECT_EQ(s.Report->row(0).text(FrmSobrantes::ColDescripcion), QString());
        EXPECT_EQ(s.Report->row(0).text(FrmSobrantes::ColMs), QStringLiteral("1"));
        for (int c : {FrmSobrantes::ColNuevo, FrmSobrantes::ColEliminar, FrmSobrantes::ColRodeos})
            EXPECT_EQ(s.Report->itemAt(0, c)->buttonCount(), 1) << c;
        EXPECT_FALSE(s.FrRod->isVisible());

        ASSERT_TRUE(s.Report->applyEdit(0, FrmSobrantes::ColDescripcion, QStringLiteral("Silo 1.a")));
        // Three refused entries leave the stored 1 in the cell and give the same message three
        // times, which is why the list compared below has three equal texts.
        for (const char* bad : {"0", "abc", ""}) {
            EXPECT_FALSE(s.Report->applyEdit(0, FrmSobrantes::ColMs, QString::fromLatin1(bad))) << bad;
            EXPECT_EQ(s.Report->row(0).text(FrmSobrantes::ColMs), QStringLiteral("1")) << bad;
        }
        EXPECT_EQ(messages->messageTexts(),
                  QStringList(3, QStringLiteral("Los sobrantes no pueden tener MS en cero, debe definir este campo")));
        EXPECT_EQ(messages->calls()[0].icon, ui::Icon::Exclamation);
        messages->clear();
        ASSERT_TRUE(s.Report->applyEdit(0, FrmSobrantes::ColMs, QStringLiteral("0.5")));
        EXPECT_EQ(s.Report->row(0).text(FrmSobrantes::ColMs), QStringLiteral("0,50"));
        EXPECT_EQ(s.Report->row(0).text(FrmSobrantes::ColDescripcion), QStringLiteral("Silo 1.a"));

        // The new-row button is pressed twice, once through the handler and once through the
        // grid's signal. New rows all show 999 as their id, so the third one, nth = 2, has to be
        // at index 2.
        s.Report_ItemButtonClick(0, FrmSobrantes::ColNuevo);
        emit s.Report->itemButtonClick(0, FrmSobrantes::ColNuevo, 0);
        ASSERT_EQ(rowOf(*s.Report, "999", 2), 2);
        EXPECT_EQ(s.Report->itemAt(2, FrmSobrantes::ColRodeos)->buttonCount(), 1);

        emit s.Report->itemButtonClick(0, FrmSobrantes::ColRodeos, 0);
        EXPECT_TRUE(s.FrRod->isVisible());
        QStringList ids;
        for (int i = 0; i < s.ReportC->recordCount(); ++i) {
            ids << s.ReportC->record(i)->text(0);
            EXPECT_TRUE(s.ReportC->record(i)->item(0)->hasCheckbox());
            EXPECT_FALSE(s.ReportC->record(i)->item(0)->checked());
        }
        // Numeric order puts 2 before 07 and 10, and the id that is no number before them all;
        // plain text order would give 07, 10, 2, A12.
        EXPECT_EQ(ids, (QStringList{"A12", "2", "07", "10"}));
        // Ticked as 10 and then 07, yet listed under the row as 07 and 10: the panel's order
        // counts, not the order of ticking.
        tick(*s.ReportC, "10");
        tick(*s.ReportC, "07");
        s.PushButton1->click();
        EXPECT_FALSE(s.FrRod->isVisible());
        EXPECT_EQ(herdsShown(*s.Report, 0), (QStringList{"07 Siete", "10 Diez"}));
        EXPECT_TRUE(leftovers().isEmpty());  // nothing written before "Grabar"
        s.cmdgrabar->click();
        EXPECT_EQ(s.Modo_Cierre, QStringLiteral("grabar"));
    });
    // The id given on saving is not known beforehand, so the text is compared from the equals sign
    // on, and the id is cut out of the same text to look up the herds.
    const QStringList t = leftovers();
    ASSERT_EQ(t.size(), 1);
    EXPECT_TRUE(t[0].endsWith("=Silo 1.a|0.5")) << t[0].toStdString();
    EXPECT_EQ(pens(t[0].section('=', 0, 0).toLongLong()), (QStringList{"07", "10"}));
    // A level of 0 means that the save left no transaction open on the connection.
    EXPECT_EQ(conn().transactionLevel(), 0);
    EXPECT_TRUE(messages->messageTexts().isEmpty());
}

// Stored leftovers (one of them id 999) show their herds that still exist.
// A delete followed by "Cancelar" leaves everything stored; the panel's
// "Cancelar" changes nothing; a save deletes, rewrites a stored 999 in
// place and drops the row of a herd that is gone.
TEST_F(LeftoversEditor, DeleteThenCancelKeepsEverythingAndSaveRewritesPens) {
    leftover(5, "Rechazo", 0.4);
    leftover(999, "Barrido", 0.3);
    conn().execute("insert into sobrantes_x_rodeos (id_sobrante, id_rodeo) values (5, '10'), (999, '07'), (999, '55')");
    const QStringList before = leftovers();

    openModal<FrmSobrantes>(QStringLiteral("sobrantes"), [&](FrmSobrantes& s) {
        // The herd shown under leftover 5 takes row 1, so the leftover 999 stands at row 2. Herd
        // 55 was never stored in rodeos and therefore does not appear under it.
        ASSERT_EQ(rowOf(*s.Report, "5"), 0);
        ASSERT_EQ(rowOf(*s.Report, "999"), 2);
        EXPECT_EQ(herdsShown(*s.Report, 0), QStringList{"10 Diez"});
        EXPECT_EQ(herdsShown(*s.Report, 2), QStringList{"07 Siete"});
        s.Report_ItemButtonClick(0, FrmSobrantes::ColEliminar);
        EXPECT_EQ(rowOf(*s.Report, "5"), -1);
        s.cmdcancelar->click();
        EXPECT_EQ(s.Modo_Cierre, QStringLiteral("cancelar"));
    });
    EXPECT_EQ(leftovers(), before);
    EXPECT_EQ(pens(5), QStringList{"10"});

    openModal<FrmSobrantes>(QStringLiteral("sobrantes"), [&](FrmSobrantes& s) {
        s.Report_ItemButtonClick(0, FrmSobrantes::ColEliminar);
        // Row numbers shift when a leftover and its herds go, so the row of 999 is looked up again
        // after the delete, and again for the later steps.
        const int r = rowOf(*s.Report, "999");
        ASSERT_GE(r, 0);
        emit s.Report->itemButtonClick(r, FrmSobrantes::ColRodeos, 0);
        tick(*s.ReportC, "2");
        s.PushButton2->click();  // the panel's "Cancelar"
        EXPECT_FALSE(s.FrRod->isVisible());
        EXPECT_EQ(herdsShown(*s.Report, rowOf(*s.Report, "999")), QStringList{"07 Siete"});
        ASSERT_TRUE(s.Report->applyEdit(rowOf(*s.Report, "999"), FrmSobrantes::ColDescripcion, QStringLiteral("Barrido 2")));
        s.cmdgrabar->click();
    });
    // Only the description was edited, so the dry matter of 0.3 has to survive the rewrite.
    EXPECT_EQ(leftovers(), QStringList{"999=Barrido 2|0.3"});
    EXPECT_TRUE(pens(5).isEmpty());
    EXPECT_EQ(pens(999), QStringList{"07"});
}

// The main window's start-up job is the automatic trips.
TEST_F(LeftoversEditor, StartUpJobMakesTheAutomaticTrips) {
    ASSERT_TRUE(static_cast<bool>(shell::shellHooks().dar_viajes_automaticos));
    // The last update lies two days back, which matches the two trips expected; the trips made by
    // the job are recognised by their negative ids.
    conn().execute("insert into Viajes_Automaticos (turno, id_receta, des_receta, fecha, Actualizado) values (0, 1, 'R', ?, ?)",
                   {QDateTime(QDate::currentDate().addDays(-3), QTime(0, 0)),
                    QDateTime(QDate::currentDate().addDays(-2), QTime(0, 0))});
    shell::hooks::dar_viajes_automaticos();
    EXPECT_EQ(conn().scalar("select count(*) from lectura_viajes where id < 0").toInt(), 2);
}
