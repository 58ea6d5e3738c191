/*
 * Drives the change-history screen end to end: rows are inserted into historial_modificaciones,
 * the real window is opened on a table name and an id, and the grid it fills is read back as text.
 * The tests cover which rows are listed and in what order, ids and table names that match nothing,
 * and printing with its header, footer and error report. Rows must be inserted before the window
 * is shown, because the screen reads them as it opens. Printing goes through a replaceable
 * callback, so a test can write a PDF or force a failure.
 */
#include <QtCore/QFileInfo>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

#include "core/ui/grid/ReportGrid.h"
#include "core/vb/VbError.h"
#include "recipes/FrmHistorialModif.h"
#include "shell/MainWindowSupport.h"

using namespace pellavo;
using recipes::FrmHistorialModif;

namespace {

class FrmHistorialModifTest : public test::MainWindowTest {
protected:
    // The parameters are not in column order: usuario comes last so that it can have a default,
    // and is put back in fourth place in the bound list below.
    void cambio(const QString& tabla, qint64 id, const QDate& fecha, const QString& desc, const QString& ant,
                const QString& act, const QString& hora, const QString& usuario = QStringLiteral("Perez, Juan")) {
        conn().execute(QStringLiteral("insert into historial_modificaciones (Tabla, Id_Tabla, fecha, usuario, "
                                      "descripcion, val_ant, val_act, hora) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                       {tabla, id, fecha, usuario, desc, ant, act, hora});
    }
    // The screen shown for a line, loaded as it opens.
    static std::unique_ptr<FrmHistorialModif> abrir(const QString& tabla, const QString& id) {
        auto s = std::make_unique<FrmHistorialModif>();
        // Both keys must be set before show(), which triggers the load; setting them afterwards
        // does not change the list.
        s->Tabla = tabla;
        s->Id = id;
        s->show();
        return s;
    }
    static QList<QStringList> filas(FrmHistorialModif& s) {
        QList<QStringList> out;
        for (int r = 0; r < s.Report->rowCount(); ++r) {
            // Five cells per row, matching the five captions checked in the first test; a new grid
            // column needs this bound raised too.
            QStringList f;
            for (int c = 0; c < 5; ++c) f << s.Report->row(r).text(c);
            out << f;
        }
        return out;
    }
};

const QString kKilos = QStringLiteral("modificacion de kilos reales");

TEST_F(FrmHistorialModifTest, ListsOneLinesChangesNewestDayFirst) {
    cambio("lectura_carga", 7, QDate(2024, 3, 1), kKilos, "100", "120", "08:00:00");
    cambio("lectura_carga", 7, QDate(2024, 3, 5), kKilos, "120", "130", "09:30:00", "Gomez, Ana");
    // Logged after the 09:30 change but with an earlier hour, so sorting by hour in either
    // direction can be told from the order expected below: ascending would put 07:00 first.
    cambio("lectura_carga", 7, QDate(2024, 3, 5), kKilos, "130", "125", "07:00:00");  // same day, earlier hour
    cambio("lectura_carga", 7, QDate(2024, 2, 20), kKilos, "90", "100", "");
    // This row and the next are decoys: one shares the id but not the table, the other the table
    // but not the id. Neither may appear among the four rows expected for lectura_carga 7.
    cambio("lectura_descarga", 7, QDate(2024, 3, 6), "modificacion de Cabezas", "50", "48", "10:00:00");
    cambio("lectura_carga", 8, QDate(2024, 3, 7), kKilos, "1", "2", "11:00:00");

    auto s = abrir("lectura_carga", "7");
    EXPECT_EQ(s->windowTitle(), QStringLiteral("Historial de Modificaciones"));
    QStringList captions;
    for (int i = 0; i < s->Report->columnCount(); ++i) {
        captions << s->Report->column(i)->caption();
        EXPECT_FALSE(s->Report->column(i)->editable());
        // The mask drops the vertical flags, so only left or right is compared; columns 3 and 4,
        // the two values, go right.
        EXPECT_EQ(s->Report->column(i)->alignment() & Qt::AlignHorizontal_Mask,
                  i >= 3 ? Qt::AlignRight : Qt::AlignLeft)
            << i;
    }
    EXPECT_EQ(captions,
              (QStringList{"Fecha / Hora", "Usuario", "Descripcion", "Valor Anterior", "Valor Insertado"}));
    // Newest day first; a day's changes in the order they were logged.
    EXPECT_EQ(filas(*s), (QList<QStringList>{{"05/03/2024 09:30:00", "Gomez, Ana", kKilos, "120", "130"},
                                             {"05/03/2024 07:00:00", "Perez, Juan", kKilos, "130", "125"},
                                             {"01/03/2024 08:00:00", "Perez, Juan", kKilos, "100", "120"},
                                             {"20/02/2024 ", "Perez, Juan", kKilos, "90", "100"}}));
    // Nothing is cut: the window widens until every text fits its column.
    cambio("lectura_carga", 9, QDate(2024, 3, 1), kKilos, "1.250,50", "1.310,75", "14:25:36",
           "Fernandez Castro, Maria Jose");
    auto ancha = abrir("lectura_carga", "9");
    // Lets pending layout and resize events run, so the section widths measured next are the final
    // ones.
    QCoreApplication::processEvents();
    const QFontMetrics fm = ancha->Report->fontMetrics();
    for (int c = 0; c < 5; ++c)
        EXPECT_GE(ancha->Report->view()->header()->sectionSize(c),
                  fm.horizontalAdvance(ancha->Report->row(0).text(c)))
            << c;
    EXPECT_LE(ancha->width(), 1024);

    // The values it was opened with are read once.
    s->Tabla = QStringLiteral("lectura_descarga");
    s->Cargar_Historial();
    EXPECT_EQ(s->Report->rowCount(), 4);
    s->cmdsalir->click();
    EXPECT_FALSE(s->isVisible());

    // The same id under the other table lists that table's changes.
    auto d = abrir("lectura_descarga", "7");
    EXPECT_EQ(filas(*d), (QList<QStringList>{{"06/03/2024 10:00:00", "Perez, Juan", "modificacion de Cabezas", "50",
                                              "48"}}));
    // Id 8 exists only under lectura_carga, so the grid is empty here but keeps its five columns.
    auto none = abrir("lectura_descarga", "8");
    EXPECT_EQ(none->Report->rowCount(), 0);
    EXPECT_EQ(none->Report->columnCount(), 5);
    EXPECT_TRUE(messages->messageTexts().isEmpty());
}

// Tabla and Id reach the query bound: an id that is not a number, or a
// table name with quotes, lists nothing and raises nothing.
TEST_F(FrmHistorialModifTest, AnIdThatIsNoNumberListsNothing) {
    // A row for id 7 must exist, otherwise the zero counts below would prove nothing.
    cambio("lectura_carga", 7, QDate(2024, 3, 1), kKilos, "100", "120", "08:00:00");
    // Several ids begin with a valid 7, so a lenient parse that stops at the first bad character
    // would list the row, as would pasting "7 or 1 = 1" into the SQL text.
    const std::pair<const char*, const char*> casos[] = {
        {"lectura_carga", ""},        {"lectura_carga", "x"},  {"lectura_carga", "7 or 1 = 1"},
        {"lectura_carga", "7,5"},     {"lectura_carga", "7;"}, {"lectura_carga' or '1' = '1", "7"},
    };
    for (const auto& [tabla, id] : casos) {
        auto s = abrir(tabla, id);
        EXPECT_EQ(s->Report->rowCount(), 0) << tabla << " / " << id;
        EXPECT_EQ(s->Report->columnCount(), 5);
    }
    EXPECT_TRUE(messages->messageTexts().isEmpty());
    // Blanks around a number are tolerated. The temporary window lives until the end of the full
    // expression, so Report is still valid when its rows are counted.
    EXPECT_EQ(abrir("lectura_carga", " 7 ")->Report->rowCount(), 1);
}

TEST_F(FrmHistorialModifTest, PrintsTheListToPdf) {
    cambio("lectura_carga", 7, QDate(2024, 3, 1), kKilos, "100", "120", "08:00:00");
    G().Nombre_Empresa = QStringLiteral("La Estancia");
    G().Direccion_Empresa = QStringLiteral("Ruta 5");
    G().Telefono_Empresa = QStringLiteral("123");
    G().Mail_Empresa = QStringLiteral("a@b.c");
    const QString pdf = m_dir.file(QStringLiteral("historial.pdf"));
    auto s = abrir("lectura_carga", "7");
    // Proves that the callback ran; without it, the expectation inside the lambda could be skipped
    // unnoticed.
    bool shown = false;
    s->vistaPrevia = [&](ui::ReportGrid& g) {
        shown = true;
        EXPECT_TRUE(g.printToPdf(pdf));
    };
    s->CmdImprimir->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(s->Report->printHeader(), QStringLiteral("Historial de Modificaciones"));
    EXPECT_TRUE(s->Report->printHeaderFont().bold());
    EXPECT_EQ(s->Report->printHeaderFont().pointSize(), 12);
    EXPECT_EQ(s->Report->printFooterLeft(),
              QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" - Velnor"));
    EXPECT_EQ(s->Report->printFooterRight(), QStringLiteral("La Estancia - Ruta 5 - 123 - a@b.c"));
    // QFileInfo reports size 0 for a file that does not exist, so this covers both a missing and
    // an empty PDF.
    EXPECT_GT(QFileInfo(pdf).size(), 0);

    // A failing print is reported and the screen stays.
    s->vistaPrevia = [](ui::ReportGrid&) { pellavo::raise(482); };
    s->CmdImprimir_Click();
    // ASSERT rather than EXPECT, because calls()[0] is read next and must exist. The text is then
    // matched only at its start and end, leaving the error description between the parentheses
    // free.
    ASSERT_EQ(messages->calls().size(), 1);
    EXPECT_TRUE(messages->calls()[0].text.startsWith(QStringLiteral("Error 482 (")));
    EXPECT_TRUE(messages->calls()[0].text.endsWith(
        QStringLiteral(") en procedimiento CmdImprimir_Click de Formulario FrmHistorialModif")));
    EXPECT_EQ(messages->calls()[0].title, QStringLiteral("Error en CmdImprimir_Click "));
    EXPECT_TRUE(s->isVisible());
}

}  // namespace
