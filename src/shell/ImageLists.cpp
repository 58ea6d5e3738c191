#include "shell/ImageLists.h"

#include <QtGui/QColor>
#include <algorithm>
#include <QtGui/QFont>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

namespace pellavo::shell {

namespace {

// A rounded tile in a colour of its own with the picture's number.
QPixmap placeholder(int number, QSize size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = QColor::fromHsv((number * 47) % 360, 120, 200);
    const QRectF r = QRectF(pm.rect()).adjusted(1, 1, -1, -1);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, base.lighter(130));
    g.setColorAt(1, base.darker(115));
    p.setPen(base.darker(160));
    p.setBrush(g);
    p.drawRoundedRect(r, size.width() / 6.0, size.height() / 6.0);
    QFont f = p.font();
    f.setPixelSize(std::max(6, size.height() * 2 / 5));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, QString::number(number));
    return pm;
}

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

ImageList::ImageList(const QString& name, QSize size) : m_name(name), m_size(size) {}

QPixmap ImageList::picture(int number) const {
    const auto it = m_pictures.constFind(number);
    if (it != m_pictures.constEnd()) return *it;
    return placeholder(number, m_size);
}

QIcon ImageList::icon(int number) const {
    auto it = m_icons.find(number);
    if (it == m_icons.end()) it = m_icons.insert(number, QIcon(picture(number)));
    return *it;
}

void ImageList::setPicture(int number, const QPixmap& picture) {
    m_pictures.insert(number, picture);
    m_icons.remove(number);
}

ImageList& Iconos_Principal() {
    static ImageList list(QStringLiteral("Iconos_Principal"), QSize(32, 32));
    return list;
}

ImageList& Imagenes_Principal() {
    static ImageList list(QStringLiteral("Imagenes_Principal"), QSize(48, 48));
    return list;
}

ImageList& Image1() {
    static ImageList list = [] {
        ImageList l(QStringLiteral("Image1"), QSize(800, 600));
        l.setPicture(1, builtInBackground());
        return l;
    }();
    return list;
}

ImageList& IcoAla() {
    static ImageList list(QStringLiteral("IcoAla"), QSize(16, 16));
    return list;
}

ImageList& Im() {
    static ImageList list(QStringLiteral("Im"), QSize(32, 32));
    return list;
}

}  // namespace pellavo::shell
