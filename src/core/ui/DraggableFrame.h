// A frame over its window that the user can drag by its caption, kept
// within reach inside the window.
#pragma once

#include <QtWidgets/QGroupBox>

namespace pellavo::ui {

class DraggableFrame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool m_dragging = false;
    QPoint m_offset;
};

}  // namespace pellavo::ui
