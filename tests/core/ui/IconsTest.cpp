#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "core/ui/Icons.h"

using namespace pellavo;
using ui::ImageSet;

TEST(Icons, EveryNumberOfTheTableIsAnIconOfTheInstalledTheme) {
    ui::useIconTheme();
    EXPECT_EQ(QIcon::themeName(), "breeze");
    ASSERT_FALSE(ui::iconTable().empty());
    for (const ui::IconEntry& e : ui::iconTable()) {
        const QIcon icon = ui::programIcon(e.set, e.number);
        EXPECT_EQ(icon.name(), QString::fromLatin1(e.name)) << e.meaning;
        EXPECT_TRUE(QIcon::hasThemeIcon(icon.name())) << e.name;
        EXPECT_FALSE(icon.pixmap(32, 32).isNull()) << e.name << ": the theme's picture draws";
    }
}

TEST(Icons, NumbersOutsideTheTableShowTheirNumber) {
    const QIcon icon = ui::programIcon(ImageSet::Menu, 9999, QSize(32, 32));
    EXPECT_TRUE(icon.name().isEmpty());
    const QImage tile = icon.pixmap(32, 32).toImage();
    ASSERT_FALSE(tile.isNull());
    EXPECT_NE(tile.pixel(16, 4), tile.pixel(0, 0)) << "a coloured tile, not an empty picture";
    EXPECT_EQ(ui::iconName(ImageSet::Row, ui::rowicon::Delete), "edit-delete");
    EXPECT_EQ(ui::iconName(ImageSet::Row, 9999), "");
}
