#include <QtCore/QElapsedTimer>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtGui/QScreen>
#include <QtPrintSupport/QPrintPreviewDialog>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProxyStyle>
#include <QtCore/QScopeGuard>
#include <QtCore/QMap>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QTreeView>
#include <gtest/gtest.h>

#include "CellFit.h"
#include "Desktop.h"
#include "FarmNames.h"
#include "RealInput.h"
#include "WindowInput.h"
#include "TestSupport.h"

#include "core/ui/controls/NameCut.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/VbError.h"

using pellavo::VbError;
using namespace pellavo::ui;

namespace {

// Columns 0 "Id" (hidden), 1 "Receta", 2 "Kg".
struct Fixture {
    ReportGrid grid;
    Fixture() {
        grid.addColumn(0, QStringLiteral("Id"), 20)->setVisible(false);
        grid.addColumn(1, QStringLiteral("Receta"), 100);
        grid.addColumn(2, QStringLiteral("Kg"), 60)->setAlignment(Qt::AlignRight);
    }
    ReportRecord* add(int id, const QString& receta, const QVariant& kg) {
        return grid.addRecord({id, receta, kg});
    }
    QStringList rowTexts() {
        QStringList out;
        for (int i = 0; i < grid.rowCount(); ++i) {
            const ReportRow r = grid.row(i);
            out << (r.isGroupRow() ? r.groupCaption() : r.text(1));
        }
        return out;
    }
};

}  // namespace

TEST(ReportGrid, BgrColoursHoldRedInTheLowByte) {
    EXPECT_EQ(colorFromBgr(12632256), QColor(192, 192, 192));
    EXPECT_EQ(colorFromBgr(12648384), QColor(192, 255, 192));
    EXPECT_EQ(colorFromBgr(8454143), QColor(255, 255, 128));
    EXPECT_EQ(colorFromBgr(255), QColor(255, 0, 0));
    EXPECT_EQ(bgrFromColor(QColor(255, 255, 255)), 16777215);
    EXPECT_FALSE(colorFromBgr(-1).isValid());
}

TEST(ReportGrid, ShownTextFollowsTheValueUntilSet) {
    Fixture f;
    ReportRecord* r = f.add(1, QStringLiteral("A"), 10);
    ReportItem* kg = r->item(2);
    EXPECT_EQ(kg->caption(), QStringLiteral("10"));
    kg->setValue(12);
    EXPECT_EQ(kg->caption(), QStringLiteral("12"));
    kg->setCaption(QStringLiteral("12,00"));
    kg->setValue(13);
    EXPECT_EQ(kg->caption(), QStringLiteral("12,00"));
    EXPECT_EQ(r->text(7), QString());
    EXPECT_EQ(pellavo::test::errorNumberOf([&] { r->item(7); }), pellavo::err::SubscriptOutOfRange);
}

TEST(ReportGrid, BadDisplayedRowIndexRaisesError5) {
    Fixture f;
    f.add(1, QStringLiteral("A"), 1);
    f.grid.populate();
    ASSERT_EQ(f.grid.rowCount(), 1);
    EXPECT_EQ(pellavo::test::errorNumberOf([&] { f.grid.row(1); }), 5);
    EXPECT_EQ(pellavo::test::errorNumberOf([&] { f.grid.row(-1); }), 5);
    EXPECT_EQ(pellavo::test::errorNumberOf([&] { f.grid.row(0).child(0); }), 5);
    EXPECT_EQ(pellavo::test::errorNumberOf([&] { f.grid.row(0); }), 0);
}

TEST(ReportGrid, RowsChangeOnlyAtPopulate) {
    Fixture f;
    f.add(1, QStringLiteral("A"), 1);
    EXPECT_EQ(f.grid.rowCount(), 0);
    f.grid.populate();
    EXPECT_EQ(f.grid.rowCount(), 1);
    // A record removed keeps its row, with a live record, until the next populate.
    const ReportRow before = f.grid.row(0);
    ReportRecord* b = f.add(2, QStringLiteral("B"), 2);
    f.grid.removeRecord(before.record());
    EXPECT_EQ(f.grid.recordCount(), 1);
    ASSERT_EQ(f.grid.rowCount(), 1);
    EXPECT_EQ(before.record()->text(1), QStringLiteral("A"));
    // Removing it again must not remove the record now at its old index.
    EXPECT_EQ(pellavo::test::errorNumberOf([&] { f.grid.removeRecord(before.record()); }), 5);
    EXPECT_EQ(f.grid.record(0), b);
    EXPECT_EQ(b->index(), 0);
    f.grid.populate();
    EXPECT_EQ(f.grid.rowCount(), 1);
    EXPECT_EQ(f.grid.row(0).record(), b);
    ReportRecord* child = b->addChild({3, QStringLiteral("hijo"), 0});
    f.grid.removeRecord(child);
    EXPECT_EQ(b->childCount(), 0);
}

TEST(ReportGrid, HiddenAndFilteredRecordsAreNotDisplayed) {
    Fixture f;
    f.add(7, QStringLiteral("Engorde"), 1);
    f.add(8, QStringLiteral("Recria"), 2)->setVisible(false);
    f.add(9, QStringLiteral("Terminacion"), 3);
    f.grid.populate();
    EXPECT_EQ(f.rowTexts(), (QStringList{"Engorde", "Terminacion"}));
    EXPECT_EQ(f.grid.recordCount(), 3);
    f.grid.setFilterText(QStringLiteral("TERMIN"));
    f.grid.populate();
    EXPECT_EQ(f.rowTexts(), (QStringList{"Terminacion"}));
    // Only shown columns are searched: "7" stands in the hidden id column only.
    f.grid.setFilterText(QStringLiteral("7"));
    f.grid.populate();
    EXPECT_EQ(f.rowTexts(), QStringList());
}

TEST(ReportGrid, ChildRecordsHangUnderTheirRecordAndFold) {
    Fixture f;
    f.grid.column(1)->setTreeColumn(true);
    ReportRecord* trip = f.add(1, QStringLiteral("Viaje 1"), 100);
    trip->addChild({QVariant(), QStringLiteral("CARGA"), 60});
    trip->addChild({QVariant(), QStringLiteral("DESCARGA"), 40});
    ReportRecord* hidden = trip->addChild({QVariant(), QStringLiteral("oculta"), 0});
    hidden->setVisible(false);
    f.add(2, QStringLiteral("Viaje 2"), 5);
    f.grid.populate();

    EXPECT_EQ(f.rowTexts(), (QStringList{"Viaje 1", "Viaje 2"}));
    ReportRow r0 = f.grid.row(0);
    EXPECT_TRUE(r0.hasChildren());
    EXPECT_FALSE(r0.expanded());
    EXPECT_EQ(r0.childCount(), 2);
    EXPECT_EQ(r0.child(1).record()->text(1), QStringLiteral("DESCARGA"));
    EXPECT_EQ(r0.child(1).index(), -1);  // folded away

    r0.setExpanded(true);
    EXPECT_EQ(f.rowTexts(), (QStringList{"Viaje 1", "CARGA", "DESCARGA", "Viaje 2"}));
    EXPECT_EQ(f.grid.row(2).depth(), 1);
    EXPECT_EQ(f.grid.row(2).parentRow().record(), trip);
    EXPECT_TRUE(f.grid.view()->isExpanded(f.grid.view()->model()->index(0, 0)));

    // The expanded state belongs to the record and survives a populate.
    f.grid.populate();
    EXPECT_EQ(f.grid.rowCount(), 4);
    f.grid.collapseAll();
    EXPECT_EQ(f.grid.rowCount(), 2);
    f.grid.expandAll();
    EXPECT_EQ(f.grid.rowCount(), 4);
    EXPECT_TRUE(trip->expanded());
}

TEST(ReportGrid, SortsBySortKeyWhenSetAndByValueOtherwise) {
    Fixture f;
    // Shown texts that sort wrongly as text; the sort keys are the numbers.
    const QStringList texts{"1.500", "900", "12.000"};
    const QList<int> keys{1500, 900, 12000};
    for (int i = 0; i < 3; ++i) {
        ReportRecord* r = f.add(i, QStringLiteral("R%1").arg(i), texts[i]);
        r->item(2)->setSortKey(keys[i]);
    }
    f.grid.sortBy(f.grid.column(2));
    auto kgOrder = [&] {
        QStringList out;
        for (int i = 0; i < f.grid.rowCount(); ++i) out << f.grid.row(i).text(2);
        return out;
    };
    EXPECT_EQ(kgOrder(), (QStringList{"900", "1.500", "12.000"}));
    f.grid.sortBy(f.grid.column(2), false);
    EXPECT_EQ(kgOrder(), (QStringList{"12.000", "1.500", "900"}));

    // Values: numbers as numbers, text case-insensitively, empty first.
    f.grid.clearRecords();
    f.add(1, QStringLiteral("beta"), 10);
    f.add(2, QStringLiteral("Alfa"), 9);
    f.add(3, QString(), 100);
    f.grid.sortBy(f.grid.column(1));
    EXPECT_EQ(f.rowTexts(), (QStringList{"", "Alfa", "beta"}));
    f.grid.sortBy(f.grid.column(2));
    EXPECT_EQ(kgOrder(), (QStringList{"9", "10", "100"}));

    // A header click sorts ascending, a second click descending.
    emit f.grid.view()->header()->sectionClicked(1);
    EXPECT_EQ(f.rowTexts(), (QStringList{"", "Alfa", "beta"}));
    emit f.grid.view()->header()->sectionClicked(1);
    EXPECT_EQ(f.rowTexts(), (QStringList{"beta", "Alfa", ""}));
    EXPECT_EQ(f.grid.sortColumnCount(), 1);
    EXPECT_FALSE(f.grid.sortColumn(0)->sortAscending());
}

TEST(ReportGrid, GroupsRecordsUnderCaptionedGroupRows) {
    Fixture f;
    f.add(1, QStringLiteral("Engorde"), 10);
    f.add(2, QStringLiteral("Recria"), 20);
    f.add(3, QStringLiteral("Engorde"), 30);
    // A total row carrying the number's text joins the group of that number.
    f.add(4, QStringLiteral("Recria"), QStringLiteral("20"));
    int grouped = 0;
    QObject::connect(&f.grid, &ReportGrid::columnGrouped, [&](int) { ++grouped; });

    f.grid.addGroupColumn(f.grid.column(1));
    f.grid.populate();
    EXPECT_EQ(f.rowTexts(), (QStringList{"Receta: Engorde", "Engorde", "Engorde", "Receta: Recria",
                                         "Recria", "Recria"}));
    ReportRow g = f.grid.row(0);
    EXPECT_TRUE(g.isGroupRow());
    EXPECT_EQ(g.record(), nullptr);
    EXPECT_TRUE(g.expanded());
    EXPECT_TRUE(g.hasChildren());
    EXPECT_EQ(g.groupValue().toString(), QStringLiteral("Engorde"));
    EXPECT_EQ(g.child(1).record()->item(0)->value().toInt(), 3);
    EXPECT_EQ(grouped, 0);  // grouping from code raises no event

    // Descending groups, then a second level by "Kg" with the count.
    f.grid.column(1)->setSortAscending(false);
    f.grid.addGroupColumn(f.grid.column(2));
    f.grid.setGroupCaptionFormat(QStringLiteral("%1 = %2 (%3)"));
    f.grid.populate();
    EXPECT_EQ(f.rowTexts(), (QStringList{"Receta = Recria (2)", "Kg = 20 (2)", "Recria", "Recria",
                                         "Receta = Engorde (2)", "Kg = 10 (1)", "Engorde", "Kg = 30 (1)",
                                         "Engorde"}));
    EXPECT_EQ(f.grid.row(1).groupLevel(), 1);
    EXPECT_EQ(f.grid.row(0).childCount(), 1);

    // A folded group hides its rows, yet gives access to them, and stays folded.
    f.grid.row(4).setExpanded(false);
    EXPECT_EQ(f.rowTexts(), (QStringList{"Receta = Recria (2)", "Kg = 20 (2)", "Recria", "Recria",
                                         "Receta = Engorde (2)"}));
    EXPECT_EQ(f.grid.row(4).child(0).child(0).record()->text(1), QStringLiteral("Engorde"));
    f.grid.populate();
    EXPECT_EQ(f.grid.rowCount(), 5);
    f.grid.row(4).setExpanded(true);
    EXPECT_EQ(f.grid.rowCount(), 9);

    f.grid.clearGroupColumns();
    f.grid.populate();
    EXPECT_EQ(f.grid.rowCount(), 4);
    EXPECT_FALSE(f.grid.row(0).isGroupRow());
}

TEST(ReportGrid, UserGroupingRaisesTheGroupedNotification) {
    Fixture f;
    f.add(1, QStringLiteral("A"), 1);
    f.add(2, QStringLiteral("B"), 1);
    f.grid.setShowGroupBox(true);
    f.grid.show();
    std::vector<std::pair<int, int>> arrangement;
    std::vector<int> grouped;
    QObject::connect(&f.grid, &ReportGrid::columnArrangementChanged,
                     [&](int column, int reason) { arrangement.emplace_back(column, reason); });
    QObject::connect(&f.grid, &ReportGrid::columnGrouped, [&](int column) {
        // The rows are already grouped when the handler runs.
        EXPECT_TRUE(f.grid.row(0).isGroupRow());
        grouped.push_back(column);
    });

    // Drop the "Kg" header on the group box.
    QWidget* box = f.grid.findChild<QWidget*>(QStringLiteral("reportGroupBox"));
    ASSERT_NE(box, nullptr);
    QMimeData mime;
    mime.setData(QStringLiteral("application/x-pellavo-report-column"), "2");
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject*>(box)->event(&drop);

    EXPECT_EQ(reportreason::ColumnGrouped, 4098);
    ASSERT_EQ(grouped, std::vector<int>{2});
    ASSERT_EQ(arrangement.size(), 1u);
    EXPECT_EQ(arrangement[0], std::make_pair(2, 4098));
    EXPECT_EQ(f.grid.groupColumnCount(), 1);
    EXPECT_EQ(f.grid.row(0).groupCaption(), QStringLiteral("Kg: 1"));
    EXPECT_EQ(f.grid.rowCount(), 3);

    // A column already grouped is not grouped twice.
    static_cast<QObject*>(box)->event(&drop);
    EXPECT_EQ(grouped.size(), 1u);
}

TEST(ReportGrid, TotalRecordsStayOutOfTheRows) {
    Fixture f;
    f.grid.setShowFooter(true);
    f.add(1, QStringLiteral("A"), 10);
    f.add(2, QStringLiteral("B"), 20);
    ReportRecord* total = f.grid.addTotalRecord({QVariant(), QStringLiteral("Total"), 30});
    total->item(2)->setBold(true);
    f.grid.column(2)->setFooterText(QStringLiteral("30 Kg"));
    f.grid.addGroupColumn(f.grid.column(1));
    f.grid.populate();
    EXPECT_EQ(f.grid.rowCount(), 4);
    for (int i = 0; i < f.grid.rowCount(); ++i) EXPECT_NE(f.grid.row(i).record(), total);
    EXPECT_EQ(f.grid.totalRecordCount(), 1);
    EXPECT_TRUE(f.grid.totalRecord(0)->isTotalRecord());
    EXPECT_EQ(f.grid.totalRecord(0)->text(2), QStringLiteral("30"));

    auto* area = f.grid.findChild<QTreeView*>(QStringLiteral("reportTotals"));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->model()->rowCount(), 1);
    EXPECT_EQ(area->model()->index(0, 1).data().toString(), QStringLiteral("Total"));
    EXPECT_FALSE(area->isHidden());
    f.grid.clearTotalRecords();
    EXPECT_EQ(area->model()->rowCount(), 0);
    EXPECT_TRUE(area->isHidden());
    EXPECT_EQ(pellavo::test::errorNumberOf([&] { f.grid.totalRecord(0); }), pellavo::err::SubscriptOutOfRange);
}

TEST(ReportGrid, ValueChangingHandlerRewritesOrCancels) {
    Fixture f;
    f.grid.column(2)->setEditable(true);
    f.add(1, QStringLiteral("A"), QStringLiteral("1,00"));
    f.add(2, QStringLiteral("B"), QStringLiteral("2,00"));
    f.grid.populate();
    int changed = 0;
    QObject::connect(&f.grid, &ReportGrid::valueChanged, [&](int row, int column) {
        EXPECT_EQ(column, 2);
        EXPECT_GE(row, 0);
        ++changed;
    });
    // Points become commas; "x" is refused.
    f.grid.setValueChangingHandler([](ReportValueChange& c) {
        ASSERT_NE(c.item, nullptr);
        EXPECT_EQ(c.item, c.record->item(c.column));
        const QString text = c.newValue.toString();
        if (text == QStringLiteral("x")) c.cancel = true;
        else c.newValue = QString(text).replace(QLatin1Char('.'), QLatin1Char(','));
    });

    EXPECT_TRUE(f.grid.applyEdit(0, 2, QStringLiteral("2.5")));
    EXPECT_EQ(f.grid.record(0)->item(2)->value().toString(), QStringLiteral("2,5"));
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(f.grid.applyEdit(1, 2, QStringLiteral("x")));
    EXPECT_EQ(f.grid.record(1)->item(2)->value().toString(), QStringLiteral("2,00"));
    EXPECT_EQ(changed, 1);

    // The same through the in-place editor opened from code.
    int began = 0;
    QObject::connect(&f.grid, &ReportGrid::beginEdit, [&](int row, int column) {
        EXPECT_EQ(row, 1);
        EXPECT_EQ(column, 2);
        ++began;
    });
    f.grid.resize(400, 300);
    f.grid.show();
    EXPECT_FALSE(f.grid.editItem(1, 1));  // "Receta" is not editable
    ASSERT_TRUE(f.grid.editItem(1, 2));
    EXPECT_EQ(began, 1);
    QTreeView* view = f.grid.view();
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("2,00"));
    editor->setText(QStringLiteral("7.25"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.grid.record(1)->item(2)->value().toString(), QStringLiteral("7,25"));
    EXPECT_EQ(f.grid.record(1)->item(2)->caption(), QStringLiteral("7,25"));
    EXPECT_EQ(changed, 2);

    f.grid.setAllowEdit(false);
    EXPECT_FALSE(f.grid.editItem(1, 2));
}

TEST(ReportGrid, ChoiceListColumnsRefuseOtherText) {
    Fixture f;
    ReportColumn* c = f.grid.column(1);
    c->setEditable(true);
    c->addChoice(QStringLiteral("Maiz"), 7);
    c->addChoice(QStringLiteral("Silo"), 9);
    c->setChoicesOnly(true);
    EXPECT_EQ(c->findChoice(QStringLiteral("Silo")), 1);
    EXPECT_EQ(c->choices()[1].data.toInt(), 9);
    f.add(1, QStringLiteral("Maiz"), 1);
    f.grid.populate();
    f.grid.resize(400, 300);
    f.grid.show();
    ASSERT_TRUE(f.grid.editItem(0, 1));
    QTreeView* view = f.grid.view();
    auto* combo = qobject_cast<QComboBox*>(view->indexWidget(view->currentIndex()));
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->currentText(), QStringLiteral("Maiz"));
    combo->setCurrentIndex(1);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(combo, &enter);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.grid.record(0)->text(1), QStringLiteral("Silo"));
}

TEST(ReportGrid, CheckBoxToggleRaisesItemCheck) {
    Fixture f;
    ReportRecord* r = f.add(1, QStringLiteral("A"), 1);
    r->item(1)->setHasCheckbox(true);
    f.add(2, QStringLiteral("B"), 1);
    f.grid.populate();
    std::vector<std::pair<int, int>> checks;
    QObject::connect(&f.grid, &ReportGrid::itemCheck,
                     [&](int row, int column) { checks.emplace_back(row, column); });
    QAbstractItemModel* m = f.grid.view()->model();
    EXPECT_EQ(m->index(0, 1).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(m->flags(m->index(0, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(m->setData(m->index(0, 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(r->item(1)->checked());
    EXPECT_FALSE(m->setData(m->index(1, 1), Qt::Checked, Qt::CheckStateRole));  // no box there
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], std::make_pair(0, 1));

    // A click on the box itself.
    f.grid.resize(400, 300);
    f.grid.show();
    QTreeView* view = f.grid.view();
    const QRect cell = view->visualRect(m->index(0, 1));
    for (int x = cell.left() + 2; x < cell.left() + 40 && r->item(1)->checked(); x += 2) {
        const QPointF at(x, cell.center().y());
        QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &press);
        QApplication::sendEvent(view->viewport(), &release);
    }
    EXPECT_FALSE(r->item(1)->checked());
    EXPECT_EQ(checks.size(), 2u);
}

TEST(ReportGrid, InCellButtonClickNamesRowColumnAndButton) {
    Fixture f;
    f.add(1, QStringLiteral("A"), 1);
    ReportRecord* r = f.add(2, QStringLiteral("B"), 2);
    ReportItem* kg = r->item(2);
    EXPECT_EQ(kg->addButton(3), 0);
    EXPECT_EQ(kg->addButton(5), 1);
    EXPECT_EQ(kg->button(1).icon, 5);
    EXPECT_EQ(kg->button(1).width, 22);
    f.grid.populate();
    f.grid.resize(500, 300);
    f.grid.show();
    std::vector<std::tuple<int, int, int>> clicks;
    QObject::connect(&f.grid, &ReportGrid::itemButtonClick,
                     [&](int row, int column, int button) { clicks.emplace_back(row, column, button); });
    QTreeView* view = f.grid.view();
    const QRect cell = view->visualRect(view->model()->index(1, 2));
    auto click = [&](QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &press);
        QApplication::sendEvent(view->viewport(), &release);
    };
    click(QPointF(cell.right() - 10, cell.center().y()));  // the last button
    click(QPointF(cell.right() - 22 - 10, cell.center().y()));
    click(QPointF(cell.left() + 5, cell.center().y()));  // the text: no button
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0], std::make_tuple(1, 2, 1));
    EXPECT_EQ(clicks[1], std::make_tuple(1, 2, 0));

    // The rows share the first row's height, which holds the buttons' icons
    // though that row has none: a row without buttons, or a group row.
    constexpr int kIconRoom = 16 + 4;
    EXPECT_GE(cell.height(), kIconRoom);
    f.grid.addGroupColumn(f.grid.column(1));
    f.grid.populate();
    QApplication::processEvents();
    const QModelIndex b = view->model()->index(0, 2, view->model()->index(1, 0));
    ASSERT_EQ(f.grid.itemAt(3, 2), kg);
    EXPECT_GE(view->visualRect(view->model()->index(0, 1)).height(), kIconRoom);
    EXPECT_GE(view->visualRect(b).height(), kIconRoom);
}

TEST(ReportGrid, ColumnsByItemIndexAndDisplayPosition) {
    ReportGrid grid;
    for (int i = 0; i < 4; ++i) grid.addColumn(10 + i, QStringLiteral("C%1").arg(i), 40);
    EXPECT_EQ(grid.columnByItemIndex(12)->caption(), QStringLiteral("C2"));
    EXPECT_EQ(grid.columnByItemIndex(99), nullptr);
    EXPECT_EQ(grid.findColumn(QStringLiteral("C3"))->position(), 3);
    EXPECT_EQ(pellavo::test::errorNumberOf([&] { grid.column(4); }), pellavo::err::SubscriptOutOfRange);
    int moved = 0;
    QObject::connect(&grid, &ReportGrid::columnArrangementChanged, [&](int, int) { ++moved; });
    grid.column(3)->setDisplayPosition(1);
    EXPECT_EQ(grid.column(3)->displayPosition(), 1);
    EXPECT_EQ(grid.column(1)->displayPosition(), 2);
    EXPECT_EQ(grid.column(3)->position(), 3);
    EXPECT_EQ(moved, 0);
    grid.removeColumn(0);
    EXPECT_EQ(grid.columnCount(), 3);
    EXPECT_EQ(grid.column(0)->itemIndex(), 11);
}

// Columns added and changed in a batch reach the view once, at the end of
// the outermost scope, and leave it as the same calls made one by one do;
// display positions and populate() inside a batch see the columns already.
TEST(ReportGrid, ColumnChangesInABatchReachTheViewOnce) {
    const auto build = [](ReportGrid& g) {
        for (int i = 0; i < 30; ++i) {
            ReportColumn* c = g.addColumn(i, QStringLiteral("Columna %1").arg(i), 40 + i);
            if (i % 7 == 3) c->setVisible(false);
            if (i % 5 == 1) c->setResizable(false);
            if (i == 2) c->setTreeColumn(true);
            c->setAlignment(Qt::AlignRight);
            c->setFooterText(QString::number(i * 1000));
        }
        g.removeColumn(29);
    };
    ReportGrid plain, batched;
    for (ReportGrid* g : {&plain, &batched}) {
        g->setShowFooter(true);
        g->resize(700, 300);
        g->show();
    }
    build(plain);
    plain.addColumn(29, QStringLiteral("Columna 29"), 69);
    int resets = 0;
    QObject::connect(batched.view()->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    {
        const ReportGrid::UpdateScope outer(batched);
        {
            const ReportGrid::UpdateScope inner(batched);
            build(batched);
        }
        EXPECT_EQ(resets, 1);  // removeColumn's own
        EXPECT_EQ(batched.column(5)->displayPosition(), 5);  // applies what is pending
        resets = 0;
        batched.addColumn(29, QStringLiteral("Columna 29"), 69)->setVisible(false);
        batched.column(29)->setVisible(true);
        EXPECT_EQ(resets, 0);
    }
    EXPECT_EQ(resets, 1);
    QHeaderView* hp = plain.view()->header();
    QHeaderView* hb = batched.view()->header();
    ASSERT_EQ(hb->count(), 30);
    ASSERT_EQ(hp->count(), 30);
    EXPECT_EQ(batched.view()->treePosition(), 2);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(hb->isSectionHidden(i), hp->isSectionHidden(i)) << i;
        EXPECT_EQ(hb->sectionResizeMode(i), hp->sectionResizeMode(i)) << i;
        EXPECT_EQ(hb->sectionSize(i), hp->sectionSize(i)) << i;
    }
    // populate() inside a batch builds its rows over the columns as they are.
    ReportGrid g;
    {
        const ReportGrid::UpdateScope batch(g);
        g.addColumn(0, QStringLiteral("A"), 40);
        g.addColumn(1, QStringLiteral("B"), 40)->setVisible(false);
        g.addRecord({QStringLiteral("x"), QStringLiteral("y")});
        g.populate();
        EXPECT_EQ(g.view()->header()->count(), 2);
        EXPECT_TRUE(g.view()->isColumnHidden(1));
        EXPECT_EQ(g.rowCount(), 1);
    }
}

TEST(ReportGrid, AutoSizeColumnsShareTheWidth) {
    ReportGrid grid;
    grid.addColumn(0, QStringLiteral("A"), 100);
    grid.addColumn(1, QStringLiteral("B"), 300);
    ReportColumn* fixed = grid.addColumn(2, QStringLiteral("C"), 50);
    fixed->setAutoSize(false);
    grid.resize(600, 200);
    grid.show();
    QHeaderView* h = grid.view()->header();
    const int avail = grid.view()->viewport()->width();
    EXPECT_EQ(h->sectionSize(2), 50);
    EXPECT_EQ(h->sectionSize(0) + h->sectionSize(1), avail - 50);
    EXPECT_NEAR(h->sectionSize(1), 3 * h->sectionSize(0), 3);
    grid.setAutoColumnSizing(false);
    EXPECT_EQ(h->sectionSize(1), 300);
}

// Columns of one width whose cells are narrow all get the same share of the
// room, whatever the grid's width: a wide column held at its widest cell
// leaves the rest to all of them alike, not to the few looked at first, and
// the pixels the rounding leaves over go one to a column. A column whose
// caption needs more than that share keeps its caption's width.
TEST(ReportGrid, AutoSizeColumnsOfOneWidthShareAlike) {
    ReportGrid grid;
    grid.addColumn(0, QStringLiteral("Descripcion"), 100);
    grid.addColumn(1, QStringLiteral("Precio con fecha de la compra"), 50);
    const QStringList captions = {QStringLiteral("MS"), QStringLiteral("PB"), QStringLiteral("Proteina degradable"),
                                  QStringLiteral("EE"), QStringLiteral("Fibra detergente"), QStringLiteral("Ca"),
                                  QStringLiteral("P"), QStringLiteral("Mg")};
    for (int i = 0; i < captions.size(); ++i) grid.addColumn(2 + i, captions[i], 40);
    grid.addRecord({QStringLiteral("Expeller de soja de alta proteina"), QStringLiteral("1.234,50")});
    grid.populate();
    grid.show();
    const QHeaderView* h = grid.view()->header();
    const QList<int> narrow = {2, 3, 5, 7, 8, 9};  // short captions, no cells
    for (int width = 400; width <= 1200; width += 13) {
        grid.resize(width, 200);
        QApplication::processEvents();
        // The share: the width of the columns given more than their
        // captions need.
        int least = INT_MAX, most = 0, total = 0;
        for (int p : narrow) {
            if (h->sectionSize(p) <= h->sectionSizeHint(p)) continue;
            least = std::min(least, h->sectionSize(p));
            most = std::max(most, h->sectionSize(p));
        }
        for (int p = 0; p < grid.columnCount(); ++p) total += h->sectionSize(p);
        if (most > 0) EXPECT_LE(most - least, 1) << "at " << width;
        for (int p : narrow) {
            // One held at its caption's width was not left out of a share
            // that would have held its caption.
            if (h->sectionSize(p) <= h->sectionSizeHint(p)) {
                EXPECT_GE(h->sectionSize(p) + 2, most) << "at " << width << ", " << p;
            }
        }
        for (int p : narrow) most = std::max(most, h->sectionSize(p));
        for (int p : {4, 6}) EXPECT_GE(h->sectionSize(p) + 1, most) << "at " << width << ", " << p;
        EXPECT_GE(total, grid.view()->viewport()->width()) << "at " << width;
    }
}

TEST(ReportGrid, SelectionAndFocus) {
    Fixture f;
    for (int i = 0; i < 4; ++i) f.add(i, QStringLiteral("R%1").arg(i), i);
    f.grid.populate();
    int focusRow = -2;
    QObject::connect(&f.grid, &ReportGrid::focusChanged, [&](int row, int) { focusRow = row; });
    f.grid.setFocusedRow(2, 2);
    EXPECT_EQ(f.grid.focusedRow(), 2);
    EXPECT_EQ(f.grid.focusedColumn(), 2);
    EXPECT_EQ(focusRow, 2);
    EXPECT_TRUE(f.grid.row(2).selected());
    f.grid.setMultipleSelection(true);
    f.grid.row(0).setSelected(true);
    EXPECT_EQ(f.grid.selectedRows(), (QList<int>{0, 2}));
    f.grid.clearSelection();
    EXPECT_TRUE(f.grid.selectedRows().isEmpty());
    EXPECT_EQ(pellavo::test::errorNumberOf([&] { f.grid.setFocusedRow(9); }), 5);
}

TEST(ReportGrid, PrintsToPdfWithThePageHeaderOnPageOne) {
    Fixture f;
    f.grid.column(1)->setTreeColumn(true);
    for (int i = 0; i < 150; ++i) {
        ReportRecord* r = f.add(i, QStringLiteral("Receta %1").arg(i), i * 10);
        if (i % 2) r->item(2)->setBackColorBgr(12648384);
    }
    f.grid.addTotalRecord({QVariant(), QStringLiteral("Suma"), 111750});
    f.grid.column(1)->setFooterText(QStringLiteral("Sumatorias"));
    f.grid.setShowFooter(true);
    f.grid.populate();
    f.grid.setPrintHeader(QStringLiteral("Concentrados"));
    f.grid.setPrintFooter(QStringLiteral("Velnor - 01/02/2025"), QStringLiteral("Empresa - Calle 1"));
    EXPECT_TRUE(f.grid.printHeaderFont().bold());
    EXPECT_EQ(f.grid.printHeaderFont().pointSize(), 12);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("grid.pdf"));
    ASSERT_TRUE(f.grid.printToPdf(pdf));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    auto pageText = [&](int page) {
        QProcess p;
        p.start(pdftotext, {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                            QString::number(page), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        p.waitForFinished(120000);
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString first = pageText(1);
    EXPECT_TRUE(first.contains(QStringLiteral("Concentrados"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("Receta 0")));
    EXPECT_TRUE(first.contains(QStringLiteral("Velnor - 01/02/2025")));
    EXPECT_TRUE(first.contains(QStringLiteral("Empresa - Calle 1")));
    EXPECT_FALSE(first.contains(QStringLiteral("Id")));  // the hidden column is not printed
    // 150 rows do not fit on one page: the header repeats and the totals end it.
    const QString second = pageText(2);
    EXPECT_TRUE(second.contains(QStringLiteral("Concentrados")));
    EXPECT_TRUE(second.contains(QStringLiteral("Receta")));
    QString all;
    for (int page = 1; page <= 6; ++page) all += pageText(page);
    EXPECT_TRUE(all.contains(QStringLiteral("Receta 149")));
    EXPECT_TRUE(all.contains(QStringLiteral("Suma")));
    EXPECT_TRUE(all.contains(QStringLiteral("Sumatorias")));
}

namespace {

// The same two trips, their lines added at once or by a provider on first need.
struct TripGrids {
    Fixture eager, lazy;
    int calls = 0;
    TripGrids() {
        for (Fixture* f : {&eager, &lazy}) {
            f->grid.column(1)->setTreeColumn(true);
            f->grid.column(2)->setFooterText(QStringLiteral("Total"));
            f->grid.setShowFooter(true);
            f->grid.addTotalRecord({QVariant(), QStringLiteral("Suma"), 105});
        }
        auto lines = [](ReportRecord& trip, int n) {
            for (int i = 0; i < n; ++i) {
                ReportRecord* line = trip.addChild({QVariant(), QStringLiteral("Linea %1.%2").arg(trip.index()).arg(i), i});
                line->item(2)->setTextColor(Qt::red);
            }
            ReportRecord* hidden = trip.addChild({QVariant(), QStringLiteral("oculta"), 0});
            hidden->setVisible(false);
        };
        for (int t = 0; t < 2; ++t) {
            ReportRecord* e = eager.add(t, QStringLiteral("Viaje %1").arg(t), 50 + t);
            lines(*e, 2 + t);
            ReportRecord* l = lazy.add(t, QStringLiteral("Viaje %1").arg(t), 50 + t);
            l->setChildrenProvider([this, lines, t](ReportRecord& rec) {
                ++calls;
                lines(rec, 2 + t);
            });
        }
        eager.grid.populate();
        lazy.grid.populate();
    }
};

}  // namespace

TEST(ReportGrid, ChildrenGivenOnFirstNeedShowAsBuiltOnes) {
    TripGrids g;
    EXPECT_EQ(g.calls, 0);
    EXPECT_TRUE(g.lazy.grid.record(0)->childrenPending());
    EXPECT_EQ(g.lazy.rowTexts(), g.eager.rowTexts());
    const QModelIndex first = g.lazy.grid.view()->model()->index(0, 0);
    EXPECT_TRUE(g.lazy.grid.view()->model()->hasChildren(first));  // the expand button shows
    EXPECT_TRUE(g.lazy.grid.row(0).hasChildren());
    EXPECT_EQ(g.calls, 0);

    // Expanding from code, then by the user in the view.
    g.eager.grid.row(0).setExpanded(true);
    g.lazy.grid.row(0).setExpanded(true);
    EXPECT_EQ(g.calls, 1);
    EXPECT_EQ(g.lazy.rowTexts(), g.eager.rowTexts());
    EXPECT_EQ(g.lazy.rowTexts(), (QStringList{"Viaje 0", "Linea 0.0", "Linea 0.1", "Viaje 1"}));
    EXPECT_EQ(g.lazy.grid.itemAt(1, 2)->textColor(), QColor(Qt::red));
    EXPECT_EQ(g.lazy.grid.row(1).parentRow().record(), g.lazy.grid.record(0));
    int expandedRow = -1;
    QObject::connect(&g.lazy.grid, &ReportGrid::rowExpanded, [&](int row, bool on) { expandedRow = on ? row : -2; });
    g.lazy.grid.view()->expand(g.lazy.grid.view()->model()->index(1, 0));
    EXPECT_EQ(g.calls, 2);
    EXPECT_EQ(expandedRow, 3);
    g.eager.grid.row(3).setExpanded(true);
    EXPECT_EQ(g.lazy.rowTexts(), g.eager.rowTexts());
    EXPECT_EQ(g.lazy.grid.view()->model()->rowCount(g.lazy.grid.view()->model()->index(1, 0)), 3);

    // Folding, expandAll and a new populate keep it so; no provider runs twice.
    g.lazy.grid.collapseAll();
    g.eager.grid.collapseAll();
    EXPECT_EQ(g.lazy.rowTexts(), g.eager.rowTexts());
    g.lazy.grid.expandAll();
    g.eager.grid.expandAll();
    g.lazy.grid.populate();
    g.eager.grid.populate();
    EXPECT_EQ(g.lazy.rowTexts(), g.eager.rowTexts());
    EXPECT_EQ(g.calls, 2);
    EXPECT_EQ(g.lazy.grid.totalRecordCount(), 1);
    EXPECT_EQ(g.lazy.grid.column(2)->footerText(), QStringLiteral("Total"));
}

TEST(ReportGrid, ChildrenGivenOnFirstNeedWhenAskedForOrExpandedAll) {
    {
        TripGrids g;  // the record's and the row's children ask the provider
        EXPECT_EQ(g.lazy.grid.record(1)->childCount(), 4);
        EXPECT_EQ(g.lazy.grid.record(1)->child(2)->text(1), QStringLiteral("Linea 1.2"));
        EXPECT_EQ(g.lazy.grid.row(0).childCount(), 2);
        EXPECT_EQ(g.lazy.grid.row(0).child(1).record()->text(1), QStringLiteral("Linea 0.1"));
        EXPECT_EQ(g.lazy.grid.row(0).child(1).index(), -1);  // folded away
        EXPECT_EQ(g.calls, 2);
        EXPECT_EQ(g.lazy.rowTexts(), g.eager.rowTexts());
    }
    {
        TripGrids g;  // expandAll, then the printed rows
        g.lazy.grid.expandAll();
        g.eager.grid.expandAll();
        EXPECT_EQ(g.calls, 2);
        EXPECT_EQ(g.lazy.rowTexts(), g.eager.rowTexts());
        EXPECT_EQ(g.lazy.grid.rowCount(), 7);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("lazy.pdf"));
        ASSERT_TRUE(g.lazy.grid.printToPdf(pdf));
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        QProcess p;
        p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        p.waitForFinished(120000);
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(text.contains(QStringLiteral("Linea 1.2"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Suma")));
        EXPECT_FALSE(text.contains(QStringLiteral("oculta")));
    }
    {
        TripGrids g;  // a record opened from code keeps its children across populate
        g.lazy.grid.record(1)->setExpanded(true);
        g.eager.grid.record(1)->setExpanded(true);
        g.lazy.grid.populate();
        g.eager.grid.populate();
        EXPECT_EQ(g.calls, 1);
        EXPECT_EQ(g.lazy.rowTexts(), g.eager.rowTexts());
        // Clearing the children drops a provider that has not run.
        g.lazy.grid.record(0)->clearChildren();
        EXPECT_FALSE(g.lazy.grid.record(0)->hasChildren());
        g.lazy.grid.row(0).setExpanded(true);
        EXPECT_EQ(g.lazy.grid.row(0).childCount(), 0);
        EXPECT_FALSE(g.lazy.grid.view()->model()->canFetchMore(g.lazy.grid.view()->model()->index(0, 0)));
        EXPECT_EQ(g.calls, 1);
    }
}

namespace {

// The open in-place editor of the grid, or nullptr.
QWidget* openEditor(ReportGrid& grid) {
    QTreeView* view = grid.view();
    return view->indexWidget(view->currentIndex());
}

// The focused cell as "row/item index".
QString focusedCell(const ReportGrid& grid) {
    return QString::number(grid.focusedRow()) + QLatin1Char('/') + QString::number(grid.focusedColumn());
}

}  // namespace

// Tab and Shift+Tab in an open editor commit it and open the next or the
// previous editable cell along the row, in the order the columns are shown
// (hidden, read-only and check-box cells passed over); past the row's last
// one the next row's first. At either end of the grid the editor only closes.
TEST(ReportGrid, TabMovesTheEditorAlongTheRowAndOnToTheNextRow) {
    ReportGrid grid;
    grid.addColumn(0, QStringLiteral("Id"), 20)->setVisible(false);
    grid.addColumn(1, QStringLiteral("Nombre"), 100)->setEditable(true);
    grid.addColumn(2, QStringLiteral("Stock"), 60);  // read-only
    grid.addColumn(3, QStringLiteral("Precio"), 60)->setEditable(true);
    grid.addColumn(4, QStringLiteral("MS"), 60)->setEditable(true);
    grid.addColumn(5, QStringLiteral("Oculta"), 60)->setEditable(true);
    grid.column(5)->setVisible(false);
    grid.column(1)->setTreeColumn(true);
    ReportRecord* maiz = grid.addRecord({1, QStringLiteral("Maiz"), 5, QStringLiteral("10"), QStringLiteral("0,88"), 0});
    ReportRecord* lote = maiz->addChild({QVariant(), QStringLiteral("lote"), 1, QStringLiteral("9"), QString(), 0});
    for (int c = 0; c < lote->itemCount(); ++c) lote->item(c)->setEditable(false);
    maiz->setExpanded(true);
    ReportRecord* soja = grid.addRecord({2, QStringLiteral("Soja"), 7, QStringLiteral("20"), QStringLiteral("0,9"), 0});
    soja->item(4)->setHasCheckbox(true);  // ticked, not typed in
    grid.populate();
    grid.resize(600, 300);
    grid.show();
    std::vector<std::pair<int, int>> began;
    QObject::connect(&grid, &ReportGrid::beginEdit, [&](int row, int column) { began.emplace_back(row, column); });

    // Typed, then Tab: the text goes to the cell it was typed in.
    ASSERT_TRUE(grid.editItem(0, 1));
    QWidget* editor = openEditor(grid);
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("Maiz partido"));
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(maiz->text(1), QStringLiteral("Maiz partido"));
    EXPECT_EQ(focusedCell(grid), QStringLiteral("0/3"));  // "Stock" is passed over
    editor = openEditor(grid);
    ASSERT_NE(editor, nullptr);
    auto* line = qobject_cast<QLineEdit*>(editor);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("10"));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("25"));
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(maiz->text(3), QStringLiteral("25"));
    EXPECT_EQ(maiz->text(1), QStringLiteral("Maiz partido"));
    EXPECT_EQ(focusedCell(grid), QStringLiteral("0/4"));

    // Past the row's last editable cell: the read-only child row is passed
    // over and the next row's first editable cell opens, its row selected.
    QTest::keyClick(openEditor(grid), Qt::Key_Tab);
    EXPECT_EQ(focusedCell(grid), QStringLiteral("2/1"));
    ASSERT_NE(openEditor(grid), nullptr);
    EXPECT_EQ(grid.selectedRows(), QList<int>{2});
    QTest::keyClick(openEditor(grid), Qt::Key_Tab);
    EXPECT_EQ(focusedCell(grid), QStringLiteral("2/3"));

    // The last cell of the grid that takes typing ("MS" of Soja has a check box): Tab
    // commits and closes the editor, and the cell stays where it was.
    QTest::keyClick(openEditor(grid), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(openEditor(grid), QStringLiteral("30"));
    QTest::keyClick(openEditor(grid), Qt::Key_Tab);
    EXPECT_EQ(soja->text(3), QStringLiteral("30"));
    EXPECT_EQ(openEditor(grid), nullptr);
    EXPECT_EQ(focusedCell(grid), QStringLiteral("2/3"));

    // Shift+Tab walks back the same way, over the rows too.
    ASSERT_TRUE(grid.editItem(2, 3));
    QTest::keyClick(openEditor(grid), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedCell(grid), QStringLiteral("2/1"));
    QTest::keyClick(openEditor(grid), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedCell(grid), QStringLiteral("0/4"));
    QTest::keyClick(openEditor(grid), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(openEditor(grid), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedCell(grid), QStringLiteral("0/1"));
    QTest::keyClick(openEditor(grid), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(openEditor(grid), nullptr);
    EXPECT_EQ(focusedCell(grid), QStringLiteral("0/1"));

    // The columns' shown order counts, not the order they were added in.
    grid.column(4)->setDisplayPosition(1);  // MS, Nombre, Stock, Precio
    ASSERT_TRUE(grid.editItem(0, 4));
    QTest::keyClick(openEditor(grid), Qt::Key_Tab);
    EXPECT_EQ(focusedCell(grid), QStringLiteral("0/1"));
    QTest::keyClick(openEditor(grid), Qt::Key_Escape);

    // Every cell the editor reached began its edit as a click would.
    EXPECT_EQ(began.front(), std::make_pair(0, 1));
    EXPECT_TRUE(std::find(began.begin(), began.end(), std::make_pair(2, 1)) != began.end());
    // A value refused by the screen keeps the cell's text; the editor moves on.
    grid.setValueChangingHandler([](ReportValueChange& c) { c.cancel = c.newValue.toString() == QStringLiteral("x"); });
    ASSERT_TRUE(grid.editItem(2, 1));
    QTest::keyClick(openEditor(grid), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(openEditor(grid), QStringLiteral("x"));
    QTest::keyClick(openEditor(grid), Qt::Key_Tab);
    EXPECT_EQ(soja->text(1), QStringLiteral("Soja"));
    EXPECT_EQ(focusedCell(grid), QStringLiteral("2/3"));
}

// Enter commits the editor and leaves the moving to the screen: the key's
// release reaches the grid as keyUp once the editor has closed.
// A screen that fills its grid again when the current row changes: Tab
// across rows moves on without touching the rows it replaced.
TEST(ReportGrid, TabIntoARowAScreenRebuildsOpensNothingStale) {
    Fixture f;
    f.grid.column(2)->setEditable(true);
    const auto fill = [&f] {
        f.grid.clearRecords();
        f.add(1, QStringLiteral("A"), QStringLiteral("10"));
        f.add(2, QStringLiteral("B"), QStringLiteral("20"));
        f.grid.populate();
    };
    fill();
    f.grid.resize(400, 200);
    f.grid.show();
    bool rebuild = true;
    int rebuilt = 0;
    QObject::connect(&f.grid, &ReportGrid::selectionChanged, [&] {
        if (rebuild && rebuilt++ == 0) fill();
    });
    // Opened from code: the row it selects is rebuilt, nothing opens.
    EXPECT_FALSE(f.grid.editItem(0, 2));
    EXPECT_EQ(rebuilt, 1);
    rebuild = false;
    ASSERT_TRUE(f.grid.editItem(0, 2));
    rebuild = true;
    rebuilt = 0;
    QWidget* editor = openEditor(f.grid);
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Tab);  // on to the next row, which the screen rebuilds
    EXPECT_GE(rebuilt, 1);
    EXPECT_EQ(f.grid.recordCount(), 2);
    if (QWidget* open = openEditor(f.grid)) QTest::keyClick(open, Qt::Key_Escape);
}

// A screen that regroups the rows a moment after a value is chosen (its
// timer's recalculation): the editor the user is in follows its record to
// the row where it now stands, keeps what was typed, and Tab and Shift+Tab
// go on along that row. Nothing typed is lost; a cell not typed in shows
// what the recalculation left in it.
TEST(ReportGrid, AnEditorOpenWhenTheRowsAreRegroupedFollowsItsRecord) {
    ReportGrid grid;
    grid.addColumn(0, QStringLiteral("Hora"), 60)->setEditable(true);
    ReportColumn* escenario = grid.addColumn(1, QStringLiteral("Escenario"), 90);
    escenario->setEditable(true);
    escenario->addChoice(QStringLiteral("Invierno"));
    escenario->addChoice(QStringLiteral("Verano"));
    escenario->setChoicesOnly(true);
    grid.addColumn(2, QStringLiteral("Kg"), 60)->setEditable(true);
    ReportRecord* a = grid.addRecord({QStringLiteral("08:00"), QStringLiteral("Invierno"), QStringLiteral("10")});
    ReportRecord* b = grid.addRecord({QStringLiteral("09:00"), QStringLiteral("Invierno"), QStringLiteral("20")});
    ReportRecord* c = grid.addRecord({QStringLiteral("10:00"), QStringLiteral("Verano"), QStringLiteral("30")});
    grid.addGroupColumn(escenario);
    grid.populate();
    grid.resize(400, 300);
    pellavo::test::showActive(&grid);
    ASSERT_TRUE(pellavo::test::activate(&grid));
    // As the herd screen does: a new scenario regroups the rows 100 ms later.
    QTimer regroup;
    regroup.setSingleShot(true);
    regroup.setInterval(100);
    int regrouped = 0;
    QObject::connect(&regroup, &QTimer::timeout, [&] {
        c->item(2)->setValue(QStringLiteral("31"));  // the recalculation changes a cell
        grid.populate();
        ++regrouped;
    });
    QObject::connect(&grid, &ReportGrid::valueChanged, [&](int, int column) {
        if (column == 1) regroup.start();
    });
    // Waits for the regroup after the one numbered `after` (counted before
    // the key that starts it, in case it comes sooner than expected).
    const auto waitForRegroup = [&](int after) {
        QElapsedTimer t;
        t.start();
        while (regrouped == after && t.elapsed() < 20000) QTest::qWait(10);
        ASSERT_GT(regrouped, after);
    };
    const auto cell = [&](const ReportRecord* r, int column) -> QString {
        return QString::number(grid.rowOfRecord(r).index()) + QLatin1Char('/') + QString::number(column);
    };

    // A's scenario becomes "Verano"; Shift+Tab goes back to its time, where
    // the user types while the rows move under him.
    ASSERT_TRUE(grid.editItem(grid.rowOfRecord(a).index(), 1));
    ASSERT_EQ(QApplication::focusWidget(), openEditor(grid));
    pellavo::test::key(Qt::Key_Down);
    int seen = regrouped;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(a->text(1), QStringLiteral("Verano"));
    EXPECT_EQ(focusedCell(grid), cell(a, 0));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("09"));
    waitForRegroup(seen);
    EXPECT_EQ(grid.rowOfRecord(a).parentRow().groupCaption(), QStringLiteral("Escenario: Verano"));
    ASSERT_NE(openEditor(grid), nullptr);
    EXPECT_EQ(focusedCell(grid), cell(a, 0));
    EXPECT_EQ(grid.selectedRows(), QList<int>{grid.rowOfRecord(a).index()});
    EXPECT_EQ(QApplication::focusWidget(), openEditor(grid));
    pellavo::test::typeText(QStringLiteral("30"));
    pellavo::test::key(Qt::Key_Tab);
    EXPECT_EQ(a->text(0), QStringLiteral("0930"));
    EXPECT_EQ(focusedCell(grid), cell(a, 1));
    pellavo::test::key(Qt::Key_Tab);
    EXPECT_EQ(focusedCell(grid), cell(a, 2));
    pellavo::test::key(Qt::Key_Backtab);
    EXPECT_EQ(focusedCell(grid), cell(a, 1));

    // B goes to "Verano" too and Tab opens its kilograms: nothing typed
    // there yet, so the editor shows the cell as it stands after the move.
    ASSERT_TRUE(grid.editItem(grid.rowOfRecord(b).index(), 1));
    pellavo::test::key(Qt::Key_Down);
    seen = regrouped;
    pellavo::test::key(Qt::Key_Tab);
    b->item(2)->setValue(QStringLiteral("21"));
    waitForRegroup(seen);
    EXPECT_EQ(focusedCell(grid), cell(b, 2));
    auto* line = qobject_cast<QLineEdit*>(openEditor(grid));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("21"));
    pellavo::test::typeText(QStringLiteral("25"));  // the text opens selected: typing replaces it
    pellavo::test::key(Qt::Key_Tab);
    EXPECT_EQ(b->text(2), QStringLiteral("25"));
    EXPECT_EQ(c->text(2), QStringLiteral("31"));
    // Past B, the last row of its group, the first cell of the next row.
    EXPECT_EQ(focusedCell(grid), QString::number(grid.rowOfRecord(b).index() + 1) + QStringLiteral("/0"));
    if (QWidget* open = openEditor(grid)) QTest::keyClick(open, Qt::Key_Escape);
}

TEST(ReportGrid, EnterCommitsTheEditorAndTheReleaseReachesTheGrid) {
    Fixture f;
    f.grid.column(2)->setEditable(true);
    f.add(1, QStringLiteral("A"), QStringLiteral("1"));
    f.add(2, QStringLiteral("B"), QStringLiteral("2"));
    f.grid.populate();
    f.grid.resize(400, 300);
    f.grid.show();
    std::vector<int> ups;
    QObject::connect(&f.grid, &ReportGrid::keyUp, [&](int key, Qt::KeyboardModifiers) { ups.push_back(key); });
    ASSERT_TRUE(f.grid.editItem(0, 2));
    QWidget* editor = openEditor(f.grid);
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("7"));
    QTest::keyPress(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the editor commits once the key is through
    EXPECT_EQ(f.grid.record(0)->text(2), QStringLiteral("7"));
    EXPECT_EQ(openEditor(f.grid), nullptr);
    EXPECT_EQ(focusedCell(f.grid), QStringLiteral("0/2"));  // Enter itself moves nowhere
    EXPECT_TRUE(ups.empty());
    // The release goes to the widget that holds the focus now: the rows.
    QTest::keyRelease(f.grid.view(), Qt::Key_Return);
    EXPECT_EQ(ups, std::vector<int>{Qt::Key_Return});
}

namespace {

// Keeps the texts the header draws as its sections' labels.
class LabelRecorder : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_HeaderLabel)
            if (const auto* h = qstyleoption_cast<const QStyleOptionHeader*>(option)) {
                // The label's rectangle must hold the text (the icon goes first).
                int room = h->rect.width();
                if (!h->icon.isNull())
                    room -= pixelMetric(PM_SmallIconSize, option, widget) + pixelMetric(PM_HeaderMargin, option, widget);
                // Each line within it, and the lines within its height.
                const QStringList lines = h->text.split(QLatin1Char('\n'));
                bool fits = lines.size() * h->fontMetrics.height() <= h->rect.height();
                for (const QString& line : lines) fits = fits && h->fontMetrics.horizontalAdvance(line) <= room;
                labels << (fits ? h->text : QStringLiteral("(no cabe) ") + h->text);
            }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable QStringList labels;
};

}  // namespace

// A column is at least as wide as its caption (margins, header icon and
// sort arrow included), whatever the width it was given and however short
// its cells; when the columns need more room than the grid has, the grid
// scrolls sideways. The caption is drawn whole, with no "…".
TEST(ReportGrid, CaptionsAreNeverCut) {
    ReportGrid grid;
    auto* recorder = new LabelRecorder;
    recorder->setParent(&grid);
    grid.view()->header()->setStyle(recorder);
    const QStringList captions{"Kg Prescriptos", "Kg Sugeridos", "Kg Reales", "Dif", "PB_DEG", "Cod Consumo",
                               "Rigurosidad Puntuacion", "Cabezas Actuales"};
    for (int i = 0; i < captions.size(); ++i) {
        ReportColumn* c = grid.addColumn(i, captions[i], 40, i != 6);
        c->setAlignment(i % 2 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    }
    grid.column(6)->setAutoSize(false);  // a fixed width, as the feeds give "Rigurosidad Puntuacion"
    grid.setIcon(1, QIcon(QPixmap(16, 16)));
    grid.column(7)->setIcon(1);
    for (int r = 0; r < 5; ++r) grid.addRecord({r, r, r, r, r, QStringLiteral("A"), 9, 1});
    grid.resize(1024, 300);
    grid.show();
    // Every caption drawn whole, the view scrolled from one end to the other
    // (the header draws only the sections in sight).
    auto check = [&](const char* when) {
        QCoreApplication::processEvents();
        recorder->labels.clear();
        QScrollBar* bar = grid.view()->horizontalScrollBar();
        for (int x = 0;; x = qMin(x + 100, bar->maximum())) {
            bar->setValue(x);
            grid.grab();
            if (x == bar->maximum()) break;
        }
        bar->setValue(0);
        recorder->labels.removeDuplicates();
        EXPECT_EQ(recorder->labels.join(" | ").toStdString(), captions.join(" | ").toStdString()) << when;
        const QHeaderView* h = grid.view()->header();
        for (int i = 0; i < captions.size(); ++i)
            EXPECT_GE(h->sectionSize(i), h->sectionSizeHint(i)) << when << ' ' << captions[i].toStdString();
    };
    grid.populate();
    check("filled");
    grid.sortBy(grid.column(6));  // the sort arrow takes room of its own
    check("sorted");

    // Too narrow for them all: the columns keep their captions and the grid scrolls.
    grid.resize(420, 300);
    check("narrow");
    EXPECT_GT(grid.view()->horizontalScrollBar()->maximum(), 0);
    grid.column(1)->setCaption(QStringLiteral("Kilogramos Sugeridos por la receta"));
    recorder->labels.clear();
    grid.grab();
    EXPECT_TRUE(recorder->labels.contains(QStringLiteral("Kilogramos Sugeridos por la receta")));
}

// Headings that wrap: a caption longer than its column takes a second
// line, split between its words, and the header grows to two lines while
// one does; the columns typed in or ticked keep theirs whole on one line.
// Too narrow even for two lines, a grid fitted to its width cuts the
// captions that wrap ("…", whole as a tooltip) before it scrolls sideways;
// the others stay whole.
TEST(ReportGrid, HeadingsWrapOntoASecondLineWhereTheyMay) {
    ReportGrid grid;
    auto* recorder = new LabelRecorder;
    recorder->setParent(&grid);
    grid.view()->header()->setStyle(recorder);
    grid.setFitColumnsToWidth(true);
    grid.setWrapHeadings(true);
    grid.addColumn(0, QStringLiteral("ID_Rodeo"), 14)->setEditable(true);
    grid.addColumn(1, QStringLiteral("Descripción"), 70);
    grid.addColumn(2, QStringLiteral("Kg/Cab Final"), 40)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid.addColumn(3, QStringLiteral("% Descarga"), 40)->setEditable(true);
    grid.addColumn(4, QStringLiteral("Consumo Proyectado en el Tiempo"), 40);
    for (int i = 0; i < 3; ++i)
        grid.addRecord({i, QStringLiteral("Novillos pesados lote de terminación norte %1").arg(i), "11,40", "", "1.710"})
            ->item(0)
            ->setHasCheckbox(true);
    grid.populate();
    grid.show();
    const QHeaderView* h = grid.view()->header();
    const auto drawn = [&] {
        QCoreApplication::processEvents();
        recorder->labels.clear();
        grid.grab();
        recorder->labels.removeDuplicates();
        return recorder->labels;
    };
    const auto allWhole = [&] {
        QStringList cut;
        for (int p = 0; p < grid.columnCount(); ++p)
            if (!grid.headingShownWhole(p)) cut << grid.column(p)->caption();
        return cut;
    };

    grid.resize(1200, 200);
    EXPECT_EQ(drawn().join(" | ").toStdString(),
              "ID_Rodeo | Descripción | Kg/Cab Final | % Descarga | Consumo Proyectado en el Tiempo");
    const int oneLine = h->height();

    // Narrow: the long names are cut first, then the captions that may wrap
    // take two lines, and the header grows: the least the grid asks for.
    grid.resize(grid.minimumSizeHint().width(), 200);
    QStringList labels = drawn();
    EXPECT_EQ(pellavo::test::columnsNotInside(grid), QStringList());
    EXPECT_TRUE(labels.contains(QStringLiteral("Kg/Cab\nFinal"))) << labels.join(" | ").toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Consumo Proyectado\nen el Tiempo"))) << labels.join(" | ").toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("% Descarga")));
    EXPECT_TRUE(labels.contains(QStringLiteral("ID_Rodeo")));
    EXPECT_EQ(allWhole(), QStringList());
    EXPECT_GE(h->height(), oneLine + grid.view()->header()->fontMetrics().lineSpacing());
    for (const QString& l : labels) EXPECT_FALSE(l.startsWith(QStringLiteral("(no cabe)"))) << l.toStdString();

    // Without wrapping, the same width keeps every caption on one line:
    // the grid scrolls sideways instead.
    grid.setWrapHeadings(false);
    labels = drawn();
    EXPECT_TRUE(labels.contains(QStringLiteral("Kg/Cab Final")));
    EXPECT_EQ(h->height(), oneLine);
    grid.setWrapHeadings(true);

    // Too narrow for two lines: the captions that wrap are cut, the typed
    // and ticked ones stay whole, and nothing scrolls sideways.
    grid.resize(grid.minimumSizeHint().width() - 40, 200);
    labels = drawn();
    EXPECT_FALSE(grid.view()->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(labels.contains(QStringLiteral("% Descarga")));
    EXPECT_TRUE(labels.contains(QStringLiteral("ID_Rodeo")));
    const QStringList cut = allWhole();
    EXPECT_TRUE(cut.contains(QStringLiteral("Consumo Proyectado en el Tiempo"))) << cut.join(" | ").toStdString();
    EXPECT_FALSE(cut.contains(QStringLiteral("% Descarga")));
    EXPECT_FALSE(cut.contains(QStringLiteral("ID_Rodeo")));
    EXPECT_EQ(grid.view()->model()->headerData(4, Qt::Horizontal, Qt::ToolTipRole).toString(),
              QStringLiteral("Consumo Proyectado en el Tiempo"));

    // The typed columns' captions may take two lines too where asked; the
    // grid then asks for less room, and none of them is cut.
    const int oneLineTyped = grid.minimumSizeHint().width();
    grid.setWrapTypedHeadings(true);
    EXPECT_LT(grid.minimumSizeHint().width(), oneLineTyped);
    grid.resize(grid.minimumSizeHint().width(), 200);
    labels = drawn();
    EXPECT_TRUE(labels.contains(QStringLiteral("%\nDescarga"))) << labels.join(" | ").toStdString();
    EXPECT_EQ(allWhole(), QStringList());
}

// The cells are measured without writing every number and date: whatever
// the kind of value, bold or not, repeated or not, on screen or far below
// it, no column is narrower than its widest text, nor wider than it needs.
TEST(ReportGrid, ColumnsFitTheirWidestValueOfEveryKind) {
    ReportGrid grid;
    const QStringList captions{"i", "ll", "u", "d", "f", "fecha", "fh", "b", "t"};
    for (int c = 0; c < captions.size(); ++c) grid.addColumn(c, captions[c], 10)->setAutoSize(false);
    const QDateTime stamp(QDate(2024, 3, 5), QTime(9, 30, 0));
    constexpr int kRows = 3000;
    for (int r = 0; r < kRows; ++r) {
        const bool last = r == kRows - 1;
        ReportRecord* rec = grid.addRecord(
            {last ? -2147483647 : r % 7, last ? Q_INT64_C(-9223372036854775807) : qint64(r % 3),
             last ? 4294967295u : uint(r % 5), last ? -123456.789012345 : double(r % 4) / 3, last ? -1234.567f : float(r % 9) / 7.0f,
             last ? QDate(2099, 12, 28) : QDate(2024, 1, 1 + r % 28), stamp.addSecs(r % 50),
             r % 2 == 0, last ? QStringLiteral("WWWWWWWW") : QStringLiteral("w")});
        if (r % 500 == 0 || last)
            for (int c = 0; c < captions.size(); ++c) rec->item(c)->setBold(true);
    }
    grid.resize(400, 200);
    grid.show();
    grid.populate();
    QCoreApplication::processEvents();
    EXPECT_EQ(pellavo::test::cutCells(grid), QStringList());

    // The last row (bold) is the widest of every column: its text plus the
    // cell's margins, and less than a character beyond (the characters'
    // advances are added up unrounded).
    const QTreeView* v = grid.view();
    QFont bold = v->font();
    bold.setBold(true);
    const QFontMetrics bfm(bold);
    const int margin = 2 * pellavo::test::cellTextMargin(v) + 1;
    const ReportRecord* last = grid.row(kRows - 1).record();
    ASSERT_TRUE(last);
    for (int c = 0; c < captions.size(); ++c) {
        const QString text = last->item(c)->caption();
        const int need = bfm.horizontalAdvance(text) + margin;
        const int size = v->header()->sectionSize(c);
        EXPECT_GE(size, need - 1) << c << ' ' << text.toStdString();
        EXPECT_LE(size, qMax(need, v->header()->sectionSizeHint(c)) + 5) << c << ' ' << text.toStdString();
    }
}

// A cell of a huge text shows and is measured by its first characters only
// (shaping millions of characters takes seconds and gigabytes); its value
// and caption stay whole for what reads them, and a character is never
// split.
TEST(ReportGrid, HugeCellsShowTheirStartOnly) {
    constexpr int kShown = ReportItem::kShownChars;
    const QString largo = QString(kShown * 50, u'x');
    const QString justo = QString(kShown, u'y');
    const QString emoji = QString(kShown - 2, u'z') + QStringLiteral("\U0001F600") + QStringLiteral("zz");
    ReportGrid grid;
    grid.addColumn(0, QStringLiteral("Texto"), 100);
    grid.addRecord({largo});
    grid.addRecord({justo});
    grid.addRecord({emoji});
    grid.resize(400, 200);
    grid.show();
    grid.populate();
    QCoreApplication::processEvents();

    const QAbstractItemModel* m = grid.view()->model();
    const QString shown = m->index(0, 0).data().toString();
    EXPECT_EQ(shown, largo.left(kShown - 1) + QChar(0x2026));
    EXPECT_EQ(grid.record(0)->item(0)->caption(), largo);
    EXPECT_EQ(grid.record(0)->item(0)->value().toString(), largo);
    EXPECT_EQ(m->index(1, 0).data().toString(), justo);
    EXPECT_EQ(m->index(2, 0).data().toString(), QString(kShown - 2, u'z') + QChar(0x2026));
    // The column is as wide as the shown text, not the whole one.
    const int ancho = grid.view()->header()->sectionSize(0);
    EXPECT_GE(ancho, grid.view()->fontMetrics().horizontalAdvance(shown) - 1);
    EXPECT_LT(ancho, grid.view()->fontMetrics().horizontalAdvance(shown) + 50);

    // Grouped by it, the group row shows the start of its caption.
    grid.addGroupColumn(grid.column(0));
    grid.populate();
    QCoreApplication::processEvents();
    ASSERT_TRUE(grid.row(0).isGroupRow());
    EXPECT_LE(m->index(0, 0).data().toString().size(), kShown);
    EXPECT_GT(grid.row(0).groupCaption().size(), kShown);
}

// A record's child rows count for the columns' widths while they show: a
// long text in a folded row neither widens its column nor pushes the others
// sideways; unfolded by a click on its arrow or with every row by "expand
// all", the column takes it in, and folded again it gives the room back.
TEST(ReportGrid, FoldedChildRowsDoNotWidenTheirColumns) {
    ReportGrid grid;
    grid.addColumn(0, QStringLiteral("Fecha"), 30)->setTreeColumn(true);
    grid.addColumn(1, QStringLiteral("Hora inicio"), 30);
    grid.addColumn(2, QStringLiteral("Receta"), 100);
    const QString largo = QStringLiteral("Balanceado de terminación con núcleo vitamínico");
    ReportRecord* viaje = grid.addRecord({QStringLiteral("05/03/2024"), QStringLiteral("08:30"), QStringLiteral("Engorde")});
    viaje->addChild({QString(), QStringLiteral("ALIMENTOS")});
    viaje->addChild({QStringLiteral("10"), largo});
    grid.addRecord({QStringLiteral("05/03/2024"), QStringLiteral("10:00"), QStringLiteral("Recría")});
    grid.resize(420, 200);
    grid.populate();
    pellavo::test::showActive(&grid);
    QTreeView* v = grid.view();
    const QHeaderView* h = v->header();
    const int needed = v->fontMetrics().horizontalAdvance(largo);
    const int folded = h->sectionSize(1);
    EXPECT_LT(folded, needed);
    EXPECT_LT(folded, h->sectionSize(2));
    EXPECT_EQ(v->horizontalScrollBar()->maximum(), 0);

    const auto clickArrow = [&] {
        const QRect fila = v->visualRect(v->model()->index(0, 0));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(v->indentation() / 2, fila.center().y()));
        QCoreApplication::processEvents();
    };
    clickArrow();
    ASSERT_TRUE(viaje->expanded());
    EXPECT_GE(h->sectionSize(1), needed);
    clickArrow();
    ASSERT_FALSE(viaje->expanded());
    EXPECT_EQ(h->sectionSize(1), folded);
    EXPECT_EQ(v->horizontalScrollBar()->maximum(), 0);

    // All unfolded by code and folded again, the same; a record whose child
    // rows come on first need too.
    ReportRecord* otro = grid.addRecord({QStringLiteral("06/03/2024"), QStringLiteral("07:00"), QStringLiteral("Engorde")});
    const QString lejano = QStringLiteral("x") + QStringLiteral("y").repeated(60);
    otro->setChildrenProvider([lejano](ReportRecord& r) { r.addChild(QVariantList{QString(), lejano}); });
    grid.populate();
    QCoreApplication::processEvents();
    EXPECT_EQ(h->sectionSize(1), folded);
    grid.expandAll();
    QCoreApplication::processEvents();
    EXPECT_GE(h->sectionSize(1), v->fontMetrics().horizontalAdvance(lejano));
    EXPECT_GE(h->sectionSize(1), needed);
    grid.collapseAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(h->sectionSize(1), folded);
}

// A cell whose column cuts its text shows the whole text as a tooltip where
// the pointer rests; a cell shown whole shows none. Two names that begin
// alike read apart, cut at their end or in their middle.
TEST(ReportGrid, CutCellsShowTheirWholeTextAsATooltipAndCanBeCutInTheMiddle) {
    ReportGrid grid;
    grid.setFitColumnsToWidth(true);
    grid.setIcon(1, QIcon(QPixmap(16, 16)));
    grid.addColumn(0, QStringLiteral("Hora"), 60)->setAutoSize(false);
    grid.addColumn(1, QStringLiteral("Receta"), 100);
    grid.addColumn(2, QString(), 30)->setAutoSize(false);
    const QString silo = QStringLiteral("Dieta de terminación con silo de maíz");
    const QString grano = QStringLiteral("Dieta de terminación con grano húmedo");
    for (const QString& receta : {silo, grano, QStringLiteral("Recría")})
        grid.addRecord({QStringLiteral("08:30"), receta, QString()})->item(2)->addButton(1, 24);
    grid.resize(240, 200);
    grid.populate();
    pellavo::test::showActive(&grid);
    QTreeView* v = grid.view();
    ASSERT_EQ(pellavo::test::columnsNotInside(grid), QStringList());
    ASSERT_EQ(pellavo::test::cutCells(grid).size(), 2);

    const auto tip = [&](int row, int item) {
        // The last tip fades out first.
        QToolTip::hideText();
        for (int i = 0; i < 500 && QToolTip::isVisible(); ++i) QTest::qWait(10);
        const QPoint at = pellavo::test::cellRect(grid, row, item).center();
        QHelpEvent e(QEvent::ToolTip, at, v->viewport()->mapToGlobal(at));
        QApplication::sendEvent(v->viewport(), &e);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tip(0, 1), silo);
    EXPECT_EQ(tip(1, 1), grano);
    EXPECT_EQ(tip(2, 1), QString());
    EXPECT_EQ(tip(0, 0), QString());

    v->setCurrentIndex(QModelIndex());
    const auto looks = [&](int row) {
        return v->viewport()->grab(pellavo::test::cellRect(grid, row, 1)).toImage();
    };
    EXPECT_NE(looks(0), looks(1)) << "cut at the end";
    grid.setTextElideMode(Qt::ElideMiddle);
    EXPECT_NE(looks(0), looks(1));
}

namespace {

// Keeps the texts the rows draw, by row, as their cells are painted.
class CellTextRecorder : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_ItemViewItem)
            if (const auto* cell = qstyleoption_cast<const QStyleOptionViewItem*>(option))
                if (cell->index.column() == column) {
                    texts[cell->index.row()] = cell->text;
                    // The view cuts a text again that is wider than its room by
                    // any fraction of a pixel.
                    const int margin = pixelMetric(PM_FocusFrameHMargin, nullptr, widget) + 1;
                    if (QFontMetricsF(cell->font).horizontalAdvance(cell->text) >
                        subElementRect(SE_ItemViewItemText, cell, widget).width() - 2 * margin)
                        tooWide << cell->text;
                }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    int column = 0;
    mutable QMap<int, QString> texts;
    mutable QStringList tooWide;
};

// A grid that keeps its columns inside its width: the heads, and the herds'
// names cut in their middle, whose painted texts the recorder keeps.
struct HerdNamesGrid {
    ReportGrid grid;
    CellTextRecorder* recorder = new CellTextRecorder;
    explicit HerdNamesGrid(const QStringList& herds, bool headings = true) {
        recorder->setParent(&grid);
        recorder->column = 1;
        grid.view()->setStyle(recorder);
        if (!headings) grid.setShowHeader(false);
        grid.setFitColumnsToWidth(true);
        grid.setTextElideMode(Qt::ElideMiddle);
        grid.addColumn(0, QStringLiteral("Cabezas"), 40)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid.addColumn(1, QStringLiteral("Descripción"), 70);
        for (const QString& h : herds) grid.addRecord({120, h});
        grid.populate();
    }
};

}  // namespace

// The names of a column, cut to fit a grid that keeps its columns inside
// it, never read alike at any width: the herds that differ only in their
// middle words, the same herd in two rows alike, every text within its
// cell, and each cut one whole as a tooltip.
TEST(ReportGrid, CutNamesOfAColumnNeverReadAlike) {
    const QStringList herds{QStringLiteral("Novillos pesados lote de terminación norte"),
                            QStringLiteral("Novillos pesados lote de terminación sur"),
                            QStringLiteral("Novillos livianos lote de terminación norte"),
                            QStringLiteral("Vaquillonas de recría lote del bajo"),
                            QStringLiteral("Novillos pesados lote de terminación norte")};
    HerdNamesGrid g(herds);
    ReportGrid& grid = g.grid;
    CellTextRecorder* recorder = g.recorder;
    grid.show();
    int checked = 0;
    for (int width = grid.minimumSizeHint().width(); width < 600; width += 7) {
        grid.resize(width, 200);
        QCoreApplication::processEvents();
        recorder->texts.clear();
        recorder->tooWide.clear();
        grid.view()->viewport()->grab();
        ASSERT_EQ(recorder->texts.size(), herds.size()) << width;
        EXPECT_EQ(recorder->tooWide, QStringList()) << width;
        for (int i = 0; i < herds.size(); ++i) EXPECT_EQ(grid.cellShownText(i, 1), recorder->texts[i]) << width;
        for (int i = 0; i < herds.size(); ++i)
            for (int j = 0; j < i; ++j)
                EXPECT_EQ(recorder->texts[i] == recorder->texts[j], herds[i] == herds[j])
                    << width << " px: " << recorder->texts[i].toStdString() << " / " << herds[i].toStdString() << " / "
                    << herds[j].toStdString();
        if (pellavo::test::cutCells(grid).size() >= 3) ++checked;
    }
    EXPECT_GT(checked, 10);
}

// A column of names whose width keeps changing (the window's edge dragged)
// cuts them apart once, when its width stays put: meanwhile each painted
// cell shows the cut it had where that still fits, else a plain cut, always
// within its cell. The cut covers every row of the column, not only those
// in sight, so no two names of it read alike wherever the user scrolls.
TEST(ReportGrid, ANameColumnIsCutApartOnceItsWidthStopsChanging) {
    HerdNamesGrid g(pellavo::test::farmHerds(3000));
    ReportGrid& grid = g.grid;
    grid.resize(320, 300);
    grid.show();
    QCoreApplication::processEvents();
    grid.view()->viewport()->grab();
    const QMap<int, QString> first = g.recorder->texts;
    ASSERT_FALSE(first.isEmpty());
    ASSERT_TRUE(first.first().contains(QChar(0x2026))) << first.first().toStdString();
    grid.setCutSettleDelay(3600 * 1000);  // the drag outlasts any machine's pause
    const quint64 before = pellavo::ui::setsCutApart();
    for (const int width : {310, 290, 260, 230, 200, 230, 260, 290, 310, 320}) {
        grid.resize(width, 300);
        QCoreApplication::processEvents();
        g.recorder->texts.clear();
        g.recorder->tooWide.clear();
        grid.view()->viewport()->grab();
        EXPECT_EQ(g.recorder->tooWide, QStringList()) << width;
    }
    EXPECT_EQ(pellavo::ui::setsCutApart(), before);
    // Back at its first width, every cell shows the cut it had.
    EXPECT_EQ(g.recorder->texts, first);
    grid.resize(240, 300);
    QCoreApplication::processEvents();
    grid.setCutSettleDelay(0);
    QCoreApplication::processEvents();
    g.recorder->texts.clear();
    grid.view()->viewport()->grab();
    EXPECT_EQ(pellavo::ui::setsCutApart(), before + 1);
    EXPECT_EQ(g.recorder->tooWide, QStringList());
    EXPECT_EQ(pellavo::test::cutTextsAlike(grid), QStringList());
    grid.view()->scrollToBottom();
    grid.view()->viewport()->grab();
    EXPECT_EQ(pellavo::ui::setsCutApart(), before + 1);
}

// A column of exactly 500 different names is still one of a few hundred:
// dragged narrower and wider, it is cut apart again at every step, and no
// two of its names read alike at any step, without waiting for the width to
// settle.
TEST(ReportGrid, AColumnOfFiveHundredNamesIsCutApartAtEveryStepOfADrag) {
    HerdNamesGrid g(pellavo::test::farmHerds(500));
    ReportGrid& grid = g.grid;
    grid.resize(320, 300);
    grid.show();
    QCoreApplication::processEvents();
    grid.view()->viewport()->grab();
    grid.setCutSettleDelay(3600 * 1000);  // the drag outlasts any machine's pause
    int steps = 0;
    const quint64 before = pellavo::ui::setsCutApart();
    for (const int width : {300, 270, 240, 210, 240, 270, 300}) {
        grid.resize(width, 300);
        QCoreApplication::processEvents();
        grid.view()->viewport()->grab();
        ++steps;
        EXPECT_EQ(pellavo::ui::setsCutApart(), before + quint64(steps)) << width;
        EXPECT_EQ(pellavo::test::cutTextsAlike(grid), QStringList()) << width;
    }
}

// The total rows kept apart from the data rows (a herd's distribution: one
// per scenario) cut their names apart among themselves, at every width the
// grid passes through: "Escenario de Primavera con pasto" and "Escenario de
// Verano con pasto" never both read "Escen…pasto".
TEST(ReportGrid, TotalRowsCutTheirNamesApart) {
    const QStringList scenarios{QStringLiteral("Escenario de Primavera con pasto"),
                                QStringLiteral("Escenario de Verano con pasto"),
                                QStringLiteral("Escenario de Verano con silaje")};
    HerdNamesGrid g({scenarios[0], scenarios[1], scenarios[1], scenarios[2]});
    ReportGrid& grid = g.grid;
    for (const QString& s : scenarios) grid.addTotalRecord({500, s});
    grid.redraw();
    grid.setCutSettleDelay(0);
    grid.show();
    const QFontMetrics fm(grid.view()->font());
    int cut = 0;
    for (int width = grid.minimumSizeHint().width(); width < 400; width += 3) {
        grid.resize(width, 300);
        QCoreApplication::processEvents();
        QStringList shown;
        for (int t = 0; t < grid.totalRecordCount(); ++t) shown << grid.totalShownText(t, 1);
        for (int t = 0; t < shown.size(); ++t) {
            EXPECT_EQ(shown.count(shown[t]), 1) << width << " px: " << shown.join(QStringLiteral(" / ")).toStdString();
            EXPECT_LE(fm.horizontalAdvance(shown[t]), grid.view()->header()->sectionSize(1)) << width;
        }
        if (shown[0] != scenarios[0]) ++cut;
    }
    EXPECT_GT(cut, 10);
}

// Past 20,000 rows a column's names are cut apart as in any grid: 25,000
// rows of 300 herds, each name read apart from the others in a narrow
// column, in every row.
TEST(ReportGrid, NamesAreCutApartPastTwentyThousandRows) {
    const QStringList herds = pellavo::test::farmHerds(300);
    QStringList rows;
    for (int r = 0; r < 25000; ++r) rows << herds[(r * 7) % herds.size()];
    HerdNamesGrid g(rows);
    g.grid.resize(260, 400);
    g.grid.show();
    QCoreApplication::processEvents();
    g.grid.view()->viewport()->grab();
    ASSERT_EQ(g.grid.rowCount(), 25000);
    ASSERT_TRUE(g.grid.cellShownText(0, 1).contains(QChar(0x2026))) << g.grid.cellShownText(0, 1).toStdString();
    EXPECT_EQ(pellavo::test::cutTextsAlike(g.grid), QStringList());
}

// 25,000 different names that part only in their middle and their end (a
// lot's number and one of four pens), in a column the window's edge narrows
// until it holds little more than what tells each apart ("… 1234 …oeste"):
// the drag holds the cuts, the width settles, and then every row reads
// unlike every other. That one cutting's work, counted by the cutter, is
// bounded however many names the column holds.
TEST(ReportGrid, TwentyFiveThousandNamesThatPartInTheirMiddlesAndEndsReadApart) {
    QStringList names;
    for (int i = 0; i < 25000; ++i) names << pellavo::test::farmLotPen(i);
    HerdNamesGrid g(names);
    ReportGrid& grid = g.grid;
    grid.resize(460, 400);
    grid.show();
    QCoreApplication::processEvents();
    grid.view()->viewport()->grab();
    ASSERT_EQ(grid.rowCount(), 25000);
    // The widest part that tells one of them apart: its lot's number between
    // blanks, and its pen.
    const QFontMetricsF fm(grid.view()->font());
    qreal telling = 0;
    for (const QString& n : names) {
        const QStringList words = n.split(u' ');
        telling = std::max(telling, fm.horizontalAdvance(QChar(0x2026) + (u' ' + words[4] + u' ') + QChar(0x2026) +
                                                         words.last()));
    }
    const int room = int(std::ceil(telling)) + 2 * pellavo::test::cellTextMargin(grid.view());
    QHeaderView* h = grid.view()->header();
    grid.setCutSettleDelay(3600 * 1000);  // the drag outlasts any machine's pause
    const quint64 cuts = pellavo::ui::setsCutApart();
    for (int width = grid.width(); h->sectionSize(1) > room + 12; width -= 10) {
        grid.resize(width, 400);
        QCoreApplication::processEvents();
        grid.view()->viewport()->grab();
    }
    EXPECT_EQ(pellavo::ui::setsCutApart(), cuts);
    const quint64 work = pellavo::ui::cutWorkDone();
    grid.setCutSettleDelay(0);
    QCoreApplication::processEvents();
    grid.view()->viewport()->grab();
    EXPECT_EQ(pellavo::ui::setsCutApart(), cuts + 1);
    EXPECT_LE(pellavo::ui::cutWorkDone() - work, 2'000'000u);
    ASSERT_TRUE(grid.cellShownText(0, 1).contains(QChar(0x2026))) << grid.cellShownText(0, 1).toStdString();
    EXPECT_EQ(pellavo::test::cutTextsAlike(grid), QStringList());
}

// A name cut apart from one that read like it reads as its plain cut again
// once the other's text changes, in a column that keeps its
// width (a grid that shares its width in proportion); and apart again when a
// name like it comes back.
TEST(ReportGrid, ANameCutApartReadsPlainlyOnceItsLookalikeIsGone) {
    const QString pesados = QStringLiteral("Novillos pesados lote de terminación norte");
    const QString livianos = QStringLiteral("Novillos livianos lote de terminación norte");
    ReportGrid grid;
    grid.setFitColumnsToWidth(true);
    grid.setTextElideMode(Qt::ElideMiddle);
    grid.addColumn(0, QStringLiteral("Cabezas"), 60);
    grid.addColumn(1, QStringLiteral("Descripción"), 100);
    grid.addRecord({120, pesados});
    grid.addRecord({130, livianos});
    grid.addRecord({140, livianos});
    grid.populate();
    grid.setCutSettleDelay(0);  // cut at each width tried
    grid.show();
    const auto apart = [&] { return grid.cellShownText(0, 1).startsWith(QChar(0x2026)); };
    // The widest grid where their plain cuts read alike.
    for (int w = 400; w > 100 && !apart(); w -= 5) {
        grid.resize(w, 200);
        QCoreApplication::processEvents();
        grid.view()->viewport()->grab();
    }
    ASSERT_TRUE(apart()) << grid.cellShownText(0, 1).toStdString();
    const int width = grid.view()->header()->sectionSize(1);
    grid.record(1)->item(1)->setValue(QStringLiteral("Vaquillonas de recría lote del bajo"));
    grid.record(2)->item(1)->setValue(QStringLiteral("Vaquillonas de recría lote del alto"));
    grid.redraw();
    QCoreApplication::processEvents();
    grid.view()->viewport()->grab();
    ASSERT_EQ(grid.view()->header()->sectionSize(1), width);
    EXPECT_FALSE(apart()) << grid.cellShownText(0, 1).toStdString();
    grid.record(1)->item(1)->setValue(livianos);
    grid.redraw();
    QCoreApplication::processEvents();
    EXPECT_TRUE(apart()) << grid.cellShownText(0, 1).toStdString();
    EXPECT_NE(grid.cellShownText(0, 1), grid.cellShownText(1, 1));
}

// The grid's type made larger (or smaller) after its names were cut: the
// columns are measured again and the names cut again to the new type, each
// within its cell and apart from the others. Without headings, which would
// grow with the type and so lay the rows out again anyway.
TEST(ReportGrid, CutNamesFollowTheGridsType) {
    const QStringList herds{QStringLiteral("Novillos pesados lote de terminación norte"),
                            QStringLiteral("Novillos livianos lote de terminación norte"),
                            QStringLiteral("Vaquillonas de recría lote del bajo")};
    HerdNamesGrid g(herds, false);
    ReportGrid& grid = g.grid;
    CellTextRecorder* recorder = g.recorder;
    grid.resize(240, 200);
    grid.show();
    QFont type = grid.font();
    for (const int points : {9, 14, 8}) {
        SCOPED_TRACE(points);
        type.setPointSize(points);
        grid.setFont(type);
        QCoreApplication::processEvents();
        recorder->texts.clear();
        recorder->tooWide.clear();
        grid.view()->viewport()->grab();
        ASSERT_EQ(recorder->texts.size(), herds.size());
        EXPECT_EQ(recorder->tooWide, QStringList());
        EXPECT_NE(recorder->texts[0], recorder->texts[1]);
        EXPECT_NE(recorder->texts[0], herds[0]) << "cut at every size";
        // Cut as tightly as the type needs: as wide as the cell lets it be.
        const QFontMetrics fm(type);
        const int room = pellavo::test::cellRect(grid, 2, 1).width();
        EXPECT_GT(fm.horizontalAdvance(recorder->texts[2]), room / 2) << recorder->texts[2].toStdString();
    }
}

// Columns kept inside the grid: a fixed "Hora" carrying the tree of the
// grouping, auto-size columns of which one holds long texts, and two button
// columns at the right. Whatever the width and however many rows (a
// vertical scroll bar takes room of its own), the sections add up to the
// rows' width, with no sideways scroll bar: the captions stay whole, the
// buttons in sight, only the long texts are cut, and only while they must.
TEST(ReportGrid, ColumnsFittedToTheWidthKeepCaptionsAndButtonsInSight) {
    ReportGrid grid;
    grid.setFitColumnsToWidth(true);
    grid.setIcon(1, QIcon(QPixmap(16, 16)));
    ReportColumn* hora = grid.addColumn(0, QStringLiteral("Hora"), 60);
    hora->setAutoSize(false);
    hora->setEditable(true);
    ReportColumn* escenario = grid.addColumn(1, QStringLiteral("Escenario"), 80);
    grid.addColumn(2, QStringLiteral("Receta"), 80);
    grid.addColumn(3, QStringLiteral("% Receta"), 50);
    grid.addColumn(4, QStringLiteral("Kg Totales"), 50);
    for (int b : {5, 6}) grid.addColumn(b, QString(), 30)->setAutoSize(false);
    const QString largo = QStringLiteral("Terminación con silo de maíz y balanceado de engorde");
    auto add = [&](int i) {
        ReportRecord* r = grid.addRecord({QStringLiteral("08:30"), i % 2 ? QStringLiteral("Verano") : QStringLiteral("Invierno"),
                                          i == 0 ? largo : QStringLiteral("Recría"), QStringLiteral("25,00"),
                                          QStringLiteral("1.250"), QString(), QString()});
        for (int b : {5, 6}) r->item(b)->addButton(1, 24);
    };
    add(0);
    grid.addGroupColumn(escenario);
    grid.populate();
    grid.show();
    const QHeaderView* h = grid.view()->header();
    // The group level only: the group rows draw their own arrows, and
    // records without child rows need no room for one.
    const int indent = grid.view()->indentation();
    auto check = [&](const std::string& when, bool longCut) {
        QCoreApplication::processEvents();
        EXPECT_EQ(pellavo::test::columnsNotInside(grid), QStringList()) << when;
        EXPECT_EQ(h->sectionSize(0), 60 + indent) << when;
        const QStringList cut = pellavo::test::cutCells(grid);
        EXPECT_EQ(cut, longCut ? QStringList{QStringLiteral("1/Receta: ") + largo} : QStringList()) << when;
    };
    for (const int width : {520, 660}) {
        grid.resize(width, 300);
        check("one row, " + std::to_string(width), true);
    }
    grid.resize(1100, 300);
    check("wide enough", false);
    // Rows enough for a vertical scroll bar; regrouped.
    for (int i = 1; i < 40; ++i) add(i);
    grid.populate();
    grid.resize(520, 300);
    QCoreApplication::processEvents();
    ASSERT_TRUE(grid.view()->verticalScrollBar()->isVisible());
    check("many rows", true);
    grid.clearGroupColumns();
    grid.populate();
    QCoreApplication::processEvents();
    EXPECT_EQ(h->sectionSize(0), 60);
    EXPECT_EQ(pellavo::test::columnsNotInside(grid), QStringList()) << "ungrouped";
}

// A grid that fits its columns to its width: wherever the least they need
// fits, their sections add up to exactly the width of its rows, with no
// sideways scroll bar, at every width, whether the long texts are cut or
// all shown, in both desktop looks, with and without a vertical scroll bar,
// a fixed column, a hidden one and a column of buttons among them.
TEST(ReportGrid, FittedColumnsAddUpToTheRowsWidthAtEveryWidth) {
    for (const pellavo::test::DesktopLook& look : pellavo::test::kDesktopLooks) {
        SCOPED_TRACE(look.name);
        pellavo::test::ScopedDesktopLook desktop(look);
        ReportGrid grid;
        grid.setFitColumnsToWidth(true);
        grid.setIcon(1, QIcon(QPixmap(16, 16)));
        grid.addColumn(0, QStringLiteral("Fecha"), 70)->setAutoSize(false);
        grid.addColumn(1, QStringLiteral("Receta"), 120);
        grid.addColumn(2, QStringLiteral("Rodeo"), 90);
        grid.addColumn(3, QStringLiteral("Oculta"), 60)->setVisible(false);
        grid.addColumn(4, QStringLiteral("Kg"), 45);
        grid.addColumn(5, QStringLiteral("Observaciones"), 150);
        grid.addColumn(6, QString(), 30)->setAutoSize(false);
        const auto add = [&](int i) {
            ReportRecord* r = grid.addRecord(
                {QStringLiteral("05/03/2024"),
                 i % 3 ? QStringLiteral("Recría") : QStringLiteral("Terminación con silo de maíz y balanceado"),
                 QStringLiteral("Vaquillonas de reposición del lote %1").arg(i), QStringLiteral("x"),
                 QStringLiteral("%L1").arg(1000 + 37 * i),
                 i % 2 ? QString() : QStringLiteral("Descarga tardía por lluvia en el callejón del norte"),
                 QString()});
            r->item(6)->addButton(1, 24);
        };
        add(0);
        grid.populate();
        grid.show();
        for (const int rows : {1, 40}) {
            for (int i = grid.recordCount(); i < rows; ++i) add(i);
            grid.populate();
            int checked = 0;
            for (int width = 200; width <= 1400; width += 13) {
                grid.resize(width, 300);
                QCoreApplication::processEvents();
                if (grid.width() < grid.minimumSizeHint().width()) continue;  // it scrolls sideways there
                ++checked;
                const QTreeView* view = grid.view();
                const QHeaderView* h = view->header();
                int total = 0;
                for (int p = 0; p < grid.columnCount(); ++p)
                    if (!h->isSectionHidden(p)) total += h->sectionSize(p);
                ASSERT_EQ(total, view->viewport()->width()) << rows << " rows, " << width << " px";
                ASSERT_FALSE(view->horizontalScrollBar()->isVisible()) << rows << " rows, " << width << " px";
            }
            EXPECT_GT(checked, 40) << rows << " rows";
            if (rows > 1) EXPECT_TRUE(grid.view()->verticalScrollBar()->isVisible());
        }
    }
}

// A grid that keeps its columns inside its width asks its layout for the
// room they need at the least (captions whole, row buttons, and a vertical
// scroll bar's room): beside a list that can give up room, in a window too
// narrow for both at their ease, it gets that room and shows every column
// and button inside it. A captionless button column takes its buttons'
// width, not the type's widest glyph. Not fitted, it asks for no more.
TEST(ReportGrid, GridFittedToItsWidthAsksItsLayoutForItsLeasts) {
    QWidget window;
    QFont big = window.font();
    big.setPixelSize(20);
    window.setFont(big);
    auto* lay = new QHBoxLayout(&window);
    auto* other = new QTreeView;
    lay->addWidget(other, 1);
    auto* grid = new ReportGrid;
    lay->addWidget(grid, 1);
    grid->setFitColumnsToWidth(true);
    grid->setIcon(1, QIcon(QPixmap(16, 16)));
    grid->addColumn(0, QStringLiteral("Proporcion TC"), 40);
    grid->addColumn(1, QStringLiteral("Kg MS"), 40);
    grid->addColumn(2, QStringLiteral("Precio"), 40);
    for (int b : {3, 4}) grid->addColumn(b, QString(), 12)->setAutoSize(false);
    ReportRecord* r = grid->addRecord(
        {QStringLiteral("60,00"), QStringLiteral("0"), QStringLiteral("0,00"), QString(), QString()});
    for (int b : {3, 4}) r->item(b)->addButton(1, 20);
    grid->populate();
    window.resize(500, 300);
    window.show();
    pellavo::test::settleLayouts();
    EXPECT_EQ(pellavo::test::columnsNotInside(*grid), QStringList());
    EXPECT_GT(grid->width(), other->width());
    const QHeaderView* h = grid->view()->header();
    for (int b : {3, 4}) EXPECT_LT(h->sectionSize(b), QFontMetrics(big).maxWidth()) << b;
    const int fitted = grid->minimumSizeHint().width();
    grid->setFitColumnsToWidth(false);
    EXPECT_LT(grid->minimumSizeHint().width(), fitted);
}

namespace {

// The cell list of column 1 open on row 0 of a shown grid; nullptr when it
// did not open.
QComboBox* openCellList(ReportGrid& grid) {
    if (!grid.editItem(0, 1)) return nullptr;
    auto* combo = qobject_cast<QComboBox*>(openEditor(grid));
    if (!combo) return nullptr;
    combo->setFocus();
    pellavo::test::systemKey(Qt::Key_F4);
    return combo->view()->isVisible() ? combo : nullptr;
}

// A grid of a narrow list column near the right edge of the desktop.
struct ListGrid {
    ReportGrid grid;
    explicit ListGrid(const QStringList& entries) {
        grid.addColumn(0, QStringLiteral("Hora"), 60);
        ReportColumn* c = grid.addColumn(1, QStringLiteral("Alimento"), 80);
        c->setEditable(true);
        for (const QString& e : entries) c->addChoice(e);
        c->setChoicesOnly(true);
        grid.addRecord({QStringLiteral("08:30"), entries.first()});
        grid.populate();
        grid.resize(240, 200);
        const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
        grid.move(desk.right() - 260, desk.top() + 100);
    }
};

}  // namespace

// A cell's drop-down list shows its longest entry whole, however narrow its
// column, and lies inside the desktop, on either of the offices' desktops
// and whichever way the style draws lists; an entry wider than the desktop
// gives a list as wide as the desktop.
TEST(ReportGrid, CellListsAreAsWideAsTheirLongestEntryWithinTheDesktop) {
    const QString before = QApplication::style()->name();
    const QString largo = QStringLiteral("Balanceado de terminación con núcleo vitamínico");
    const QString enorme = QString(QStringLiteral("Balanceado de terminación ")).repeated(12);
    for (const char* style : {"Fusion", "Windows"}) {
        QApplication::setStyle(QString::fromLatin1(style));
        for (const QSize size : {QSize(1024, 768), QSize(1366, 768)}) {
            SCOPED_TRACE(std::string(style) + " at " + std::to_string(size.width()));
            pellavo::test::ScopedDesktop desk(size);
            const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
            {
                ListGrid g({QStringLiteral("Maiz"), largo});
                pellavo::test::showActive(&g.grid);
                QComboBox* list = openCellList(g.grid);
                ASSERT_NE(list, nullptr);
                const QAbstractItemView* view = list->view();
                EXPECT_GE(view->viewport()->width(), view->fontMetrics().horizontalAdvance(largo) + 6);
                EXPECT_TRUE(room.contains(view->window()->frameGeometry()));
                if (size.width() == 1024) pellavo::test::saveShot(view->window(), QStringLiteral("lista-celda-") + QLatin1String(style));
                list->hidePopup();
            }
            {
                ListGrid g({QStringLiteral("Maiz"), enorme});
                pellavo::test::showActive(&g.grid);
                QComboBox* list = openCellList(g.grid);
                ASSERT_NE(list, nullptr);
                // As wide as the desktop and over it whole (the offscreen
                // platform moves a window at the screen's left edge two
                // pixels in).
                const QRect shown = list->view()->window()->frameGeometry();
                EXPECT_EQ(shown.width(), room.width());
                EXPECT_LE(std::abs(shown.left() - room.left()), 2) << shown.left();
                list->hidePopup();
            }
        }
    }
    QApplication::setStyle(before);
}

// Escape in a cell whose list is open closes the list and leaves the cell's
// editor open, whichever window the key comes to: the grid's, as a desktop
// hands it (the list closes on the key's shortcut check, and the key then
// reaches the editor with the list hidden), the open list's own, as the
// offscreen platform hands it, or straight to the cell's editor. The next
// Escape closes the editor, dropping nothing into the cell, also when the
// clock stamped both keys alike.
TEST(ReportGrid, EscapeClosesAnOpenCellListFirstAndTheEditorNext) {
    enum class To { GridWindow, ListWindow, Editor };
    const struct {
        const char* how;
        To to;
    } ways[] = {{"to the grid's window", To::GridWindow},
                {"to the open list's window", To::ListWindow},
                {"to the cell's editor", To::Editor}};
    ulong stamp = 1000000;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        ListGrid g({QStringLiteral("Maiz"), QStringLiteral("Soja")});
        ASSERT_TRUE(pellavo::test::activate(&g.grid));
        const QPointer<QComboBox> list = openCellList(g.grid);
        ASSERT_NE(list, nullptr);
        stamp += 1000;
        // Moves in the list, chooses nothing; to the grid's window, as a desktop hands it.
        pellavo::test::keyAt(g.grid.window()->windowHandle(), Qt::Key_Down, stamp++);
        switch (way.to) {
        case To::GridWindow: pellavo::test::keyAt(g.grid.window()->windowHandle(), Qt::Key_Escape, stamp); break;
        case To::ListWindow: pellavo::test::keyAt(list->view()->window()->windowHandle(), Qt::Key_Escape, stamp); break;
        case To::Editor: QTest::keyClick(list, Qt::Key_Escape); break;
        }
        ASSERT_TRUE(list) << "the editor closed with its list";
        EXPECT_FALSE(list->view()->isVisible());
        EXPECT_EQ(openEditor(g.grid), list.data());
        EXPECT_TRUE(list->hasFocus());
        pellavo::test::keyAt(g.grid.window()->windowHandle(), Qt::Key_Escape, stamp);
        EXPECT_EQ(openEditor(g.grid), nullptr);
        EXPECT_EQ(g.grid.record(0)->text(1), QStringLiteral("Maiz"));
        EXPECT_TRUE(g.grid.isVisible());
    }
}

// Tab on a cell's open list, coming to the grid's window as a desktop hands
// it, takes the highlighted entry and goes on to the next typed cell, as
// Tab does from the closed list; Shift+Tab to the one before.
TEST(ReportGrid, TabOnAnOpenCellListTakesTheHighlightedEntryAndMovesOn) {
    const struct {
        const char* how;
        Qt::Key key;
        int nextColumn;
    } ways[] = {{"Tab", Qt::Key_Tab, 2}, {"Shift+Tab", Qt::Key_Backtab, 0}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        ReportGrid grid;
        grid.addColumn(0, QStringLiteral("Hora"), 60)->setEditable(true);
        ReportColumn* c = grid.addColumn(1, QStringLiteral("Alimento"), 100);
        c->setEditable(true);
        for (const char* e : {"Maiz", "Soja", "Urea"}) c->addChoice(QString::fromLatin1(e));
        c->setChoicesOnly(true);
        grid.addColumn(2, QStringLiteral("Kg"), 60)->setEditable(true);
        grid.addRecord({QStringLiteral("08:30"), QStringLiteral("Maiz"), QStringLiteral("10")});
        grid.populate();
        grid.resize(320, 200);
        ASSERT_TRUE(pellavo::test::activate(&grid));
        QComboBox* list = openCellList(grid);
        ASSERT_NE(list, nullptr);
        pellavo::test::systemKey(Qt::Key_Down);  // highlights "Soja"
        // The key comes to the grid's window, as a desktop hands it, with
        // the list still open over it.
        ASSERT_EQ(QApplication::activeWindow(), grid.window());
        ASSERT_TRUE(list->view()->isVisible());
        pellavo::test::systemKey(way.key);
        EXPECT_EQ(grid.record(0)->text(1), QStringLiteral("Soja"));
        EXPECT_EQ(grid.view()->currentIndex().column(), way.nextColumn);
        EXPECT_TRUE(qobject_cast<QLineEdit*>(openEditor(grid))) << "the next cell opens";
    }
}

// A list cell that takes other texts: what is typed replaces the cell's
// text, as in a cell without a list, and the box shows the text's
// beginning until then.
TEST(ReportGrid, TypingInACellListThatTakesOtherTextsReplacesItsText) {
    ReportGrid grid;
    grid.addColumn(0, QStringLiteral("Hora"), 60);
    ReportColumn* c = grid.addColumn(1, QStringLiteral("Turno"), 120);
    c->setEditable(true);
    c->addChoice(QStringLiteral("Mañana"));
    c->addChoice(QStringLiteral("Tarde"));
    grid.addRecord({QStringLiteral("08:30"), QStringLiteral("Mañana temprano")});
    grid.populate();
    grid.resize(240, 200);
    ASSERT_TRUE(pellavo::test::activate(&grid));
    ASSERT_TRUE(grid.editItem(0, 1));
    auto* combo = qobject_cast<QComboBox*>(openEditor(grid));
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(combo->lineEdit(), nullptr);
    combo->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(combo->lineEdit()->cursorPosition(), 0);
    pellavo::test::typeText(QStringLiteral("Noche"));
    pellavo::test::systemKey(Qt::Key_Return);
    EXPECT_EQ(grid.record(0)->text(1), QStringLiteral("Noche"));
}

// The print preview opens showing every action of its tool bar, with no
// "»" button for actions that did not fit, inside the desktop.
TEST(ReportGrid, PrintPreviewShowsItsWholeToolBarInsideTheDesktop) {
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768)}) {
        SCOPED_TRACE(size.width());
        pellavo::test::ScopedDesktop desk(size);
        Fixture f;
        for (int i = 0; i < 30; ++i) f.add(i, QStringLiteral("Receta %1").arg(i), i * 10);
        f.grid.populate();
        f.grid.resize(400, 300);
        f.grid.show();
        bool seen = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            poll.stop();
            seen = true;
            QCoreApplication::processEvents();
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Vista preliminar"));
            const QToolBar* bar = dialog->findChild<QToolBar*>();
            EXPECT_NE(bar, nullptr);
            if (bar) {
                const auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
                EXPECT_TRUE(!more || !more->isVisible());
                int shown = 0;
                for (QAction* a : bar->actions()) {
                    if (a->isSeparator() || !a->isVisible()) continue;
                    const QWidget* w = bar->widgetForAction(a);
                    EXPECT_TRUE(w && w->isVisible() && bar->rect().contains(w->geometry())) << a->text().toStdString();
                    ++shown;
                }
                EXPECT_GT(shown, 10);
            }
            EXPECT_TRUE(dialog->screen()->availableGeometry().contains(dialog->frameGeometry()));
            pellavo::test::saveShot(dialog, QStringLiteral("vista-preliminar-%1").arg(size.width()));
            dialog->reject();
        });
        poll.start();
        f.grid.printPreview();
        poll.stop();
        EXPECT_TRUE(seen);
    }
}

// A press near a side of the rows and a small move start the view's own
// scrolling, which follows the pointer; once the button is let go it
// scrolls nothing more, wherever the pointer is.
TEST(ReportGrid, ADragLetGoNearTheEdgeScrollsNoMore) {
    ReportGrid grid;
    grid.setAutoColumnSizing(false);  // wider than the grid: it scrolls sideways
    for (int c = 0; c < 3; ++c) grid.addColumn(c, QStringLiteral("Columna %1").arg(c), 300);
    for (int i = 0; i < 300; ++i) grid.addRecord({QStringLiteral("Fila %1").arg(i), QString(), QString()});
    grid.populate();
    grid.resize(400, 300);
    pellavo::test::showActive(&grid);
    QTreeView* view = grid.view();
    QWidget* rows = view->viewport();
    view->horizontalScrollBar()->setValue(200);
    view->verticalScrollBar()->setValue(100);
    const QPoint edge(rows->width() - 4, rows->height() / 2);
    // The pointer itself is near the other side: the moves leave it there.
    const QPoint pointer = QCursor::pos();
    const auto putBack = qScopeGuard([pointer] { QCursor::setPos(pointer); });
    QCursor::setPos(rows->mapToGlobal(QPoint(3, 3)));
    QTest::mousePress(rows, Qt::LeftButton, {}, edge);
    QTest::mouseMove(rows, edge + QPoint(2, 0));
    QTest::qWait(200);
    QTest::mouseRelease(rows, Qt::LeftButton, {}, edge + QPoint(2, 0));
    const int sideways = view->horizontalScrollBar()->value(), down = view->verticalScrollBar()->value();
    QTest::qWait(500);
    EXPECT_EQ(view->horizontalScrollBar()->value(), sideways);
    EXPECT_EQ(view->verticalScrollBar()->value(), down);
}
