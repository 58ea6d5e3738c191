/*
 * Prints a tree model as an indented outline on the shared printer surface. PrintTvw picks the
 * start node, draws the titles and footer, prints the start node itself and hands the rest to
 * PrintNodes, which walks the model with an explicit stack. The helpers pass positions to one
 * another through the surface's CurrentX and CurrentY, so the order of drawing calls matters: down
 * connector, vertical connector, across connector, then text.
 */
#include "printing/TreePrint.h"

#include <QtCore/QDate>
#include <QtCore/QTime>
#include <QtWidgets/QTreeView>
#include <cmath>
#include <vector>

#include "core/vb/VbError.h"
#include "printing/PrintSurface.h"

namespace pellavo::printing {

namespace {

// lrint follows the current rounding mode, by default halves to even: 2.5 gives 2 and 3.5 gives 4.
int nearest(double v) {
    return int(std::lrint(v));
}

QString nodeText(const QModelIndex& node) {
    return node.data(Qt::DisplayRole).toString();
}

QModelIndex firstChild(const QModelIndex& node) {
    const QAbstractItemModel* model = node.model();
    return model && model->rowCount(node) > 0 ? model->index(0, 0, node) : QModelIndex();
}

// Returns an invalid index after the last row: with three siblings, row 2 gives 2 + 1 >= 3.
QModelIndex nextSibling(const QModelIndex& node) {
    const QAbstractItemModel* model = node.model();
    if (!model || node.row() + 1 >= model->rowCount(node.parent())) return {};
    return model->index(node.row() + 1, 0, node.parent());
}

}  // namespace

ClassImtree::ClassImtree(QObject* parent) : QObject(parent) {}

void ClassImtree::PrintTvw() {
    QTreeView* tree = tvwToPrint.data();
    if (!tree || !tree->model()) raise(err::ObjectNotSet);
    QAbstractItemModel* model = tree->model();

    QModelIndex start;
    if (m_printStyle == 1) {
        if (model->rowCount() == 0) raise(err::ObjectNotSet);
        start = model->index(0, 0);
    } else if (m_printStyle == 2 && tree->selectionModel()) {
        // A selected row can yield one index per column, so a column 0 index is preferred. Failing
        // that, the first selected index is moved to column 0 of its row.
        const QModelIndexList selected = tree->selectionModel()->selectedIndexes();
        for (const QModelIndex& i : selected) {
            if (i.column() == 0) {
                start = i;
                break;
            }
        }
        if (!start.isValid() && !selected.isEmpty()) start = selected.first().siblingAtColumn(0);
    }

    PrintSurface& printer = Printer();
    PrintTitles();
    PrintPageFooter();
    // Set after the titles, which change size and weight on the same surface. A size of 0 keeps
    // the current one.
    if (m_fontSize > 0) printer.setFontSize(m_fontSize);
    printer.setFontBold(m_fontBold);
    printer.setDrawWidth(7);
    if (!start.isValid()) raise(err::ObjectNotSet);
    // PrintNodes prints only children and siblings, so the start node's own text has to be printed
    // first.
    printer.Print(nodeText(start));
    emit ProcessingTreeView();
    PrintNodes(start);
    emit SendingToPrinter();
    printer.EndDoc();
    emit PrintJobComplete();
}

void ClassImtree::PrintTitles() {
    PrintSurface& printer = Printer();
    auto title = [&](const QString& text, qint16 size, bool bold) {
        if (text.isEmpty()) return;
        if (size > 0) printer.setFontSize(size);
        printer.setFontBold(bold);
        // The font must already be set, since the width is measured with it. A text 2000 wide on a
        // 10000 wide page starts at 4000.
        printer.setCurrentX((printer.Width() - printer.TextWidth(text)) / 2);
        printer.Print(text);
    };
    title(m_title, m_titleFontSize, m_titleFontBold);
    title(m_secondTitle, m_secondTitleFontSize, m_secondTitleFontBold);
    if (!m_title.isEmpty() || !m_secondTitle.isEmpty()) {
        printer.Print(QString());
        printer.Print(QString());
    }
}

// The footer stays on the page it is printed on: it never starts another.
void ClassImtree::PrintPageFooter() {
    if (!m_printFooter) return;
    PrintSurface& printer = Printer();
    const int keptY = nearest(printer.CurrentY());
    const QFont keptFont = printer.Font();
    printer.setFontSize(6);
    const double footerY = printer.Height() - 6 * printer.TextHeight(QStringLiteral("Footer"));

    printer.setCurrentY(footerY);
    printer.Print(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")), false);

    const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    printer.setCurrentY(footerY);
    // A time 800 wide starts 2000 before the right edge and ends 1200 before it.
    printer.setCurrentX(printer.Width() - 2.5 * printer.TextWidth(time));
    printer.Print(time, false);

    const QString pageText = QStringLiteral("-Page ") + QString::number(printer.Page()) + QStringLiteral("-");
    printer.setCurrentY(footerY);
    printer.setCurrentX((printer.Width() - printer.TextWidth(pageText)) / 2);
    printer.Print(pageText, false);

    printer.setCurrentY(keptY);
    // Only the size is put back, rounded to whole points, so 8.25 becomes 8.
    QFont restored = printer.Font();
    restored.setPointSize(int(std::lrint(keptFont.pointSizeF())));
    printer.setFont(restored);
}

void ClassImtree::DrawConnectorDown(int indent) {
    PrintSurface& printer = Printer();
    const double x = printer.CurrentX() + indent;
    const double y = printer.CurrentY();
    if (m_connectorStyle == 1) {
        printer.Line(x, y, x, y + 100);
    } else if (m_connectorStyle == 2) {
        // Moves the position without drawing, because PrintNodes reads it back to place the text.
        printer.setCurrentX(x);
        printer.setCurrentY(y + 100);
    }
}

void ClassImtree::DrawConnectorAcross() {
    PrintSurface& printer = Printer();
    const double x = printer.CurrentX();
    const double y = printer.CurrentY();
    if (m_connectorStyle == 1)
        printer.Line(x, y, x + 100, y);
    else if (m_connectorStyle == 2)
        printer.setCurrentX(x + 100);
}

void ClassImtree::DrawVerticalConnector(int x, int y) {
    if (m_connectorStyle != 1) return;
    PrintSurface& printer = Printer();
    printer.Line(x, y, x, printer.CurrentY());
}

// Depth first: each node's descendants, then its following siblings. The
// walk keeps its own stack, so a deep tree cannot exhaust the call stack.
void ClassImtree::PrintNodes(const QModelIndex& start) {
    PrintSurface& printer = Printer();
    // x is where the node's text starts; lineX and lineY are the top of the line leading down to
    // its next sibling. startPage is filled in on entering the node, hence the 0 when a frame is
    // created.
    struct Frame {
        QModelIndex node;
        int level;
        int x;
        int lineX;
        int lineY;
        int startPage;
    };
    std::vector<Frame> stack;
    stack.push_back({start, 0, 0, 0, 0, 0});
    bool entering = true;
    while (!stack.empty()) {
        if (entering) {
            Frame& f = stack.back();
            f.startPage = printer.Page();
            const QModelIndex child = firstChild(f.node);
            if (child.isValid()) {
                DrawConnectorDown(f.x + 200);
                DrawConnectorAcross();
                // In style 2, from position (0, 1000) with f.x 0, the connectors lead to (300,
                // 1100). That gives childX 300, childLineX 200 and childLineY 1000.
                const int childX = nearest(printer.CurrentX());
                int childLineY = nearest(printer.CurrentY() - 100);
                const int childLineX = nearest(printer.CurrentX() - 100);
                printer.Print(nodeText(child));
                if (printer.Page() != f.startPage) {
                    PrintPageFooter();
                    // The parent's connector began on the previous page, so on this one the line
                    // starts at the top.
                    childLineY = 0;
                }
                // The push may reallocate the stack and leave f dangling, so f must not be used
                // afterwards.
                stack.push_back({child, f.level + 1, childX, childLineX, childLineY, 0});
                continue;
            }
        }
        const Frame f = stack.back();
        const QModelIndex sibling = nextSibling(f.node);
        // With style 2 the walk ends at the selected node, leaving its siblings out. Popping with
        // entering false makes the parent go on to its own sibling instead of printing its
        // children again.
        if (!sibling.isValid() || (f.level == 0 && m_printStyle == 2)) {
            stack.pop_back();
            entering = false;
            continue;
        }
        if (f.level != 0) {
            DrawConnectorDown(f.lineX);
            // If the node's descendants ran onto another page, lineY belongs to the old page and
            // the line is drawn from 0.
            DrawVerticalConnector(f.lineX, printer.Page() == f.startPage ? f.lineY : 0);
            DrawConnectorAcross();
        }
        const int siblingX = nearest(printer.CurrentX());
        printer.Print(nodeText(sibling));
        int lineY = f.lineY;
        if (printer.Page() != f.startPage) {
            PrintPageFooter();
            lineY = 0;
        }
        // The sibling replaces the finished node's frame, so the stack grows with depth, not with
        // the number of siblings.
        stack.back() = {sibling, f.level, siblingX, f.lineX, lineY, 0};
        entering = true;
    }
}

}  // namespace pellavo::printing
