// The main window's background picture and its icon files.
#pragma once
#include <QtGui/QIcon>
#include <QtCore/QString>

namespace pellavo::shell {

class Picture;

// Paints the box's picture stretched over the whole box, both axes on
// their own (the aspect ratio is not kept), into the box's own image. A box
// without a picture is left as it was. Reports nothing.
void Pintar_Fondo(Picture* box);

// The icon file of the program folder at that relative path, at cx by cy
// pixels; a null icon when the file is missing or not an image.
QIcon LoadIcon(const QString& path, int cx, int cy);

}  // namespace pellavo::shell
