// Where screens open: child windows of the main window's area at their
// design size, bounded by the area, centred, never smaller than their
// content; top-level screens within the desktop and never smaller than
// their content.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtGui/QAction>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QPushButton>

#include "core/ui/WindowPlacement.h"

using namespace pellavo;

namespace {

// A screen laid out by hand, as the report window is: no layout, a least
// size of its own.
class HandLaid : public QWidget {
public:
    explicit HandLaid(const QSize& design) {
        auto* b = new QPushButton(QStringLiteral("Salir"), this);
        b->setGeometry(10, 10, 80, 26);
        resize(design);
    }
    QSize minimumSizeHint() const override { return {500, 300}; }
};

// A screen with a layout: labels and boxes.
QWidget* laidOut() {
    auto* w = new QWidget;
    auto* g = new QGridLayout(w);
    for (int i = 0; i < 6; ++i) {
        g->addWidget(new QLabel(QStringLiteral("Descripción del campo %1:").arg(i)), i, 0);
        g->addWidget(new QLineEdit, i, 1);
    }
    return w;
}

}  // namespace

TEST(WindowPlacement, ChildWindowsOpenAtTheirDesignSizeCentredAndNeverBelowTheirContent) {
    struct Case {
        QSize area;
        QSize design;
        QSize shown;  // the screen inside the frame
    };
    const Case cases[] = {
        {{1366, 620}, {1116, 692}, {1116, 0}},  // height bounded by the area
        {{1024, 620}, {1116, 692}, {0, 0}},     // both bounded
        {{700, 320}, {1116, 692}, {0, 0}},      // bounded, still above its least
        {{400, 200}, {1116, 692}, {500, 300}},  // the least wins over the area
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.width() << "x" << c.area.height());
        QMdiArea area;
        area.resize(c.area);
        area.show();
        QCoreApplication::processEvents();
        auto* screen = new HandLaid(c.design);
        QMdiSubWindow* sub = ui::showInArea(&area, screen);
        QCoreApplication::processEvents();
        const QSize room = area.viewport()->size();
        const QMargins m = sub->contentsMargins();
        const QSize frame(m.left() + m.right(), m.top() + m.bottom());
        const QSize want = c.design.boundedTo(room - frame).expandedTo(QSize(500, 300));
        EXPECT_EQ(screen->size(), want);
        if (c.shown.width()) { EXPECT_EQ(screen->width(), c.shown.width()); }
        if (c.shown.height()) { EXPECT_EQ(screen->height(), c.shown.height()); }
        EXPECT_FALSE(ui::smallerThanContent(screen));
        if (sub->width() <= room.width()) { EXPECT_EQ(sub->x(), (room.width() - sub->width()) / 2); }
        if (sub->height() <= room.height()) { EXPECT_EQ(sub->y(), (room.height() - sub->height()) / 2); }
        // Dragging its edge cannot make it smaller than its content.
        sub->resize(40, 40);
        QCoreApplication::processEvents();
        EXPECT_FALSE(ui::smallerThanContent(screen)) << screen->width() << "x" << screen->height();
        // Shown again: the same window, only raised.
        EXPECT_EQ(ui::showInArea(&area, screen), sub);
    }

    // A laid-out screen that gave itself no size opens at its size hint.
    QMdiArea area;
    area.resize(1024, 600);
    area.show();
    QWidget* form = laidOut();
    ui::showInArea(&area, form);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->size(), form->sizeHint());
    EXPECT_FALSE(ui::smallerThanContent(form));
}

// A child window of the area has the title-bar buttons its screen states: a
// screen without a minimise button gets none from its frame, nor a
// "Minimizar" in the frame's menu; a screen that states none gets them all.
TEST(WindowPlacement, ChildWindowsCarryTheButtonsTheirScreenStates) {
    QMdiArea area;
    area.resize(1024, 600);
    area.show();
    auto* noMinimise = new HandLaid({600, 400});
    noMinimise->setWindowFlags(Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                               Qt::WindowCloseButtonHint);
    QMdiSubWindow* sub = ui::showInArea(&area, noMinimise);
    QCoreApplication::processEvents();
    EXPECT_FALSE(sub->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(sub->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(sub->windowFlags() & Qt::WindowCloseButtonHint);
    QStringList menu;
    for (const QAction* a : sub->systemMenu()->actions())
        if (a->isVisible()) menu << a->text().remove(QLatin1Char('&'));
    EXPECT_FALSE(menu.join(QLatin1Char('|')).contains(QStringLiteral("Minim"))) << menu.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(menu.join(QLatin1Char('|')).contains(QStringLiteral("Maxim"))) << menu.join(QLatin1Char('|')).toStdString();

    QMdiSubWindow* plain = ui::showInArea(&area, new HandLaid({600, 400}));
    EXPECT_TRUE(plain->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(plain->windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST(WindowPlacement, TopLevelScreensGrowToTheirContent) {
    HandLaid small({200, 100});
    EXPECT_TRUE(ui::smallerThanContent(&small));
    ui::fitWindowToContent(&small);
    EXPECT_EQ(small.size(), QSize(500, 300));
    EXPECT_FALSE(ui::smallerThanContent(&small));

    std::unique_ptr<QWidget> form(laidOut());
    form->resize(30, 30);
    EXPECT_TRUE(ui::smallerThanContent(form.get()));
    ui::fitWindowToContent(form.get());
    EXPECT_FALSE(ui::smallerThanContent(form.get()));
    EXPECT_EQ(ui::contentMinimum(form.get()), form->layout()->totalMinimumSize());

    QWidget plain;  // says nothing about its content
    EXPECT_FALSE(ui::contentMinimum(&plain).isValid());
    EXPECT_FALSE(ui::smallerThanContent(&plain));
}

TEST(WindowPlacement, TopLevelScreensOpenWithinTheDesktop) {
    const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
    // An owner shown, as the main window is, whose frame tells the window
    // system's.
    QWidget owner;
    owner.setGeometry(desk.adjusted(10, 40, -10, -10));
    owner.show();
    QCoreApplication::processEvents();
    const QSize frame = owner.frameGeometry().size() - owner.size();

    const QSize designs[] = {
        desk.size() + QSize(80, 0),     // wider than the desktop
        desk.size() + QSize(0, 60),     // taller
        desk.size() + QSize(200, 200),  // both
        {600, 400},                     // within: as designed, where it was
    };
    for (const QSize& design : designs) {
        SCOPED_TRACE(testing::Message() << design.width() << "x" << design.height());
        auto* screen = new HandLaid(design);
        screen->setParent(&owner, Qt::Dialog);
        screen->resize(design);
        screen->move(desk.topLeft() + QPoint(5, 5));
        ui::fitWindowToContent(screen);
        screen->show();
        QCoreApplication::processEvents();
        const QSize want = design.boundedTo(desk.size() - frame);
        EXPECT_EQ(screen->size(), want);
        EXPECT_TRUE(desk.contains(screen->frameGeometry())) << screen->frameGeometry().x() << ","
                                                            << screen->frameGeometry().y();
        if (want != design) {
            EXPECT_LE(std::abs(screen->frameGeometry().center().x() - desk.center().x()), 1);
            EXPECT_LE(std::abs(screen->frameGeometry().center().y() - desk.center().y()), 1);
        } else {
            EXPECT_EQ(screen->pos(), desk.topLeft() + QPoint(5, 5));
        }
        delete screen;
    }

    // Content that needs more than the desktop stays whole.
    class Large : public HandLaid {
    public:
        using HandLaid::HandLaid;
        QSize minimumSizeHint() const override { return {2000, 300}; }
    };
    Large large(QSize(2100, 500));
    ui::fitWindowToContent(&large);
    EXPECT_EQ(large.width(), 2000);
    EXPECT_FALSE(ui::smallerThanContent(&large));
}
