// "Crear Reportes" driven as a user would: the list, new reports with their
// options saved and loaded back, child reports, delete, copy and paste, text
// files, the sharing buttons, its look at 1024x768, and the ribbon after the
// screen closes.
#include <gtest/gtest.h>

#include "core/db/TextBounds.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabWidget>

#include "CellFit.h"
#include "Desktop.h"
#include "core/ui/Modal.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/grid/ReportGrid.h"
#include "reports/designer/FrmCreacion.h"
#include "reports/designer/OptionTab.h"
#include "reports/designer/ReadOnlySql.h"
#include "reports/designer/ReportCopy.h"
#include "reports/designer/ReportTextFile.h"
#include "reports/designer/ReportsDb.h"
#include "shell/MainWindowSupport.h"
#include "shell/ReportScreens.h"

using namespace pellavo;
using namespace pellavo::reports;
using ui::Answer;

namespace {

// An option as the user would leave it: a main SQL over the company
// database, filters, drill-down, chart, grouping and totals.
Opcion opcionCompleta(const QString& nombre) {
    Opcion o;
    o.nombre = nombre;
    o.sql = QStringLiteral("select Nombre as Reporte, Icono as [Kilos'], Id as [~Clave] from reportes\r\n"
                           "where Icono = '7'");
    o.subSql = QStringLiteral("select * from reportes");
    o.filtros.assign(size_t(kFiltros), {});
    o.filtros[0] = {"Icono", "Texto", "'7'", "select Icono from reportes"};
    o.filtros[1] = {"Desde", "Fecha", "#01/01/2024#", ""};
    o.tipoGrafico = QStringLiteral("Barras");
    o.ejeX = QStringLiteral("Reporte");
    listarColumnas(o, {"Reporte", "Kilos'", "~Clave"});
    o.columnas[0].seleccion = true;
    o.columnas[0].calculo = QStringLiteral("Suma");
    o.columnas[1].calculo = QStringLiteral("Promedia");
    o.agrupar = true;
    o.grupos[0].agrupa = true;
    o.grupos[1].operacion = QStringLiteral("Promedia");
    o.grupos[2].operacion = QStringLiteral("Suma");
    return o;
}

// What the save stores of an option, as text, to compare.
QString describe(const Opcion& o) {
    QStringList s = {o.nombre, o.sql, o.subSql, o.tipoGrafico, o.ejeX, o.agrupar ? "agrupa" : "-"};
    for (const Filtro& f : o.filtros) s << f.nombre + '|' + f.tipo + '|' + f.reemplazo + '|' + f.sql;
    for (const ColumnaTotal& c : o.columnas)
        s << QString::number(c.idCampo) + '|' + c.campo + '|' + c.calculo + '|' + (c.seleccion ? "Y" : "-");
    for (const ColumnaAgrupa& g : o.grupos) s << g.campo + '|' + (g.agrupa ? "agrupa" : g.operacion);
    return s.join('\n');
}

class FrmCreacionTest : public test::ReportsDbTest {
protected:
    void TearDown() override {
        sharingHooks() = SharingHooks{};
        shell::unregisterScreen(509);
        test::ReportsDbTest::TearDown();
    }

    // The screen as the dispatch makes it for control 509.
    std::unique_ptr<FrmCreacion> open() {
        shell::registerReportScreens();
        const shell::ScreenRegistration* reg = shell::registeredScreen(509);
        EXPECT_NE(reg, nullptr);
        return std::unique_ptr<FrmCreacion>(qobject_cast<FrmCreacion*>(reg->factory(nullptr)));
    }
    qint64 saved(ReportDefinition d, ModoEdicion modo = ModoEdicion::Agregar, qint64 padre = 0) {
        EXPECT_EQ(guardarReporte(conn(), d, modo, padre), Guardado::Guardado);
        return d.id;
    }
    qint64 report(const QString& nombre, qint64 padre = 0, const QString& sql = {}) {
        ReportDefinition d;
        d.nombre = nombre;
        d.icono = 3;
        d.opciones[0].sql = sql;
        return saved(d, padre ? ModoEdicion::Sub : ModoEdicion::Agregar, padre);
    }
    // The displayed row of a report, -1 when not shown.
    static int rowOf(FrmCreacion& f, qint64 id) {
        for (int r = 0; r < f.Report->rowCount(); ++r)
            if (f.Report->row(r).record()->item(0)->value().toLongLong() == id) return r;
        return -1;
    }
    static void select(FrmCreacion& f, const QList<qint64>& ids) {
        f.Report->clearSelection();
        for (qint64 id : ids) f.Report->row(rowOf(f, id)).setSelected(true);
    }
    static void click(FrmCreacion& f, qint64 id) {
        select(f, {id});
        f.Cargar_Detalle_Reporte();
    }
    // The list as "name" and "  child" lines, in display order.
    static QStringList tree(FrmCreacion& f) {
        QStringList out;
        for (int r = 0; r < f.Report->rowCount(); ++r) {
            const ui::ReportRow row = f.Report->row(r);
            out << QString(row.depth() * 2, ' ') + row.text(1);
        }
        return out;
    }
    static bool editorShown(FrmCreacion& f) { return f.FrAdd->isVisibleTo(&f); }
    static bool buttonsOn(FrmCreacion& f) {
        return f.CmdModificar->isEnabled() && f.CmdSub->isEnabled() && f.cmdborrar->isEnabled();
    }
    void answer(Answer a) { m_msgs->pushAnswer(a); }

    QTemporaryDir m_files;
};

class FrmCreacionDb : public FrmCreacionTest {};
class FrmCreacionScreen : public FrmCreacionTest {};

}  // namespace

// A new report with three options is saved as shown and loads back the
// same, through the list; a child report starts from its parent and is
// stored under it.
TEST_P(FrmCreacionDb, NewReportWithThreeOptionsSavesAndLoadsBack) {
    auto f = open();
    EXPECT_EQ(f->windowTitle(), "Crear Reportes");
    EXPECT_FALSE(editorShown(*f));
    EXPECT_FALSE(f->CmdModificar->isEnabled() || f->CmdSub->isEnabled() || f->cmdborrar->isEnabled());

    f->cmdagregar_Click();
    EXPECT_TRUE(editorShown(*f));
    EXPECT_EQ(f->Modo_Edicion(), "agregar");
    EXPECT_EQ(f->TabControl1->count(), 3);
    EXPECT_EQ(f->TabControl1->tabText(2), "Opcion 3");
    f->TxtNombre->setText("Consumo");
    f->Scrol->setValue(7);
    EXPECT_EQ(f->iconoMostrado(), 7);
    const std::array<Opcion, 3> ops = {opcionCompleta("Por mes"), opcionCompleta("Por dia"), opcionCompleta("Total")};
    for (int k = 0; k < 3; ++k) f->tab(k)->mostrar(ops[size_t(k)]);
    answer(Answer::Yes);
    f->cmdgrabar_Click();
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{kPreguntaAgregar});
    const qint64 id = f->Id_Reporte();
    ASSERT_NE(id, 0);
    EXPECT_FALSE(editorShown(*f));
    EXPECT_TRUE(buttonsOn(*f));
    EXPECT_EQ(tree(*f), QStringList{"Consumo"});
    EXPECT_EQ(scalar("select Icono from reportes where Id = ?", {id}).toString(), "7");
    EXPECT_TRUE(scalar("select Hijo from reportes where Id = ?", {id}).isNull());
    EXPECT_EQ(count("detalle_reporte", id), 3);
    EXPECT_EQ(conn().transactionLevel(), 0);

    // Loaded back from a fresh screen: the same definition on every tab.
    auto g = open();
    click(*g, id);
    EXPECT_EQ(g->Id_Reporte(), id);
    EXPECT_TRUE(buttonsOn(*g));
    EXPECT_FALSE(editorShown(*g));
    EXPECT_EQ(g->TxtNombre->text(), "Consumo");
    EXPECT_EQ(g->Scrol->value(), 7);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(describe(g->tab(k)->opcion()), describe(ops[size_t(k)])) << k;

    // Modified and saved again: same id, the same rows.
    const QStringList before = detail(id);
    g->CmdModificar_Click();
    EXPECT_EQ(g->Modo_Edicion(), "modificar");
    answer(Answer::Yes);
    g->cmdgrabar_Click();
    EXPECT_EQ(g->Id_Reporte(), id);
    EXPECT_EQ(detail(id), before);
    EXPECT_EQ(count("reportes"), 1);

    // A child: the definition on show, under the report on show.
    g->CmdSub_Click();
    EXPECT_EQ(g->Id_Padre(), id);
    g->TxtNombre->setText("Consumo hijo");
    answer(Answer::Yes);
    g->cmdgrabar_Click();
    const qint64 hijo = g->Id_Reporte();
    EXPECT_NE(hijo, id);
    EXPECT_EQ(g->Id_Padre(), 0);
    EXPECT_EQ(scalar("select Hijo from reportes where Id = ?", {hijo}).toLongLong(), id);
    EXPECT_EQ(tree(*g), (QStringList{"Consumo", "  Consumo hijo"}));
    EXPECT_EQ(detail(hijo), before);
    // The child's "ID" button loads and opens the child.
    g->Report_ItemButtonClick(rowOf(*g, hijo), 0);
    EXPECT_TRUE(editorShown(*g));
    EXPECT_EQ(g->Id_Reporte(), hijo);
    EXPECT_EQ(g->TxtNombre->text(), "Consumo hijo");
    EXPECT_TRUE(m_msgs->messageTexts().filter("Error").isEmpty()) << m_msgs->messageTexts().join('|').toStdString();
}

// The save refuses what it cannot store and leaves nothing behind: an
// empty name, "No" to the question, a report deleted meanwhile, and a
// failing write, shown with the screen's message and no open transaction.
TEST_P(FrmCreacionDb, SaveRefusalsAndFailuresLeaveNothing) {
    auto f = open();
    f->cmdagregar_Click();
    f->tab(0)->mostrar(opcionCompleta("Uno"));
    f->cmdgrabar_Click();
    ASSERT_EQ(m_msgs->calls().size(), 1);
    EXPECT_EQ(m_msgs->calls()[0].text, kNombreNulo);
    EXPECT_EQ(m_msgs->calls()[0].title, "Guardar Dieta");
    EXPECT_EQ(conn().transactionLevel(), 0);

    f->TxtNombre->setText("Uno");
    answer(Answer::No);
    f->cmdgrabar_Click();
    EXPECT_TRUE(editorShown(*f));
    EXPECT_EQ(count("reportes"), 0);

    // A text longer than a report's text may be is said before anything is
    // asked, and the editor keeps it.
    {
        Opcion larga = opcionCompleta("Dos");
        larga.subSql = "select '" + QString(db::kLongestReportText, u'x') + "' as x";
        f->tab(1)->mostrar(larga);
        m_msgs->clear();
        f->cmdgrabar_Click();
        EXPECT_EQ(m_msgs->messageTexts(), QStringList{sqlDemasiadoLargo(larga, 1, "no se guarda")});
        EXPECT_TRUE(m_msgs->messageTexts().value(0).startsWith(
            "La consulta de detalle de la opción 2 tiene 65.550 caracteres, más que los 65.536"))
            << m_msgs->messageTexts().value(0).toStdString();
        EXPECT_EQ(m_msgs->calls()[0].title, "Guardar Reporte");
        EXPECT_EQ(f->tab(1)->opcion().subSql, larga.subSql);
        EXPECT_TRUE(editorShown(*f));
        EXPECT_EQ(count("reportes"), 0);
        f->tab(1)->mostrar(Opcion{});
    }

    // A table that refuses its rows after the report row went in.
    m_msgs->clear();
    conn().execute("alter table detalle_reporte_totaliza rename to detalle_reporte_totaliza_x");
    answer(Answer::Yes);
    f->cmdgrabar_Click();
    conn().execute("alter table detalle_reporte_totaliza_x rename to detalle_reporte_totaliza");
    ASSERT_EQ(m_msgs->calls().size(), 2);
    EXPECT_TRUE(m_msgs->calls()[1].text.startsWith("Error "));
    EXPECT_TRUE(m_msgs->calls()[1].text.endsWith(") en procedimiento cmdgrabar_Click de Formulario FrmCreacion"))
        << m_msgs->calls()[1].text.toStdString();
    EXPECT_EQ(m_msgs->calls()[1].title, "Error en cmdgrabar_Click ");
    EXPECT_EQ(m_msgs->calls()[1].icon, ui::Icon::Critical);
    EXPECT_EQ(conn().transactionLevel(), 0);
    EXPECT_EQ(count("reportes"), 0);
    EXPECT_EQ(count("detalle_reporte"), 0);
    EXPECT_TRUE(editorShown(*f));
    EXPECT_EQ(f->Id_Reporte(), 0);

    // "Modificar" of a report deleted by another desk writes nothing.
    const qint64 id = report("Otro");
    f->cmdcancelar_Click();
    f->Cargar_Reportes();
    click(*f, id);
    f->CmdModificar_Click();
    conn().execute("delete from reportes where Id = ?", {id});
    m_msgs->clear();
    answer(Answer::Yes);
    f->cmdgrabar_Click();
    EXPECT_EQ(m_msgs->messageTexts(), (QStringList{kPreguntaModificar, kReporteNoExiste}));
    EXPECT_EQ(count("reportes"), 0);
    EXPECT_TRUE(detail(id).isEmpty());
    EXPECT_EQ(conn().transactionLevel(), 0);
}

// The definition on show and Id_Reporte stay together: a load resets every
// per-tab control, "Nuevo" leaves nothing of the report loaded before (and
// nothing to act on), "Subir" uploads its own row and leaves both alone.
TEST_P(FrmCreacionDb, LoadsNewAndUploadKeepIdAndDefinitionTogether) {
    ReportDefinition a;
    a.nombre = "A";
    a.icono = 5;
    a.opciones[0] = opcionCompleta("Completa");
    const qint64 idA = saved(a);
    const qint64 idB = report("B");
    auto f = open();

    click(*f, idA);
    EXPECT_EQ(describe(f->tab(0)->opcion()), describe(a.opciones[0]));
    click(*f, idB);
    EXPECT_EQ(f->Id_Reporte(), idB);
    EXPECT_EQ(f->TxtNombre->text(), "B");
    const Opcion vacia = f->tab(0)->opcion();
    EXPECT_TRUE(vacia.sql.isEmpty() && vacia.ejeX.isEmpty() && vacia.columnas.empty() && vacia.grupos.empty() &&
                !vacia.agrupar)
        << describe(vacia).toStdString();
    f->CmdModificar_Click();
    answer(Answer::Yes);
    f->cmdgrabar_Click();
    EXPECT_TRUE(detail(idB).isEmpty()) << detail(idB).join('\n').toStdString();

    // "Nuevo" after a load: an empty definition, icon 1, nothing to modify.
    click(*f, idA);
    f->cmdagregar_Click();
    EXPECT_EQ(f->Id_Reporte(), 0);
    EXPECT_EQ(f->Scrol->value(), 1);
    EXPECT_FALSE(f->CmdModificar->isEnabled() || f->cmdborrar->isEnabled() || f->CmdSub->isEnabled());
    f->TxtNombre->setText("C");
    answer(Answer::Yes);
    f->cmdgrabar_Click();
    EXPECT_TRUE(detail(f->Id_Reporte()).isEmpty());

    // "Subir" on B while A is on show.
    click(*f, idA);
    qint64 subido = 0;
    sharingHooks().subir = [&](FrmCreacion&, qint64 id) { subido = id; };
    f->Report_ItemButtonClick(rowOf(*f, idB), 3);
    EXPECT_EQ(subido, idB);
    EXPECT_EQ(f->Id_Reporte(), idA);
    EXPECT_EQ(f->TxtNombre->text(), "A");
    EXPECT_EQ(describe(f->tab(0)->opcion()), describe(a.opciones[0]));

    // The "ID" button loads its own row, whatever is selected, and opens it.
    select(*f, {idA});
    f->Report_ItemButtonClick(rowOf(*f, idB), 0);
    EXPECT_EQ(f->Id_Reporte(), idB);
    EXPECT_TRUE(editorShown(*f));
    EXPECT_EQ(f->Modo_Edicion(), "modificar");
    f->cmdcancelar_Click();
    EXPECT_EQ(f->Modo_Edicion(), "");

    // The list's key and mouse-button releases load the selection; the
    // right button also pops up "Cortar y Pegar".
    select(*f, {idA});
    emit f->Report->keyUp(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(f->Id_Reporte(), idA);
    select(*f, {idB});
    emit f->Report->mouseUp(Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(f->Id_Reporte(), idB);
    EXPECT_TRUE(f->Mnu->isVisible());
    f->Mnu->hide();

    // Several rows selected end on the last one; none selected leaves
    // nothing to act on.
    select(*f, {idA, idB});
    f->Cargar_Detalle_Reporte();
    EXPECT_EQ(f->Id_Reporte(), rowOf(*f, idA) > rowOf(*f, idB) ? idA : idB);
    f->Report->clearSelection();
    f->Cargar_Detalle_Reporte();
    EXPECT_EQ(f->Id_Reporte(), 0);
    EXPECT_FALSE(f->CmdModificar->isEnabled() || f->cmdborrar->isEnabled() || f->CmdSub->isEnabled());
}

// A stored option SQL that would write is refused on every load and the
// database stays as it was; the report can still be deleted, not modified.
// A malformed one stops the list's load without a word and the "ID" button
// with its message.
TEST_P(FrmCreacionDb, StoredWritingOrBrokenSqlIsNeverRun) {
    const qint64 ok = report("Bueno", 0, "select Nombre from reportes");
    const qint64 malo = report("Borrador", 0, "delete from reportes");
    const qint64 roto = report("Roto", 0, "selec mal");
    auto f = open();
    click(*f, ok);
    // Listing the columns prepares the statement only: one that fails when
    // run (an overflow, a subquery of several rows) loads without a word.
    const QString fallaAlCorrer = GetParam() == db::Engine::Sqlite
                                      ? "select Id, abs(-9223372036854775807 - 1) as [x'] from reportes"
                                      : "select Id, (select Icono from reportes) as [x'] from reportes";
    conn().execute("update detalle_reporte set SQLdb = ? where id = ?", {fallaAlCorrer, ok});
    click(*f, ok);
    EXPECT_TRUE(m_msgs->calls().isEmpty()) << m_msgs->messageTexts().join('|').toStdString();
    EXPECT_TRUE(buttonsOn(*f));
    EXPECT_EQ(f->tab(0)->opcion().columnas.size(), 1u);

    click(*f, malo);
    EXPECT_EQ(count("reportes"), 3);
    ASSERT_EQ(m_msgs->calls().size(), 1);
    EXPECT_TRUE(m_msgs->calls()[0].text.contains(refusedText())) << m_msgs->calls()[0].text.toStdString();
    EXPECT_TRUE(m_msgs->calls()[0].text.endsWith(") en procedimiento Click"));
    EXPECT_TRUE(m_msgs->calls()[0].title.startsWith(" Error "));
    EXPECT_EQ(f->Id_Reporte(), malo);
    EXPECT_TRUE(f->cmdborrar->isEnabled());
    EXPECT_FALSE(f->CmdModificar->isEnabled() || f->CmdSub->isEnabled());
    EXPECT_TRUE(f->tab(0)->opcion().sql.isEmpty());

    m_msgs->clear();
    f->Report_ItemButtonClick(rowOf(*f, malo), 0);
    EXPECT_FALSE(editorShown(*f));
    ASSERT_EQ(m_msgs->calls().size(), 1);
    EXPECT_TRUE(m_msgs->calls()[0].text.endsWith(" en procedimiento Report_ItemButtonClick de Formulario FrmCreacion"));
    EXPECT_EQ(m_msgs->calls()[0].title, "Error en Report_ItemButtonClick ");
    EXPECT_EQ(count("reportes"), 3);

    m_msgs->clear();
    click(*f, roto);
    EXPECT_TRUE(m_msgs->calls().isEmpty()) << m_msgs->messageTexts().join('|').toStdString();
    EXPECT_EQ(f->Id_Reporte(), roto);
    EXPECT_FALSE(f->CmdModificar->isEnabled());
    f->Report_ItemButtonClick(rowOf(*f, roto), 0);
    EXPECT_EQ(m_msgs->calls().size(), 1);
    EXPECT_FALSE(editorShown(*f));

    // The refused report goes with "Eliminar".
    click(*f, malo);
    answer(Answer::Yes);
    f->cmdborrar_Click();
    EXPECT_EQ(count("reportes", malo), 0);
    EXPECT_EQ(count("reportes"), 2);
}

// A definition holding an option SQL of 70,000 characters, written straight
// to the table (as a server company, a cloud copy or the program's own
// earlier million left it), loads read-only with the notice under the list:
// opening, modifying, making it a parent and saving are refused with the
// notice; export, copy and delete work, the copy whole with its chart,
// grouping and totals; the exported file, cut back under the bound and
// imported, gives a report that runs and may be modified.
TEST_P(FrmCreacionDb, AStoredTextPastItsLengthLoadsReadOnly) {
    ReportDefinition d;
    d.nombre = "Largo";
    d.opciones[0] = opcionCompleta("Uno");
    const qint64 id = saved(d);
    const QString corto = d.opciones[0].sql;
    const QString cola = " /*" + QString(70'000 - corto.size() - 5, u'x') + "*/";
    const QString largo = corto + cola;
    ASSERT_EQ(largo.size(), 70'000);
    conn().execute("update detalle_reporte set SQLdb = ? where id = ? and Opcion = '0'", {largo, id});
    const QStringList guardado = detail(id);
    auto f = open();
    click(*f, id);
    const QString aviso = f->soloLectura();
    EXPECT_TRUE(aviso.startsWith("La consulta de la opción 1 del reporte Largo tiene 70.000 caracteres, más que los "
                                 "65.536 que puede tener una consulta de reporte, y el reporte sólo se muestra: no se "
                                 "modifica ni se guarda aquí, pero se puede exportar a un archivo de texto (para "
                                 "acortarla allí e importarlo de nuevo), copiar o eliminar."))
        << qPrintable(aviso);
    EXPECT_TRUE(m_msgs->calls().isEmpty()) << m_msgs->messageTexts().join('|').toStdString();
    EXPECT_TRUE(f->LblSoloLectura->isVisibleTo(f.get()));
    EXPECT_EQ(f->LblSoloLectura->text(), aviso);
    EXPECT_EQ(f->Id_Reporte(), id);
    EXPECT_EQ(f->TxtNombre->text(), "Largo");
    EXPECT_EQ(f->tab(0)->sql(), largo);
    EXPECT_EQ(f->tab(0)->subSql(), d.opciones[0].subSql);
    EXPECT_TRUE(f->cmdborrar->isEnabled());
    EXPECT_FALSE(f->CmdModificar->isEnabled() || f->CmdSub->isEnabled());
    const std::pair<const char*, std::function<void()>> pedidos[] = {
        {"ID", [&] { f->Report_ItemButtonClick(rowOf(*f, id), 0); }},
        {"Modificar", [&] { f->CmdModificar_Click(); }},
        {"Sub- Reporte", [&] { f->CmdSub_Click(); }},
        {"Guardar Reporte", [&] { f->cmdgrabar_Click(); }},
    };
    for (const auto& [pedido, hacer] : pedidos) {
        SCOPED_TRACE(pedido);
        m_msgs->clear();
        hacer();
        EXPECT_EQ(m_msgs->messageTexts(), QStringList{aviso});
        EXPECT_FALSE(editorShown(*f));
        EXPECT_EQ(f->Modo_Edicion(), "");
        EXPECT_EQ(f->Id_Padre(), 0);
    }
    EXPECT_EQ(detail(id), guardado);
    EXPECT_EQ(count("reportes"), 1);

    // Exported as stored.
    const QString path = m_files.filePath("largo.txt");
    select(*f, {id});
    m_msgs->clear();
    m_msgs->pushPath(path);
    f->CmdExpor_Click();
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{kExportado});
    QFile archivo(path);
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    QByteArray bytes = archivo.readAll();
    archivo.close();
    EXPECT_TRUE(bytes.contains(largo.toLatin1()));

    // Copied whole, and read-only in its turn.
    m_msgs->clear();
    f->mnuCopiar_Click();
    f->MnuPegarN_Click();
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{kCopiadoCorrectamente});
    const qint64 copia = scalar("select max(Id) from reportes").toLongLong();
    ASSERT_NE(copia, id);
    EXPECT_EQ(detail(copia), guardado);
    click(*f, copia);
    EXPECT_EQ(f->soloLectura(), aviso);

    // Cut back under the bound in the file and imported: a report that runs.
    ASSERT_TRUE(bytes.contains(cola.toLatin1()));
    bytes.replace(cola.toLatin1(), QByteArray());
    const QString cortado = m_files.filePath("cortado.txt");
    QFile escrito(cortado);
    ASSERT_TRUE(escrito.open(QIODevice::WriteOnly));
    escrito.write(bytes);
    escrito.close();
    m_msgs->clear();
    m_msgs->pushPath(cortado);
    f->CmdImpo_Click();
    EXPECT_TRUE(m_msgs->messageTexts().isEmpty()) << m_msgs->messageTexts().join('|').toStdString();
    const qint64 importado = scalar("select max(Id) from reportes").toLongLong();
    ASSERT_EQ(scalar("select SQLdb from detalle_reporte where id = ? and Opcion = '0'", {importado}).toString(), corto);
    EXPECT_EQ(ReadOnlySql(conn()).read(corto).rows->fieldCount(), 3);
    click(*f, importado);
    EXPECT_TRUE(f->soloLectura().isEmpty());
    EXPECT_TRUE(f->LblSoloLectura->isHidden());
    EXPECT_TRUE(buttonsOn(*f));

    // Deleted with its detail.
    click(*f, id);
    answer(Answer::Yes);
    f->cmdborrar_Click();
    EXPECT_EQ(count("reportes", id), 0);
    EXPECT_TRUE(detail(id).isEmpty());
    EXPECT_TRUE(f->soloLectura().isEmpty());
    EXPECT_TRUE(f->LblSoloLectura->isHidden());
    EXPECT_EQ(count("reportes"), 2);
}

// Delete takes the report on show with its children and their detail; the
// screen then has nothing to act on. "No" deletes nothing.
TEST_P(FrmCreacionDb, DeleteWithChildren) {
    ReportDefinition d;
    d.nombre = "Padre";
    d.opciones[0] = opcionCompleta("Uno");
    const qint64 padre = saved(d);
    d.nombre = "Hijo";
    const qint64 hijo = saved(d, ModoEdicion::Sub, padre);
    const qint64 nieto = report("Nieto", hijo);
    const qint64 otro = report("Otro");
    auto f = open();
    EXPECT_EQ(tree(*f), (QStringList{"Otro", "Padre", "  Hijo"}));

    click(*f, padre);
    answer(Answer::No);
    f->cmdborrar_Click();
    EXPECT_EQ(count("reportes"), 4);
    EXPECT_EQ(m_msgs->calls()[0].title, "Eliminar");
    EXPECT_EQ(m_msgs->calls()[0].buttons, ui::Buttons::YesNo);

    answer(Answer::Yes);
    f->cmdborrar_Click();
    for (qint64 id : {padre, hijo}) {
        EXPECT_EQ(count("reportes", id), 0);
        EXPECT_TRUE(detail(id).isEmpty());
    }
    EXPECT_EQ(count("reportes", nieto), 1);
    EXPECT_EQ(count("reportes", otro), 1);
    EXPECT_EQ(tree(*f), QStringList{"Otro"});
    EXPECT_EQ(f->Id_Reporte(), 0);
    EXPECT_FALSE(f->CmdModificar->isEnabled() || f->cmdborrar->isEnabled() || f->CmdSub->isEnabled());
    EXPECT_TRUE(f->TxtNombre->text().isEmpty());
    EXPECT_EQ(conn().transactionLevel(), 0);
}

// The list: top-level reports by name with their direct children by name;
// deeper reports and orphans are not shown; every row has its icon button,
// top-level rows the upload button.
TEST_P(FrmCreacionScreen, ListShowsTwoLevelsByName) {
    const qint64 b = report("Beta");
    report("alfa");
    const qint64 b2 = report("B dos", b);
    report("B uno", b);
    report("Nieto", b2);
    report("Huerfano", 99999);
    auto f = open();
    const QStringList shown = tree(*f);
    EXPECT_EQ(shown.size(), 4);
    EXPECT_TRUE(shown.indexOf("  B dos") == shown.indexOf("Beta") + 1 &&
                shown.indexOf("  B uno") == shown.indexOf("Beta") + 2)
        << shown.join('|').toStdString();
    for (int r = 0; r < f->Report->rowCount(); ++r) {
        const ui::ReportRow row = f->Report->row(r);
        const ui::ReportRecord* rec = row.record();
        EXPECT_EQ(rec->item(0)->buttonCount(), 1);
        EXPECT_EQ(rec->item(0)->button(0).icon, 3);
        EXPECT_EQ(rec->item(3)->buttonCount(), row.depth() == 0 ? 1 : 0);
    }
    EXPECT_FALSE(f->FrEspere->isVisible());
    EXPECT_FALSE(f->Report->column(2)->visible());

    // An empty list.
    conn().execute("delete from reportes");
    f->Cargar_Reportes();
    EXPECT_EQ(f->Report->rowCount(), 0);

    // Icon picker within 1 .. the number of pictures.
    f->Scrol->setValue(0);
    EXPECT_EQ(f->iconoMostrado(), 1);
    f->Scrol->setValue(kIconosReporte + 5);
    EXPECT_EQ(f->iconoMostrado(), kIconosReporte);
}

// Copy and paste: under the selected report, under the last paste target
// when nothing is selected, as a new top-level report; a marked report
// deleted meanwhile adds nothing and says so.
TEST_P(FrmCreacionScreen, CopyAndPasteBothWays) {
    ReportDefinition d;
    d.nombre = "Origen";
    d.opciones[0] = opcionCompleta("Uno");
    const qint64 origen = saved(d);
    const qint64 destino = report("Destino");
    auto f = open();
    EXPECT_EQ(f->Mnu->title(), "Cortar y Pegar");
    EXPECT_FALSE(f->MnuPegar->isEnabled() || f->MnuPegarN->isEnabled());

    f->Report->clearSelection();
    f->mnuCopiar_Click();
    EXPECT_FALSE(f->MnuPegar->isEnabled());
    select(*f, {origen});
    f->mnuCopiar_Click();
    EXPECT_EQ(f->Id_Copiado(), origen);
    EXPECT_TRUE(f->MnuPegar->isEnabled() && f->MnuPegarN->isEnabled());

    select(*f, {destino});
    f->MnuPegar->trigger();
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{kCopiadoCorrectamente});
    EXPECT_EQ(tree(*f), (QStringList{"Destino", "  Origen", "Origen"}));
    const qint64 copia = scalar("select max(Id) from reportes").toLongLong();
    EXPECT_EQ(scalar("select Hijo from reportes where Id = ?", {copia}).toLongLong(), destino);
    EXPECT_EQ(detail(copia), detail(origen));

    // No row selected: under the previous paste's target again.
    f->Report->clearSelection();
    f->MnuPegar_Click();
    EXPECT_EQ(tree(*f), (QStringList{"Destino", "  Origen", "  Origen", "Origen"}));
    f->MnuPegarN_Click();
    EXPECT_EQ(tree(*f), (QStringList{"Destino", "  Origen", "  Origen", "Origen", "Origen"}));
    EXPECT_TRUE(scalar("select Hijo from reportes where Id = (select max(Id) from reportes)").isNull());

    // The marked report gone.
    conn().execute("delete from reportes where Id = ?", {origen});
    m_msgs->clear();
    f->MnuPegarN_Click();
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{kCopiadoNoExiste});
    EXPECT_EQ(count("reportes"), 4);
    EXPECT_EQ(conn().transactionLevel(), 0);

    // A fresh screen pastes with nothing selected as a top-level report.
    auto g = open();
    select(*g, {destino});
    g->mnuCopiar_Click();
    g->Report->clearSelection();
    g->MnuPegar_Click();
    EXPECT_TRUE(scalar("select Hijo from reportes where Id = (select max(Id) from reportes)").isNull());
}

// Export of the selected reports and import of the file give them back as
// new top-level reports; a cancelled export writes nothing; a malformed
// file keeps the reports read before the fault and names the one it stops on.
TEST_P(FrmCreacionScreen, ExportImportRoundTripAndMalformedFile) {
    ReportDefinition d;
    d.nombre = "Primero";
    d.icono = 4;
    d.opciones[0] = opcionCompleta("Uno");
    const qint64 uno = saved(d);
    const qint64 padre = report("Padre");
    const qint64 dos = report("Segundo", padre, "select Id from reportes");
    auto f = open();
    click(*f, uno);

    m_msgs->pushPath("");
    f->CmdExpor_Click();
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{kSinDestino});

    const QString path = m_files.filePath("reportes.txt");
    select(*f, {uno, dos});
    m_msgs->clear();
    m_msgs->pushPath(path);
    f->CmdExpor_Click();
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{kExportado});
    EXPECT_EQ(m_msgs->calls(ui::ScriptedMessages::Kind::SaveFile)[0].filter, "Archivos de Texto (*.txt)");
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(count("reportes"), 3);

    m_msgs->clear();
    m_msgs->pushPath(path);
    f->CmdImpo_Click();
    EXPECT_TRUE(m_msgs->messageTexts().isEmpty()) << m_msgs->messageTexts().join('|').toStdString();
    EXPECT_EQ(count("reportes"), 5);
    EXPECT_EQ(tree(*f), (QStringList{"Padre", "  Segundo", "Primero", "Primero", "Segundo"}));
    const qint64 importado = scalar("select max(Id) from reportes where Nombre = 'Primero'").toLongLong();
    EXPECT_EQ(scalar("select SQLdb from detalle_reporte where id = ? and Opcion = '0'", {importado}).toString(),
              d.opciones[0].sql);
    // Nothing on show belongs to the imported reports.
    EXPECT_EQ(f->Id_Reporte(), 0);
    EXPECT_FALSE(f->CmdModificar->isEnabled());

    // A second report with a bad icon: the first is kept, the second named.
    QFile bad(m_files.filePath("malo.txt"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("\r\nReporte: Sano\r\nIcono: 2\r\nOpcion: 0\r\nNombre: x\r\nSql: select 1\r\n"
              "Reporte: Enfermo\r\nIcono: x\r\nOpcion: 0\r\nNombre: y\r\nSql: select 2");
    bad.close();
    m_msgs->clear();
    m_msgs->pushPath(bad.fileName());
    f->CmdImpo_Click();
    ASSERT_EQ(m_msgs->calls().size(), 2);
    EXPECT_TRUE(m_msgs->calls()[1].text.contains("Enfermo")) << m_msgs->calls()[1].text.toStdString();
    EXPECT_TRUE(m_msgs->calls()[1].title.startsWith(" Error "));
    EXPECT_EQ(scalar("select count(*) from reportes where Nombre = 'Sano'").toInt(), 1);
    EXPECT_EQ(scalar("select count(*) from reportes where Nombre = 'Enfermo'").toInt(), 0);
    EXPECT_NE(rowOf(*f, scalar("select Id from reportes where Nombre = 'Sano'").toLongLong()), -1);
}

// Report sharing's buttons say they are not available until sharing fills
// its hooks; then "Servidor" and "Descargar" reach them.
TEST_P(FrmCreacionScreen, SharingButtonsCallTheirHooks) {
    const qint64 id = report("Uno");
    auto f = open();
    f->CmdEnviar->click();
    f->Report_ItemButtonClick(rowOf(*f, id), 3);
    f->CmdDescargar->click();
    EXPECT_EQ(m_msgs->messageTexts(), QStringList(3, ui::kScreenNotAvailable));
    EXPECT_TRUE(f->FrReportes->isHidden());
    EXPECT_TRUE(f->CmdSubir->isHidden());

    int servidor = 0, descargas = 0;
    sharingHooks().servidor = [&](FrmCreacion& form) {
        ++servidor;
        form.FrReportes->show();
    };
    sharingHooks().descargar = [&](FrmCreacion& form) {
        ++descargas;
        form.Cargar_Reportes();
    };
    f->CmdEnviar->click();
    EXPECT_FALSE(f->FrReportes->isHidden());
    f->CmdDescargar->click();
    f->PushButton3->click();
    EXPECT_TRUE(f->FrReportes->isHidden());
    EXPECT_EQ(servidor, 1);
    EXPECT_EQ(descargas, 1);
}

// At 1024x768 the list and the editor show whole, nothing cut or overlapping.
TEST_P(FrmCreacionScreen, ScreenAt1024x768) {
    ReportDefinition d;
    d.nombre = "Consumo de alimentos por corral y por mes";
    d.icono = 12;
    d.opciones[0] = opcionCompleta("Por mes");
    const qint64 padre = saved(d);
    d.nombre = "Consumo por corral";
    saved(d, ModoEdicion::Sub, padre);
    for (int i = 0; i < 12; ++i) report(QStringLiteral("Reporte %1").arg(i));
    auto f = open();
    f->show();
    EXPECT_LE(f->width(), 1024);
    EXPECT_LE(f->height(), 740);
    EXPECT_EQ(test::overlappingControls(f.get()), QStringList());
    EXPECT_EQ(test::cutCells(*f->Report), QStringList());
    EXPECT_EQ(test::cutHeadings(*f->Report), QStringList());
    test::saveShot(f.get(), "FrmCreacion_lista");

    click(*f, padre);
    f->CmdModificar_Click();
    EXPECT_EQ(test::overlappingControls(f.get()), QStringList());
    for (int k = 0; k < 3; ++k) {
        f->TabControl1->setCurrentIndex(k);
        EXPECT_EQ(test::overlappingControls(f.get()), QStringList()) << k;
        for (ui::ReportGrid* g : {f->tab(k)->reportF1(), f->tab(k)->reportA(), f->tab(k)->reportY()})
            EXPECT_EQ(test::cutHeadings(*g).join(" | ").toStdString(), "") << k << ' ' << g->objectName().toStdString();
    }
    f->TabControl1->setCurrentIndex(0);
    test::saveShot(f.get(), "FrmCreacion_editor");
    f->close();
}

// The read-only notice under the list, at 1024x768 and 1366x768 in 9 and
// 12 points, beside reports whose long names begin alike: shown whole, on as
// many lines as it takes, and nothing cut, overlapping or reading alike.
TEST_P(FrmCreacionScreen, ReadOnlyNoticeOnEveryDesktop) {
    ReportDefinition d;
    d.opciones[0] = opcionCompleta("Por mes");
    qint64 largo = 0;
    for (const char* cola : {"tambo norte", "tambo sur", "feedlot"}) {
        d.nombre = QStringLiteral("Consumo de alimentos por corral y por mes del ") + cola;
        largo = saved(d);
    }
    conn().execute("update detalle_reporte set subSqlDb = ? where id = ?",
                   {QString("select '" + QString(80'000, u'x') + "' as x"), largo});
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect& area, const QString& donde) {
        auto f = open();
        f->show();
        click(*f, largo);
        test::settleLayouts();
        ASSERT_FALSE(f->soloLectura().isEmpty());
        EXPECT_TRUE(f->LblSoloLectura->isVisible());
        EXPECT_GE(f->LblSoloLectura->height(), f->LblSoloLectura->heightForWidth(f->LblSoloLectura->width()));
        EXPECT_TRUE(area.contains(f->frameGeometry())) << f->frameGeometry().width() << 'x' << f->frameGeometry().height();
        EXPECT_EQ(test::overlappingControls(f.get()), QStringList());
        EXPECT_EQ(test::buttonsOutside(f.get(), area), QStringList());
        EXPECT_EQ(test::cutCells(*f->Report), QStringList());
        EXPECT_EQ(test::cutTextsAlike(*f->Report), QStringList());
        test::saveShot(f.get(), "FrmCreacion_solo_lectura_" + donde);
        f->close();
    });
}

PELLAVO_BOTH_ENGINES(FrmCreacionDb);
INSTANTIATE_TEST_SUITE_P(Sqlite, FrmCreacionScreen, ::testing::Values(db::Engine::Sqlite), test::engineName);

// Opened from the ribbon (control 509): a report added there shows in the
// ribbon's "Reportes Creados" once the screen closes.
class FrmCreacionRibbon : public test::MainWindowTest {};

TEST_F(FrmCreacionRibbon, RibbonShowsTheReportsAfterTheScreenCloses) {
    shell::MdiPrincipal& w = load();
    shell::registerReportScreens();
    EXPECT_EQ(action("Desde el diseñador"), nullptr);
    bool driven = false;
    QTimer::singleShot(0, [&] {
        auto* f = qobject_cast<FrmCreacion*>(ui::topModal());
        if (!f) return;
        driven = true;
        f->cmdagregar_Click();
        f->TxtNombre->setText("Desde el diseñador");
        f->Scrol->setValue(12);
        messages->pushAnswer(Answer::Yes);
        f->cmdgrabar_Click();
        f->cmdsalir_Click();
    });
    shell::Command c;
    c.id = 509;
    w.Execute(c);
    EXPECT_TRUE(driven);
    QAction* a = action("Desde el diseñador");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(w.CommandBars->command(a).id, 12);
    EXPECT_EQ(w.CommandBars->command(a).parameter, "reportes");
    EXPECT_EQ(messages->messageTexts(), QStringList{kPreguntaAgregar});
}
