// The main window's image lists, shared by the whole program. Pictures are
// numbered from 1. A number with no picture of its own shows the icon the
// program's icon table gives it (core/ui/Icons.h), else a drawn number, so
// any icon number read from the database shows something.
#pragma once
#include <QtCore/QHash>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <optional>

#include "core/ui/Icons.h"

namespace pellavo::shell {

class ImageList {
public:
    ImageList(const QString& name, QSize size, std::optional<ui::ImageSet> set = std::nullopt);

    const QString& name() const { return m_name; }
    QSize size() const { return m_size; }
    QPixmap picture(int number) const;
    QIcon icon(int number) const;
    void setPicture(int number, const QPixmap& picture);
    bool hasOwnPicture(int number) const { return m_pictures.contains(number); }

private:
    QString m_name;
    QSize m_size;
    std::optional<ui::ImageSet> m_set;
    QHash<int, QPixmap> m_pictures;
    mutable QHash<int, QIcon> m_icons;
};

// Menu icons (the window's ilsIcons): menu entry icon n uses picture n + 1.
ImageList& Iconos_Principal();
// Shared pictures; picture 5 is the report logo.
ImageList& Imagenes_Principal();
// Picture 1 is the built-in background.
ImageList& Image1();
// Alarm and panel icons; icons given to the popups.
ImageList& IcoAla();
ImageList& Im();

}  // namespace pellavo::shell
