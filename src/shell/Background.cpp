/*
 * Stretches a box's picture into the pixmap that box displays, and reads icons from image files in
 * the program folder at a requested size.
 */
#include "shell/Background.h"

#include <QtGui/QImageReader>
#include <QtGui/QPainter>

#include "core/settings/ProgramDir.h"
#include "shell/Panels.h"

namespace pellavo::shell {

void Pintar_Fondo(Picture* box) {
    if (!box || box->picture().isNull() || box->width() <= 0 || box->height() <= 0) return;
    const qreal ratio = box->devicePixelRatioF();
    // The pixmap is allocated in device pixels but drawn in logical ones: a 400 by 300 box at
    // ratio 2 gets 800 by 600 pixels.
    QPixmap painted(QSize(box->width(), box->height()) * ratio);
    painted.setDevicePixelRatio(ratio);
    QPainter p(&painted);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRect(0, 0, box->width(), box->height()), box->picture(), box->picture().rect());
    p.end();
    box->setPainted(painted);
}

QIcon LoadIcon(const QString& path, int cx, int cy) {
    QImageReader reader(programFile(path));
    // The file's bytes decide the format, so a misleading extension still loads.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull() || cx <= 0 || cy <= 0) return {};
    return QIcon(QPixmap::fromImage(image.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

}  // namespace pellavo::shell
