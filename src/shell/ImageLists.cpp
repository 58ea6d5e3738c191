/*
 * Holds the program's numbered picture lists and resolves a number through three sources in turn:
 * a picture set by code, the list's icon set, and last a drawn number. Icons are cached as they
 * are asked for, and setting a picture drops the cached one. Each accessor owns one static list,
 * created on first use.
 */
#include "shell/ImageLists.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

namespace pellavo::shell {

namespace {

// The built-in background: a soft vertical gradient.
QPixmap builtInBackground() {
    QPixmap pm(800, 600);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 600);
    g.setColorAt(0, QColor(0xDD, 0xE8, 0xF4));
    g.setColorAt(1, QColor(0x9F, 0xB8, 0xD6));
    p.fillRect(pm.rect(), g);
    return pm;
}

}  // namespace

ImageList::ImageList(const QString& name, QSize size, std::optional<ui::ImageSet> set)
    : m_name(name), m_size(size), m_set(set) {}

QPixmap ImageList::picture(int number) const {
    const auto it = m_pictures.constFind(number);
    if (it != m_pictures.constEnd()) return *it;
    // Own pictures were ruled out above, so this takes the icon set's image through icon and its
    // cache.
    if (m_set) return icon(number).pixmap(m_size);
    return ui::numberedTile(number, m_size);
}

QIcon ImageList::icon(int number) const {
    auto it = m_icons.find(number);
    // m_icons is mutable so that this const lookup can fill it; drawn tiles are stored as well.
    if (it == m_icons.end()) {
        const auto own = m_pictures.constFind(number);
        QIcon made;
        if (own != m_pictures.constEnd()) made = QIcon(*own);
        else if (m_set) made = ui::programIcon(*m_set, number, m_size);
        else made = ui::numberedTileIcon(number, m_size);
        it = m_icons.insert(number, made);
    }
    return *it;
}

void ImageList::setPicture(int number, const QPixmap& picture) {
    m_pictures.insert(number, picture);
    // Otherwise an icon built earlier would go on showing the old picture.
    m_icons.remove(number);
}

ImageList& Iconos_Principal() {
    static ImageList list(QStringLiteral("Iconos_Principal"), QSize(32, 32), ui::ImageSet::Menu);
    return list;
}

ImageList& Imagenes_Principal() {
    static ImageList list(QStringLiteral("Imagenes_Principal"), QSize(48, 48), ui::ImageSet::Picture);
    return list;
}

ImageList& Image1() {
    // The lambda runs once, so picture 1 is in place before the first caller gets the list.
    static ImageList list = [] {
        ImageList l(QStringLiteral("Image1"), QSize(800, 600));
        l.setPicture(1, builtInBackground());
        return l;
    }();
    return list;
}

ImageList& IcoAla() {
    static ImageList list(QStringLiteral("IcoAla"), QSize(16, 16), ui::ImageSet::Alarm);
    return list;
}

ImageList& Im() {
    static ImageList list(QStringLiteral("Im"), QSize(32, 32), ui::ImageSet::Popup);
    return list;
}

}  // namespace pellavo::shell
