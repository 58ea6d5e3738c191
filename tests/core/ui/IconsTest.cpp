#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <cmath>
#include <gtest/gtest.h>

#include "core/ui/Icons.h"

using namespace pellavo;
using ui::ImageSet;

TEST(Icons, EveryNumberOfTheTableIsANamedIconOfTheThemeOrOfTheProgram) {
    ui::useIconTheme();
    EXPECT_EQ(QIcon::themeName(), "breeze");
    ASSERT_FALSE(ui::iconTable().empty());
    for (const ui::IconEntry& e : ui::iconTable()) {
        const QIcon icon = ui::programIcon(e.set, e.number);
        EXPECT_EQ(icon.name(), QString::fromLatin1(e.name)) << e.meaning;
        EXPECT_TRUE(QIcon::hasThemeIcon(icon.name())) << e.name;
        EXPECT_FALSE(icon.pixmap(32, 32).isNull()) << e.name << ": the picture draws";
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

namespace {

// The numbers each picture set is asked for: the menu's pictures 1 to 100
// (the ribbon's entries and the report designer's icon list) and the fixed
// command ids, the stock alarm's levels and the score panel's operator, the
// popups', the grids' in-cell buttons and columns, the cloud marks and the
// report logo.
std::vector<std::pair<ImageSet, int>> numbersInUse() {
    std::vector<std::pair<ImageSet, int>> out;
    for (int n = 1; n <= 100; ++n) out.emplace_back(ImageSet::Menu, n);
    for (int n : {500, 501, 502, 503, 504, 505, 506, 508, 509, 510}) out.emplace_back(ImageSet::Menu, n);
    for (int n = 1; n <= 5; ++n) out.emplace_back(ImageSet::Alarm, n);
    for (int n : {6, 76, 507}) out.emplace_back(ImageSet::Popup, n);
    for (int n : {ui::rowicon::Delete, ui::rowicon::Insert, ui::rowicon::Calendar, ui::rowicon::Edit, 10, 11, 12})
        out.emplace_back(ImageSet::Row, n);
    for (int n : {1, 4}) out.emplace_back(ImageSet::Sync, n);
    out.emplace_back(ImageSet::Picture, 5);
    return out;
}

// Share of the picture's pixels that are drawn (not transparent).
double drawnShare(const QIcon& icon, int size) {
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return 0;
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 40) ++drawn;
    return double(drawn) / (image.width() * image.height());
}

// The theme's search path emptied for the life of the object: a machine
// without the icon theme.
class NoIconTheme {
public:
    NoIconTheme() {
        ui::useIconTheme();
        m_paths = QIcon::themeSearchPaths();
        QIcon::setThemeSearchPaths({});
    }
    ~NoIconTheme() { QIcon::setThemeSearchPaths(m_paths); }

private:
    QStringList m_paths;
};

// The picture's vivid pixels: their hue (0-359, -1 when there are none)
// and their share of the picture.
struct Vivid {
    int hue = -1;
    double share = 0;
};
Vivid vivid(const QIcon& icon) {
    const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    double x = 0, y = 0;
    int count = 0;
    for (int j = 0; j < image.height(); ++j)
        for (int i = 0; i < image.width(); ++i) {
            const QColor c = QColor::fromRgba(image.pixel(i, j));
            if (c.alpha() < 200 || c.hsvSaturation() < 120 || c.value() < 120) continue;
            x += std::cos(c.hsvHue() * M_PI / 180);
            y += std::sin(c.hsvHue() * M_PI / 180);
            ++count;
        }
    Vivid v;
    if (count == 0) return v;
    v.hue = (int(std::lround(std::atan2(y, x) * 180 / M_PI)) + 360) % 360;
    v.share = double(count) / (image.width() * image.height());
    return v;
}

}  // namespace

TEST(Icons, EveryNumberInUseHasAPictureOfItsOwn) {
    ui::useIconTheme();
    for (const auto& [set, number] : numbersInUse()) {
        SCOPED_TRACE(number);
        const QIcon icon = ui::programIcon(set, number);
        EXPECT_FALSE(ui::iconName(set, number).isEmpty()) << "the table names no picture";
        EXPECT_FALSE(ui::isNumberedTile(icon)) << "a numbered tile";
        EXPECT_GT(drawnShare(icon, 32), 0.02) << "an empty picture";
    }
    EXPECT_TRUE(ui::isNumberedTile(ui::programIcon(ImageSet::Menu, 9999)));
}

TEST(Icons, WithoutTheIconThemeEveryPictureStillDraws) {
    const NoIconTheme none;
    ASSERT_TRUE(QIcon::hasThemeIcon(QStringLiteral("list-add"))) << "a copy the program carries";
    ASSERT_FALSE(QIcon::hasThemeIcon(QStringLiteral("go-home"))) << "the theme is out of reach";
    for (const ui::IconEntry& e : ui::iconTable()) {
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(ui::hasBundledIcon(QString::fromLatin1(e.name)));
        const QIcon icon = ui::programIcon(e.set, e.number);
        EXPECT_FALSE(ui::isNumberedTile(icon)) << e.meaning;
        EXPECT_EQ(icon.name(), QString::fromLatin1(e.name));
        EXPECT_GT(drawnShare(icon, 32), 0.02) << e.meaning;
    }
}

TEST(Icons, StockLevelsReadFromGreenToRed) {
    ui::useIconTheme();
    // Alarm levels: 1 enough, 4 low, 2 very low, 3 no stock.
    const auto level = [](int n) { return vivid(ui::programIcon(ImageSet::Alarm, n, QSize(16, 16))); };
    const Vivid enough = level(1), low = level(4), veryLow = level(2), none = level(3);
    EXPECT_TRUE(enough.hue >= 90 && enough.hue <= 160) << "green: " << enough.hue;
    EXPECT_TRUE(low.hue >= 35 && low.hue <= 60) << "yellow: " << low.hue;
    EXPECT_TRUE(veryLow.hue >= 15 && veryLow.hue < 35) << "orange: " << veryLow.hue;
    EXPECT_TRUE(none.hue >= 340 || (none.hue >= 0 && none.hue <= 10)) << "red: " << none.hue;
    // The bin empties as the level falls.
    EXPECT_GT(enough.share, low.share);
    EXPECT_GT(low.share, veryLow.share);
}
