// The main window's three panels (operators' scores, stock alarm, events
// chart) are placed at the size the window is shown at, not the size it has
// while it loads; a resize brings back inside it only what no longer fits,
// so a panel the user moved keeps its place.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <memory>

#include "CellFit.h"
#include "Desktop.h"
#include "MainWindowSupport.h"
#include "WindowInput.h"
#include "shell/Panels.h"

namespace pellavo::test {
namespace {

// Lets the event loop run a while, and at least ten turns however slow
// the machine: the layouts take in what their widgets now ask for.
void settle(int ms = 60) {
    QElapsedTimer t;
    t.start();
    int turns = 0;
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
        ++turns;
    } while (t.elapsed() < ms || turns < 10);
}

QString text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The panels that lie outside the window's area or over one another.
QStringList misplaced(const shell::MdiPrincipal& w) {
    const QList<shell::PanelFrame*> panels{w.FrAlaPunt, w.FrAlaStock, w.FrAlaGra};
    QStringList out;
    for (int i = 0; i < panels.size(); ++i) {
        const QRect r = panels[i]->geometry();
        if (!w.pic->rect().contains(r))
            out << panels[i]->objectName() + QStringLiteral(" ") + text(r) + QStringLiteral(" fuera de ") +
                       text(w.pic->rect());
        for (int j = i + 1; j < panels.size(); ++j)
            if (r.intersects(panels[j]->geometry()))
                out << panels[i]->objectName() + QStringLiteral(" sobre ") + panels[j]->objectName();
    }
    return out;
}

class PanelPlacement : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        m_desktop = QGuiApplication::primaryScreen()->availableGeometry().size();
        conn().execute(QStringLiteral("update mi_empresa set ala_stk = -1, ala_punt = -1, ala_suc = -1"));
    }
    void TearDown() override {
        setDesktop(m_desktop);
        MainWindowTest::TearDown();
    }
    QSize m_desktop;
};

TEST_F(PanelPlacement, PlacedAtTheShownSizeAndKeptInsideTheWindow) {
    for (const int width : {1024, 1366}) {
        SCOPED_TRACE(width);
        setDesktop(QSize(width, 768));
        // The start-up: the window loads at its own size, then is maximised.
        std::unique_ptr<shell::MdiPrincipal> w(shell::showMdiPrincipal());
        settle();
        ASSERT_TRUE(w->isMaximized());
        ASSERT_EQ(w->frameGeometry().size(), QSize(width, 768));
        for (const shell::PanelFrame* p : {w->FrAlaPunt, w->FrAlaStock, w->FrAlaGra})
            ASSERT_TRUE(p->isVisible()) << p->objectName().toStdString();
        EXPECT_EQ(misplaced(*w), QStringList());
        saveShot(w.get(), QStringLiteral("MdiPrincipal-paneles-%1").arg(width));
        // The chart keeps to the right edge, the other two to the left.
        EXPECT_GT(w->FrAlaGra->x(), w->FrAlaStock->geometry().right());

        // The user moves the scores a little; restored to a smaller size
        // where it still fits, it stays there.
        QWidget* bar = w->FrAlaPunt->findChild<QWidget*>(QStringLiteral("captionBar"));
        ASSERT_TRUE(bar);
        ASSERT_TRUE(activate(w.get()));
        const QPoint moved = w->FrAlaPunt->pos() + QPoint(30, 20);
        queueDrag(bar, QPoint(20, bar->height() / 2), QPoint(50, bar->height() / 2 + 20));
        deliverQueuedInput();
        settle();
        ASSERT_EQ(w->FrAlaPunt->pos(), moved);
        const QSize size = w->FrAlaPunt->size();
        w->showNormal();
        w->setGeometry(QRect(QPoint(0, 0), QSize(width - 200, 640)));
        settle();
        EXPECT_EQ(w->FrAlaPunt->pos(), moved);
        EXPECT_EQ(w->FrAlaPunt->size(), size);
        for (const shell::PanelFrame* p : {w->FrAlaPunt, w->FrAlaStock, w->FrAlaGra})
            EXPECT_TRUE(w->pic->rect().contains(p->geometry()))
                << p->objectName().toStdString() << " " << text(p->geometry()).toStdString();
        saveShot(w.get(), QStringLiteral("MdiPrincipal-paneles-%1-restaurada").arg(width));

        // Smaller still: what no longer fits comes back inside.
        w->setGeometry(QRect(QPoint(0, 0), QSize(520, 420)));
        settle();
        for (const shell::PanelFrame* p : {w->FrAlaPunt, w->FrAlaStock, w->FrAlaGra})
            EXPECT_TRUE(w->pic->rect().contains(p->geometry()))
                << p->objectName().toStdString() << " " << text(p->geometry()).toStdString();
    }
}

}  // namespace
}  // namespace pellavo::test
