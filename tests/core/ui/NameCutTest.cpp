// Names cut to their room never read alike: the sets of names farms use,
// cut at every width from a few letters to whole.
#include <QtGui/QFontMetrics>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "core/ui/controls/NameCut.h"

using namespace pellavo::ui;

namespace {

const QChar kEllipsis(0x2026);

struct NameSet {
    const char* what;
    QStringList names;
    // What the narrowest room tried holds between two "…".
    QString holds = QStringLiteral("W");
};

const NameSet kSets[] = {
    {"rodeos",
     {QStringLiteral("Novillos pesados lote de terminación norte"),
      QStringLiteral("Novillos pesados lote de terminación sur"),
      QStringLiteral("Novillos livianos lote de terminación norte"),
      QStringLiteral("Vaquillonas de recría lote del bajo")}},
    {"recetas",
     {QStringLiteral("Dieta de terminación con silaje de maíz"), QStringLiteral("Dieta de terminación con grano húmedo"),
      QStringLiteral("Dieta de recría con silaje de maíz")}},
    {"escenarios", {QStringLiteral("Escenario de Primavera con pasto"), QStringLiteral("Escenario de Primavera con silaje")}},
    {"corrales", {QStringLiteral("Corral del sector norte 12"), QStringLiteral("Corral del sector norte 14")}},
    {"categorias",
     {QStringLiteral("Novillos de terminación pesados lote A"), QStringLiteral("Novillos de terminación pesados lote B")}},
    {"iguales al medio",
     {QStringLiteral("Lote 1 de terminación del sector norte"), QStringLiteral("Lote 2 de terminación del sector norte"),
      QStringLiteral("Lote 1 de terminación del sector sur")}},
};

// Many names that share all but a number in their middle, in the order a
// table gives them (the names most alike are not next to each other), in
// rooms that hold the longest number.
NameSet manyPens() {
    NameSet set{"muchos corrales", {}, QStringLiteral("0000")};
    for (int n : {1, 12, 2, 120, 21, 112, 11, 212, 121, 3, 13, 31, 113, 131, 311, 1131})
        set.names << QStringLiteral("Corral del sector norte %1 de terminación").arg(n);
    return set;
}

}  // namespace

// At every width that holds a letter (or a set's longest number) between two
// "…", each cut name fits its room and no two different names of a set read
// alike; a name that fits is whole; the same name in two rows is cut the
// same way.
TEST(NameCut, DifferentNamesNeverReadAlikeAtAnyWidth) {
    const QFontMetrics fm(QApplication::font());
    std::vector<NameSet> sets(std::begin(kSets), std::end(kSets));
    sets.push_back(manyPens());
    for (const NameSet& set : sets) {
        SCOPED_TRACE(set.what);
        QStringList names = set.names;
        names << names.front();  // the first again, as in another row
        int widest = 0;
        for (const QString& n : names) widest = qMax(widest, fm.horizontalAdvance(n));
        const int least = 2 * fm.horizontalAdvance(kEllipsis) + fm.horizontalAdvance(set.holds);
        for (const Qt::TextElideMode mode : {Qt::ElideMiddle, Qt::ElideRight}) {
            for (int width = least; width <= widest + 2; ++width) {
                const QStringList cut = cutApart(fm, names, width, mode);
                ASSERT_EQ(cut.size(), names.size());
                for (qsizetype i = 0; i < names.size(); ++i) {
                    ASSERT_LE(fm.horizontalAdvance(cut[i]), width) << width << " " << cut[i].toStdString();
                    if (fm.horizontalAdvance(names[i]) <= width) ASSERT_EQ(cut[i], names[i]) << width;
                    for (qsizetype j = 0; j < i; ++j)
                        ASSERT_EQ(cut[i] == cut[j], names[i] == names[j])
                            << width << " px: \"" << cut[i].toStdString() << "\" for " << names[i].toStdString()
                            << " and " << names[j].toStdString();
                }
            }
        }
    }
}

// Where names read alike only once cut, the words they share at the start
// give way to "…" and the rest is cut in the middle; a name that reads apart
// anyway keeps the plain middle cut.
TEST(NameCut, SharedFirstWordsGiveWayFirst) {
    const QFontMetrics fm(QApplication::font());
    const QString pesados = QStringLiteral("Novillos pesados lote de terminación norte");
    const QString livianos = QStringLiteral("Novillos livianos lote de terminación norte");
    const QString sur = QStringLiteral("Novillos pesados lote de terminación sur");
    // The widest room where the plain cuts of the two read alike.
    int width = fm.horizontalAdvance(pesados);
    while (width > 0 && cutName(fm, pesados, width) != cutName(fm, livianos, width)) --width;
    ASSERT_GT(width, 0);
    const QStringList cut = cutApart(fm, {pesados, livianos, sur}, width);
    EXPECT_TRUE(cut[0].startsWith(kEllipsis + QStringLiteral("pesa"))) << cut[0].toStdString();
    EXPECT_TRUE(cut[1].startsWith(kEllipsis + QStringLiteral("livi"))) << cut[1].toStdString();
    EXPECT_TRUE(cut[0].endsWith(QStringLiteral("norte"))) << cut[0].toStdString();
    EXPECT_EQ(cut[2], cutName(fm, sur, width));
    EXPECT_EQ(cutName(fm, pesados, fm.horizontalAdvance(pesados)), pesados);
}
