#include <gtest/gtest.h>

#include <QtCore/QAbstractItemModel>
#include <QtWidgets/QTreeView>

#include "core/Globals.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/VbError.h"
#include "reports/viewer/GroupTotals.h"

using namespace pellavo;
using namespace pellavo::reports;

namespace {

constexpr qint64 kWhite = 16777215;

// A report grid as the report window builds it: column i shows item i, the
// kind in the header icon and the equation in the tag.
class GroupTotalsGrid : public ::testing::Test {
protected:
    void SetUp() override {
        m_sep = G().Separador_Decimal;
        G().Separador_Decimal = QStringLiteral(",");
    }
    void TearDown() override { G().Separador_Decimal = m_sep; }

    void columns(const std::vector<std::pair<QString, int>>& cols) {
        for (const auto& [caption, icon] : cols) {
            ui::ReportColumn* c = grid.addColumn(grid.columnCount(), caption, 50);
            if (icon >= 0) c->setIcon(icon);
        }
    }
    void equation(int col, const QString& text) {
        grid.column(col)->setIcon(icono::Ecuacion);
        grid.column(col)->setTag(text);
    }
    void groupBy(std::initializer_list<int> cols) {
        grid.clearGroupColumns();
        for (int c : cols) grid.addGroupColumn(grid.column(c));
        grid.populate();
    }
    // Adds the total records and shows them, as the pass does.
    int pass(const std::function<void(const VbError&)>& onError = {}, const ReglasTotales& rules = {}) {
        const int added = agregarTotalesGrupales(grid, rules, onError);
        grid.populate();
        return added;
    }
    std::vector<ui::ReportRecord*> totals() const {
        std::vector<ui::ReportRecord*> out;
        for (int i = 0; i < grid.recordCount(); ++i)
            if (esTotalGrupal(grid.record(i))) out.push_back(grid.record(i));
        return out;
    }
    // The values of the groups that hold a record's row, outermost first.
    QStringList groupPath(const ui::ReportRecord* r) const {
        QStringList out;
        for (ui::ReportRow p = grid.rowOfRecord(r).parentRow(); !p.isNull(); p = p.parentRow())
            out.prepend(p.groupValue().toString());
        return out;
    }
    static qint64 color(const ui::ReportRecord* r, int i) { return ui::bgrFromColor(r->item(i)->textColor()); }

    ui::ReportGrid grid;
    QString m_sep;
};

// Rodeo, Corral, Kg (sum), Prom (average), Nada (average, always empty),
// Ecu (equation), Fecha.
class HerdGrid : public GroupTotalsGrid {
protected:
    void SetUp() override {
        GroupTotalsGrid::SetUp();
        columns({{"Rodeo", -1}, {"Corral", -1}, {"Kg", icono::Suma}, {"Prom", icono::Promedio},
                 {"Nada", icono::Promedio}, {"Ecu", -1}, {"Fecha", -1}});
        equation(5, "(2)/(3)*100");
        grid.addRecord({"R1", "C1", 10.0, "10", "", "", "01/03/2025"});
        grid.addRecord({"R2", "C1", QVariant(), "", "", "", "02/03/2025"});
        grid.addRecord({"R3", "C1", "2,5", "2,5", "", "", "05/03/2025"});
        grid.addRecord({"R1", "C2", 4.0, 4.0, "", "", "07/03/2025"});
    }
};

}  // namespace

// Grouped by a column other than the first: one bold total row per group,
// inside its group; sums and averages skip empty cells; the equation takes
// the row's own totals; plain cells hold the last record's texts in white.
TEST_F(HerdGrid, TotalRowPerGroupByAnotherColumn) {
    groupBy({1});
    EXPECT_EQ(pass(), 2);
    const auto t = totals();
    ASSERT_EQ(t.size(), 2u);
    const ui::ReportRecord* c1 = t[0];
    EXPECT_EQ(groupPath(c1), QStringList{"C1"});
    EXPECT_EQ(c1->text(0), "TOTAL GRUPAL");
    EXPECT_EQ(c1->text(1), "C1");
    EXPECT_EQ(c1->text(2), "12,50");
    EXPECT_EQ(c1->text(3), "6,25");
    EXPECT_EQ(c1->text(4), "0,00");
    EXPECT_EQ(c1->text(5), "200,00");  // 12.50 / 6.25 * 100
    EXPECT_EQ(c1->item(6)->value().typeId(), QMetaType::QDateTime);  // "/" read as a date
    EXPECT_EQ(c1->text(6), "05/03/2025");
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(c1->item(i)->bold()) << i;
    EXPECT_EQ(color(c1, 0), 0);
    EXPECT_EQ(color(c1, 2), 0);
    EXPECT_EQ(color(c1, 5), 0);
    EXPECT_EQ(color(c1, 1), kWhite);
    EXPECT_EQ(color(c1, 6), kWhite);
    EXPECT_EQ(groupPath(t[1]), QStringList{"C2"});
    EXPECT_EQ(t[1]->text(2), "4,00");

    // A second pass over the same grouping adds nothing.
    const int records = grid.recordCount();
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(grid.recordCount(), records);
}

// Two grouping levels: every innermost group gets its row, in its place;
// the outer groups get none.
TEST_F(HerdGrid, TwoLevelsTotalTheInnermostGroups) {
    groupBy({1, 6});
    std::vector<int> errors;
    EXPECT_EQ(pass([&](const VbError& e) { errors.push_back(e.number()); }), 4);
    EXPECT_EQ(errors, std::vector<int>{err::Overflow});  // 0 / 0 in the group of the empty cells
    const auto t = totals();
    ASSERT_EQ(t.size(), 4u);
    for (const ui::ReportRecord* r : t) {
        EXPECT_EQ(r->text(0), "TOTAL GRUPAL");
        EXPECT_EQ(groupPath(r), QStringList({r->text(1), r->item(6)->value().toString()}));
    }
    EXPECT_EQ(t[0]->text(2), "10,00");
    EXPECT_EQ(t[1]->text(2), "0,00");  // its only cell is empty
}

// Grouped by the first column: the group's value stays in the first cell
// (white) and the title goes to the second. With a total column second
// there is no title, yet a repeat pass adds nothing and never sums the old
// total row into the new one; a regrouping removes those rows too.
TEST_F(GroupTotalsGrid, ByTheFirstColumnEvenWithATotalColumnSecond) {
    columns({{"Rodeo", -1}, {"Corral", -1}, {"Kg", icono::Suma}});
    grid.addRecord({"R1", "C1", 1.0});
    grid.addRecord({"R1", "C2", 2.0});
    grid.addRecord({"R2", "C1", 5.0});
    groupBy({0});
    EXPECT_EQ(pass(), 2);
    const ui::ReportRecord* r1 = totals()[0];
    EXPECT_EQ(groupPath(r1), QStringList{"R1"});
    EXPECT_EQ(r1->text(0), "R1");
    EXPECT_EQ(color(r1, 0), kWhite);
    EXPECT_EQ(r1->text(1), "TOTAL GRUPAL");
    EXPECT_EQ(color(r1, 1), 0);
    EXPECT_EQ(r1->text(2), "3,00");

    grid.clearColumns();
    grid.clearRecords();
    columns({{"Rodeo", -1}, {"Cabezas", icono::Suma}, {"Kg", icono::Suma}});
    grid.addRecord({"R1", 1.0, 10.0});
    grid.addRecord({"R1", 2.0, 20.0});
    grid.addRecord({"R2", 5.0, 50.0});
    groupBy({0});
    EXPECT_EQ(pass(), 2);
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(pass(), 0);
    const auto t = totals();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0]->text(1), "3,00");  // the column's total in place of the title
    EXPECT_EQ(t[0]->text(2), "30,00");
    EXPECT_EQ(groupPath(t[1]), QStringList{"R2"});

    // Regrouped by another column: the rows of the first grouping go too.
    EXPECT_EQ(quitarTotalesGrupales(grid), 2);
    EXPECT_EQ(grid.recordCount(), 3);
}

// Equations in a total row: sums and averages first, then the equations
// from left to right, so a reference to a total on the right resolves; a
// reference that cannot (own column, a later equation, a missing column, a
// text cell) is an error, as are 1/0 and 0/0. Grouped by another column,
// each failing group keeps a marked, unstyled row and the pass goes on;
// grouped by the first column, the error ends the pass.
TEST_F(GroupTotalsGrid, EquationCellsAndTheirErrors) {
    struct Case {
        const char* eq;
        const char* cell;  // expected text in the first group, when no error
        int error;
    };
    const Case cases[] = {
        {"(5)/(2)*100", "200,00", 0},  // the average, on the right, over the sum
        {"(3)+(2)", "15,00", 0},       // (3): an equation on the left, already worked out
        {"", "0,00", 0},
        {"(99)", nullptr, err::TypeMismatch},
        {"(4)", nullptr, err::TypeMismatch},  // itself
        {"(6)", nullptr, err::TypeMismatch},  // a later equation
        {"(0)/5", nullptr, err::TypeMismatch},
        {"(1)*2", nullptr, err::TypeMismatch},
        {"TOTAL GRUPAL/5", nullptr, err::TypeMismatch},
        {"1/0", nullptr, err::DivisionByZero},
        {"0/0", nullptr, err::Overflow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eq);
        grid.clearColumns();
        grid.clearRecords();
        columns({{"Rodeo", -1}, {"Corral", -1}, {"Kg", icono::Suma}, {"Doble", -1}, {"Ecu", -1},
                 {"Prom", icono::Promedio}, {"Despues", -1}});
        equation(3, "(2)*2");
        equation(4, c.eq);
        equation(6, "(2)");
        grid.addRecord({"R1", "C1", 2.0, "", "", 8.0, ""});
        grid.addRecord({"R1", "C1", 3.0, "", "", 12.0, ""});
        grid.addRecord({"R2", "C2", 1.0, "", "", 4.0, ""});

        groupBy({1});
        std::vector<int> errors;
        EXPECT_EQ(pass([&](const VbError& e) { errors.push_back(e.number()); }), 2);
        const auto t = totals();
        ASSERT_EQ(t.size(), 2u);
        if (c.error == 0) {
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(t[0]->text(4), c.cell);
            EXPECT_EQ(t[0]->text(6), "5,00");
            EXPECT_TRUE(t[0]->item(4)->bold());
        } else {
            EXPECT_EQ(errors, std::vector<int>({c.error, c.error}));
            EXPECT_EQ(t[0]->text(2), "5,00");  // filled before the equation
            EXPECT_EQ(t[0]->text(4), "");
            EXPECT_FALSE(t[0]->item(2)->bold());
        }
        EXPECT_EQ(pass([&](const VbError& e) { errors.push_back(e.number()); }), 0);

        quitarTotalesGrupales(grid);
        groupBy({0});
        int raised = 0;
        try {
            pass([&](const VbError& e) { errors.push_back(e.number()); });
        } catch (const VbError& e) {
            raised = e.number();
        }
        EXPECT_EQ(raised, c.error);
        EXPECT_EQ(totals().size(), c.error ? 1u : 2u);
    }
}

// Footers of the equation columns: over the other footers, left to right;
// a zero divisor gives 0,00 and any other divides (0,50 too); a reference
// that cannot resolve raises and leaves the later footers alone.
TEST_F(GroupTotalsGrid, EquationFooters) {
    columns({{"Corral", -1}, {"Kg", icono::Suma}, {"Div", icono::Promedio}, {"A", -1}, {"B", -1}});
    grid.column(0)->setFooterText("TOTAL GENERAL");
    grid.column(1)->setFooterText("1.234,50");
    equation(3, "(1) / (2)");
    equation(4, "(3) * 2");
    struct Case {
        const char* divisor;
        const char* a;
        const char* b;
    };
    for (const Case& c : {Case{"0,00", "0,00", "0,00"}, Case{"0,50", "2.469,00", "4.938,00"},
                          Case{"10,00", "123,45", "246,90"}}) {
        grid.column(2)->setFooterText(c.divisor);
        calcularPiesEcuacion(grid);
        EXPECT_EQ(grid.column(3)->footerText(), c.a) << c.divisor;
        EXPECT_EQ(grid.column(4)->footerText(), c.b) << c.divisor;
        EXPECT_TRUE(grid.column(4)->footerAlignment() & Qt::AlignRight);
    }

    for (const char* bad : {"(3) + 1", "(4)", "(0) / 2", "(99)"}) {
        equation(3, bad);
        grid.column(4)->setFooterText("sin tocar");
        int raised = 0;
        try {
            calcularPiesEcuacion(grid);
        } catch (const VbError& e) {
            raised = e.number();
        }
        EXPECT_EQ(raised, err::TypeMismatch) << bad;
        EXPECT_EQ(grid.column(4)->footerText(), "sin tocar") << bad;
    }
}

// "Resumido": the grouping goes and only the total rows stay, with the
// grouping column shown and its cells and those of "Fecha" in black; a grid
// without total rows loses every record; an empty grid is left alone.
TEST_F(HerdGrid, SummaryViewKeepsTheTotalRows) {
    grid.column(1)->setVisible(false);
    groupBy({1});
    pass();
    ASSERT_TRUE(vistaResumida(grid, "Corral"));
    grid.populate();
    EXPECT_EQ(grid.groupColumnCount(), 0);
    EXPECT_TRUE(grid.column(1)->visible());
    ASSERT_EQ(grid.recordCount(), 2);
    ASSERT_EQ(grid.rowCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const ui::ReportRecord* r = grid.record(i);
        EXPECT_TRUE(esTotalGrupal(r));
        EXPECT_EQ(color(r, 1), 0);
        EXPECT_EQ(color(r, 6), 0);
    }
    EXPECT_EQ(grid.record(0)->text(1), "C1");
    EXPECT_EQ(grid.record(1)->text(1), "C2");

    grid.clearRecords();
    grid.addRecord({"R1", "C1", 1.0, "", "", "", ""});
    EXPECT_TRUE(vistaResumida(grid, "Corral"));
    EXPECT_EQ(grid.recordCount(), 0);
    EXPECT_FALSE(vistaResumida(grid, "Corral"));
}

// The dynamic report window's rules: kinds from the captions' markers ("'"
// before "^"); grouped by another column, a plain cell takes the leading
// number of the last record's text, while the grouping column keeps the
// group's own value ("12 Vaquillonas"), so the row stays in its group.
TEST_F(GroupTotalsGrid, DynamicWindowRules) {
    columns({{"Actividad", -1}, {"Rodeo", -1}, {"Cabezas", -1}, {"Real'", -1}, {"Prom^", -1}, {"Ambos'^", -1}});
    grid.addRecord({"Recria", "12 Vaquillonas", "40 cab", 100.0, 2.0, 1.0});
    grid.addRecord({"Recria", "12 Vaquillonas", "12 Corral", 50.0, 4.0, 1.0});
    grid.addRecord({"Tambo", "Vacas", "0 x", 10.0, 1.0, 1.0});
    ReglasTotales d;
    d.tipo = tipoPorTitulo;
    d.numeroInicial = true;
    EXPECT_EQ(tipoPorTitulo(*grid.column(5)), TipoColumna::Suma);

    groupBy({1});
    EXPECT_EQ(pass({}, d), 2);
    const ui::ReportRecord* t = totals()[0];
    EXPECT_EQ(groupPath(t), QStringList{"12 Vaquillonas"});
    EXPECT_EQ(t->text(0), "TOTAL GRUPAL");
    EXPECT_EQ(t->item(2)->value().toDouble(), 12.0);
    EXPECT_EQ(t->text(3), "150,00");
    EXPECT_EQ(t->text(4), "3,00");
    EXPECT_EQ(t->text(5), "2,00");
    EXPECT_EQ(totals()[1]->text(2), "0 x");  // leading number 0: the text stays

    quitarTotalesGrupales(grid);
    groupBy({0});
    EXPECT_EQ(pass({}, d), 2);
    t = totals()[0];
    EXPECT_EQ(t->text(0), "Recria");
    EXPECT_EQ(t->text(1), "TOTAL GRUPAL");
    EXPECT_EQ(t->text(2), "12 Corral");  // later plain cells keep the text
}

// A long report: the pass works out every group from the rows as they stand
// and the grid is populated once afterwards, not once per group.
TEST_F(GroupTotalsGrid, ALongGroupingIsTotalledInOnePass) {
    columns({{"Dia", -1}, {"Mes", -1}, {"Kg", icono::Suma}, {"Prom", icono::Promedio}, {"Ecu", -1}});
    equation(4, "(2)/(3)");
    for (int i = 0; i < 20000; ++i)
        grid.addRecord({QString::number(i), QStringLiteral("M%1").arg(i / 10, 4, 10, QLatin1Char('0')), double(i % 7),
                        double(i % 5 + 1), ""});
    groupBy({1});
    // Each populate rebuilds the displayed rows (one reset of the grid's model).
    int populated = 0;
    QObject::connect(grid.view()->model(), &QAbstractItemModel::modelReset, [&] { ++populated; });
    EXPECT_EQ(pass(), 2000);
    EXPECT_EQ(populated, 1);  // the helper's own populate; once a group would be 2,001
    EXPECT_EQ(grid.recordCount(), 22000);
}
