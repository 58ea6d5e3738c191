#include "core/ui/controls/PopupNotice.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QTextLayout>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <cmath>

#include "core/Globals.h"

namespace pellavo::ui {

PopupNotice::PopupNotice(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    resize(290, 120);
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
}

PopupItem& PopupNotice::addItem(int left, int top, int right, int bottom, const QString& text, bool clickable) {
    PopupItem item;
    item.rect = QRect(QPoint(left, top), QPoint(right, bottom));
    item.text = text;
    item.clickable = clickable;
    m_items.append(item);
    update();
    return m_items.last();
}

void PopupNotice::setPopupSize(int width, int height) { resize(width, height); }

namespace {

// Every line end as the one the layout breaks at.
QString drawnText(const QString& text) {
    return QString(text)
        .replace(QLatin1String("\r\n"), QString(QChar::LineSeparator))
        .replace(QLatin1Char('\n'), QChar::LineSeparator);
}

QTextOption wrapping() {
    QTextOption o(Qt::AlignLeft | Qt::AlignTop);
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return o;
}

}  // namespace

int PopupNotice::textHeight(const QString& text, int width) const {
    QTextLayout layout(drawnText(text), font());
    layout.setTextOption(wrapping());
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return int(std::ceil(height));
}

bool PopupNotice::event(QEvent* event) {
    // A modal screen that comes up would block the notice with the window
    // it belongs to: it goes with the screen instead (as the screen's own
    // window), so that it stays over it and its close box answers.
    if (event->type() == QEvent::WindowBlocked) {
        QWindow* modal = QGuiApplication::modalWindow();
        QWindow* own = windowHandle();
        if (modal && own && modal != own && modal->isTopLevel()) own->setTransientParent(modal);
    }
    return QWidget::event(event);
}

void PopupNotice::showStacked() {
    Globals& g = G();
    QRect area(0, 0, 1024, 768);
    if (QScreen* s = QGuiApplication::primaryScreen()) area = s->availableGeometry();
    const int bottom = g.Altura_Popup;
    move(area.right() - width() - 10, bottom - height());
    g.Altura_Popup = qint16(g.Altura_Popup - height());
    show();
    // Back with the window it belongs to, after a modal screen it went with.
    if (QWindow* own = windowHandle(); own && parentWidget() && parentWidget()->window()->windowHandle())
        own->setTransientParent(parentWidget()->window()->windowHandle());
    raise();
    if (m_showDelay > 0) m_hideTimer.start(m_showDelay);
}

const PopupItem* PopupNotice::itemAt(const QPoint& pos) const {
    for (const PopupItem& item : m_items)
        if (item.clickable && item.rect.normalized().contains(pos)) return &item;
    return nullptr;
}

QRect PopupNotice::closeBox() const { return QRect(width() - 18, 4, 14, 14); }

void PopupNotice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient bg(0, 0, 0, height());
    bg.setColorAt(0, QColor(250, 252, 255));
    bg.setColorAt(1, QColor(214, 226, 244));
    p.fillRect(rect(), bg);
    p.setPen(QColor(110, 130, 160));
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    const QPoint mouse = mapFromGlobal(QCursor::pos());
    for (const PopupItem& item : m_items) {
        if (item.iconId != 0 && m_icons) {
            const QIcon icon = m_icons(item.iconId);
            if (!icon.isNull()) icon.paint(&p, QRect(item.rect.topLeft(), QSize(m_iconSize, m_iconSize)));
        }
        if (item.text.isEmpty()) continue;
        QFont f = font();
        QColor colour = palette().color(QPalette::WindowText);
        if (item.clickable) {
            colour = QColor(0, 64, 160);
            f.setUnderline(item.rect.normalized().contains(mouse));
        }
        p.setFont(f);
        p.setPen(colour);
        p.drawText(QRectF(item.rect.normalized()), drawnText(item.text), wrapping());
    }
    p.setPen(QColor(90, 90, 90));
    const QRect box = closeBox().adjusted(3, 3, -3, -3);
    p.drawLine(box.topLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomLeft());
}

void PopupNotice::mouseMoveEvent(QMouseEvent* event) {
    setCursor(itemAt(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void PopupNotice::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    if (closeBox().contains(pos)) {
        hide();
        return;
    }
    // Its items act on the window below a modal screen: they wait for it.
    if (QApplication::activeModalWidget()) return;
    if (const PopupItem* item = itemAt(pos)) {
        const PopupItem copy = *item;  // the handler may rebuild the items
        emit itemClick(copy);
    }
}

}  // namespace pellavo::ui
