// The report window's group totals (the pass after the grid is grouped,
// equation footers, "Resumido", the audit of a row's day) and its column
// total settings (the column menu, the equation frame and "Validar").
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include "CellFit.h"
#include "ViewerDb.h"
#include "audit/FrmAuditoria.h"
#include "core/ui/DraggableFrame.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "reports/viewer/ColumnTotals.h"
#include "reports/viewer/FrmReportes.h"
#include "reports/viewer/GroupTotals.h"

using namespace pellavo;
using reports::FrmReportes;
using test::OpcionFixture;

namespace {

const QString kPregunta = QStringLiteral("¿Desea actualizar la grilla?");

class FrmReportesTotalsTest : public test::ViewerDbTest {
protected:
    // "Cargas": one row per load of January with its recipe, feed, day, real
    // and suggested kilos, and an efficiency whose stored equation is
    // (3)/(4)*100. Totals rows stand for the three marked columns only.
    qint64 cargas(const QString& eficiencia = QStringLiteral("(3)/(4)*100")) {
        OpcionFixture o;
        o.nombre = QStringLiteral("Cargas");
        const QString rango = QStringLiteral("fecha between ") + fecha(QDate(2024, 1, 1)) + QStringLiteral(" and ") +
                              fecha(QDate(2024, 1, 31));
        o.sql = QString(QStringLiteral("select receta as Receta, alimento as Alimento, fecha as Fecha, kilos as [Kilos'], "
                               "sugerido as [Sugerido'], kilos as [Eficiencia'] from rv_cargas where ") +
                rango + QStringLiteral(" order by id"));
        o.filtros = {{"Fecha", "Fecha", rango, ""}};
        m_id = reporte(QStringLiteral("Cargas"), {o});
        totaliza(m_id, 0, 3, QStringLiteral("Kilos'"), QString());
        totaliza(m_id, 0, 4, QStringLiteral("Sugerido'"), QString());
        totaliza(m_id, 0, 5, QStringLiteral("Eficiencia'"), eficiencia);
        return m_id;
    }
    std::unique_ptr<FrmReportes> abrir(const QString& agrupar = reports::kSinAgrupar) {
        auto f = std::make_unique<FrmReportes>();
        f->abrir(QStringLiteral("Cargas"));
        f->DTdesde()->setValue(QDate(2024, 1, 1));
        f->DThasta()->setValue(QDate(2024, 1, 31));
        f->CmbColum()->setCurrentIndex(f->CmbColum()->findText(agrupar));
        return f;
    }
    // Lets the group-total timer tick, as the event loop would.
    static void esperarPasada(FrmReportes& f) {
        ASSERT_TRUE(test::processEventsUntil([&] { return !f.T1()->isActive(); }));
    }
    static std::vector<ui::ReportRecord*> totales(const ui::ReportGrid& g) {
        std::vector<ui::ReportRecord*> out;
        for (int i = 0; i < g.recordCount(); ++i)
            if (reports::esTotalGrupal(g.record(i))) out.push_back(g.record(i));
        return out;
    }
    // Values of the groups holding the record's row, outermost first.
    static QStringList grupos(const ui::ReportGrid& g, const ui::ReportRecord* r) {
        QStringList out;
        for (ui::ReportRow p = g.rowOfRecord(r).parentRow(); !p.isNull(); p = p.parentRow())
            out.prepend(p.groupCaption());
        return out;
    }
    QStringList guardadas() {
        QStringList out;
        auto rs = m_conn->open(QStringLiteral("select id_campo, operacion from detalle_reporte_totaliza where id = ? "
                                              "order by id_campo"),
                               {m_id}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) out << rs->value(0).toString() + u'=' + rs->value(1).toString();
        return out;
    }

    qint64 m_id = 0;
};

}  // namespace

// Grouped by a column chosen before the run: nothing until T1 ticks, then a
// bold "TOTAL GRUPAL" row in every group with its sums and equation, and the
// equation footer; a second pass adds nothing. Grouped again by a second
// column, the old rows go and every innermost group gets its own.
TEST_P(FrmReportesTotalsTest, GroupTotalsAfterThePassOneAndTwoLevels) {
    cargas();
    auto f = abrir(QStringLiteral("Alimento"));
    ui::ReportGrid& g = *f->Report();
    f->CmdVer()->click();
    EXPECT_TRUE(f->T1()->isActive());
    EXPECT_EQ(f->T1()->interval(), 300);
    EXPECT_EQ(f->Columna_Grupo, 1);
    EXPECT_TRUE(totales(g).empty());
    esperarPasada(*f);
    EXPECT_EQ(m_msgs->messageTexts(), QStringList());
    auto t = totales(g);
    ASSERT_EQ(t.size(), 3u);  // Heno, Maiz, Silo
    EXPECT_EQ(t[1]->text(0), reports::kTotalGrupal);
    EXPECT_EQ(grupos(g, t[1]), QStringList{"Alimento: Maiz"});
    EXPECT_EQ(t[1]->text(3), "210,00");
    EXPECT_EQ(t[1]->text(4), "230,00");
    EXPECT_EQ(t[1]->text(5), "91,30");  // 210 / 230 * 100
    EXPECT_TRUE(t[1]->item(5)->bold());
    EXPECT_EQ(g.column(5)->footerText(), "96,77");  // 270 / 279 * 100
    EXPECT_EQ(g.column(3)->footerText(), "270,00");

    const int registros = g.recordCount();
    f->T1_Timer();
    EXPECT_EQ(g.recordCount(), registros);

    // The user adds the day to the grouping.
    g.addGroupColumn(g.column(2));
    g.populate();
    emit g.columnArrangementChanged(2, ui::reportreason::ColumnGrouped);
    EXPECT_EQ(f->Columna_Grupo, 2);
    EXPECT_EQ(f->CmbColum()->currentText(), "Fecha");
    EXPECT_TRUE(totales(g).empty());
    esperarPasada(*f);
    t = totales(g);
    ASSERT_EQ(t.size(), 6u);  // (Heno, 3rd), (Heno, 4th), (Maiz, 1st, 2nd, 3rd), (Silo, 1st)
    for (const ui::ReportRecord* r : t) {
        EXPECT_EQ(grupos(g, r).size(), 2);
        EXPECT_EQ(r->text(0), reports::kTotalGrupal);
    }
    EXPECT_EQ(grupos(g, t[5]), QStringList({"Alimento: Silo", "Fecha: 01/01/2024"}));
    EXPECT_EQ(t[5]->text(5), "125,00");
    EXPECT_EQ(g.recordCount(), 6 + 6);
}

// Grouped by the first column the group's value stays in the first cell and
// the title goes to the second. "Resumido" leaves only the total rows, in
// one flat list; clearing it runs the report again, grouped anew.
TEST_P(FrmReportesTotalsTest, ByTheFirstColumnAndTheSummaryViewBothWays) {
    cargas();
    auto f = abrir(QStringLiteral("Receta"));
    ui::ReportGrid& g = *f->Report();
    f->CmdVer()->click();
    esperarPasada(*f);
    auto t = totales(g);
    ASSERT_EQ(t.size(), 4u);  // O'Neil, R1, R2, columna0
    const ui::ReportRecord* r1 = nullptr;
    for (const ui::ReportRecord* r : t)
        if (r->text(0) == "R1") r1 = r;
    ASSERT_TRUE(r1);
    EXPECT_EQ(grupos(g, r1), QStringList{"Receta: R1"});
    EXPECT_EQ(r1->text(0), "R1");
    EXPECT_EQ(r1->text(1), reports::kTotalGrupal);
    EXPECT_EQ(r1->text(5), "95,83");  // 230 / 240 * 100
    EXPECT_EQ(ui::bgrFromColor(r1->item(0)->textColor()), 16777215);

    f->Ch()->click();
    EXPECT_TRUE(f->Ch()->isChecked());
    EXPECT_EQ(g.groupColumnCount(), 0);
    EXPECT_EQ(g.recordCount(), 4);
    EXPECT_EQ(g.rowCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ui::bgrFromColor(g.record(i)->item(0)->textColor()), 0);  // the group's value readable
    EXPECT_EQ(f->Columna_Grupo, 0);

    f->Ch()->click();
    EXPECT_FALSE(f->Ch()->isChecked());
    EXPECT_EQ(g.recordCount(), 6);
    EXPECT_EQ(g.groupColumnCount(), 1);
    esperarPasada(*f);
    EXPECT_EQ(totales(g).size(), 4u);
    EXPECT_EQ(g.recordCount(), 10);

    // Ticked while grouping: the pass ends in the summary view.
    f->Ch()->setChecked(true);
    f->CmdVer()->click();
    esperarPasada(*f);
    EXPECT_EQ(g.recordCount(), 4);
    EXPECT_EQ(g.groupColumnCount(), 0);
}

// Stored equations that cannot be worked out: each total row stays and one
// box names the walk; the footer divides by a real zero only, and an
// equation it cannot work out ends the pass with the pass's box.
TEST_P(FrmReportesTotalsTest, EquationsThatFailInThePass) {
    struct Case {
        const char* eq;
        const char* celda;  // the Maiz total's cell
        const char* pie;
        const char* mensaje;
    };
    const Case cases[] = {
        {"", "210,00", "270,00", nullptr},  // no equation stored: the column sums
        {"(3)/5", "42,00", "54,00", nullptr},
        {"1/0", "", "0,00", "Error 11 (División por cero) in procedure Consultar_Child of Formulario FrmReportes"},
        {"0/0", "", "0,00", "Error 6 (Desbordamiento) in procedure Consultar_Child of Formulario FrmReportes"},
        {"TOTAL GRUPAL/5", "", "", "Error 13 (No coinciden los tipos) in procedure Consultar_Child of Formulario FrmReportes"},
        {"(99)", "", "", "Error 13 (No coinciden los tipos) in procedure Consultar_Child of Formulario FrmReportes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eq);
        m_conn->execute(QStringLiteral("delete from detalle_reporte_totaliza"));
        m_conn->execute(QStringLiteral("delete from detalle_reporte"));
        m_conn->execute(QStringLiteral("delete from reportes"));
        cargas(QString::fromUtf8(c.eq));
        auto f = abrir(QStringLiteral("Alimento"));
        m_msgs->clear();
        f->CmdVer()->click();
        esperarPasada(*f);
        const auto t = totales(*f->Report());
        ASSERT_EQ(t.size(), 3u);
        EXPECT_EQ(t[1]->text(5), c.celda);
        EXPECT_EQ(f->Report()->column(5)->footerText(), c.pie);
        QStringList esperados;
        if (c.mensaje) esperados << c.mensaje;
        if (*c.pie == 0)
            esperados << "Error 13 (No coinciden los tipos) en procedimiento T1_Timer de Formulario FrmAuditoria";
        EXPECT_EQ(m_msgs->messageTexts(), esperados);
    }
}

// "Sumar" and "Promediar" act on the column last clicked, never on the
// first; the question runs the report again on Yes and leaves the totals as
// they were on No.
TEST_P(FrmReportesTotalsTest, SumarAndPromediarAskWhetherToRunAgain) {
    cargas();
    auto f = abrir();
    ui::ReportGrid& g = *f->Report();
    f->CmdVer()->click();
    EXPECT_EQ(g.column(5)->icon(), reports::icono::Ecuacion);

    f->mnusum()->trigger();  // no column clicked yet
    emit g.columnClick(0);
    f->mnuprom()->trigger();
    EXPECT_EQ(m_msgs->messageTexts(), QStringList());
    EXPECT_EQ(g.column(0)->icon(), -1);

    emit g.itemClick(0, 5);
    EXPECT_EQ(f->Columna_Menu, 5);
    m_msgs->pushAnswer(ui::Answer::No);
    f->mnusum()->trigger();
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{kPregunta});
    EXPECT_EQ(g.column(5)->icon(), reports::icono::Suma);
    EXPECT_EQ(g.column(5)->footerText(), "");  // not run again
    EXPECT_EQ(f->ListY()->count(), 3);         // the chart's list follows the modes

    m_msgs->pushAnswer(ui::Answer::Yes);
    f->mnuprom()->trigger();
    EXPECT_EQ(g.column(5)->icon(), reports::icono::Promedio);
    EXPECT_EQ(g.column(5)->footerText(), "45,00");  // 270 over 6 loads
    EXPECT_EQ(guardadas(), QStringList({"3=", "4=", "5=(3)/(4)*100"}));  // modes are not stored
}

// "Ecuación" lists every column with its equation; "Validar" stores every
// row's text where the column has a totals row (creating none), makes the
// menu's column an equation column and asks the question. A text over 255
// characters is refused with a message and nothing is stored or applied;
// the close button discards the edits.
TEST_P(FrmReportesTotalsTest, EcuacionAndValidarStoreTheEquations) {
    cargas();
    auto f = abrir();
    ui::ReportGrid& g = *f->Report();
    f->CmdVer()->click();
    emit g.columnClick(4);
    f->mnuecu()->trigger();
    EXPECT_FALSE(f->FrEcu()->isHidden());
    EXPECT_EQ(m_msgs->messageTexts(), QStringList());
    ui::ReportGrid& y = *f->ReportY();
    ASSERT_EQ(y.recordCount(), 6);
    EXPECT_EQ(y.record(5)->text(0), "(5) Eficiencia");
    EXPECT_EQ(y.record(5)->text(1), "(3)/(4)*100");
    EXPECT_EQ(y.record(2)->text(0), "(2) Fecha");

    ASSERT_TRUE(y.applyEdit(4, 1, QStringLiteral("(3)*2")));
    ASSERT_TRUE(y.applyEdit(5, 1, QStringLiteral("(3)-(4)")));
    ASSERT_TRUE(y.applyEdit(1, 1, QStringLiteral("(3)+1")));  // no totals row: kept in the window only
    ASSERT_TRUE(y.applyEdit(3, 1, QString(256, u'1')));
    f->CmdSel()->click();
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{reports::textoEcuacionLarga(3)});
    EXPECT_FALSE(f->FrEcu()->isHidden());
    EXPECT_EQ(guardadas(), QStringList({"3=", "4=", "5=(3)/(4)*100"}));
    EXPECT_EQ(g.column(4)->icon(), reports::icono::Suma);

    ASSERT_TRUE(y.applyEdit(3, 1, QString()));
    m_msgs->clear();
    m_msgs->pushAnswer(ui::Answer::Yes);
    f->CmdSel()->click();
    EXPECT_TRUE(f->FrEcu()->isHidden());
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{kPregunta});
    EXPECT_EQ(guardadas(), QStringList({"3=", "4=(3)*2", "5=(3)-(4)"}));
    EXPECT_EQ(count("detalle_reporte_totaliza"), 3);
    EXPECT_EQ(g.column(4)->icon(), reports::icono::Ecuacion);
    EXPECT_EQ(g.column(4)->tag().toString(), "(3)*2");
    EXPECT_EQ(g.column(1)->tag().toString(), "(3)+1");
    EXPECT_EQ(g.column(1)->icon(), -1);
    EXPECT_EQ(g.recordCount(), 6);  // run again

    // Opened again: the columns' texts; edits closed away are lost.
    f->mnuecu()->trigger();
    ASSERT_TRUE(y.applyEdit(4, 1, QStringLiteral("(3)*3")));
    f->PushButton2()->click();
    EXPECT_TRUE(f->FrEcu()->isHidden());
    f->mnuecu()->trigger();
    EXPECT_EQ(y.record(4)->text(1), "(3)*2");
    EXPECT_EQ(guardadas(), QStringList({"3=", "4=(3)*2", "5=(3)-(4)"}));

    // The stored equation makes the column an equation column when the
    // option's columns are built again.
    auto otra = abrir();
    EXPECT_EQ(otra->Report()->column(4)->icon(), reports::icono::Ecuacion);
    EXPECT_EQ(otra->Report()->column(1)->icon(), -1);
}

// A row's double click opens the audit for the day in its "Fecha" column; a
// group row has none and gets the handler's box.
TEST_P(FrmReportesTotalsTest, RowDoubleClickOpensTheAuditForItsDay) {
    cargas();
    QList<QDate> dias;
    audit::auditoriaShowHook() = [&](audit::FrmAuditoria& a) { dias << a.DTdesde->value() << a.DThasta->value(); };
    auto f = abrir(QStringLiteral("Alimento"));
    f->CmdVer()->click();
    esperarPasada(*f);
    ui::ReportGrid& g = *f->Report();
    ASSERT_TRUE(g.row(0).isGroupRow());
    f->Report_RowDblClick(0, 0);
    EXPECT_EQ(m_msgs->messageTexts(),
              QStringList{"Error 91 (La variable de objeto o de bloque With no está establecida) in procedure "
                          "Report_RowDblClick of Formulario FrmReportes"});
    g.row(0).setExpanded(true);
    emit g.rowDoubleClick(1, 0);  // Heno on the 3rd
    audit::auditoriaShowHook() = nullptr;
    EXPECT_EQ(dias, QList<QDate>({QDate(2024, 1, 3), QDate(2024, 1, 3)}));
}

// The window at 1024x768 with its totals and the equation frame open: the
// frame's cells fit.
TEST_P(FrmReportesTotalsTest, EquationFrameFitsAt1024x768) {
    cargas();
    auto f = abrir(QStringLiteral("Alimento"));
    f->resize(1024, 768);
    f->show();
    f->CmdVer()->click();
    esperarPasada(*f);
    emit f->Report()->columnClick(5);
    f->mnuecu()->trigger();
    QApplication::processEvents();
    EXPECT_EQ(test::cutCells(*f->ReportY()), QStringList());
    EXPECT_EQ(test::overlappingControls(f->FrEcu()), QStringList());
    test::saveShot(f.get(), QStringLiteral("FrmReportes_ecuacion"));
    f->PushButton2()->click();
    QApplication::processEvents();
    EXPECT_EQ(test::cutCells(*f->Report()), QStringList());
    test::saveShot(f.get(), QStringLiteral("FrmReportes_totales"));
}

INSTANTIATE_TEST_SUITE_P(Engines, FrmReportesTotalsTest, ::testing::Values(db::Engine::Sqlite), test::engineName);
