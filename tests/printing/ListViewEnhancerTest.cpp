/*
 * Drives cSubclassListView, attached to a three-column tree, with hand-made mouse and key events
 * and checks the cell edit box, the skinned header, the captions and the tooltip. An edit starts
 * with a double click, passes through BeforeEdit, Change, KeyPress and AfterEdit handlers, and
 * ends by writing the cell or leaving it alone. Handlers answer through reference arguments.
 * Permitir_Edicion is a global that a double click uses up, so tests set it again before the next
 * one and the fixture resets it on both sides.
 */
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeWidget>
#include <gtest/gtest.h>

#include "printing/ListViewEnhancer.h"

using namespace pellavo::printing;

namespace {

// The order carries meaning: 0 to 2 are the normal look, 3 to 5 the hot one and 6 to 8 the pressed
// one, each running from left edge to right edge. The colours must stay distinct, because a single
// pixel is used to tell which slice was drawn.
const QList<QColor> kSlices{Qt::red,       Qt::green,     Qt::blue,        Qt::cyan,    Qt::magenta,
                            Qt::yellow,    Qt::darkRed,   Qt::darkGreen,   Qt::darkBlue};

// A skin of nine slices of 100 pixels, each of its own colour.
QImage skin(int width = 900, int height = 24) {
    QImage image(width, height, QImage::Format_RGB32);
    // The clamp to 8 matters for widths above 900: with 904, x = 903 gives 9, which would run past
    // the end of kSlices.
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) image.setPixelColor(x, y, kSlices[std::min(8, x / 100)]);
    return image;
}

class Enhancer : public ::testing::Test {
protected:
    void SetUp() override {
        Permitir_Edicion = false;
        list.setColumnCount(3);
        list.setHeaderLabels({"Nombre", "Cantidad", "Unidad"});
        list.setRootIsDecorated(false);
        // Stretching would widen the last column; without it the sections cover pixels 0-299,
        // 300-599 and 600-899, which the header tests count on.
        list.header()->setStretchLastSection(false);
        for (int c = 0; c < 3; ++c) list.header()->resizeSection(c, 300);
        // The texts are picked for the change test: a capital in "Abc", plain lower case in "abc"
        // and outer spaces in " 30 ".
        const QList<QStringList> rows{{"Maiz", "10", "Kg"}, {"Abc", "20", "Kg"}, {"abc", " 30 ", "Tn"}};
        for (const QStringList& r : rows) new QTreeWidgetItem(&list, r);
        list.resize(960, 200);
        enhancer.setSkinPicture(skin());
        enhancer.SubClassListView(&list);
        list.show();
        // Lets the show and layout events run, so that cell rectangles and header grabs are valid
        // when a test starts.
        QApplication::processEvents();
    }
    void TearDown() override { Permitir_Edicion = false; }

    QWidget* viewport() { return list.viewport(); }
    // visualRect answers in viewport coordinates, the same ones the mouse helper expects.
    QPoint cellPoint(int row, int column) {
        return list.visualRect(list.model()->index(row, column)).center();
    }
    // The button state excludes the released button, and a move reports none held. A drag with the
    // button down therefore needs its own event, as in the header test.
    void mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button,
                      type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : button,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Press on a cell, then double click it.
    void doubleClick(int row, int column) {
        // Qt delivers a real double click as press, release, double click, release; the same order
        // is kept here.
        const QPoint p = cellPoint(row, column);
        mouse(viewport(), QEvent::MouseButtonPress, p);
        mouse(viewport(), QEvent::MouseButtonRelease, p);
        mouse(viewport(), QEvent::MouseButtonDblClick, p);
        mouse(viewport(), QEvent::MouseButtonRelease, p);
    }
    void key(int code, const QString& text = {}) {
        QKeyEvent e(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(enhancer.editBox(), &e);
    }
    QString cell(int row, int column) { return list.topLevelItem(row)->text(column); }
    // Grabbing renders the header afresh, so the pixel shows the current state. It is taken at
    // half height, with x counted from the left of the header's viewport.
    QColor headerPixel(int x) {
        const QImage shot = enhancer.header()->viewport()->grab().toImage();
        return shot.pixelColor(x, shot.height() / 2);
    }

    // Declared before the enhancer so that it is destroyed after it; the enhancer is attached to
    // this widget.
    QTreeWidget list;
    cSubclassListView enhancer;
};

}  // namespace

TEST_F(Enhancer, EditRefusedWhileEditingIsOff) {
    int before = 0;
    QObject::connect(&enhancer, &cSubclassListView::BeforeEdit, [&](int, bool&) { ++before; });
    // The permission is off, so the edit is refused before BeforeEdit is even raised.
    doubleClick(1, 1);
    EXPECT_EQ(before, 0);
    EXPECT_FALSE(enhancer.editBoxVisible());

    Permitir_Edicion = true;
    // Handlers run in the order of connection: the counter above still sees the event, then this
    // one cancels it.
    QObject::connect(&enhancer, &cSubclassListView::BeforeEdit, [&](int, bool& cancel) { cancel = true; });
    doubleClick(1, 1);
    EXPECT_EQ(before, 1);
    EXPECT_FALSE(enhancer.editBoxVisible());  // BeforeEdit cancelled
    EXPECT_FALSE(Permitir_Edicion);           // each double click uses the permission up
}

TEST_F(Enhancer, EditCommitsMovesAndAfterEditCanCancel) {
    QList<int> beforeColumns;
    QList<std::pair<int, QString>> afterEdits;
    bool cancelAfter = true;
    int changes = 0;
    QObject::connect(&enhancer, &cSubclassListView::BeforeEdit, [&](int c, bool&) { beforeColumns << c; });
    // cancelAfter is captured by reference, so flipping it later changes the answer without a new
    // connection.
    QObject::connect(&enhancer, &cSubclassListView::AfterEdit, [&](int c, bool& cancel, QVariant& value) {
        afterEdits.append({c, value.toString()});
        cancel = cancelAfter;
    });
    QObject::connect(&enhancer, &cSubclassListView::Change, [&](int, QVariant&) { ++changes; });

    Permitir_Edicion = true;
    doubleClick(0, 1);
    EXPECT_EQ(beforeColumns, QList<int>{1});
    ASSERT_TRUE(enhancer.editBoxVisible());
    EXPECT_EQ(enhancer.editBox()->text(), "10");
    EXPECT_EQ(enhancer.editBox()->selectedText(), "10");
    EXPECT_EQ(changes, 1);  // loading the text

    enhancer.editBox()->setText("15");
    key(Qt::Key_Return);
    ASSERT_EQ(afterEdits.size(), 1);
    EXPECT_EQ(afterEdits[0], std::make_pair(1, QString("15")));
    EXPECT_EQ(cell(0, 1), "10");  // cancelled: unchanged, and the cell did not move
    EXPECT_EQ(enhancer.EditRow(), 0);
    EXPECT_EQ(enhancer.EditColumn(), 1);
    EXPECT_FALSE(enhancer.editBoxVisible());

    cancelAfter = false;
    // Reopens the cell where the cancelled edit stopped, with no new double click and without
    // setting Permitir_Edicion again.
    enhancer.ShowEditBox();
    enhancer.editBox()->setText("15");
    key(Qt::Key_Enter);
    EXPECT_EQ(cell(0, 1), "15");
    EXPECT_EQ(enhancer.EditRow(), 0);
    EXPECT_EQ(enhancer.EditColumn(), 2);  // the next cell, not opened
    EXPECT_FALSE(enhancer.editBoxVisible());

    // Last column of the last item: back to the first cell.
    Permitir_Edicion = true;
    doubleClick(2, 2);
    enhancer.editBox()->setText("Kg");
    key(Qt::Key_Return);
    EXPECT_EQ(cell(2, 2), "Kg");
    EXPECT_EQ(enhancer.EditRow(), 0);
    EXPECT_EQ(enhancer.EditColumn(), 0);
}

// The lower case is applied to one side of the comparison. A cell holding a capital thus raises
// AfterEdit even when untouched, while a change of case alone in a lower-case cell is written
// without asking the handler.
TEST_F(Enhancer, ChangeTestComparesLowerCaseWithTheTag) {
    int afterEdits = 0;
    QObject::connect(&enhancer, &cSubclassListView::AfterEdit, [&](int, bool&, QVariant&) { ++afterEdits; });

    // "Abc" unchanged: its lower case differs from the tag, so AfterEdit runs.
    Permitir_Edicion = true;
    doubleClick(1, 0);
    key(Qt::Key_Return);
    EXPECT_EQ(afterEdits, 1);
    EXPECT_EQ(cell(1, 0), "Abc");

    // "abc" changed to "ABC": no AfterEdit, but the cell is written.
    Permitir_Edicion = true;
    doubleClick(2, 0);
    enhancer.editBox()->setText("ABC");
    key(Qt::Key_Return);
    EXPECT_EQ(afterEdits, 1);
    EXPECT_EQ(cell(2, 0), "ABC");

    // Outer spaces count as a change.
    Permitir_Edicion = true;
    doubleClick(2, 1);
    key(Qt::Key_Return);
    EXPECT_EQ(afterEdits, 2);
}

TEST_F(Enhancer, EscKeysAndScrollingCloseWithoutWriting) {
    // Cancelling drops the character and assigning keyAscii replaces it: of x, a and c typed
    // below, x vanishes, a turns into B and c passes, giving "Bc".
    QObject::connect(&enhancer, &cSubclassListView::KeyPress, [&](int, bool& cancel, int& keyAscii) {
        if (keyAscii == 'x') cancel = true;
        if (keyAscii == 'a') keyAscii = 'B';
    });
    Permitir_Edicion = true;
    doubleClick(0, 0);
    enhancer.editBox()->clear();
    key(Qt::Key_X, "x");
    key(Qt::Key_A, "a");
    key(Qt::Key_C, "c");
    EXPECT_EQ(enhancer.editBox()->text(), "Bc");
    key(Qt::Key_Escape);
    EXPECT_FALSE(enhancer.editBoxVisible());
    EXPECT_EQ(cell(0, 0), "Maiz");

    // A scroll closes an open edit and leaves the cell as it was.
    for (int i = 0; i < 60; ++i) new QTreeWidgetItem(&list, {"Fila " + QString::number(i), "1", "Kg"});
    // The scroll bar learns its new range here; before that, maximum() could still be the old
    // value and setValue would not scroll.
    QApplication::processEvents();
    enhancer.ShowEditBox();
    ASSERT_TRUE(enhancer.editBoxVisible());
    enhancer.editBox()->setText("otro");
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    EXPECT_FALSE(enhancer.editBoxVisible());
    EXPECT_EQ(cell(0, 0), "Maiz");
    // The 63 rows overflow a list 200 pixels high, so the vertical scroll bar takes up width. With
    // the fixture's three rows the result is 0.
    EXPECT_GT(enhancer.GetScrollListViewWidth(&list), 0);
}

// A KeyPress handler that lets only digits through still leaves shortcuts
// and navigation keys to the edit box.
TEST_F(Enhancer, ShortcutsReachTheEditBoxPastTheKeyHandler) {
    QList<int> asked;
    QObject::connect(&enhancer, &cSubclassListView::KeyPress, [&](int, bool& cancel, int& keyAscii) {
        asked << keyAscii;
        if (keyAscii < '0' || keyAscii > '9') cancel = true;
    });
    Permitir_Edicion = true;
    doubleClick(0, 1);
    ASSERT_TRUE(enhancer.editBoxVisible());
    enhancer.editBox()->setText("12");
    // Ctrl+A carries the control character 1 as its text. That is below '0', so the handler would
    // cancel it if it were asked.
    QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    QApplication::sendEvent(enhancer.editBox(), &ctrlA);
    EXPECT_EQ(enhancer.editBox()->selectedText(), "12");
    // Home also drops the selection left by Ctrl+A; otherwise the 3 would replace "12" instead of
    // landing in front of it.
    key(Qt::Key_Home);
    key(Qt::Key_3, "3");
    key(Qt::Key_X, "x");
    EXPECT_EQ(enhancer.editBox()->text(), "312");
    // Ctrl+A and Home are missing from the list because the handler was not asked about them; x
    // was asked about and refused.
    EXPECT_EQ(asked, (QList<int>{'3', 'x'}));
}

TEST_F(Enhancer, SkinnedHeaderLooks) {
    EXPECT_EQ(enhancer.sliceWidth(), 100);
    EXPECT_EQ(enhancer.header()->height(), 24);
    // Normal look: slice 0 at the left edge of each item, slice 2 at its right.
    EXPECT_EQ(headerPixel(2), kSlices[0]);
    // Pixel 297 lies just inside the right end of the first section and 302 just inside the left
    // end of the second.
    EXPECT_EQ(headerPixel(297), kSlices[2]);
    EXPECT_EQ(headerPixel(302), kSlices[0]);

    QWidget* hv = enhancer.header()->viewport();
    mouse(hv, QEvent::MouseMove, QPoint(350, 10));
    EXPECT_EQ(enhancer.header()->hotColumn(), 1);
    EXPECT_EQ(headerPixel(302), kSlices[3]);
    EXPECT_EQ(headerPixel(450), kSlices[4]);
    EXPECT_EQ(headerPixel(597), kSlices[5]);
    // The hot look belongs to one section; its neighbour keeps the normal one.
    EXPECT_EQ(headerPixel(2), kSlices[0]);

    mouse(hv, QEvent::MouseButtonPress, QPoint(350, 10));
    EXPECT_EQ(headerPixel(302), kSlices[6]);
    EXPECT_EQ(headerPixel(450), kSlices[7]);
    EXPECT_EQ(headerPixel(597), kSlices[8]);
    // Built by hand because the left button must be reported as held during the move.
    QMouseEvent drag(QEvent::MouseMove, QPointF(352, 10), QPointF(hv->mapToGlobal(QPoint(352, 10))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(hv, &drag);
    EXPECT_TRUE(enhancer.header()->hotSuppressed());
    EXPECT_EQ(headerPixel(302), kSlices[0]);  // held and moved: drawn normal
    mouse(hv, QEvent::MouseButtonRelease, QPoint(352, 10));
    EXPECT_EQ(headerPixel(302), kSlices[3]);  // released over it: hot again

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(hv, &leave);
    EXPECT_EQ(enhancer.header()->hotColumn(), -1);
    EXPECT_EQ(headerPixel(302), kSlices[0]);

    // 904 pixels still give slices of 100.
    enhancer.setSkinPicture(skin(904, 30));
    // Whole division: 904 / 9 gives 100, and the 4 pixels left over are ignored.
    EXPECT_EQ(enhancer.sliceWidth(), 100);
}

TEST_F(Enhancer, CaptionsAndTooltip) {
    const QString longCaption(40, u'c');
    list.headerItem()->setText(2, longCaption);
    // Captions are cut to 31 characters, and a column that does not exist gives an empty text.
    EXPECT_EQ(enhancer.GetListviewColumn(enhancer.header(), 2), longCaption.left(31));
    EXPECT_EQ(enhancer.GetListviewColumn(enhancer.header(), 7), "");

    const QFontMetrics fm(QFont("DejaVu Sans", 10));
    EXPECT_EQ(FitText(fm, "Corto", 500), "Corto");
    // Depending on the font, 16 pixels may or may not hold the dots, so both an empty result and
    // one ending in dots are accepted.
    const QString cut = FitText(fm, "Descripcion del alimento", 16);
    EXPECT_LE(fm.horizontalAdvance(cut), 16);
    EXPECT_TRUE(cut.isEmpty() || cut.endsWith("..."));
    EXPECT_EQ(FitText(fm, "Descripcion", 5), "");
    // The limit is the exact width of the expected result, so a text that just fits must be kept
    // whole.
    const QString half = FitText(fm, "Descripcion del alimento", fm.horizontalAdvance("Descripcion..."));
    EXPECT_EQ(half, "Descripcion...");

    cSubclassListView unattached;
    EXPECT_FALSE(unattached.SowToolTipText("T", "texto", 1, 1, true, 0, 0, 5000, 0));
    EXPECT_FALSE(unattached.toolTipShown());
    // The return value is false here too, although the tooltip appears; toolTipShown is what tells
    // the two cases apart.
    EXPECT_FALSE(enhancer.SowToolTipText("T", "texto", 1, 1, true, 0, 0, 5000, 0));
    EXPECT_TRUE(enhancer.toolTipShown());
    mouse(viewport(), QEvent::MouseButtonPress, cellPoint(0, 0));  // a mouse-down takes it away
    EXPECT_FALSE(enhancer.toolTipShown());
    EXPECT_EQ(enhancer.lastHitPoint(), cellPoint(0, 0));
    EXPECT_EQ(enhancer.GetScrollListViewWidth(&list), 0);  // every item fits
}
