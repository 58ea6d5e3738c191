// The audit's loads view driven key by key: a corrected value typed in
// "Kg Reales" and Enter carry the editing down the column, as a person
// corrects row after row; Tab does the same in a view with one typed column.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QTreeView>

#include "AuditDb.h"
#include "audit/FrmAuditoria.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"

using namespace pellavo;
using namespace pellavo::audit;
using pellavo::test::AuditDbTest;

namespace {

class AuditGridKeys : public AuditDbTest {
protected:
    void SetUp() override {
        AuditDbTest::SetUp();
        G().Fecha_Datos_Reales = QDate(2024, 5, 6);
        fixture();
    }
    static QWidget* editor(FrmAuditoria& s) {
        QTreeView* view = s.Report->view();
        return view->indexWidget(view->currentIndex());
    }
    static void type(FrmAuditoria& s, const QString& text) {
        QWidget* e = editor(s);
        ASSERT_NE(e, nullptr);
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, text);
    }
    double kgReal(const ui::ReportRecord* r) {
        return scalar(QStringLiteral("select kg_real from lectura_carga where id_mod = ?"),
                      {r->item(colc::IdMod)->value()})
            .toDouble();
    }
};

}  // namespace

TEST_P(AuditGridKeys, EnterCarriesTheCorrectionDownAndTabToo) {
    FrmAuditoria s;
    s.resize(1024, 768);
    s.show();
    s.OptCargas_Click();
    s.DTdesde->setValue(day(1));
    s.DThasta->setValue(day(31));
    s.CmdVer_Click();
    ui::ReportGrid& g = *s.Report;
    ASSERT_GE(g.rowCount(), 4);
    g.clearSelection();
    g.row(1).setSelected(true);
    ASSERT_TRUE(g.editItem(1, colc::KgReal));
    EXPECT_EQ(s.Columna, colc::KgReal);
    ui::ReportRecord* first = g.row(1).record();
    type(s, QStringLiteral("100"));
    QTest::keyPress(editor(s), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(kgReal(first), 100.0);
    // The release reaches the rows, which hold the focus once the editor closed.
    QTest::keyRelease(g.view(), Qt::Key_Return);
    EXPECT_EQ(g.selectedRows(), QList<int>{2});
    EXPECT_EQ(g.focusedRow(), 2);
    ASSERT_NE(editor(s), nullptr);
    EXPECT_EQ(g.focusedColumn(), colc::KgReal);

    // Tab: the loads view has one typed column, so the next row's cell opens.
    ui::ReportRecord* second = g.row(2).record();
    type(s, QStringLiteral("90"));
    QTest::keyClick(editor(s), Qt::Key_Tab);
    EXPECT_EQ(kgReal(second), 90.0);
    EXPECT_GT(g.focusedRow(), 2);
    EXPECT_EQ(g.focusedColumn(), colc::KgReal);
    EXPECT_EQ(g.selectedRows(), QList<int>{g.focusedRow()});
    QTest::keyClick(editor(s), Qt::Key_Escape);
    EXPECT_EQ(messages(), QStringList());
    s.close();
}

PELLAVO_BOTH_ENGINES(AuditGridKeys);
