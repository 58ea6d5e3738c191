#include "core/ui/DraggableFrame.h"

#include <QtGui/QMouseEvent>
#include <algorithm>

namespace pellavo::ui {

namespace {
constexpr int kCaptionHeight = 24;  // the band a drag starts from
constexpr int kKeepVisible = 40;    // pixels left inside the window
}  // namespace

void DraggableFrame::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && e->position().y() < kCaptionHeight) {
        m_dragging = true;
        m_offset = e->globalPosition().toPoint() - pos();
    }
    QGroupBox::mousePressEvent(e);
}

void DraggableFrame::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragging && parentWidget()) {
        QPoint p = e->globalPosition().toPoint() - m_offset;
        const QRect r = parentWidget()->rect();
        p.setX(std::clamp(p.x(), r.left() - width() + kKeepVisible, r.right() - kKeepVisible));
        p.setY(std::clamp(p.y(), r.top(), r.bottom() - kCaptionHeight));
        move(p);
    }
    QGroupBox::mouseMoveEvent(e);
}

void DraggableFrame::mouseReleaseEvent(QMouseEvent* e) {
    m_dragging = false;
    QGroupBox::mouseReleaseEvent(e);
}

}  // namespace pellavo::ui
