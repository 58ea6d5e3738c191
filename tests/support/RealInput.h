// Input as a person gives it: mouse clicks and key strokes that reach the
// widget under the pointer or with the focus as the window system's own do,
// so that a click moves the focus.
#pragma once
#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QWidget>

namespace pellavo::test {

// Shows the widget's window and makes it the active one.
inline void showActive(QWidget* w) {
    QWidget* top = w->window();
    top->show();
    top->activateWindow();
    QCoreApplication::processEvents();
}

// A left click at pos (the widget's coordinates), on the deepest widget
// there.
inline void clickAt(QWidget* w, const QPoint& pos) {
    QWidget* target = w->childAt(pos);
    if (!target) target = w;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(w, pos));
    QCoreApplication::processEvents();
}

// A click on a combo box's arrow, where the style draws it.
inline void clickArrow(QComboBox* box) {
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = box->isEditable();
    opt.subControls = QStyle::SC_All;
    const QRect arrow = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, arrow.center());
    QCoreApplication::processEvents();
}

// One key to the widget with the focus.
inline void key(Qt::Key code) {
    if (QWidget* target = QApplication::focusWidget()) QTest::keyClick(target, code);
}

// One key handed to the active window, as a desktop's window system hands
// it: an open list or menu never becomes the window with the focus there
// (the offscreen platform makes it one), so the key comes to the window
// under it, which passes it to the list or menu before the widget with the
// focus.
inline void systemKey(Qt::Key code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWindow* target = nullptr;
    if (QWidget* active = QApplication::activeWindow()) target = active->windowHandle();
    if (!target) target = QGuiApplication::focusWindow();
    if (target) QTest::keyClick(target, code, modifiers);
    QCoreApplication::processEvents();
}

// The characters of text, typed one by one to the widget with the focus.
inline void typeText(const QString& text) {
    if (QWidget* target = QApplication::focusWidget()) QTest::keyClicks(target, text);
    QCoreApplication::processEvents();
}

}  // namespace pellavo::test
