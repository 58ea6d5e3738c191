// The main window's background picture box and its movable panels.
#pragma once
#include <QtGui/QPixmap>
#include <QtWidgets/QFrame>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace pellavo::shell {

// The picture box under the ribbon: paints its picture stretched over it
// and holds the panels.
class Picture : public QWidget {
    Q_OBJECT
public:
    explicit Picture(QWidget* parent = nullptr);
    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return m_picture; }
    // The box's own image: the picture stretched over the box as it is now
    // (Pintar_Fondo). It keeps its size through resizes until painted again;
    // a new picture drops it.
    void setPainted(const QPixmap& painted);
    const QPixmap& painted() const { return m_painted; }

signals:
    void rightButtonReleased(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap m_picture;
    QPixmap m_painted;
};

// A panel with a caption bar (drag it to move the panel), a close button
// and one content widget.
class PanelFrame : public QFrame {
    Q_OBJECT
public:
    PanelFrame(const QString& caption, QWidget* parent);
    QString caption() const;
    void setCaption(const QString& caption);
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    QToolButton* closeButton() const { return m_close; }
    // Whether the user has dragged the panel somewhere: the window's own
    // placing leaves it where it was put.
    bool movedByUser() const { return m_movedByUser; }
    // Brought back whole inside its parent, no larger than it, moved as
    // little as it takes.
    void keepInside();

signals:
    // The close button was clicked (the panel is already hidden).
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_caption;
    QToolButton* m_close;
    QVBoxLayout* m_box;
    QWidget* m_content = nullptr;
    QPoint m_dragOffset;
    bool m_dragging = false;
    bool m_movedByUser = false;
};

}  // namespace pellavo::shell
