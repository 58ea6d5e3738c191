/*
 * Drives three grid editors (fattening categories, simple catalogues and pens) the way a person
 * would, and checks what reaches the database. A test seeds tables with SQL, opens a screen, edits
 * cells and calls its button handlers inside a callback, then reads the tables back as text and
 * compares them. The grid, the test connection and the recorded messages are the state that these
 * steps share. Grid edits stay in memory until cmdgrabar_Click, so checks made before it expect
 * the old rows. Row numbers are positions in the grid, so deleting a row moves the later ones up
 * and changes which row the next edit reaches.
 */
#include <QtWidgets/QPushButton>

#include "core/ui/grid/ReportGrid.h"
#include "feeds/ScreenFixture.h"
#include "herds/FrmAgregar.h"
#include "herds/FrmCategorias.h"
#include "herds/FrmCorrales.h"
#include "shell/CatalogueScreens.h"

using namespace pellavo;
using herds::FrmAgregar;
using herds::FrmCategorias;
using herds::FrmCorrales;

namespace {

// Adds to the feed screen fixture the means to read tables and grids as string lists, so that one
// comparison covers content, order and row count together. It can also make a save fail halfway
// and check the message that follows.
class SmallEditors : public test::FeedScreenTest {
protected:
    void SetUp() override {
        // The base fixture comes first; the catalogue screens are then registered before a test
        // body opens one by its key.
        FeedScreenTest::SetUp();
        shell::registerCatalogueScreens();
    }

    // A table's rows as "id=text|text…", by id.
    QStringList rows(const QString& sql) {
        // A category with id 5 comes out as "5=Terneros|0.8"; a table read with two columns gives
        // "id=text" with no bar. An empty table gives an empty list.
        QStringList out;
        auto rs = conn().open(sql);
        for (; !rs->eof(); rs->moveNext()) {
            QStringList r;
            // Starts at 1 because field 0 becomes the id in front of the "=".
            for (int i = 1; i < rs->fieldCount(); ++i) r << rs->value(i).toString();
            out << rs->value(0).toString() + "=" + r.join('|');
        }
        return out;
    }
    // The gain is the database's own text, "1.5" or "0", while the grid shows the same values as
    // "1,50" and "0,00".
    QStringList categorias() { return rows("select id_cat, categoria, engorde_diario from categorias_hacienda order by id_cat"); }
    QStringList corrales() { return rows("select id_corral, descripcion, id_actividad from corral order by id_corral"); }
    // The table name is joined into the SQL as it is, so it must be a plain name of a table that
    // has id and descripcion.
    QStringList catalogo(const QString& t) { return rows("select id, descripcion from " + t + " order by id"); }
    // A trip holds its shift as text and not as an id, which is why renaming a shift has to
    // rewrite trips as well.
    QStringList turnosDeViajes() { return rows("select id, turno from viajes order by id"); }

    // Takes the cells from top to bottom, so comparing the result also fixes the number of rows
    // and their order.
    static QStringList column(ui::ReportGrid& g, int c) {
        QStringList out;
        for (int i = 0; i < g.rowCount(); ++i) out << g.row(i).text(c);
        return out;
    }
    static QStringList captions(ui::ReportGrid& g) {
        QStringList out;
        for (int i = 0; i < g.columnCount(); ++i) out << g.column(i)->caption();
        return out;
    }
    // The failure of a save: "Numero: n, Descripción: d", critical, titled
    // after the window.
    void expectSaveError(const QString& caption) {
        // Guards the calls()[0] reads below. A failed ASSERT returns from this helper only, so the
        // calling test goes on.
        ASSERT_EQ(messages->calls().size(), 1);
        EXPECT_TRUE(messages->calls()[0].text.startsWith(QStringLiteral("Numero: "))) << messages->calls()[0].text.toStdString();
        EXPECT_TRUE(messages->calls()[0].text.contains(QStringLiteral(", Descripción: ")));
        EXPECT_EQ(messages->calls()[0].icon, ui::Icon::Critical);
        // The title has a space at both ends, as in " error Agregar turnos ".
        EXPECT_EQ(messages->calls()[0].title, QStringLiteral(" error ") + caption + QStringLiteral(" "));
        // Emptied so that a later check for no messages, or for exactly one, counts only what came
        // after this failure.
        messages->clear();
    }
    // Inserts into the table fail for one name.
    void failInsertOf(const QString& table, const QString& column, const QString& name) {
        // The trigger fires on inserts only, so renaming a stored row to that name still passes.
        // In SQLite, raise(abort) undoes the failing statement but leaves the transaction open, so
        // earlier writes of the save vanish only if the screen rolls back. The trigger is named
        // after the table alone, which allows one per table, and the name goes between single
        // quotes, so it must not contain one.
        conn().execute("create trigger falla_" + table + " before insert on " + table + " when new." + column + " = '" +
                       name + "' begin select raise(abort, 'rechazado'); end");
    }
};

}  // namespace

TEST_F(SmallEditors, CategoriesOpenEmptyWithOneNewRowAndAddEditAndSave) {
    openModal<FrmCategorias>(QStringLiteral("categorias"), [&](FrmCategorias& s) {
        // The window title is built on this same spelling; the queries here write the table in
        // lower case, which SQLite treats as the same name.
        EXPECT_EQ(G().Tabla_Catalogo, QStringLiteral("categorias_Hacienda"));
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Agregar categorias_Hacienda"));
        EXPECT_EQ(captions(*s.Report), (QStringList{"ID", "Descripción", "", "", "Engorde/dia"}));
        // An empty table still offers one row to fill in. 99 is the id shown for rows not yet
        // stored, so several rows can carry it at once.
        EXPECT_EQ(column(*s.Report, FrmCategorias::ColId), QStringList{"99"});
        EXPECT_EQ(s.Report->itemAt(0, FrmCategorias::ColAgregar)->buttonCount(), 1);
        EXPECT_EQ(s.Report->itemAt(0, FrmCategorias::ColEliminar)->buttonCount(), 1);
        // A point stays in a name and is the decimal mark in a number; a
        // word there counts as 0.
        ASSERT_TRUE(s.Report->applyEdit(0, FrmCategorias::ColDescripcion, QStringLiteral("Novillos 1.a")));
        ASSERT_TRUE(s.Report->applyEdit(0, FrmCategorias::ColEngorde, QStringLiteral("1.5")));
        EXPECT_EQ(s.Report->row(0).text(FrmCategorias::ColEngorde), QStringLiteral("1,50"));
        s.Report_ItemButtonClick(0, FrmCategorias::ColAgregar);
        s.Report_ItemButtonClick(0, FrmCategorias::ColAgregar);  // left empty: not stored
        // The apostrophe checks that a name with a quote in it reaches the table unchanged.
        ASSERT_TRUE(s.Report->applyEdit(1, FrmCategorias::ColDescripcion, QStringLiteral("Vaquillonas d'O")));
        ASSERT_TRUE(s.Report->applyEdit(1, FrmCategorias::ColEngorde, QStringLiteral("mucho")));
        EXPECT_EQ(s.Report->row(1).text(FrmCategorias::ColEngorde), QStringLiteral("0,00"));
        EXPECT_EQ(column(*s.Report, FrmCategorias::ColId), (QStringList{"99", "99", "99"}));
        EXPECT_TRUE(categorias().isEmpty());  // nothing written while editing
        s.cmdgrabar_Click();
        EXPECT_EQ(s.Modo_Cierre, QStringLiteral("grabar"));
        EXPECT_FALSE(s.isVisible());
    });
    const QStringList t = categorias();
    ASSERT_EQ(t.size(), 2);
    // Compared by ending because the save gives out the ids. The stored value is 1.5, not the
    // "1,50" that the grid displayed.
    EXPECT_TRUE(t[0].endsWith(QStringLiteral("=Novillos 1.a|1.5")));
    EXPECT_TRUE(t[1].endsWith(QStringLiteral("=Vaquillonas d'O|0")));
    // Level 0 means the save closed the transaction it worked in.
    EXPECT_EQ(conn().transactionLevel(), 0);
    EXPECT_TRUE(messages->messageTexts().isEmpty());

    // Reopened: the stored ids, the gain with two decimals; the add button
    // of the first row appends at the end.
    openModal<FrmCategorias>(QStringLiteral("categorias"), [&](FrmCategorias& s) {
        // section('=', 0, 0) keeps the part before the first "=", which is the id. Stored rows
        // show their own ids here and no longer 99.
        EXPECT_EQ(column(*s.Report, FrmCategorias::ColId), (QStringList{t[0].section('=', 0, 0), t[1].section('=', 0, 0)}));
        EXPECT_EQ(column(*s.Report, FrmCategorias::ColEngorde), (QStringList{"1,50", "0,00"}));
        // Pressed on the first of two rows, yet the new row must come last, hence the checks on
        // last().
        s.Report_ItemButtonClick(0, FrmCategorias::ColAgregar);
        EXPECT_EQ(column(*s.Report, FrmCategorias::ColId).last(), QStringLiteral("99"));
        EXPECT_EQ(column(*s.Report, FrmCategorias::ColDescripcion).last(), QString());
    });
}

// A stored row may really have id 99, the number that new rows show, so the id alone cannot tell
// an update from an insert.
TEST_F(SmallEditors, CategoriesDeleteThenCancelOrCloseKeepsTheTableAndAStored99IsUpdated) {
    conn().execute("insert into categorias_hacienda (id_cat, categoria, engorde_diario) values (5, 'Terneros', 0.8)");
    conn().execute("insert into categorias_hacienda (id_cat, categoria, engorde_diario) values (99, 'Toros', 1.2)");
    const QStringList antes = categorias();
    // Delete, edit, add, then "Cancelar"; then the same closed by the box.
    for (bool cancelar : {true, false}) {
        openModal<FrmCategorias>(QStringLiteral("categorias"), [&](FrmCategorias& s) {
            // Holds in the second pass too, because leaving the first one wrote nothing. A failed
            // ASSERT returns from the lambda alone, not from the test.
            ASSERT_EQ(column(*s.Report, FrmCategorias::ColId), (QStringList{"5", "99"}));
            // With row 0 (id 5) deleted, Toros moves from row 1 to row 0, so the next edit renames
            // the stored 99 and the row added after it lands at 1.
            s.Report_ItemButtonClick(0, FrmCategorias::ColEliminar);
            ASSERT_TRUE(s.Report->applyEdit(0, FrmCategorias::ColDescripcion, QStringLiteral("Toros viejos")));
            s.Report_ItemButtonClick(0, FrmCategorias::ColAgregar);
            ASSERT_TRUE(s.Report->applyEdit(1, FrmCategorias::ColDescripcion, QStringLiteral("Nueva")));
            EXPECT_EQ(categorias(), antes);
            if (cancelar) {
                s.cmdcancelar_Click();
                EXPECT_EQ(s.Modo_Cierre, QStringLiteral("cancelar"));
            } else {
                s.close();
            }
        });
        EXPECT_EQ(categorias(), antes);
    }

    // Saved: 5 gone, the stored 99 renamed (not added again), a deleted new
    // row never stored.
    openModal<FrmCategorias>(QStringLiteral("categorias"), [&](FrmCategorias& s) {
        s.Report_ItemButtonClick(0, FrmCategorias::ColEliminar);
        ASSERT_TRUE(s.Report->applyEdit(0, FrmCategorias::ColDescripcion, QStringLiteral("Toros viejos")));
        s.Report_ItemButtonClick(0, FrmCategorias::ColAgregar);
        ASSERT_TRUE(s.Report->applyEdit(1, FrmCategorias::ColDescripcion, QStringLiteral("Borrada")));
        s.Report_ItemButtonClick(1, FrmCategorias::ColEliminar);
        // The remaining 99 is the stored Toros; the new row, which showed the same number, is the
        // one removed.
        EXPECT_EQ(column(*s.Report, FrmCategorias::ColId), QStringList{"99"});
        s.cmdgrabar_Click();
    });
    // The gain of 1.2 was not edited and must survive the rename.
    EXPECT_EQ(categorias(), QStringList{"99=Toros viejos|1.2"});
    EXPECT_TRUE(messages->messageTexts().isEmpty());
}

TEST_F(SmallEditors, CategoriesRetryAfterAFailedSaveAddsEachRowOnce) {
    conn().execute("insert into categorias_hacienda (id_cat, categoria, engorde_diario) values (1, 'Terneros', 0.8)");
    failInsertOf("categorias_hacienda", "categoria", "Mala");
    openModal<FrmCategorias>(QStringLiteral("categorias"), [&](FrmCategorias& s) {
        // Deleting the only row empties the grid, so the two new rows become 0 and 1.
        s.Report_ItemButtonClick(0, FrmCategorias::ColEliminar);
        s.Uno_Nuevo();
        s.Uno_Nuevo();
        ASSERT_TRUE(s.Report->applyEdit(0, FrmCategorias::ColDescripcion, QStringLiteral("Buena")));
        ASSERT_TRUE(s.Report->applyEdit(1, FrmCategorias::ColDescripcion, QStringLiteral("Mala")));
        s.cmdgrabar_Click();
        expectSaveError(QStringLiteral("Agregar categorias_Hacienda"));
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(s.Modo_Cierre, QString());
        // Both the deletion of Terneros and the insert of "Buena" must be undone, although only
        // "Mala" was rejected.
        EXPECT_EQ(categorias(), QStringList{"1=Terneros|0.8"});  // rolled back whole
        EXPECT_EQ(conn().transactionLevel(), 0);
        // Both rows must still count as new after the failure. Had "Buena" been taken as stored,
        // the retry would not insert it again after the rollback.
        EXPECT_EQ(column(*s.Report, FrmCategorias::ColId), (QStringList{"99", "99"}));
        ASSERT_TRUE(s.Report->applyEdit(1, FrmCategorias::ColDescripcion, QStringLiteral("Otra")));
        s.cmdgrabar_Click();
        EXPECT_FALSE(s.isVisible());
    });
    QStringList nombres;
    // Cuts the id and then the gain, so "8=Buena|0" leaves "Buena". Exactly two names also prove
    // that the retry deleted Terneros again.
    for (const QString& r : categorias()) nombres << r.section('=', 1).section('|', 0, 0);
    EXPECT_EQ(nombres, (QStringList{"Buena", "Otra"}));
}

TEST_F(SmallEditors, CatalogueEditorCaptionsEachTableAndStoresItsRows) {
    // Pairs the key a screen is opened with and the table it edits; they differ for "actividades",
    // which edits actividad.
    const std::vector<std::pair<QString, QString>> casos = {
        {"turnos", "turnos"}, {"escenarios", "escenarios"}, {"actividades", "actividad"}};
    for (const auto& caso : casos) {
        const QString& key = caso.first;  // a lambda may not capture a structured binding (clang)
        const QString& tabla = caso.second;
        // Emptied first, so the editor opens with its single new row and row 0 is the one to fill
        // in.
        conn().execute("delete from " + tabla);
        openModal<FrmAgregar>(key, [&](FrmAgregar& s) {
            EXPECT_EQ(s.windowTitle(), QStringLiteral("Agregar ") + tabla) << key.toStdString();
            EXPECT_EQ(s.tabla(), tabla);
            EXPECT_EQ(captions(*s.Report), (QStringList{"ID", "Descripción", "", ""}));
            EXPECT_EQ(column(*s.Report, FrmAgregar::ColId), QStringList{"99"});
            ASSERT_TRUE(s.Report->applyEdit(0, FrmAgregar::ColDescripcion, QStringLiteral("Uno 1.5")));
            // Adds rows 1 and 2; only row 2 is given a name, which leaves an empty new row between
            // two filled ones.
            s.Uno_Nuevo();
            s.Uno_Nuevo();
            ASSERT_TRUE(s.Report->applyEdit(2, FrmAgregar::ColDescripcion, QStringLiteral("Uno 1.5")));
            s.cmdgrabar_Click();
        });
        // Equal names are two rows; the empty new row is not stored.
        QStringList nombres;
        for (const QString& r : catalogo(tabla)) nombres << r.section('=', 1);
        EXPECT_EQ(nombres, (QStringList{"Uno 1.5", "Uno 1.5"})) << key.toStdString();
    }
    // Delete then "Cancelar": still there.
    const QStringList antes = catalogo("actividad");
    openModal<FrmAgregar>(QStringLiteral("actividades"), [&](FrmAgregar& s) {
        s.Report_ItemButtonClick(1, FrmAgregar::ColEliminar);
        ASSERT_TRUE(s.Report->applyEdit(0, FrmAgregar::ColDescripcion, QString()));
        s.cmdcancelar_Click();
    });
    EXPECT_EQ(catalogo("actividad"), antes);
    // Saved: gone, and an emptied name is stored empty.
    openModal<FrmAgregar>(QStringLiteral("actividades"), [&](FrmAgregar& s) {
        s.Report_ItemButtonClick(1, FrmAgregar::ColEliminar);
        ASSERT_TRUE(s.Report->applyEdit(0, FrmAgregar::ColDescripcion, QString()));
        s.cmdgrabar_Click();
    });
    // Only the id of the first row is kept, so "8=Uno 1.5" becomes "8=". An empty name drops a new
    // row but not a stored one, which is updated to the empty text.
    EXPECT_EQ(catalogo("actividad"), QStringList{antes[0].section('=', 0, 0) + "="});
    EXPECT_TRUE(messages->messageTexts().isEmpty());
}

TEST_F(SmallEditors, CatalogueEditorRefusesAnyOtherTable) {
    // Set by hand, and before the screen is built, because this table has no key to open it with
    // here.
    G().Tabla_Catalogo = QStringLiteral("rodeos");
    FrmAgregar s;
    s.show();
    EXPECT_EQ(messages->messageTexts().size(), 1);
    EXPECT_TRUE(messages->messageTexts().value(0).contains(QStringLiteral("rodeos")));
    // The refusal leaves nothing to save: the button is disabled and not even the usual new row
    // appears.
    EXPECT_FALSE(s.cmdgrabar->isEnabled());
    EXPECT_EQ(s.Report->rowCount(), 0);
}

TEST_F(SmallEditors, ShiftRenameRewritesItsTripsAndASwapKeepsThemApart) {
    conn().execute("insert into turnos (id, descripcion) values (1, 'Mañana')");
    conn().execute("insert into turnos (id, descripcion) values (2, 'Tarde')");
    conn().execute("insert into turnos (id, descripcion) values (3, 'Noche')");
    conn().execute("insert into turnos (id, descripcion) values (4, 'Noche')");
    // Numbers the trips 1 to 5 in list order, so "Mañana" belongs to trips 1 and 5.
    int n = 0;
    for (const char* t : {"Mañana", "Tarde", "Noche", "Suelto", "Mañana"})
        conn().execute("insert into viajes (id, turno, escenario) values (?, ?, 1)", {++n, QString::fromUtf8(t)});
    // Swapping two names swaps their trips; renaming one of two equal
    // shifts renames the trips of both; a trip whose shift no row has keeps it.
    openModal<FrmAgregar>(QStringLiteral("turnos"), [&](FrmAgregar& s) {
        // Until the next edit, rows 0 and 1 both read "Tarde". Rewriting trips one name after the
        // other would fail here: Mañana to Tarde gives trips 1, 2 and 5 the same text, and Tarde
        // to Mañana would then turn all three.
        ASSERT_TRUE(s.Report->applyEdit(0, FrmAgregar::ColDescripcion, QStringLiteral("Tarde")));
        ASSERT_TRUE(s.Report->applyEdit(1, FrmAgregar::ColDescripcion, QStringLiteral("Mañana")));
        // Row 3 is shift 4, one of the two called "Noche". Trip 3 holds only that text, so it
        // follows the rename although shift 3 keeps the name.
        ASSERT_TRUE(s.Report->applyEdit(3, FrmAgregar::ColDescripcion, QStringLiteral("Noche 'B'")));
        s.cmdgrabar_Click();
    });
    EXPECT_EQ(catalogo("turnos"), (QStringList{"1=Tarde", "2=Mañana", "3=Noche", "4=Noche 'B'"}));
    EXPECT_EQ(turnosDeViajes(), (QStringList{"1=Tarde", "2=Mañana", "3=Noche 'B'", "4=Suelto", "5=Tarde"}));

    // A failing save renames nothing; the retry does it once. Deleting a
    // shift leaves its trips' text.
    failInsertOf("turnos", "descripcion", "Mala");
    openModal<FrmAgregar>(QStringLiteral("turnos"), [&](FrmAgregar& s) {
        ASSERT_TRUE(s.Report->applyEdit(0, FrmAgregar::ColDescripcion, QStringLiteral("Siesta")));
        // Removes shift 2 ("Mañana"). Shifts 3 and 4 move up to rows 1 and 2, so the two new rows
        // are 3 and 4.
        s.Report_ItemButtonClick(1, FrmAgregar::ColEliminar);
        s.Uno_Nuevo();
        s.Uno_Nuevo();
        ASSERT_TRUE(s.Report->applyEdit(3, FrmAgregar::ColDescripcion, QStringLiteral("Alba")));
        ASSERT_TRUE(s.Report->applyEdit(4, FrmAgregar::ColDescripcion, QStringLiteral("Mala")));
        s.cmdgrabar_Click();
        expectSaveError(QStringLiteral("Agregar turnos"));
        // The rename to "Siesta" was pending in the same save, so trips 1 and 5 must still read
        // "Tarde" after the rollback.
        EXPECT_EQ(turnosDeViajes(), (QStringList{"1=Tarde", "2=Mañana", "3=Noche 'B'", "4=Suelto", "5=Tarde"}));
        // Four shifts again: the deletion of shift 2 was undone and "Alba" did not stay.
        EXPECT_EQ(catalogo("turnos").size(), 4);
        ASSERT_TRUE(s.Report->applyEdit(4, FrmAgregar::ColDescripcion, QStringLiteral("Ocaso")));
        s.cmdgrabar_Click();
        EXPECT_FALSE(s.isVisible());
    });
    // Trips 1 and 5 follow shift 1 to "Siesta", while trip 2 keeps "Mañana" after its shift is
    // deleted.
    EXPECT_EQ(turnosDeViajes(), (QStringList{"1=Siesta", "2=Mañana", "3=Noche 'B'", "4=Suelto", "5=Siesta"}));
    QStringList nombres;
    for (const QString& r : catalogo("turnos")) nombres << r.section('=', 1);
    // In id order, the new shifts follow the stored ones in the order they had in the grid.
    EXPECT_EQ(nombres, (QStringList{"Siesta", "Noche", "Noche 'B'", "Alba", "Ocaso"}));
}

TEST_F(SmallEditors, PensTakeTheirActivityFromTheListAndNeedOne) {
    conn().execute("insert into actividad (id, descripcion) values (1, 'Tambo')");
    conn().execute("insert into actividad (id, descripcion) values (2, 'Feedlot')");
    conn().execute("insert into corral (id_corral, descripcion, id_actividad) values (3, 'Norte', 1)");
    // Activity 7 has no row in actividad, and 99 is again the number that new rows show.
    conn().execute("insert into corral (id_corral, descripcion, id_actividad) values (99, 'Viejo', 7)");
    openModal<FrmCorrales>(QStringLiteral("corrales"), [&](FrmCorrales& s) {
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Agregar Corral"));
        EXPECT_EQ(captions(*s.Report), (QStringList{"ID", "Descripción", "Actividad", "", ""}));
        ASSERT_EQ(s.actividades().size(), 2u);
        EXPECT_EQ(s.actividades()[0].descripcion, QStringLiteral("Feedlot"));  // by description
        EXPECT_EQ(column(*s.Report, FrmCorrales::ColId), (QStringList{"3", "99"}));
        // A pen whose activity is gone keeps its id.
        EXPECT_EQ(column(*s.Report, FrmCorrales::ColActividad), (QStringList{"Tambo", "Sin Actividad"}));
        // The id sits in a column of its own beside the activity's name, so 7 is kept even though
        // no name can be shown for it.
        EXPECT_EQ(column(*s.Report, FrmCorrales::ColIdActividad), (QStringList{"1", "7"}));
        EXPECT_EQ(s.Report->itemAt(0, FrmCorrales::ColIdActividad)->buttonCount(), 1);
        EXPECT_EQ(s.Report->itemAt(0, FrmCorrales::ColEliminar)->buttonCount(), 1);

        // Choosing a name also sets the id column, here from 1 to 2; a name outside the list is
        // refused by applyEdit.
        ASSERT_TRUE(s.Report->applyEdit(0, FrmCorrales::ColActividad, QStringLiteral("Feedlot")));
        EXPECT_EQ(s.Report->row(0).text(FrmCorrales::ColIdActividad), QStringLiteral("2"));
        EXPECT_FALSE(s.Report->applyEdit(0, FrmCorrales::ColActividad, QStringLiteral("Otra")));
        // The button in the activity id's column is the one that adds a pen. Pressed on row 1, it
        // appends row 2.
        s.Report_ItemButtonClick(1, FrmCorrales::ColIdActividad);
        ASSERT_TRUE(s.Report->applyEdit(2, FrmCorrales::ColDescripcion, QStringLiteral("Sur 2.0")));
        EXPECT_EQ(s.Report->row(2).text(FrmCorrales::ColId), QStringLiteral("99"));
        // No activity: refused, the pen named, nothing written.
        s.cmdgrabar_Click();
        ASSERT_EQ(messages->messageTexts().size(), 1);
        EXPECT_TRUE(messages->messageTexts()[0].contains(QStringLiteral("Sur 2.0")));
        messages->clear();
        EXPECT_TRUE(s.isVisible());
        // The pending change of Norte to activity 2 is held back too, since one pen without an
        // activity stops the whole save.
        EXPECT_EQ(corrales(), (QStringList{"3=Norte|1", "99=Viejo|7"}));
        ASSERT_TRUE(s.Report->applyEdit(2, FrmCorrales::ColActividad, QStringLiteral("Tambo")));
        s.Uno_Nuevo();  // left empty: neither stored nor refused
        s.cmdgrabar_Click();
        EXPECT_FALSE(s.isVisible());
    });
    const QStringList t = corrales();
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t[0], QStringLiteral("3=Norte|2"));
    // A stored pen with a missing activity neither blocks the save nor loses its id 7; the refusal
    // above was for the new pen with none chosen.
    EXPECT_EQ(t[1], QStringLiteral("99=Viejo|7"));
    EXPECT_TRUE(t[2].endsWith(QStringLiteral("=Sur 2.0|1")));
    EXPECT_TRUE(messages->messageTexts().isEmpty());
}

TEST_F(SmallEditors, PensDeleteThenCancelKeepsThemAndARetryAddsOnce) {
    conn().execute("insert into actividad (id, descripcion) values (1, 'Tambo')");
    conn().execute("insert into corral (id_corral, descripcion, id_actividad) values (3, 'Norte', 1)");
    conn().execute("insert into corral (id_corral, descripcion, id_actividad) values (4, 'Sur', 1)");
    const QStringList antes = corrales();
    openModal<FrmCorrales>(QStringLiteral("corrales"), [&](FrmCorrales& s) {
        // Sur moves up to row 0, so the edit that follows renames pen 4.
        s.Report_ItemButtonClick(0, FrmCorrales::ColEliminar);
        ASSERT_TRUE(s.Report->applyEdit(0, FrmCorrales::ColDescripcion, QStringLiteral("Sur viejo")));
        s.cmdcancelar_Click();
    });
    EXPECT_EQ(corrales(), antes);

    failInsertOf("corral", "descripcion", "Mala");
    openModal<FrmCorrales>(QStringLiteral("corrales"), [&](FrmCorrales& s) {
        s.Report_ItemButtonClick(0, FrmCorrales::ColEliminar);
        s.Uno_Nuevo();
        s.Uno_Nuevo();
        // Both new pens need an activity, or the save would be refused before it reached the
        // insert that the trigger rejects.
        for (int r : {1, 2}) ASSERT_TRUE(s.Report->applyEdit(r, FrmCorrales::ColActividad, QStringLiteral("Tambo")));
        ASSERT_TRUE(s.Report->applyEdit(1, FrmCorrales::ColDescripcion, QStringLiteral("Este")));
        ASSERT_TRUE(s.Report->applyEdit(2, FrmCorrales::ColDescripcion, QStringLiteral("Mala")));
        s.cmdgrabar_Click();
        expectSaveError(QStringLiteral("Agregar Corral"));
        // Norte is back and "Este" is absent, though neither was the cause of the failure.
        EXPECT_EQ(corrales(), antes);
        ASSERT_TRUE(s.Report->applyEdit(2, FrmCorrales::ColDescripcion, QStringLiteral("Oeste")));
        s.cmdgrabar_Click();
    });
    const QStringList t = corrales();
    // Sur and the two new pens. A first attempt that had partly stayed would leave "Este" twice
    // and make four.
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t[0], QStringLiteral("4=Sur|1"));
    EXPECT_TRUE(t[1].endsWith(QStringLiteral("=Este|1")));
    EXPECT_TRUE(t[2].endsWith(QStringLiteral("=Oeste|1")));
}
