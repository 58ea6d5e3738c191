// A tour of every screen the ribbon opens, over a small company, on the two
// desktops the farm offices have: 1024x768 and 1366x768. Each screen is
// opened once per desktop through the main window's dispatch, as a click on
// its ribbon entry opens it; its picture is saved under the build folder
// (screen-tour/<width>x<height>/) for a person to look at, and what can be
// told in code is checked:
// - no column heading narrower than its caption, unless its list scrolls
//   sideways;
// - no label narrower than its text, no frame narrower than its title;
// - no window smaller than its minimum, nor larger than the desktop;
// - no icon drawn as a numbered tile (a picture number without a picture);
// - no button that Return presses without the screen making it its default.
// Then, at 1024x768 and 1366x768 in Fusion and the Windows style, in 9, 10
// and 12 points, at the usual type resolution and under QT_FONT_DPI 80 and
// 72 (ScreenFit: every screen in the smallest and the largest type, the
// screens that show the long names in every one), with the first steps a
// person takes on the screens whose grids fill only then (a herd clicked,
// the trip editor opened with a trip inserted):
// - every button inside the room the screen opens in, and the least size of
//   its content fitting that room;
// - in every grid, the columns a person types in, ticks or presses a
//   button in lie inside the grid, their headings whole (on two lines at
//   most); the grids where the rows are typed into do not scroll sideways
//   at all;
// - no two different names read alike as cut to a grid column or in the
//   closed text of a box that is not editable;
// - every drop-down list as wide as its longest entry (within the desktop).
// The company's herds, recipes, scenarios, categories, pens, activities and
// a mixer carry names of the length farms use, many beginning and ending
// alike.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QToolButton>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>

#include "CompanyDataGenerator.h"
#include "CellFit.h"
#include "Desktop.h"
#include "FarmNames.h"
#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Icons.h"
#include "core/ui/controls/ComboLists.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/grid/ReportGrid.h"
#include "shell/CompanyCatalog.h"
#include "shell/Dispatch.h"
#include "shell/MdiPrincipal.h"
#include "shell/Panels.h"
#include "shell/Ribbon.h"
#include "shell/ShellHooks.h"
#include "shell/Startup.h"

namespace pellavo::test {
namespace {

using shell::Command;

// ---------------------------------------------------------------------------
// The desktop (setDesktop) and the loop

// Lets pending work (deferred loads, layouts, paints) run for a moment, and
// deletes what was left to the event loop to delete, as the program's own
// loop does between two clicks (a shared screen is dropped that way once
// closed, and the next opening makes it afresh). However slow the machine,
// the loop turns often enough for the layouts to take in what their
// widgets now ask for (one nested layout a turn, see settleLayouts).
void settle(int ms = 40) {
    QElapsedTimer t;
    t.start();
    int turns = 0;
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
        ++turns;
    } while (t.elapsed() < ms || turns < 10);
}

QString shotsFolder(QSize desk) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screen-tour/") +
                        QString::number(desk.width()) + QLatin1Char('x') + QString::number(desk.height());
    QDir().mkpath(dir);
    return dir;
}

// A test before that closed a main window left the program ending: the
// application's exit stays asked for while no loop of its own runs, and every
// modal loop after it would return at once. A turn of the application's loop
// takes the request back.
void clearAskedExit() {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// ---------------------------------------------------------------------------
// The checks: each gives the faults it finds, one text per fault.

QString nameOf(const QWidget* w) {
    QString n = w->objectName();
    if (n.isEmpty()) n = QString::fromLatin1(w->metaObject()->className());
    return n;
}

// Column headings narrower than their caption, in lists that do not scroll
// sideways.
// A grid that fits its columns to its width cuts a heading only where the
// room it has does not hold its columns' headings whole (at 1024, beside a
// frame of a design width): its first letters, the caption whole in the
// tooltip, before it would scroll sideways.
bool mayCutHeadings(const ui::ReportGrid* grid, int deskWidth) { return grid && grid->fitColumnsToWidth() && deskWidth <= 1024; }

QStringList cutHeadingsIn(QWidget* root, int deskWidth) {
    QStringList out;
    for (QAbstractItemView* view : root->findChildren<QAbstractItemView*>()) {
        if (!view->isVisibleTo(root)) continue;
        QHeaderView* h = nullptr;
        if (auto* tree = qobject_cast<QTreeView*>(view)) h = tree->header();
        else if (auto* table = qobject_cast<QTableView*>(view)) h = table->horizontalHeader();
        if (!h || h->isHidden() || !view->model()) continue;
        if (view->horizontalScrollBar()->maximum() > 0) continue;
        auto* grid = qobject_cast<ui::ReportGrid*>(view->parentWidget());
        if (mayCutHeadings(grid, deskWidth)) continue;
        QWidget* owner = grid && grid->view() == view ? static_cast<QWidget*>(grid) : view;
        for (int s = 0; s < h->count(); ++s) {
            if (h->isSectionHidden(s) || h->sectionSize(s) == 0) continue;
            const QString caption = view->model()->headerData(s, Qt::Horizontal).toString();
            if (caption.isEmpty()) continue;
            // A grid's heading may show its caption on two lines.
            const bool cut = owner != view ? !grid->headingShownWhole(s) : h->sectionSize(s) < h->sectionSizeHint(s);
            if (cut)
                out << nameOf(owner) + QStringLiteral(" \"") + caption + QStringLiteral("\" ") +
                           QString::number(h->sectionSize(s)) + QStringLiteral(" < ") +
                           QString::number(h->sectionSizeHint(s));
        }
    }
    return out;
}

// Labels narrower (or, wrapping, lower) than their text.
QStringList cutLabelsIn(QWidget* root) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(root) || l->text().trimmed().isEmpty() || l->width() == 0) continue;
        if (l->parentWidget() && l->parentWidget()->inherits("QToolTip")) continue;
        const QSize hint = l->sizeHint();
        const bool cut = l->wordWrap() ? l->height() < l->heightForWidth(l->width()) : l->width() < hint.width();
        if (cut)
            out << nameOf(l) + QStringLiteral(" \"") + l->text().simplified() + QStringLiteral("\" ") +
                       QString::number(l->width()) + QLatin1Char('x') + QString::number(l->height()) +
                       QStringLiteral(" < ") + QString::number(hint.width()) + QLatin1Char('x') +
                       QString::number(l->wordWrap() ? l->heightForWidth(l->width()) : hint.height());
    }
    return out;
}

// Frames narrower than their title (and what else they need): the title
// runs under the next frame or off the window.
QStringList cutFramesIn(QWidget* root) {
    QStringList out;
    for (QGroupBox* g : root->findChildren<QGroupBox*>()) {
        if (!g->isVisibleTo(root) || g->title().trimmed().isEmpty() || g->width() == 0) continue;
        const int least = g->minimumSizeHint().width();
        if (g->width() < least)
            out << nameOf(g) + QStringLiteral(" \"") + g->title().simplified() + QStringLiteral("\" ") +
                       QString::number(g->width()) + QStringLiteral(" < ") + QString::number(least);
    }
    return out;
}

// The window smaller than its minimum, or larger than the desktop.
QStringList windowSizeFaults(QWidget* window, QSize desk) {
    QStringList out;
    const QSize size = window->size();
    QSize minimum = window->minimumSize();
    if (window->layout()) minimum = minimum.expandedTo(window->minimumSizeHint());
    if (size.width() < minimum.width() || size.height() < minimum.height())
        out << nameOf(window) + QStringLiteral(" ") + QString::number(size.width()) + QLatin1Char('x') +
                   QString::number(size.height()) + QStringLiteral(" < minimum ") +
                   QString::number(minimum.width()) + QLatin1Char('x') + QString::number(minimum.height());
    const QSize outer = window->frameGeometry().size();
    if (window->isWindow() && (outer.width() > desk.width() || outer.height() > desk.height()))
        out << nameOf(window) + QStringLiteral(" ") + QString::number(outer.width()) + QLatin1Char('x') +
                   QString::number(outer.height()) + QStringLiteral(" > desktop");
    return out;
}

// Buttons that Return would press though the screen did not make them its
// default: any push button a dialog may make its default by itself (a box's
// own OK and Cancel left out).
QStringList buttonsTakingReturnIn(QWidget* root) {
    QStringList out;
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(root) || !b->autoDefault()) continue;
        bool box = false;
        for (QWidget* p = b->parentWidget(); p && p != root; p = p->parentWidget())
            box = box || p->inherits("QDialogButtonBox");
        if (!box) out << nameOf(b) + QStringLiteral(" \"") + b->text() + QLatin1Char('"');
    }
    return out;
}

// Icons drawn as numbered tiles: window icon, buttons, menus and the
// pictures the grids' cells and headings name.
QStringList tileIconsIn(QWidget* root) {
    QStringList out;
    auto check = [&](const QIcon& icon, const QString& where) {
        if (ui::isNumberedTile(icon)) out << where;
    };
    check(root->windowIcon(), QStringLiteral("icono de ventana"));
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        check(b->icon(), nameOf(b) + QStringLiteral(" \"") + b->text() + QLatin1Char('"'));
    for (QAction* a : root->findChildren<QAction*>()) check(a->icon(), QStringLiteral("acción \"") + a->text() + QLatin1Char('"'));
    for (QMenu* m : root->findChildren<QMenu*>())
        for (QAction* a : m->actions()) check(a->icon(), QStringLiteral("menú \"") + a->text() + QLatin1Char('"'));
    for (ui::ReportGrid* g : root->findChildren<ui::ReportGrid*>()) {
        QSet<int> ids;
        for (int c = 0; c < g->columnCount(); ++c)
            if (g->column(c)->icon() >= 0) ids << g->column(c)->icon();
        for (int r = 0; r < g->rowCount(); ++r) {
            const ui::ReportRecord* rec = g->row(r).record();
            if (!rec) continue;
            for (int c = 0; c < g->columnCount(); ++c) {
                const ui::ReportItem* item = rec->itemOrNull(g->column(c)->itemIndex());
                if (!item) continue;
                if (item->icon() >= 0) ids << item->icon();
                for (int b = 0; b < item->buttonCount(); ++b)
                    if (item->button(b).icon >= 0) ids << item->button(b).icon;
            }
        }
        for (int id : ids) check(g->icon(id), nameOf(g) + QStringLiteral(" icono ") + QString::number(id));
    }
    return out;
}

// Lists wider than their screen gives them by design, which scroll
// sideways to the columns typed in at their right: the herds list beside
// the herd's detail, which keeps its design width; the feed catalogue, whose
// many columns' headings alone are wider than the window in a large type.
bool wideByDesign(const QWidget* screen, const ui::ReportGrid* g) {
    const QString where = screen->objectName() + QLatin1Char('/') + g->objectName();
    return where == QLatin1String("FrmRodeos/Report") || where == QLatin1String("FrmAlimentos/Report");
}

// Whether a person types in a grid's column (by position), or ticks or
// presses a button in its cells.
bool typedOrPressed(const ui::ReportGrid* g, int p) {
    const ui::ReportColumn* c = g->column(p);
    bool typed = g->allowEdit() && c->editable();
    for (int r = 0; r < g->rowCount() && !typed; ++r) {
        const ui::ReportRecord* rec = g->row(r).record();
        const ui::ReportItem* item = rec ? rec->itemOrNull(c->itemIndex()) : nullptr;
        typed = item && (item->buttonCount() > 0 || (item->hasCheckbox() && item->editable()));
    }
    return typed;
}

// Headings of the columns a person types in, ticks or presses a button in
// that do not show their whole caption (on one line, or on two where the
// grid's headings wrap).
QStringList typedHeadingsCut(QWidget* root, int deskWidth) {
    QStringList out;
    for (ui::ReportGrid* g : root->findChildren<ui::ReportGrid*>()) {
        if (!g->isVisibleTo(root) || mayCutHeadings(g, deskWidth)) continue;
        const QHeaderView* h = g->view()->header();
        if (h->isHidden()) continue;
        for (int p = 0; p < g->columnCount(); ++p) {
            const ui::ReportColumn* c = g->column(p);
            if (!c->visible() || h->isSectionHidden(p) || h->sectionSize(p) == 0 || c->caption().isEmpty()) continue;
            if (typedOrPressed(g, p) && !g->headingShownWhole(p))
                out << nameOf(g) + QStringLiteral(" \"") + c->caption() + QStringLiteral("\" ") +
                           QString::number(h->sectionSize(p));
        }
    }
    return out;
}

// Different names that read alike as shown: cut texts of one grid column,
// and the closed texts of a box that is not editable, each of its entries
// chosen in turn.
QStringList namesAlikeIn(QWidget* root) {
    QStringList out;
    for (ui::ReportGrid* g : root->findChildren<ui::ReportGrid*>())
        if (g->isVisibleTo(root))
            for (const QString& f : cutTextsAlike(*g)) out << nameOf(g) + QStringLiteral(" ") + f;
    for (QComboBox* c : root->findChildren<QComboBox*>()) {
        if (!c->isVisibleTo(root) || c->isEditable() || c->count() < 2) continue;
        const QStringList shown = ui::closedTexts(c);
        for (int i = 0; i < shown.size(); ++i)
            for (int j = 0; j < i; ++j)
                if (shown[i] == shown[j] && c->itemText(i) != c->itemText(j))
                    out << nameOf(c) + QStringLiteral(" \"") + shown[i] + QStringLiteral("\" for ") + c->itemText(i) +
                               QStringLiteral(" / ") + c->itemText(j);
    }
    return out;
}

// Columns of the grids that a person types in, ticks or presses a button in
// and that do not lie whole inside their grid as it is scrolled now.
QStringList typedColumnsOutside(QWidget* root) {
    QStringList out;
    for (ui::ReportGrid* g : root->findChildren<ui::ReportGrid*>()) {
        if (!g->isVisibleTo(root) || wideByDesign(root, g)) continue;
        const QTreeView* v = g->view();
        const QHeaderView* h = v->header();
        for (int p = 0; p < g->columnCount(); ++p) {
            const ui::ReportColumn* c = g->column(p);
            if (!c->visible() || h->isSectionHidden(p) || h->sectionSize(p) == 0) continue;
            const bool typed = typedOrPressed(g, p);
            const int left = h->sectionViewportPosition(p);
            if (typed && (left < 0 || left + h->sectionSize(p) > v->viewport()->width()))
                out << nameOf(g) + QStringLiteral(" \"") + c->caption() + QStringLiteral("\" ") +
                           QString::number(left) + QLatin1Char('+') + QString::number(h->sectionSize(p)) +
                           QStringLiteral(" > ") + QString::number(v->viewport()->width());
        }
    }
    return out;
}

// The grids whose rows are typed into, by screen: they keep all their
// columns inside them, cutting long names instead.
const std::map<QString, QStringList>& typedGrids() {
    static const std::map<QString, QStringList> grids{
        {QStringLiteral("FrmViajes"), {"ReportR", "ReportC", "ReportSB", "ReportOP", "ReportV"}},
        {QStringLiteral("FrmRodeos"), {"ReportA", "ReportDist"}},
        {QStringLiteral("FrmComederos"), {"Report"}},
        {QStringLiteral("FrmMixers"), {"Report"}},
        {QStringLiteral("FrmRecetas"), {"Report", "ReportA"}},
        {QStringLiteral("FrmProyStk"), {"Report", "ReportRe"}}};
    return grids;
}

QStringList typedGridsScrollingSideways(QWidget* screen) {
    QStringList out;
    const auto it = typedGrids().find(screen->objectName());
    if (it == typedGrids().end()) return out;
    for (const QString& name : it->second) {
        auto* g = screen->findChild<ui::ReportGrid*>(name);
        if (!g) {
            out << name + QStringLiteral(" missing");
        } else if (g->isVisibleTo(screen)) {
            for (const QString& f : columnsNotInside(*g)) out << name + QStringLiteral(": ") + f;
        }
    }
    return out;
}

// Date boxes whose date does not show whole beside its arrow (a 5 and a 6
// look alike with the right of the last figure hidden): the line edit's
// room against the widest date of the year.
QStringList datesCutIn(QWidget* root) {
    QStringList out;
    for (QDateTimeEdit* d : root->findChildren<QDateTimeEdit*>()) {
        if (!d->isVisibleTo(root)) continue;
        auto* field = d->findChild<QLineEdit*>();
        if (!field) continue;
        const QMargins m = field->textMargins();
        // The line edit keeps 2 pixels each side of its text.
        const int room = field->contentsRect().width() - m.left() - m.right() - 4;
        const int wanted = field->fontMetrics().horizontalAdvance(
            QDateTime(QDate(2028, 12, 28), QTime(23, 58, 58)).toString(d->displayFormat()));
        if (wanted > room)
            out << nameOf(d) + QStringLiteral(" ") + QString::number(room) + QStringLiteral(" < ") +
                       QString::number(wanted);
    }
    return out;
}

// Drop-down lists narrower than their longest entry (unless as wide as the
// desktop), each opened and closed again.
QStringList narrowListsIn(QWidget* root) {
    QStringList out;
    for (QComboBox* c : root->findChildren<QComboBox*>()) {
        if (!c->isVisibleTo(root) || c->count() == 0) continue;
        c->showPopup();
        QCoreApplication::processEvents();
        QAbstractItemView* list = c->view();
        QWidget* popup = list->window();
        if (popup->isVisible()) {
            const int longest = list->sizeHintForColumn(0);
            const QRect room = c->screen()->availableGeometry();
            if (list->viewport()->width() < longest && popup->frameGeometry().width() < room.width() - 2)
                out << nameOf(c) + QStringLiteral(" ") + QString::number(list->viewport()->width()) +
                           QStringLiteral(" < ") + QString::number(longest);
        }
        c->hidePopup();
        QCoreApplication::processEvents();
    }
    return out;
}

// The first steps a person takes on the screens whose grids fill only then,
// by mouse and keyboard: on the herd screen a click on a long-named herd;
// on the recipes screen a click on a long-named recipe and "Modificar"; in
// the trip window "Agregar", a scenario chosen and "Insertar Registro".
void firstSteps(QWidget* screen) {
    const QString name = screen->objectName();
    if (name == QLatin1String("FrmRecetas")) {
        auto* recetas = screen->findChild<ui::ReportGrid*>(QStringLiteral("Report"));
        ASSERT_TRUE(recetas);
        ASSERT_GT(recetas->rowCount(), 0);
        ASSERT_GE(recetas->row(0).text(1).size(), 30);
        QTest::mouseClick(recetas->view()->viewport(), Qt::LeftButton, {}, cellRect(*recetas, 0, 1).center());
        for (QPushButton* b : screen->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Modificar")) QTest::mouseClick(b, Qt::LeftButton);
    } else if (name == QLatin1String("FrmRodeos")) {
        auto* herds = screen->findChild<ui::ReportGrid*>(QStringLiteral("Report"));
        ASSERT_TRUE(herds);
        for (int r = 0; r < herds->rowCount(); ++r) {
            if (herds->row(r).text(1).size() < 30) continue;
            QTest::mouseClick(herds->view()->viewport(), Qt::LeftButton, {}, cellRect(*herds, r, 0).center());
            break;
        }
    } else if (name == QLatin1String("FrmViajes")) {
        auto* agregar = screen->findChild<QPushButton*>(QStringLiteral("cmdagregar"));
        auto* escenario = screen->findChild<QComboBox*>(QStringLiteral("CmbEscenario"));
        auto* insertar = screen->findChild<QPushButton*>(QStringLiteral("CmdInsert"));
        ASSERT_TRUE(agregar && escenario && insertar);
        QTest::mouseClick(agregar, Qt::LeftButton);
        escenario->setFocus();
        QTest::keyClick(escenario, Qt::Key_Down);
        QTest::mouseClick(insertar, Qt::LeftButton);
    } else {
        return;
    }
    settle(120);
}

// ---------------------------------------------------------------------------
// The fixture: one small company and the screens of the program, shared by
// the whole tour; one main window per desktop.

struct Stop {
    QString key;  // the entry's key, or the control id as text
    int id = 0;   // control id (keyed entries: 0)
};

std::vector<Stop> tourStops() {
    std::vector<Stop> stops;
    for (const QString& key : shell::dispatchKeys())
        if (key != QLatin1String("cu")) stops.push_back({key, 0});  // change of user: the login window's own tests
    for (int id : shell::dispatchScreenIds()) stops.push_back({QString::number(id), id});
    return stops;
}

void PrintTo(const Stop& s, std::ostream* os) { *os << s.key.toStdString(); }

// Desktops: 1024x768 and 1366x768, by their width.
QSize desktop(int width) { return QSize(width, 768); }

class TourFixture : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<ProgramDir>();
        s_messages = std::make_unique<ui::ScopedScriptedMessages>();
        bench::CompanyDataOptions o;
        o.feeds = 14;
        o.concentrates = 3;
        o.componentsPerConcentrate = 4;
        o.mixes = 1;
        o.lotsPerFeed = 2;
        o.years = 1;
        o.tripsPerDay = 2;
        o.loadsPerTrip = 4;
        o.unloadsPerTrip = 2;
        o.purchasesPerWeek = 1;
        o.corrections = 20;
        o.recipes = 6;
        o.historyVersions = 10;
        o.herds = 12;
        o.scenarios = 2;
        o.activities = 3;
        o.categories = 4;
        o.pens = 6;
        o.plannedTrips = 4;
        o.unloadsPerPlannedTrip = 3;
        o.leftovers = 2;
        o.milkingYears = 1;
        o.milkedHerds = 4;
        o.mixers = 2;
        o.users = 4;
        o.operators = 2;
        o.reports = 1;
        o.childReportsPerReport = 1;
        o.lastDay = QDate::currentDate().addDays(-1);
        s_company = bench::makeCompanyDataFile(o);
        // Names of the length farms use, many beginning alike and ending
        // alike, some differing only in their middle or at their end: the
        // herds as a feedlot names its lots (FarmNames.h), recipes,
        // scenarios and pens that part in one word. The long-named herds unload in a trip of each of the
        // two recipes that differ only in their middle, and the first two herds in
        // a trip of each scenario, so that the herd screen's distribution
        // shows both recipes and a total for each scenario.
        for (int id = 1; id <= o.herds; ++id)
            s_company->conn->execute(QStringLiteral("update rodeos set descripcion = ? where id = ?"),
                                     {farmHerd(id), QString::number(id)});
        for (const char* sql : {
                 "update dietas set descripcion = 'Dieta de terminación con silaje de maíz' where id_dieta = 1",
                 "update dietas set descripcion = 'Dieta de terminación con grano húmedo' where id_dieta = 2",
                 "update dietas set descripcion = 'Dieta de recría con silaje de maíz' where id_dieta = 3",
                 "update dietas set descripcion = 'Dieta de recría con silaje de sorgo' where id_dieta = 4",
                 "update dietas set descripcion = 'Dieta de recría con silaje de maíz y expeller' where id_dieta = 5",
                 "insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) values (1, '4', 25, 4, -1), "
                 "(3, '1', 25, 4, -1), (3, '2', 25, 5, -1), (3, '3', 25, 6, -1), (3, '4', 25, 7, -1), "
                 "(2, '1', 25, 4, -1), (2, '2', 25, 5, -1)",
                 "update viajes set descripcion = (select d.descripcion from dietas d where d.id_dieta = viajes.receta)",
                 "update escenarios set descripcion = 'Escenario de Primavera con pasto' where id = 1",
                 "update escenarios set descripcion = 'Escenario de Verano con pasto' where id = 2",
                 "insert into escenarios (id, descripcion) values (3, 'Escenario de Verano con silaje'), "
                 "(4, 'Escenario de Verano con silaje y grano')",
                 "update categorias_hacienda set categoria = 'Vaquillonas de reposición preñadas lote 1' where id_cat = 1",
                 "update categorias_hacienda set categoria = 'Vaquillonas de reposición preñadas lote 2' where id_cat = 2",
                 "update actividad set descripcion = 'Vacas en ordeñe de alta producción' where id = 1",
                 "update corral set descripcion = 'Corral 12 norte' where id_corral = 1",
                 "update corral set descripcion = 'Corral 14 norte' where id_corral = 2",
                 "update corral set descripcion = 'Corral 12 sur' where id_corral = 3",
                 "update corral set descripcion = 'Corral del sector norte 12' where id_corral = 4",
                 "update corral set descripcion = 'Corral del sector norte 14' where id_corral = 5",
                 "update Mixers set nombre = 'Mixer vertical de doble sinfín 24 m3' where Id = (select min(Id) from Mixers)"})
            s_company->conn->execute(QString::fromUtf8(sql));
        s_company->conn->close();

        // The program as it starts over that company, whatever the tests
        // before left in the dispatch, the hooks and the globals.
        clearAskedExit();
        G() = Globals();
        G().Conexion_Principal = db::openSqlite(s_company->path);
        G().Ruta_Base = s_company->path;
        G().Perfil_Usuario = 1;
        G().Nombre_Usuario = QStringLiteral("Juan, Perez");
        // The main window with its panels: the stock alarm (by the days of
        // stock the last day of trips leaves, against thresholds that put
        // the small company's foods at every level), the operators' scores
        // and the chart.
        G().Conexion_Principal->execute(QStringLiteral(
            "update mi_empresa set ala_stk = -1, ala_punt = -1, ala_suc = -1, usa_umbral_stk = -1, "
            "Ala_Stock_Real = -1, sin_stk = 400, stk_muy_bajo = 450, stk_bajo = 600, stk_ok = 1000"));
        shell::clearScreens();
        shell::shellHooks() = shell::ShellHooks{};
        shell::installCompanyCatalog();
        shell::installScreens();
        // Nothing leaves the machine: no site probe, no update check, no
        // cloud synchronisation from the start-up timer.
        shell::shellHooks().Sitio_Disponible = [] { return false; };
        shell::shellHooks().Buscar_Actualizaciones = [] {};
        shell::shellHooks().Sincronizar_Produccion = [](bool) {};
        shell::shellHooks().Terminar = [] {};
        s_desktop = QGuiApplication::primaryScreen()->availableGeometry().size();
    }

    static void TearDownTestSuite() {
        s_windows.clear();
        setDesktop(s_desktop);  // the platform's own for the tests after
        shell::clearScreens();
        shell::shellHooks() = shell::ShellHooks{};
        if (G().Conexion_Principal) G().Conexion_Principal->close();
        G() = Globals();
        s_company.reset();
        s_messages.reset();
        s_dir.reset();
    }

protected:
    shell::MdiPrincipal& mainWindow(QSize desk) {
        setDesktop(desk);
        const QString key = QString::number(desk.width());
        // One main window up at a time: the other desktop's is hidden.
        for (auto& [other, window] : s_windows)
            if (other != key) window->hide();
        auto it = s_windows.find(key);
        if (it == s_windows.end()) {
            auto w = std::make_unique<shell::MdiPrincipal>();
            w->Form_Load();
            it = s_windows.emplace(key, std::move(w)).first;
        }
        shell::MdiPrincipal& w = *it->second;
        w.setGeometry(QRect(QPoint(0, 0), desk));
        w.show();
        settle();
        return w;
    }

    static std::unique_ptr<ProgramDir> s_dir;
    static std::unique_ptr<ui::ScopedScriptedMessages> s_messages;
    static std::unique_ptr<bench::CompanyDataFile> s_company;
    static std::map<QString, std::unique_ptr<shell::MdiPrincipal>> s_windows;
    static QSize s_desktop;
};

std::unique_ptr<ProgramDir> TourFixture::s_dir;
std::unique_ptr<ui::ScopedScriptedMessages> TourFixture::s_messages;
std::unique_ptr<bench::CompanyDataFile> TourFixture::s_company;
std::map<QString, std::unique_ptr<shell::MdiPrincipal>> TourFixture::s_windows;
QSize TourFixture::s_desktop;

class ScreenTour : public TourFixture, public ::testing::WithParamInterface<std::tuple<Stop, int>> {};

// Checks one fault list.
void expectNone(const QString& check, const QString& key, QSize desk, const QStringList& faults) {
    const QString where = check + QLatin1Char(':') + key + QLatin1Char(':') + QString::number(desk.width());
    EXPECT_TRUE(faults.isEmpty()) << where.toStdString() << ": " << faults.join(QStringLiteral("; ")).toStdString();
}

// Opens the stop's screen through the main window's dispatch, as a click on
// its ribbon entry does, and hands it to look while it is up: the screen,
// what to take a picture of and the window it stands in (a top-level
// window, or a child window of the main window's area). A modal screen is
// closed after, with anything modal it leaves behind; a modeless one too.
// False when no window opened.
bool openStop(shell::MdiPrincipal& w, const Stop& stop,
              const std::function<void(QWidget* screen, QWidget* picture, QWidget* window)>& look) {
    Command c;
    c.id = stop.id ? stop.id : 9000;
    c.key = stop.id ? QString() : stop.key;
    if (stop.key == QLatin1String("reportes")) {
        // A report button: its caption is the report's name, its id the icon.
        const QVariantList r = firstRow(*G().Conexion_Principal,
                                        QStringLiteral("select Nombre, Icono from reportes order by id"));
        EXPECT_EQ(r.size(), 2);
        if (r.size() != 2) return false;
        c.key.clear();
        c.parameter = QStringLiteral("reportes");
        c.caption = r.at(0).toString();
        c.id = r.at(1).toInt();
    }

    // Windows up before the command (a screen the program keeps, hidden,
    // is not among them). Held by guarded pointers: one of them deleted
    // meanwhile may leave its address to the screen the command opens.
    QList<QPointer<QWidget>> before;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible()) before << top;
    const auto wasUp = [&before](QWidget* w) {
        return std::any_of(before.cbegin(), before.cend(), [w](const QPointer<QWidget>& p) { return p && p == w; });
    };
    const int subWindowsBefore = int(w.mdi->subWindowList().size());
    bool looked = false;
    auto lookAt = [&](QWidget* screen, QWidget* picture) {
        looked = true;
        settle(120);
        QWidget* window = screen->window();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(screen->parentWidget())) window = sub;
        look(screen, picture, window);
    };

    // A modal screen is looked at while it is up, then closed; anything
    // modal it leaves behind is closed too.
    QTimer poll;
    poll.setInterval(15);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || wasUp(modal) || !modal->isVisible()) return;
        QPointer<QWidget> guard(modal);
        if (!looked) lookAt(modal, modal);
        if (guard) guard->close();
        if (guard && guard->isVisible()) {
            if (auto* d = qobject_cast<QDialog*>(guard.data())) d->reject();
            else guard->hide();
        }
    });
    poll.start();
    w.Execute(c);
    poll.stop();
    settle();

    if (!looked) {
        // Modeless: a window of the main window's area, or a tool window.
        const QList<QMdiSubWindow*> subs = w.mdi->subWindowList();
        if (int(subs.size()) > subWindowsBefore) {
            QMdiSubWindow* sub = subs.last();
            lookAt(sub->widget(), &w);
            sub->close();
        } else {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (!wasUp(top) && top->isVisible() && top != &w) {
                    lookAt(top, top);
                    top->close();
                    break;
                }
        }
    }
    settle();
    return looked;
}

bool registeredStop(const Stop& stop) {
    return stop.id ? shell::registeredScreen(stop.id) : shell::registeredScreen(stop.key);
}

TEST_P(ScreenTour, OpensWholeAndReadable) {
    const Stop& stop = std::get<0>(GetParam());
    const QSize desk = desktop(std::get<1>(GetParam()));
    shell::MdiPrincipal& w = mainWindow(desk);
    ASSERT_TRUE(registeredStop(stop)) << "no screen for " << stop.key.toStdString();
    (*s_messages)->clear();
    const QString file = shotsFolder(desk) + QLatin1Char('/') + stop.key + QStringLiteral(".png");
    const bool looked = openStop(w, stop, [&](QWidget* screen, QWidget* picture, QWidget* window) {
        picture->grab().save(file);
        expectNone(QStringLiteral("encabezados"), stop.key, desk, cutHeadingsIn(screen, desk.width()));
        expectNone(QStringLiteral("etiquetas"), stop.key, desk, cutLabelsIn(screen));
        expectNone(QStringLiteral("marcos"), stop.key, desk, cutFramesIn(screen));
        expectNone(QStringLiteral("tamaño"), stop.key, desk, windowSizeFaults(window, desk));
        expectNone(QStringLiteral("iconos"), stop.key, desk, tileIconsIn(screen));
        expectNone(QStringLiteral("intro"), stop.key, desk, buttonsTakingReturnIn(screen));
    });
    EXPECT_TRUE(looked) << stop.key.toStdString() << " opened no window; messages: "
                        << (*s_messages)->messageTexts().join(QStringLiteral(" | ")).toStdString();
}

// The looks of the offices' desktops: Fusion and the Windows style, in 9,
// 10 and 12 points; each also under a smaller type resolution
// (QT_FONT_DPI 80 and 72, which Qt reads once, when the program starts: the
// suites named for them run in a process of their own under it).
constexpr DesktopLook kTourLooks[] = {{"fusion", 9, "fusion9"},   {"fusion", 10, "fusion10"},
                                      {"fusion", 12, "fusion12"}, {"windows", 9, "windows9"},
                                      {"windows", 10, "windows10"}, {"windows", 12, "windows12"}};
constexpr int kSmallest = 0;  // Fusion in 9 points
constexpr int kLargest = 5;   // the Windows style in 12 points

// The screens whose grids and boxes show the long names: the trip editor,
// the herd screen, the readings screen, the categories and pens editors.
const QStringList& namedScreens() {
    static const QStringList keys{QStringLiteral("pres"), QStringLiteral("hac"), QStringLiteral("lec"),
                                  QStringLiteral("categorias"), QStringLiteral("corrales")};
    return keys;
}

struct FitCase {
    int dpi = 96;  // the type resolution
    int look = 0;  // index into kTourLooks
    int width = 1024;
    Stop stop;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.dpi << " dpi, " << kTourLooks[c.look].name << ", " << c.width << ", " << c.stop.key.toStdString();
}

// Every screen at the two ends of the type's size (the largest at the usual
// resolution, the smallest at the lowest), on both desktops; the named
// screens in every look and size at every resolution. The CI machine runs
// the whole suite twice, the checked build several times slower.
std::vector<FitCase> fitCases(int dpi) {
    std::vector<FitCase> out;
    const auto add = [&](int look, bool named) {
        for (const int width : {1024, 1366})
            for (const Stop& stop : tourStops())
                if (namedScreens().contains(stop.key) == named) out.push_back({dpi, look, width, stop});
    };
    for (int look = 0; look < int(std::size(kTourLooks)); ++look) {
        const bool allScreens = (dpi == 96 && (look == kSmallest || look == kLargest)) || (dpi == 72 && look == kSmallest);
        add(look, true);
        if (allScreens) add(look, false);
    }
    return out;
}

// Every desktop size and look: every screen opens with every button inside
// the room it opens in (the desktop's available area, or the main window's
// area for a child window), and the least size its content needs fits that
// room, frame included. After its first steps, every column typed in lies
// inside its grid with its heading whole (on two lines at most), the grids
// typed into do not scroll sideways, no two different names read alike in
// a grid column or in a box that is not editable, and every drop-down list
// shows its longest entry.
class ScreenFit : public TourFixture, public ::testing::WithParamInterface<FitCase> {
public:
    static void TearDownTestSuite() {
        s_look.reset();
        s_lookIndex = -1;
        TourFixture::TearDownTestSuite();
    }

protected:
    // The look of the parameter, kept from one screen to the next (the
    // screens of one look run in a row).
    static void useLook(int index) {
        if (s_lookIndex == index) return;
        s_look.reset();
        s_look = std::make_unique<ScopedDesktopLook>(kTourLooks[index]);
        s_lookIndex = index;
    }
    static std::unique_ptr<ScopedDesktopLook> s_look;
    static int s_lookIndex;
};

std::unique_ptr<ScopedDesktopLook> ScreenFit::s_look;
int ScreenFit::s_lookIndex = -1;

TEST_P(ScreenFit, EveryButtonAndTypedColumnInside) {
    const FitCase& c = GetParam();
    const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
    if ((dpi ? dpi : 96) != c.dpi) GTEST_SKIP() << "runs with QT_FONT_DPI=" << c.dpi;
    const DesktopLook& look = kTourLooks[c.look];
    const Stop& stop = c.stop;
    useLook(c.look);
    const QSize desk = desktop(c.width);
    shell::MdiPrincipal& w = mainWindow(desk);
    ASSERT_TRUE(registeredStop(stop)) << "no screen for " << stop.key.toStdString();
    const QString where =
        (c.dpi == 96 ? QString() : QString::number(c.dpi) + QStringLiteral("dpi-")) + QString::fromLatin1(look.name);
    const bool looked = openStop(w, stop, [&](QWidget* screen, QWidget*, QWidget* window) {
        firstSteps(screen);
        const bool child = qobject_cast<QMdiSubWindow*>(window) != nullptr;
        const QRect room = child ? QRect(w.mdi->viewport()->mapToGlobal(QPoint(0, 0)), w.mdi->viewport()->size())
                                 : window->screen()->availableGeometry();
        window->grab().save(shotsFolder(desk) + QLatin1Char('/') + where + QLatin1Char('-') + stop.key +
                            QStringLiteral(".png"));
        expectNone(QStringLiteral("botones ") + where, stop.key, desk, buttonsOutside(window, room));
        QSize least = window->minimumSize();
        if (window->layout()) least = least.expandedTo(window->minimumSizeHint());
        const QSize frame = window->frameGeometry().size() - window->size();
        QStringList faults;
        if (least.width() + frame.width() > room.width() || least.height() + frame.height() > room.height())
            faults << nameOf(window) + QStringLiteral(" ") + QString::number(least.width()) + QLatin1Char('x') +
                          QString::number(least.height()) + QStringLiteral(" + marco > ") +
                          QString::number(room.width()) + QLatin1Char('x') + QString::number(room.height());
        expectNone(QStringLiteral("mínimo ") + where, stop.key, desk, faults);
        expectNone(QStringLiteral("columnas ") + where, stop.key, desk, typedColumnsOutside(screen));
        expectNone(QStringLiteral("encabezados ") + where, stop.key, desk, typedHeadingsCut(screen, desk.width()));
        expectNone(QStringLiteral("grillas ") + where, stop.key, desk, typedGridsScrollingSideways(screen));
        expectNone(QStringLiteral("parecidos ") + where, stop.key, desk, namesAlikeIn(screen));
        expectNone(QStringLiteral("fechas ") + where, stop.key, desk, datesCutIn(window));
        // The lists of every combo box are widened by one shared helper;
        // this check holds once it reaches the combo boxes of every screen.
        expectNone(QStringLiteral("listas ") + where, stop.key, desk, narrowListsIn(screen));
    });
    EXPECT_TRUE(looked) << stop.key.toStdString() << " opened no window";
}

std::string stopName(const ::testing::TestParamInfo<std::tuple<Stop, int>>& info) {
    const Stop& s = std::get<0>(info.param);
    const QString n = s.id ? QStringLiteral("id") + s.key : s.key;
    return QString(n + QLatin1Char('_') + QString::number(std::get<1>(info.param))).toStdString();
}

// The ribbon, tab by tab, and its pop-up menus: pictures and icons.
using RibbonTour = TourFixture;

TEST_F(RibbonTour, EveryEntryShowsItsIcon) {
    for (int width : {1024, 1366}) {
        const QSize desk = desktop(width);
        shell::MdiPrincipal& w = mainWindow(desk);
        shell::Ribbon* ribbon = w.CommandBars;
        for (int tab = 0; tab < ribbon->count(); ++tab) {
            ribbon->setCurrentIndex(tab);
            settle();
            const QString caption = ribbon->tabText(tab).remove(QLatin1Char('&'));
            SCOPED_TRACE(caption.toStdString());
            w.grab(QRect(QPoint(0, 0), QSize(desk.width(), ribbon->height()))).save(
                shotsFolder(desk) + QStringLiteral("/cinta-") + QString::number(tab + 1) + QLatin1Char('-') +
                caption + QStringLiteral(".png"));
            QWidget* page = ribbon->widget(tab);
            // The whole tab fits the window: no entry behind the edge.
            EXPECT_LE(page->sizeHint().width(), ribbon->width()) << caption.toStdString();
            for (QToolButton* b : page->findChildren<QToolButton*>()) {
                EXPECT_FALSE(b->icon().isNull()) << b->text().toStdString();
                EXPECT_FALSE(ui::isNumberedTile(b->icon())) << b->text().toStdString();
                if (QMenu* m = b->menu()) {
                    for (QAction* a : m->actions()) {
                        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
                        EXPECT_FALSE(ui::isNumberedTile(a->icon())) << a->text().toStdString();
                    }
                    m->popup(b->mapToGlobal(QPoint(0, b->height())));
                    settle();
                    m->grab().save(shotsFolder(desk) + QStringLiteral("/cinta-") + QString::number(tab + 1) +
                                   QLatin1Char('-') + b->text() + QStringLiteral(".png"));
                    m->hide();
                }
            }
        }
        ribbon->setCurrentIndex(0);
    }
}

// The main window's stock alarm: each food's level (enough, low, very low,
// none) shown by its own picture.
TEST_F(RibbonTour, StockAlarmShowsEachLevelByItsPicture) {
    for (int width : {1024, 1366}) {
        const QSize desk = desktop(width);
        shell::MdiPrincipal& w = mainWindow(desk);
        w.Ubicar_Paneles();
        w.Pasada_Alarma();
        settle();
        ASSERT_TRUE(w.FrAlaStock->isVisible());
        ASSERT_GT(w.Report->recordCount(), 0);
        w.grab().save(shotsFolder(desk) + QStringLiteral("/alarma-de-stock.png"));
        QSet<int> levels;
        for (int r = 0; r < w.Report->recordCount(); ++r) {
            const int level = w.Report->record(r)->item(0)->icon();
            SCOPED_TRACE(w.Report->record(r)->text(0).toStdString());
            EXPECT_GE(level, 1);
            EXPECT_LE(level, 4);
            levels << level;
            EXPECT_FALSE(ui::isNumberedTile(w.Report->icon(level)));
        }
        for (int level = 1; level <= 4; ++level) {
            EXPECT_FALSE(w.Report->icon(level).isNull()) << level;
            EXPECT_FALSE(ui::isNumberedTile(w.Report->icon(level))) << level;
        }
        EXPECT_EQ(tileIconsIn(&w), QStringList());
        EXPECT_EQ(levels.size(), 4) << "the thresholds put a food at every level";
    }
    // The four pictures, enough to none, at the panel's size and larger.
    QPixmap sheet(4 * 56, 80);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    int x = 0;
    for (int level : {1, 4, 2, 3}) {
        const QIcon icon = ui::programIcon(ui::ImageSet::Alarm, level, QSize(16, 16));
        p.drawPixmap(x + 20, 4, icon.pixmap(16, 16));
        p.drawPixmap(x + 4, 28, icon.pixmap(48, 48));
        x += 56;
    }
    p.end();
    sheet.save(shotsFolder(desktop(1024)) + QStringLiteral("/niveles-de-stock.png"));
}

std::string fitName(const ::testing::TestParamInfo<FitCase>& info) {
    const Stop& s = info.param.stop;
    const QString n = s.id ? QStringLiteral("id") + s.key : s.key;
    return QString(QString::fromLatin1(kTourLooks[info.param.look].name) + QLatin1Char('_') +
                   QString::number(info.param.width) + QLatin1Char('_') + n)
        .toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, ScreenFit, ::testing::ValuesIn(fitCases(96)), fitName);
INSTANTIATE_TEST_SUITE_P(FontDpi80, ScreenFit, ::testing::ValuesIn(fitCases(80)), fitName);
INSTANTIATE_TEST_SUITE_P(FontDpi72, ScreenFit, ::testing::ValuesIn(fitCases(72)), fitName);

INSTANTIATE_TEST_SUITE_P(Desktops, ScreenTour,
                         ::testing::Combine(::testing::ValuesIn(tourStops()),
                                            ::testing::Values(1024, 1366)),
                         stopName);

}  // namespace
}  // namespace pellavo::test
