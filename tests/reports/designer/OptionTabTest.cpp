// An option tab of the report designer on its own, on a small SQLite company:
// the filter grid (Up, Down, "Elim", the replacement-text picker), the
// grouping grid and its box, and the edits of the option's SQL in the tester,
// which keep the choices whose columns are still there.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QMetaObject>
#include <QtCore/QTimer>
#include <QtGui/QTextCursor>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>
#include <functional>

#include "CellFit.h"
#include "TimeScale.h"
#include "core/db/TextBounds.h"
#include "feeds/FeedsDb.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/VbError.h"
#include "reports/designer/FrmSQL.h"
#include "reports/designer/OptionTab.h"
#include "reports/designer/ReadOnlySql.h"

using namespace pellavo;
using reports::Opcion;
using reports::OptionTab;

namespace {

// Everything an option holds, one line per part, for comparisons.
QString dump(const Opcion& o) {
    // Parts go out in a fixed order with one line per filter, total and group, so a failed
    // EXPECT_EQ shows which part differs, and a missing entry shows as a missing line. A null and
    // an empty text give the same line and count as equal here.
    QStringList s;
    s << QStringLiteral("nombre=") + o.nombre << QStringLiteral("sql=") + o.sql << QStringLiteral("sub=") + o.subSql;
    // The four texts go in one arg call, which replaces all markers in a single pass; a percent
    // sign inside the filter's SQL is then not taken for a marker.
    for (const auto& f : o.filtros) s << QStringLiteral("filtro=%1|%2|%3|%4").arg(f.nombre, f.tipo, f.reemplazo, f.sql);
    s << QStringLiteral("tipo=") + o.tipoGrafico << QStringLiteral("x=") + o.ejeX;
    for (const auto& [n, p] : o.columnasX) s << QStringLiteral("colX=%1@%2").arg(n).arg(p);
    for (const auto& c : o.columnas)
        s << QStringLiteral("total=%1|%2|%3|%4").arg(c.idCampo).arg(c.campo, c.calculo).arg(int(c.seleccion));
    s << QStringLiteral("agrupar=%1").arg(int(o.agrupar));
    for (const auto& g : o.grupos) s << QStringLiteral("grupo=%1|%2|%3").arg(g.campo).arg(int(g.agrupa)).arg(g.operacion);
    return s.join(QLatin1Char('\n'));
}

QStringList nombres(const Opcion& o) {
    QStringList out;
    for (const auto& f : o.filtros) out << f.nombre;
    return out;
}

// The company database is shared by the whole suite, while the tab, the message recorder and the
// report tables start fresh for each test. Tests drive the tab through its widgets and signals and
// read the result back with opcion().
class OptionTabTest : public ::testing::Test {
public:
    // Closes the shared database while the test program is still running normally, rather than
    // leaving it to the destruction of statics at exit.
    static void TearDownTestSuite() { db().reset(); }

protected:
    // Returns the holder itself by reference, so that SetUp can fill it on first use and
    // TearDownTestSuite can empty it.
    static std::unique_ptr<test::CompanyDb>& db() {
        static std::unique_ptr<test::CompanyDb> d;
        return d;
    }

    void SetUp() override {
        // The table and its single row are made once for the suite. Tests must therefore leave
        // cargas as they found it, since no later SetUp puts the row back.
        if (!db()) {
            db() = test::CompanyDb::create(db::Engine::Sqlite);
            db()->conn->execute(QStringLiteral("create table cargas (id integer primary key, alimento varchar(50), "
                                               "kilos double, costo double, nota varchar(20), fecha date)"));
            db()->conn->execute(QStringLiteral("insert into cargas values (1, 'Maiz', 1200.5, 10, '5', null)"));
        }
        m_conn = db()->conn;
        for (const char* t : {"detalle_reporte", "detalle_reporte_grafico", "detalle_reporte_agrupa",
                              "detalle_reporte_totaliza", "reportes"})
            m_conn->execute(QStringLiteral("delete from ") + t);
        G().Conexion_Principal = m_conn;
        // Set again for every test because the picker test changes this global to the quote, and
        // the type given to a picked text depends on it.
        G().Delimitador_Fecha = QStringLiteral("#");
        m_tab.resize(1000, 560);
        // The tab has to be on screen: isVisible() of a child such as the picker is false while
        // its parent is hidden, whatever the child's own state.
        m_tab.show();
    }
    void TearDown() override { G().Conexion_Principal.reset(); }

    // The next tester opened gets its text replaced by `text` (left as it
    // is when null) and is closed with "Salir"; returns whether it opened.
    void scriptTester(std::optional<QString> text, QString* seen = nullptr) {
        // Must be called before the click that opens the tester. That click does not return until
        // the modal window closes, so the timer does its work inside the window's own event loop.
        // The outcome is left in m_testerOpened, reset here so that an earlier opening does not
        // count, and read after the click returns. `seen` must live until then.
        m_testerOpened = false;
        // Owned by the tab, so if no tester ever opens the timer goes away with the tab at the end
        // of the test.
        auto* poll = new QTimer(&m_tab);
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, text, seen] {
            auto* f = qobject_cast<reports::FrmSQL*>(QApplication::activeModalWidget());
            if (!f || !f->isVisible()) return;
            // Stopped before the window is touched, so a further tick cannot enter this code again
            // if closing the window runs events. deleteLater is used because the timer is still
            // emitting its own signal.
            poll->stop();
            poll->deleteLater();
            m_testerOpened = true;
            // Read before the replacement below, so it holds the text the tab handed to the
            // tester.
            if (seen) *seen = f->TxtSql()->toPlainText();
            if (text) f->TxtSql()->setPlainText(*text);
            f->cmdsalir()->click();
        });
        poll->start();
    }

    void tick(ui::ReportGrid* g, int row, int column, bool on) {
        // The model is addressed by the column's current position, which can differ from its item
        // index when columns are hidden or moved, hence the translation.
        const int pos = g->columnByItemIndex(column)->position();
        QAbstractItemModel* m = g->view()->model();
        ASSERT_TRUE(m->setData(m->index(row, pos), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
    }
    void select(int row) { m_tab.reportF1()->setFocusedRow(row); }
    void selectInPicker(const QString& text) {
        QPlainTextEdit* box = m_tab.txtSql();
        // Takes the first occurrence. In toPlainText() a line end is one '\n', which also counts
        // as one cursor position, so the index can be used directly as a position; a text that
        // spans lines must be given with '\n'.
        const int at = int(box->toPlainText().indexOf(text));
        // A fatal check in a helper leaves the helper but not the test that called it: the failure
        // is recorded and the test runs on with the old selection.
        ASSERT_GE(at, 0) << text.toStdString();
        QTextCursor c = box->textCursor();
        c.setPosition(at);
        c.setPosition(at + int(text.size()), QTextCursor::KeepAnchor);
        // textCursor() hands out a copy, so the selection has no effect in the box until it is set
        // back.
        box->setTextCursor(c);
    }

    // An option on `cargas` with every kind of choice made.
    static Opcion ejemplo() {
        // Kilos' and Costo' carry a marker and become totals; Alimento and Nota are plain and
        // become X columns. The filters' replacement texts, 100 and 'Maiz', both occur in the
        // where clause, so the picker can find them.
        Opcion o;
        o.nombre = QStringLiteral("Por alimento");
        o.sql = QStringLiteral("select alimento as Alimento, kilos as [Kilos'], costo as [Costo'], nota as Nota "
                               "from cargas where kilos > 100 and alimento = 'Maiz'");
        o.subSql = QStringLiteral("select * from cargas");
        // Ten entries, with two filled in below, to match the ten rows the filter grid gives back;
        // otherwise the round trip would differ in the number of filter lines.
        o.filtros.assign(10, {});
        o.filtros[0] = {QStringLiteral("Kilos"), QStringLiteral("Numerico"), QStringLiteral("100"), QString()};
        o.filtros[1] = {QStringLiteral("Alimento"), QStringLiteral("Texto"), QStringLiteral("'Maiz'"),
                        QStringLiteral("select alimento from cargas")};
        // Must come before the choices below, as it creates the entries they index. Totals are
        // numbered among the marked columns (0 is Kilos', 1 is Costo'), groups among all four in
        // query order (1 is Kilos', 3 is Nota).
        reports::listarColumnas(o, {"Alimento", "Kilos'", "Costo'", "Nota"});
        o.tipoGrafico = QStringLiteral("Barras");
        o.ejeX = QStringLiteral("Alimento");
        o.columnas[0].seleccion = true;
        o.columnas[0].calculo = QStringLiteral("Suma");
        o.columnas[1].calculo = QStringLiteral("Promedia");
        o.agrupar = true;
        o.grupos[0].agrupa = true;
        o.grupos[1].operacion = QStringLiteral("Promedia");
        o.grupos[3].operacion = QStringLiteral("Suma");
        return o;
    }

    // Row count and sum in one text, "1|1200.5" for the row inserted in SetUp, so that a deleted,
    // added or altered row shows in a single comparison.
    QString cargas() { return m_conn->scalar(QStringLiteral("select count(*) || '|' || sum(kilos) from cargas")).toString(); }

    test::ProgramDir m_dir;  // the tester keeps its settings file there
    ui::ScopedScriptedMessages m_msgs;
    std::shared_ptr<db::Connection> m_conn;
    // Constructed before SetUp sets the global connection and destroyed after TearDown clears it,
    // so its constructor and destructor cannot count on one. Being declared after the directory,
    // the recorder and m_conn, it is destroyed before them.
    OptionTab m_tab{1};
    bool m_testerOpened = false;
};

// The date delimiter is looked for first, anywhere in the text, then the quote, and what has
// neither is numeric. "'a' and f = #01/01/2024#" holds both marks and gives Fecha, which fixes
// that order.
TEST(TipoDeReemplazo, ByDateDelimiterThenQuote) {
    struct Case {
        const char* texto;
        const char* delimitador;
        const char* tipo;
    } cases[] = {
        {"#01/01/2024#", "#", "Fecha"},     {"'a' and f = #01/01/2024#", "#", "Fecha"},
        {"'Maiz'", "#", "Texto"},            {"100", "#", "Numerico"},
        {"'2024-01-01'", "'", "Fecha"},      {"'Maiz'", "'", "Fecha"},  // MySQL: every quote is a date
        {"100", "'", "Numerico"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reports::tipoDeReemplazo(QString::fromUtf8(c.texto), QString::fromUtf8(c.delimitador)),
                  QString::fromUtf8(c.tipo))
            << c.texto << " / " << c.delimitador;
}

TEST_F(OptionTabTest, ShowsAndGivesBackTheOptionAndNuevoEmptiesEveryPart) {
    const Opcion o = ejemplo();
    m_tab.mostrar(o);
    // Compared through dump, so a part the tab fails to show or to read back is named by its line.
    EXPECT_EQ(dump(m_tab.opcion()), dump(o));
    EXPECT_EQ(m_tab.reportF1()->rowCount(), 10);
    EXPECT_EQ(m_tab.cmbOrd()->count(), 2);  // the plain columns
    EXPECT_EQ(m_tab.reportY()->recordCount(), 2);
    EXPECT_EQ(m_tab.reportA()->columnCount(), 4);
    EXPECT_TRUE(m_tab.chAgru()->isChecked());

    m_tab.limpiar();
    Opcion vacia;
    // An emptied tab still gives back ten filters, all blank, so the expected option needs ten
    // too; a default Opcion would not compare equal.
    vacia.filtros.assign(10, {});
    EXPECT_EQ(dump(m_tab.opcion()), dump(vacia));
    EXPECT_EQ(m_tab.cmbOrd()->count(), 0);
    EXPECT_EQ(m_tab.reportA()->columnCount(), 0);
    EXPECT_EQ(m_tab.reportY()->recordCount(), 0);
    EXPECT_FALSE(m_tab.chAgru()->isChecked());
}

TEST_F(OptionTabTest, UpAndDownSwapNeighboursAndStopAtTheEnds) {
    Opcion o;
    for (int i = 1; i <= 10; ++i) o.filtros.push_back({QStringLiteral("F%1").arg(i), {}, {}, {}});
    m_tab.mostrar(o);
    const QStringList inicial = nombres(m_tab.opcion());

    // No row selected: nothing moves.
    m_tab.cmdDown()->click();
    m_tab.cmdUp()->click();
    EXPECT_EQ(nombres(m_tab.opcion()), inicial);

    select(0);
    m_tab.cmdUp()->click();
    EXPECT_EQ(nombres(m_tab.opcion()), inicial);
    select(9);
    m_tab.cmdDown()->click();
    EXPECT_EQ(nombres(m_tab.opcion()), inicial);

    // The moved row stays selected: two Downs take F1 to the third place.
    select(0);
    m_tab.cmdDown()->click();
    m_tab.cmdDown()->click();
    EXPECT_EQ(nombres(m_tab.opcion()).mid(0, 4), (QStringList{"F2", "F3", "F1", "F4"}));
    m_tab.cmdUp()->click();
    // The Up acts on F1 in the third place without a new select(), which shows that the focus
    // followed the row through both Downs.
    EXPECT_EQ(nombres(m_tab.opcion()).mid(0, 4), (QStringList{"F2", "F1", "F3", "F4"}));
    // F10 can go up from the last place and come back down to it.
    select(9);
    m_tab.cmdUp()->click();
    EXPECT_EQ(nombres(m_tab.opcion()).mid(8), (QStringList{"F10", "F9"}));
    m_tab.cmdDown()->click();
    // The first Down has already put F10 back in the last place; this second one must do nothing.
    m_tab.cmdDown()->click();
    EXPECT_EQ(nombres(m_tab.opcion()).mid(8), (QStringList{"F9", "F10"}));
    EXPECT_TRUE(m_msgs->calls().isEmpty());
}

TEST_F(OptionTabTest, ElimOnTheThirdRowLeavesNineInOrderAndTheSaveLeavesFilterTenNull) {
    Opcion o = ejemplo();
    o.filtros.clear();
    for (int i = 1; i <= 10; ++i) o.filtros.push_back({QStringLiteral("F%1").arg(i), {}, {}, {}});
    m_tab.mostrar(o);
    // Sends the signal of a click on the cell's button directly. Rows count from 0, so 2 is F3.
    emit m_tab.reportF1()->itemButtonClick(2, OptionTab::ColElim, 0);
    // Nine names, not nine and a blank: the removed row is gone from the option rather than left
    // empty.
    EXPECT_EQ(nombres(m_tab.opcion()), (QStringList{"F1", "F2", "F4", "F5", "F6", "F7", "F8", "F9", "F10"}));
    // The gap left in the order numbers does not stop a move across it.
    select(1);
    m_tab.cmdDown()->click();
    EXPECT_EQ(nombres(m_tab.opcion()).mid(0, 4), (QStringList{"F1", "F4", "F2", "F5"}));

    reports::ReportDefinition def;
    def.nombre = QStringLiteral("R");
    // The option is taken after the move, F1, F4, F2, F5 and on to F10, so F10 is ninth and lands
    // in Filtro9, and nothing is left for Filtro10.
    def.opciones[0] = m_tab.opcion();
    ASSERT_EQ(reports::guardarReporte(*m_conn, def, reports::ModoEdicion::Agregar), reports::Guardado::Guardado);
    // No where clause is needed because SetUp emptied detalle_reporte, so whatever is read comes
    // from the save above.
    EXPECT_EQ(m_conn->scalar(QStringLiteral("select Filtro9 from detalle_reporte")).toString(), QStringLiteral("F10"));
    EXPECT_TRUE(m_conn->scalar(QStringLiteral("select Filtro10 from detalle_reporte")).isNull());
}

TEST_F(OptionTabTest, PickerTypesTheSelectionAndWritesItsRow) {
    Opcion o;
    // WHERE is in capitals on purpose: the picker has to find the clause whatever its case.
    o.sql = QStringLiteral("select * from cargas WHERE fecha >= #01/01/2024# and alimento = 'Maiz' and kilos > 100");
    o.filtros = {{QStringLiteral("Desde"), {}, {}, {}}, {QStringLiteral("Alimento"), {}, {}, {}},
                 {QStringLiteral("Kilos"), {}, {}, {}}};
    m_tab.mostrar(o);
    const QString despues = QStringLiteral("fecha >= #01/01/2024# and alimento = 'Maiz' and kilos > 100");

    const std::pair<const char*, const char*> elecciones[] = {
        {"#01/01/2024#", "Fecha"}, {"'Maiz'", "Texto"}, {"100", "Numerico"}};
    // The rows start without a type. Each pick must fill in both the text and the type drawn from
    // it: the # gives Fecha, the quote Texto, and 100, with neither, Numerico.
    for (int r = 0; r < 3; ++r) {
        emit m_tab.reportF1()->itemButtonClick(r, OptionTab::ColReemplazo, 0);
        ASSERT_TRUE(m_tab.frReemp()->isVisible());
        EXPECT_EQ(m_tab.txtSql()->toPlainText(), despues);  // "WHERE" and the blank after it left out
        EXPECT_FALSE(m_tab.txtSql()->textCursor().hasSelection());  // an empty replacement: nothing selected
        selectInPicker(QString::fromUtf8(elecciones[r].first));
        m_tab.cmdSel()->click();
        EXPECT_FALSE(m_tab.frReemp()->isVisible());
        // A snapshot that hides the outer o, which keeps its blank filters and is shown again
        // further down. The reference f points into this snapshot.
        const Opcion o = m_tab.opcion();
        const auto& f = o.filtros[size_t(r)];
        EXPECT_EQ(f.tipo, QString::fromUtf8(elecciones[r].second));
        EXPECT_EQ(f.reemplazo, QString::fromUtf8(elecciones[r].first));
    }
    EXPECT_TRUE(m_msgs->calls().isEmpty());

    // Opened again, the picker selects the row's replacement text.
    emit m_tab.reportF1()->itemButtonClick(1, OptionTab::ColReemplazo, 0);
    EXPECT_EQ(m_tab.txtSql()->textCursor().selectedText(), QStringLiteral("'Maiz'"));
    // "Seleccionar" with nothing selected and the close button change nothing.
    QTextCursor c = m_tab.txtSql()->textCursor();
    c.clearSelection();
    m_tab.txtSql()->setTextCursor(c);
    m_tab.cmdSel()->click();
    emit m_tab.reportF1()->itemButtonClick(2, OptionTab::ColReemplazo, 0);
    // A text other than the row's own 100 is selected, so that a close button that wrote the
    // selection would show in the checks below.
    selectInPicker(QStringLiteral("'Maiz'"));
    m_tab.pushButton2()->click();
    EXPECT_FALSE(m_tab.frReemp()->isVisible());
    EXPECT_EQ(m_tab.opcion().filtros[1].reemplazo, QStringLiteral("'Maiz'"));
    EXPECT_EQ(m_tab.opcion().filtros[2].reemplazo, QStringLiteral("100"));
    EXPECT_EQ(m_tab.opcion().filtros[2].tipo, QStringLiteral("Numerico"));

    // On MySQL the quote is the date delimiter.
    G().Delimitador_Fecha = QStringLiteral("'");
    // Reopening row 1 selects its 'Maiz' again, so the click on cmdSel writes the same text back.
    // Just the type changes, because the quote is now tested as the date delimiter before it is
    // tested as a text quote.
    emit m_tab.reportF1()->itemButtonClick(1, OptionTab::ColReemplazo, 0);
    m_tab.cmdSel()->click();
    EXPECT_EQ(m_tab.opcion().filtros[1].tipo, QStringLiteral("Fecha"));

    // A text stored with CR LF line ends: a pick across a line end is taken
    // as the SQL holds it, and found again when the picker opens once more.
    o.sql = QStringLiteral("select *\r\nfrom cargas\r\nwhere kilos > 100\r\nand alimento = 'Maiz'");
    m_tab.mostrar(o);
    emit m_tab.reportF1()->itemButtonClick(0, OptionTab::ColReemplazo, 0);
    // The box holds line ends as a single '\n', so the search text has no '\r' even though the
    // option's SQL does.
    selectInPicker(QStringLiteral("100\nand"));
    m_tab.cmdSel()->click();
    // The picked text must get its '\r' back: the replacement is looked up in the SQL character by
    // character, and "100\nand" does not occur there.
    EXPECT_EQ(m_tab.opcion().filtros[0].reemplazo, QStringLiteral("100\r\nand"));
    EXPECT_TRUE(o.sql.contains(m_tab.opcion().filtros[0].reemplazo));
    emit m_tab.reportF1()->itemButtonClick(0, OptionTab::ColReemplazo, 0);
    // Seven is 3 for "100", 1 for the line end and 3 for "and", against 8 characters stored with
    // CR LF. The size is compared because selectedText() gives a line end as a paragraph
    // separator, not as '\n'.
    EXPECT_EQ(m_tab.txtSql()->textCursor().selectedText().size(), 7);
    EXPECT_TRUE(m_msgs->calls().isEmpty());
}

// The picker over an option's SQL as long as a report's text may be, its
// condition one run without blanks (a statement pasted on one line): the
// picker opens with the replacement selected and the tab answers (an event
// posted to it is handled), where laying the run out at word boundaries
// kept it busy for minutes.
TEST_F(OptionTabTest, PickerOverTheLongestTextAnswers) {
    const QString cabeza = QStringLiteral("select * from cargas where kilos > 100 and nota <> '");
    Opcion o;
    // The run is the limit less the head and less one for the closing quote, so the whole
    // statement has exactly kLongestReportText characters, the longest that textTooLong still
    // accepts.
    o.sql = cabeza + QString(db::kLongestReportText - cabeza.size() - 1, u'x') + u'\'';
    ASSERT_FALSE(db::textTooLong(o.sql));
    o.filtros = {{QStringLiteral("Kilos"), QStringLiteral("Numerico"), QStringLiteral("100"), {}}};
    m_tab.mostrar(o);
    QElapsedTimer espera;
    // Started before the click, so the time covers both the work done in the click's handler and
    // the layout left to the event loop.
    espera.start();
    emit m_tab.reportF1()->itemButtonClick(0, OptionTab::ColReemplazo, 0);
    qint64 atendido = -1;
    // Queued, so it runs when the event loop gets to it and not inside this call. It writes to
    // locals by reference, which is why the wait below must follow in the same scope.
    QMetaObject::invokeMethod(&m_tab, [&] { atendido = espera.elapsed(); }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(atendido >= 0, int(test::stopBoundMs(15'000)));
    // Needed besides the wait: a single long event cannot be interrupted, so the wait may end late
    // and still find the value set. The measured time tells.
    EXPECT_LT(atendido, test::stopBoundMs(15'000));
    ASSERT_TRUE(m_tab.frReemp()->isVisible());
    EXPECT_EQ(m_tab.txtSql()->textCursor().selectedText(), QStringLiteral("100"));
    EXPECT_TRUE(m_msgs->calls().isEmpty());
}

TEST_F(OptionTabTest, PickerWithoutWhereOrWithoutItsReplacementText) {
    // Both messages are compared whole, so they must match the tab's wording letter by letter.
    const QString sinWhere = QStringLiteral("la consulta no posee filtros, agrege la clausula where a la misma");
    const QString sinTexto =
        QStringLiteral("Advertencia no se encontro la informacion de reemplazo para este filtro en la consulta sql");
    // mensaje is a short key for one of the two texts above, abierto says whether the picker ends
    // up visible and caja what it shows. With nothing after "where" the warning comes and the
    // picker stays shut; with a condition that lacks the replacement the warning comes but the
    // picker opens, so another text can be picked.
    struct Case {
        const char* sql;
        const char* reemplazo;
        const char* mensaje;  // "" none
        bool abierto;
        const char* caja;
    } cases[] = {
        {"select * from cargas", "", "sin where", false, ""},
        {"", "", "sin where", false, ""},
        {"select * from cargas where", "", "sin texto", false, ""},
        {"select * from cargas where kilos > 100", "200", "sin texto", true, "kilos > 100"},
        // A column whose name holds the letters counts as the where clause.
        {"select somewhere, kilos from cargas", "", "", true, " kilos from cargas"},
    };
    // In the last case the cut falls after "somewhere" and takes one character more, here the
    // comma, leaving " kilos from cargas" with its blank. In "where kilos > 100" that character is
    // the blank itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        m_msgs->clear();
        Opcion o;
        o.sql = QString::fromUtf8(c.sql);
        o.filtros = {{QStringLiteral("F"), QStringLiteral("Numerico"), QString::fromUtf8(c.reemplazo), {}}};
        m_tab.mostrar(o);
        emit m_tab.reportF1()->itemButtonClick(0, OptionTab::ColReemplazo, 0);
        const QString m = QString::fromUtf8(c.mensaje);
        if (m.isEmpty()) {
            EXPECT_TRUE(m_msgs->calls().isEmpty());
        } else {
            // Fatal, because first() on an empty list is not allowed.
            ASSERT_EQ(m_msgs->calls().size(), 1);
            const auto& call = m_msgs->calls().first();
            EXPECT_EQ(call.text, m == QLatin1String("sin where") ? sinWhere : sinTexto);
            EXPECT_EQ(call.icon, ui::Icon::Exclamation);
            if (m == QLatin1String("sin texto")) {
                EXPECT_EQ(call.title, QStringLiteral("Advertencia de reemplazo"));
            }
        }
        // The cases that expect it closed come before those that open it, so a picker left open by
        // an earlier case cannot disturb this check.
        EXPECT_EQ(m_tab.frReemp()->isVisible(), c.abierto);
        if (c.abierto) {
            EXPECT_EQ(m_tab.txtSql()->toPlainText(), QString::fromUtf8(c.caja));
        }
        // The row keeps its type and text.
        EXPECT_EQ(m_tab.opcion().filtros[0].reemplazo, QString::fromUtf8(c.reemplazo));
    }
}

TEST_F(OptionTabTest, GroupingGridFollowsTheMarkersAndIsBuiltOnce) {
    const QString sql = QStringLiteral("select alimento as Alimento, kilos as [Kilos'], costo as [Costo^], "
                                       "id as [~Clave], nota as [Nota^~] from cargas");
    ASSERT_TRUE(m_tab.Listar_Columnas(sql));
    // The same statement again: the grid must be rebuilt rather than extended, so five columns and
    // not ten.
    ASSERT_TRUE(m_tab.Listar_Columnas(sql));
    ui::ReportGrid* g = m_tab.reportA();
    ASSERT_EQ(g->columnCount(), 5);
    EXPECT_EQ(g->recordCount(), 2);
    // A trailing ' or ^ puts the column to the right. ~Clave is hidden, while Nota^~ stays visible
    // and goes right, so a tilde at the end does not hide a column.
    struct {
        const char* caption;
        bool right;
        bool visible;
    } expected[] = {{"Alimento", false, true}, {"Kilos'", true, true}, {"Costo^", true, true},
                    {"~Clave", false, false},  {"Nota^~", true, true}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].caption);
        EXPECT_EQ(g->column(i)->caption(), QString::fromUtf8(expected[i].caption));
        // Tested as a flag because the alignment may also carry a vertical part.
        EXPECT_EQ((g->column(i)->alignment() & Qt::AlignRight) != 0, expected[i].right);
        EXPECT_EQ(g->column(i)->visible(), expected[i].visible);
        EXPECT_TRUE(g->record(0)->item(i)->hasCheckbox());
        EXPECT_EQ(g->column(i)->choices().size(), 2u);
    }

    // Any change of a box ticks grouping on; unticking never clears it.
    EXPECT_FALSE(m_tab.chAgru()->isChecked());
    tick(g, 0, 1, true);
    EXPECT_TRUE(m_tab.chAgru()->isChecked());
    // Cleared by hand first, so that the box found ticked afterwards can come from the untick
    // alone.
    m_tab.chAgru()->setChecked(false);
    tick(g, 0, 1, false);
    EXPECT_TRUE(m_tab.chAgru()->isChecked());

    // A statement that does not prepare: the Listar_Columnas message.
    EXPECT_FALSE(m_tab.Listar_Columnas(QStringLiteral("select nada from ningun_lado")));
    ASSERT_EQ(m_msgs->calls().size(), 1);
    // Just the end is compared; what comes before it depends on the database's own error.
    EXPECT_TRUE(m_msgs->calls().first().text.endsWith(
        QStringLiteral(") en procedimiento Listar_Columnas de Formulario FrmCreacion")));
    EXPECT_EQ(m_msgs->calls().first().title, QStringLiteral("Error en Listar_Columnas "));
}

TEST_F(OptionTabTest, SqlEditKeepsTheChoicesOfTheColumnsStillThereByName) {
    m_tab.mostrar(ejemplo());
    QString seen;
    // Kilos' only changes case; Costo' loses its marker; Nota gains one;
    // Nuevo is new. Alimento stays as it was.
    scriptTester(QStringLiteral("select alimento as Alimento, kilos as [kilos'], costo as Costo, nota as [Nota^], "
                                "id as Nuevo from cargas"),
                 &seen);
    m_tab.cmdProbar1()->click();
    ASSERT_TRUE(m_testerOpened);
    EXPECT_EQ(seen, ejemplo().sql);
    EXPECT_TRUE(m_msgs->calls().isEmpty());

    const Opcion o = m_tab.opcion();
    EXPECT_TRUE(o.sql.contains(QLatin1String("Nuevo")));
    QStringList x;
    for (const auto& [n, p] : o.columnasX) x << QStringLiteral("%1@%2").arg(n).arg(p);
    // The numbers are places in the whole query, marked columns included: kilos' takes 1 and Nota^
    // takes 3, which leaves 0, 2 and 4 for the plain ones.
    EXPECT_EQ(x, (QStringList{"Alimento@0", "Costo@2", "Nuevo@4"}));
    EXPECT_EQ(o.ejeX, QStringLiteral("Alimento"));
    EXPECT_EQ(o.tipoGrafico, QStringLiteral("Barras"));
    ASSERT_EQ(o.columnas.size(), 2u);
    // Names are matched with their case, so kilos' is not Kilos' and loses both its tick and
    // "Suma", although it stands in the same place.
    EXPECT_EQ(o.columnas[0].campo, QStringLiteral("kilos'"));  // renamed: defaults
    EXPECT_EQ(o.columnas[0].idCampo, 1);
    EXPECT_FALSE(o.columnas[0].seleccion);
    EXPECT_EQ(o.columnas[0].calculo, QString());
    EXPECT_EQ(o.columnas[1].campo, QStringLiteral("Nota^"));
    EXPECT_EQ(o.columnas[1].idCampo, 3);
    EXPECT_TRUE(o.agrupar);
    // The groups cover plain and marked columns alike, hence five where the totals have two.
    ASSERT_EQ(o.grupos.size(), 5u);
    EXPECT_TRUE(o.grupos[0].agrupa);  // Alimento kept
    EXPECT_EQ(o.grupos[1].operacion, QString());  // kilos' lost "Promedia"
    EXPECT_EQ(o.grupos[3].operacion, QString());  // Nota^ is another column than Nota
    EXPECT_EQ(o.grupos[4].campo, QStringLiteral("Nuevo"));

    // The X column leaving the query takes the choice with it.
    scriptTester(QStringLiteral("select kilos as [Kilos'] from cargas"));
    m_tab.cmdProbar1()->click();
    EXPECT_EQ(m_tab.opcion().ejeX, QString());
    EXPECT_EQ(m_tab.cmbOrd()->count(), 0);
}

TEST_F(OptionTabTest, TesterClosedUnchangedRestoresEverything) {
    m_tab.mostrar(ejemplo());
    const QString antes = dump(m_tab.opcion());
    // With no replacement text the tester closes on the same SQL; every column finds its namesake
    // and no choice may be lost.
    scriptTester(std::nullopt);
    m_tab.cmdProbar1()->click();
    ASSERT_TRUE(m_testerOpened);
    EXPECT_EQ(dump(m_tab.opcion()), antes);
    EXPECT_TRUE(m_msgs->calls().isEmpty());
}

TEST_F(OptionTabTest, SqlThatCannotBeListedIsKeptAndTheTabStaysAsItWas) {
    // Taken from the function that supplies the wording, so the test follows it if it changes.
    const QString refused = reports::refusedText();
    // The second refused case starts with a harmless select: a statement that changes data must be
    // refused also when it comes after a semicolon.
    struct Case {
        const char* sql;
        const char* mensaje;  // "" none; "error": the procedure's error
    } cases[] = {
        {"select nada from ningun_lado", "error"},
        {"delete from cargas", "refused"},
        {"select 1; delete from cargas", "refused"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        m_msgs->clear();
        // Shown anew for each case, since the one before left its unusable SQL in the tab.
        m_tab.mostrar(ejemplo());
        const Opcion antes = m_tab.opcion();
        const QString filas = cargas();
        scriptTester(QString::fromUtf8(c.sql));
        m_tab.cmdProbar1()->click();
        ASSERT_TRUE(m_testerOpened);
        Opcion despues = m_tab.opcion();
        EXPECT_EQ(despues.sql, QString::fromUtf8(c.sql));  // kept for the next edit
        // The SQL is the one part expected to differ; with the old one put back, the dump compares
        // everything else.
        despues.sql = antes.sql;
        EXPECT_EQ(dump(despues), dump(antes));
        // Shows that neither delete reached the table.
        EXPECT_EQ(cargas(), filas);
        const QString m = QString::fromUtf8(c.mensaje);
        if (m.isEmpty()) {
            EXPECT_TRUE(m_msgs->calls().isEmpty());
            continue;
        }
        ASSERT_EQ(m_msgs->calls().size(), 1);
        const auto& call = m_msgs->calls().first();
        EXPECT_EQ(call.icon, ui::Icon::Critical);
        if (m == QLatin1String("refused")) {
            EXPECT_EQ(call.text, refused);
        } else {
            EXPECT_TRUE(call.text.startsWith(QStringLiteral("Error "))) << call.text.toStdString();
            // The failure is reported under the button's procedure, where a direct call to
            // Listar_Columnas reports it under its own name.
            EXPECT_TRUE(call.text.endsWith(QStringLiteral(") en procedimiento CmdProbar1_Click de Formulario FrmCreacion")));
            EXPECT_EQ(call.title, QStringLiteral("Error en CmdProbar1_Click "));
        }
    }
}

TEST_F(OptionTabTest, DrillDownAndLoadSqlButtonsOnlyStoreTheirText) {
    m_tab.mostrar(ejemplo());
    const QString filas = cargas();
    Opcion antes = m_tab.opcion();

    QString seen;
    // A delete on purpose: the drill-down text is stored as typed, with no refusal, no message and
    // no run, as the row check at the end confirms.
    scriptTester(QStringLiteral("delete from cargas"), &seen);
    m_tab.cmdProbar2()->click();
    ASSERT_TRUE(m_testerOpened);
    EXPECT_EQ(seen, QStringLiteral("select * from cargas"));
    EXPECT_EQ(m_tab.subSql(), QStringLiteral("delete from cargas"));
    antes.subSql = m_tab.subSql();
    EXPECT_EQ(dump(m_tab.opcion()), dump(antes));

    // "SQL de Carga": the cell takes the tester's text.
    scriptTester(QStringLiteral("select distinct alimento from cargas order by 1"), &seen);
    // Row 1 is the Alimento filter, the one that ejemplo() gives a load statement, so `seen` has a
    // text to compare.
    emit m_tab.reportF1()->itemButtonClick(1, OptionTab::ColSqlCarga, 0);
    ASSERT_TRUE(m_testerOpened);
    EXPECT_EQ(seen, QStringLiteral("select alimento from cargas"));
    EXPECT_EQ(m_tab.opcion().filtros[1].sql, QStringLiteral("select distinct alimento from cargas order by 1"));
    EXPECT_EQ(cargas(), filas);
    EXPECT_TRUE(m_msgs->calls().isEmpty());
}

TEST_F(OptionTabTest, FitsItsPlaceWithNothingCutOrOverlapping) {
    QWidget host;
    host.resize(1024, 768);
    // Declared after its parent so that it is destroyed first and takes itself off the host's
    // children; in the other order the host would delete an object that lives on the stack.
    OptionTab tab(0, &host);
    tab.setGeometry(8, 150, 1008, 560);
    host.show();
    tab.mostrar(ejemplo());
    // Lets the pending layout and resize events run before anything is measured.
    QApplication::processEvents();
    EXPECT_EQ(test::overlappingControls(&tab), QStringList());
    for (ui::ReportGrid* g : {tab.reportF1(), tab.reportA(), tab.reportY()}) {
        EXPECT_EQ(test::cutCells(*g), QStringList()) << g->objectName().toStdString();
        EXPECT_EQ(test::cutHeadings(*g).join(" | ").toStdString(), "") << g->objectName().toStdString();
    }
    test::saveShot(&host, QStringLiteral("option_tab"));
    emit tab.reportF1()->itemButtonClick(1, OptionTab::ColReemplazo, 0);
    QApplication::processEvents();
    EXPECT_TRUE(tab.frReemp()->isVisible());
    test::saveShot(&host, QStringLiteral("option_tab_picker"));
}

// With a larger screen font the grids' headings still show whole.
TEST_F(OptionTabTest, HeadingsShowWholeWithALargerFont) {
    QWidget host;
    QFont f = host.font();
    f.setPointSizeF(f.pointSizeF() * 1.25);
    // Set before the tab is built, so the tab already has the larger font when it works out its
    // headings. A 9 point font becomes 11.25.
    host.setFont(f);
    host.resize(1024, 768);
    OptionTab tab(0, &host);
    // The same room as in the normal font test, so the larger headings get no extra space.
    // Headings alone are checked here, not cells.
    tab.setGeometry(8, 150, 1008, 560);
    host.show();
    tab.mostrar(ejemplo());
    QApplication::processEvents();
    for (ui::ReportGrid* g : {tab.reportF1(), tab.reportA(), tab.reportY()})
        EXPECT_EQ(test::cutHeadings(*g).join(" | ").toStdString(), "") << g->objectName().toStdString();
    test::saveShot(&host, QStringLiteral("option_tab_large_font"));
}

}  // namespace
