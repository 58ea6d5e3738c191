// Popup notice near the bottom right of the screen. It holds items placed
// in pixels inside it; clicking a clickable item raises itemClick, unless a
// modal screen is up. Its close box hides it at any time, a modal screen up
// or not. Notices stack upward: each one shown takes Altura_Popup as its
// bottom edge and lowers it by its height.
#pragma once
#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>
#include <functional>

class QIcon;

namespace pellavo::ui {

struct PopupItem {
    QRect rect;  // inside the popup; the icon is drawn at its top-left corner
    QString text;
    int iconId = 0;  // 0: no icon
    int id = 0;
    bool clickable = false;
};

class PopupNotice : public QWidget {
    Q_OBJECT
public:
    using IconSource = std::function<QIcon(int iconId)>;

    explicit PopupNotice(QWidget* parent = nullptr);

    void removeAllItems() { m_items.clear(); update(); }
    // Rectangle given as left, top, right, bottom. Returns the new item,
    // valid until items are added or removed.
    PopupItem& addItem(int left, int top, int right, int bottom, const QString& text, bool clickable = false);
    const QList<PopupItem>& items() const { return m_items; }
    QList<PopupItem>& items() { return m_items; }

    void setIconSource(IconSource source) { m_icons = std::move(source); }
    void setIconSize(int pixels) { m_iconSize = pixels; }
    void setPopupSize(int width, int height);
    // Height the text takes in the popup's font, wrapped at width as the
    // popup draws it (at word boundaries, a word longer than a line, such as
    // a path, anywhere).
    int textHeight(const QString& text, int width) const;
    // Hides itself after this long; 0 keeps it until closed.
    void setShowDelay(int ms) { m_showDelay = ms; }

    // Places the bottom edge at G().Altura_Popup, lowers it by the popup's
    // height and shows the popup.
    void showStacked();

    // The clickable item under a point, or nullptr.
    const PopupItem* itemAt(const QPoint& pos) const;

signals:
    void itemClick(const pellavo::ui::PopupItem& item);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QRect closeBox() const;

    QList<PopupItem> m_items;
    IconSource m_icons;
    int m_iconSize = 32;
    int m_showDelay = 0;
    QTimer m_hideTimer;
};

}  // namespace pellavo::ui
