// The program's pictures. Every picture number the program uses, in every
// image list, is named here by its meaning and drawn from the freedesktop
// icon theme (Breeze, Debian package breeze-icon-theme). Where the theme has
// no picture of the meaning (cattle, feeds, mixer wagons, pens, stock
// levels...) the name is one of the program's own drawings ("pellavo-..."),
// kept in the program with a copy of every theme picture it names, so a
// machine without the theme shows the same pictures (core/ui/icons). Only a
// number the table does not name gets a tile with the number drawn on it, so
// any number read from the database shows something.
#pragma once
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <span>

namespace pellavo::ui {

enum class ImageSet {
    Menu,   // the main window's menu icons (Iconos_Principal): ribbon, window icons, reports
    Popup,  // the main window's icons given to the popups (Im)
    Alarm,  // the main window's alarm and panel icons (IcoAla)
    Row,    // a screen's icons of the grids' in-cell buttons (Ima)
    Sync,   // a screen's pictures of sent and pending records (Ima)
    Picture,  // the main window's shared pictures (Imagenes_Principal): 5 is the report logo
};

struct IconEntry {
    ImageSet set;
    int number;
    const char* name;     // freedesktop icon name
    const char* meaning;  // what the number stands for
};

// The whole table.
std::span<const IconEntry> iconTable();

// The icon name for a picture number; "" when the table has none.
QString iconName(ImageSet set, int number);

// Makes the icon theme the program's own, with the program's own pictures
// and copies of the theme's behind it (done once; later calls do nothing).
void useIconTheme();

// True when the program carries a picture of that name itself: one of its
// own drawings or its copy of the theme's picture.
bool hasBundledIcon(const QString& name);

// The theme's icon for a picture number (its name() is the theme name), or
// a numbered tile of the given size when there is none.
QIcon programIcon(ImageSet set, int number, QSize tileSize = QSize(32, 32));

// A rounded tile in a colour of its own with the number on it.
QPixmap numberedTile(int number, QSize size);
// The same as an icon, known to isNumberedTile() (and its copies too).
QIcon numberedTileIcon(int number, QSize size);
// True for an icon that is a numbered tile: a picture number with no
// picture of its own.
bool isNumberedTile(const QIcon& icon);

// Named buttons of the grids' in-cell buttons.
namespace rowicon {
constexpr int Delete = 3;
constexpr int Insert = 5;
constexpr int Calendar = 6;
constexpr int Edit = 7;
}  // namespace rowicon

}  // namespace pellavo::ui
