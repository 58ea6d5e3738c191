/*
 * Paints the main window's backdrop and lets panels be dragged, closed and fitted over it. The
 * backdrop prefers a ready-made stretched image and otherwise scales the raw picture at each
 * paint. A panel watches its caption bar through an event filter, which turns press, move and
 * release into a drag and remembers that the user moved it.
 */
#include "shell/Panels.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace pellavo::shell {

Picture::Picture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pic"));
    // Qt no longer clears the background first, so paintEvent must cover the whole box on every
    // path.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Picture::setPicture(const QPixmap& picture) {
    m_picture = picture;
    // The old stretched image would otherwise win in paintEvent and hide the new picture.
    m_painted = QPixmap();
    update();
}

void Picture::setPainted(const QPixmap& painted) {
    m_painted = painted;
    update();
}

void Picture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!m_painted.isNull()) {
        // The stretched image keeps its size when the box grows, so the uncovered margin needs the
        // window colour.
        p.fillRect(rect(), palette().window());
        p.drawPixmap(0, 0, m_painted);
    } else if (m_picture.isNull())
        p.fillRect(rect(), palette().window());
    else
        p.drawPixmap(rect(), m_picture);
}

void Picture::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) emit rightButtonReleased(event->globalPosition().toPoint());
    QWidget::mouseReleaseEvent(event);
}

PanelFrame::PanelFrame(const QString& caption, QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    m_box = new QVBoxLayout(this);
    m_box->setContentsMargins(3, 3, 3, 3);
    m_box->setSpacing(2);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("captionBar"));
    bar->setCursor(Qt::SizeAllCursor);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 0, 0);
    m_caption = new QLabel(caption, bar);
    QFont f = m_caption->font();
    f.setBold(true);
    m_caption->setFont(f);
    row->addWidget(m_caption, 1);
    m_close = new QToolButton(bar);
    m_close->setAutoRaise(true);
    m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_close->setToolTip(QStringLiteral("Cerrar"));
    row->addWidget(m_close);
    m_box->addWidget(bar);
    bar->installEventFilter(this);
    // Bar and label share one filter; it works in global coordinates, so it doesn't matter which
    // of them got the event.
    m_caption->installEventFilter(this);

    connect(m_close, &QToolButton::clicked, this, [this] {
        hide();
        emit closed();
    });
}

void PanelFrame::keepInside() {
    const QWidget* room = parentWidget();
    if (!room) return;
    QRect r = geometry();
    // The minimum size wins over the parent's size. In a parent 800 wide, a panel 300 wide at left
    // 650 moves to 500; one wider than the parent goes to 0, as max keeps the clamp range valid.
    r.setSize(r.size().boundedTo(room->size()).expandedTo(minimumSize()));
    r.moveLeft(std::clamp(r.left(), 0, std::max(0, room->width() - r.width())));
    r.moveTop(std::clamp(r.top(), 0, std::max(0, room->height() - r.height())));
    if (r != geometry()) setGeometry(r);
}

QString PanelFrame::caption() const { return m_caption->text(); }
void PanelFrame::setCaption(const QString& caption) { m_caption->setText(caption); }

void PanelFrame::setContent(QWidget* content) {
    m_content = content;
    content->setParent(this);
    m_box->addWidget(content, 1);
}

bool PanelFrame::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            m_dragging = true;
            // The offset stays fixed during the drag: a press at 500 with the panel at 100 stores
            // 400, so a pointer at 520 puts it at 120.
            m_dragOffset = e->globalPosition().toPoint() - pos();
            raise();
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint to = e->globalPosition().toPoint() - m_dragOffset;
            // A press without real movement leaves the panel under the window's own placing.
            if (to != pos()) m_movedByUser = true;
            move(to);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace pellavo::shell
