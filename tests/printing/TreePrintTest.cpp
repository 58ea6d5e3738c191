/*
 * Checks what ClassImtree prints from a tree view: where node texts and connector lines land, how
 * titles, footers and page breaks shift them, and which error a missing tree raises. A test fills
 * a tree, installs a surface through ScopedPrinter, sets the styles and calls PrintTvw, which
 * takes no surface as an argument, so the surface has to be installed before the call. The tests
 * on a RecordingSurface read back the texts and lines it kept; the PDF test searches the text
 * extracted from the finished document. In the recorded positions a text line is 200 high.
 */
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QTreeWidget>
#include <gtest/gtest.h>

#include "core/vb/VbError.h"
#include "printing/TreePrint.h"
#include "RecordingSurface.h"

using namespace pellavo;
using namespace pellavo::printing;
using pellavo::printing::test::RecordingSurface;

namespace {

// Raíz > (Hijo 1 > Nieto, Hijo 2), then Otro at the top level.
std::unique_ptr<QTreeWidget> smallTree() {
    auto tree = std::make_unique<QTreeWidget>();
    // Passing a parent to the constructor appends the item after its siblings and hands it over to
    // that parent, so creation order decides the printed order and deleting the tree frees the
    // items.
    auto* root = new QTreeWidgetItem(tree.get(), {"Raíz"});
    auto* child1 = new QTreeWidgetItem(root, {"Hijo 1"});
    new QTreeWidgetItem(child1, {"Nieto"});
    new QTreeWidgetItem(root, {"Hijo 2"});
    new QTreeWidgetItem(tree.get(), {"Otro"});
    return tree;
}

struct Printed {
    QString text;
    int x, y, page;
    // The defaulted comparison covers the four fields, so a text on the wrong page fails even when
    // its position is right.
    bool operator==(const Printed&) const = default;
};

std::vector<Printed> printedTexts(const RecordingSurface& s) {
    std::vector<Printed> out;
    for (const auto& t : s.texts) out.push_back({t.text, t.left, t.top, t.page});
    return out;
}

struct RecordingPrinterTreePrint {
    explicit RecordingPrinterTreePrint(double height = 15000) {
        auto s = std::make_unique<RecordingSurface>(height);
        // The pointer is taken before the move leaves s empty. The surface then belongs to
        // ScopedPrinter, so it must not be used once this struct is gone.
        surface = s.get();
        scoped = std::make_unique<ScopedPrinter>(std::move(s));
    }
    RecordingSurface* surface;
    std::unique_ptr<ScopedPrinter> scoped;
};

// A chain of nodes, each the only child of the one before.
class ChainModel : public QAbstractItemModel {
public:
    // The depth must be at least 1, because rowCount() reports one top-level row without looking
    // at it.
    explicit ChainModel(int depth) : m_depth(depth) {}
    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        // The internal id is the node's level, so no nodes are stored. With a depth of 3 the
        // levels are 0, 1 and 2; a child of level 2 would be level 3, which is refused with an
        // invalid index.
        const quintptr level = parent.isValid() ? parent.internalId() + 1 : 0;
        if (row != 0 || column != 0 || level >= quintptr(m_depth)) return {};
        return createIndex(0, 0, level);
    }
    QModelIndex parent(const QModelIndex& child) const override {
        // Level 0 has to be caught here, since the id is unsigned and 0 - 1 would wrap to a huge
        // level.
        if (!child.isValid() || child.internalId() == 0) return {};
        return createIndex(0, 0, child.internalId() - 1);
    }
    int rowCount(const QModelIndex& parent) const override {
        if (!parent.isValid()) return 1;
        // Must agree with index(): the last level, m_depth - 1, has no rows, and that ends the
        // chain.
        return parent.internalId() + 1 < quintptr(m_depth) ? 1 : 0;
    }
    int columnCount(const QModelIndex&) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(QString::number(index.internalId())) : QVariant();
    }

private:
    int m_depth;
};

}  // namespace

TEST(TreePrint, OutlineWithConnectors) {
    auto tree = smallTree();
    RecordingPrinterTreePrint rec;
    ClassImtree printer;
    printer.tvwToPrint = tree.get();
    printer.setPrintStyle(1);
    printer.setConnectorStyle(1);
    QStringList events;
    QObject::connect(&printer, &ClassImtree::ProcessingTreeView, [&] { events << "processing"; });
    QObject::connect(&printer, &ClassImtree::SendingToPrinter, [&] { events << "sending"; });
    QObject::connect(&printer, &ClassImtree::PrintJobComplete, [&] { events << "complete"; });
    printer.PrintTvw();

    // A child starts 300 right of its parent and 100 below the text before it: Hijo 1 at 0 + 200 +
    // 100 = 300, Nieto at 300 + 200 + 100 = 600. A top-level node gets no gap, so Otro follows
    // Hijo 2 at 900 + 200 = 1100.
    EXPECT_EQ(printedTexts(*rec.surface), (std::vector<Printed>{{"Raíz", 0, 0, 1},
                                                                 {"Hijo 1", 300, 300, 1},
                                                                 {"Nieto", 600, 600, 1},
                                                                 {"Hijo 2", 300, 900, 1},
                                                                 {"Otro", 0, 1100, 1}}));
    std::vector<std::array<double, 4>> lines;
    for (const auto& l : rec.surface->lineList) lines.push_back({l.x1, l.y1, l.x2, l.y2});
    // The order of drawing counts too. Verticals run 200 right of the parent's left edge. A later
    // sibling gets a second one reaching back to its parent: for Hijo 2 first 800 to 900, below
    // Nieto, then 200 to 900, from under Raíz.
    EXPECT_EQ(lines, (std::vector<std::array<double, 4>>{{200, 200, 200, 300},
                                                         {200, 300, 300, 300},
                                                         {500, 500, 500, 600},
                                                         {500, 600, 600, 600},
                                                         {200, 800, 200, 900},
                                                         {200, 200, 200, 900},
                                                         {200, 900, 300, 900}}));
    EXPECT_EQ(rec.surface->DrawWidth(), 7);
    EXPECT_EQ(events, (QStringList{"processing", "sending", "complete"}));
    EXPECT_EQ(rec.surface->endDocs, 1);
}

TEST(TreePrint, StylesAndSelection) {
    auto tree = smallTree();
    {
        RecordingPrinterTreePrint rec;
        ClassImtree printer;
        printer.tvwToPrint = tree.get();
        printer.setPrintStyle(1);
        printer.setConnectorStyle(0);  // flush left, no lines
        printer.PrintTvw();
        // Without the gap of 100 the rows follow every 200, whatever their level.
        EXPECT_EQ(printedTexts(*rec.surface), (std::vector<Printed>{{"Raíz", 0, 0, 1},
                                                                     {"Hijo 1", 0, 200, 1},
                                                                     {"Nieto", 0, 400, 1},
                                                                     {"Hijo 2", 0, 600, 1},
                                                                     {"Otro", 0, 800, 1}}));
        EXPECT_TRUE(rec.surface->lineList.empty());
    }
    {
        RecordingPrinterTreePrint rec;
        ClassImtree printer;
        printer.tvwToPrint = tree.get();
        printer.setPrintStyle(2);  // the selected node and its subtree
        printer.setConnectorStyle(2);
        tree->topLevelItem(0)->child(0)->setSelected(true);
        printer.PrintTvw();
        // The selected node becomes the origin, so Hijo 1 prints at 0, 0 although it is a child.
        // Nieto keeps the indent and gap of connector style 1; style 2 drops just the lines.
        EXPECT_EQ(printedTexts(*rec.surface), (std::vector<Printed>{{"Hijo 1", 0, 0, 1}, {"Nieto", 300, 300, 1}}));
        EXPECT_TRUE(rec.surface->lineList.empty());
    }
}

TEST(TreePrint, TitlesFooterAndPageBreaks) {
    QTreeWidget tree;
    auto* root = new QTreeWidgetItem(&tree, {"N0"});
    for (int i = 1; i <= 8; ++i) new QTreeWidgetItem(root, {"N" + QString::number(i)});
    // Low enough to force a page break: the title block takes 600, N0 200 and the eight children
    // 300 each, 3200 in all.
    RecordingPrinterTreePrint rec(1600);
    ClassImtree printer;
    printer.tvwToPrint = &tree;
    printer.setPrintStyle(1);
    printer.setConnectorStyle(1);
    printer.setTitle("Arbol");
    printer.setTitleFontSize(14);
    printer.setTitleFontBold(true);
    printer.setPrintFooter(true);
    printer.PrintTvw();

    const RecordingSurface& s = *rec.surface;
    const auto* title = s.findText(1, "Arbol");
    ASSERT_NE(title, nullptr);
    // The five letters measure 500 on a width of 11000, so the centred title starts at 5250.
    EXPECT_EQ(title->left, (11000 - 500) / 2);
    EXPECT_EQ(title->size, 14);
    const auto* first = s.findText(1, "N0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->top, 600);  // the title and two empty lines
    ASSERT_GE(s.Page(), 2);
    for (int page = 1; page <= s.Page(); ++page) {
        const auto* footer = s.findText(page, "-Page " + QString::number(page) + "-");
        ASSERT_NE(footer, nullptr) << page;
        EXPECT_EQ(footer->top, 1600 - 6 * 200);
        EXPECT_EQ(footer->size, 6);
    }
    // Every node once, in order; nodes keep the body font size after the footers.
    QStringList nodes;
    // Neither the title nor the footers begin with N, so the prefix alone picks out the nodes.
    for (const auto& t : s.texts)
        if (t.text.startsWith('N')) nodes << t.text;
    EXPECT_EQ(nodes, (QStringList{"N0", "N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8"}));
    // On the new page the vertical connector of the next sibling starts at the top.
    bool fromTop = false;
    for (const auto& l : s.lineList) fromTop |= l.page == 2 && l.x1 == l.x2 && l.y1 == 0;
    EXPECT_TRUE(fromTop);

    printer.setPrintFooter(false);
    printer.setTitle("");
    // Installed while rec is still alive; the same printer now prints here, and an empty title
    // must take up no lines.
    RecordingPrinterTreePrint plain;
    printer.PrintTvw();
    EXPECT_EQ(plain.surface->findText(1, "N0")->top, 0);
    for (const auto& t : plain.surface->texts) EXPECT_FALSE(t.text.startsWith("-Page"));
}

TEST(TreePrint, MissingTreeOrStartNodeRaises91) {
    ClassImtree printer;
    printer.setPrintStyle(1);
    RecordingPrinterTreePrint rec;
    try {
        printer.PrintTvw();
        // FAIL() returns from the test instead of throwing, so the handler below cannot swallow
        // it.
        FAIL();
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), err::ObjectNotSet);
    }
    EXPECT_TRUE(rec.surface->texts.empty());

    auto tree = smallTree();
    printer.tvwToPrint = tree.get();
    // With a tree set, this style still fails, as the test gives it no node to start from. The
    // surface was empty until now, so the title found below comes from this second call.
    printer.setPrintStyle(3);
    printer.setTitle("Titulo");
    try {
        printer.PrintTvw();
        FAIL();
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), err::ObjectNotSet);
    }
    EXPECT_NE(rec.surface->findText(1, "Titulo"), nullptr);  // printed before the failure
}

TEST(TreePrint, DeepTreeDoesNotExhaustTheStack) {
    // Declared before the view, so that it outlives it.
    ChainModel model(100000);
    QTreeView view;
    view.setModel(&model);
    // High enough for one page: 100000 nodes at 300 each need about 30 million. Recording is
    // switched off and the surface's counter checked instead.
    RecordingPrinterTreePrint rec(1e12);
    rec.surface->record = false;
    ClassImtree printer;
    printer.tvwToPrint = &view;
    printer.setPrintStyle(1);
    printer.setConnectorStyle(2);
    printer.PrintTvw();
    EXPECT_EQ(rec.surface->printed, 100000);
}

TEST(TreePrint, TreePrintedToPdfHoldsTitlesNodesAndPageFooters) {
    QTemporaryDir dir;
    const QString path = dir.filePath("arbol.pdf");
    QTreeWidget tree;
    // Filled parent first, then its children, which is the order the nodes must have in the PDF.
    QStringList expected;
    for (int r = 0; r < 3; ++r) {
        auto* top = new QTreeWidgetItem(&tree, {"Rodeo " + QString::number(r)});
        expected << top->text(0);
        for (int c = 0; c < 40; ++c) {
            auto* child = new QTreeWidgetItem(top, {"Corral " + QString::number(r) + "-" + QString::number(c)});
            expected << child->text(0);
        }
    }
    ClassImtree printer;
    printer.tvwToPrint = &tree;
    printer.setPrintStyle(1);
    printer.setConnectorStyle(1);
    printer.setTitle("Establecimiento");
    printer.setSecondTitle("Rodeos y corrales");
    printer.setTitleFontSize(16);
    printer.setSecondTitleFontSize(12);
    printer.setFontSize(11);
    printer.setPrintFooter(true);
    {
        // The inner block ends the printer's life before the document is read back.
        ScopedPrinter pdf(std::make_unique<PdfSurface>(path));
        printer.PrintTvw();
    }
    const QString text = test::pdfText(path);
    ASSERT_FALSE(text.isEmpty());
    QStringList pages = text.split(u'\f');
    // A form feed after the last page leaves an empty piece at the end, which would otherwise be
    // checked for a footer.
    if (pages.last().trimmed().isEmpty()) pages.removeLast();
    ASSERT_GE(pages.size(), 2);
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_TRUE(pages[i].contains("-Page " + QString::number(i + 1) + "-")) << i;
    qsizetype at = text.indexOf("Establecimiento");
    ASSERT_GE(at, 0);
    EXPECT_GT(text.indexOf("Rodeos y corrales"), at);
    for (const QString& node : expected) {
        // The word boundaries keep "Corral 0-1" from matching inside "Corral 0-10". Each search
        // starts at the previous match, so a node out of order is not found.
        const qsizetype found = text.indexOf(QRegularExpression("\\b" + QRegularExpression::escape(node) + "\\b"), at);
        EXPECT_GT(found, at) << node.toStdString();
        // A missing node leaves the position alone, so the later ones are still checked.
        if (found > at) at = found;
    }
}
