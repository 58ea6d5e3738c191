// Names cut to their room read apart: the sets of names farms use, cut at
// every width from nothing to whole.
#include <QtGui/QFontMetrics>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <vector>

#include "FarmNames.h"
#include "core/ui/controls/NameCut.h"

using namespace pellavo;
using namespace pellavo::ui;

namespace {

const QChar kEllipsis(0x2026);

struct NameSet {
    std::string what;
    QStringList names;
};

NameSet herds(int count) { return {std::to_string(count) + " rodeos", test::farmHerds(count)}; }

// Random sets of names built the way farms build them: a kind of animal, a
// few words that tell lots apart, numbers, places; recipes and scenarios.
NameSet farmLike(unsigned seed) {
    std::mt19937 rng(seed);
    const auto pick = [&](std::initializer_list<const char*> words) {
        return QString::fromUtf8(*(words.begin() + std::uniform_int_distribution<size_t>(0, words.size() - 1)(rng)));
    };
    const auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
    const int count = std::uniform_int_distribution<int>(6, 60)(rng);
    NameSet set{"al azar " + std::to_string(seed), {}};
    while (set.names.size() < count) {
        QString n;
        switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
        case 0:
            n = pick({"Novillos", "Vaquillonas", "Terneros", "Vacas", "Toritos"}) + QLatin1Char(' ') +
                pick({"livianos", "pesados", "medianos", "de recría", "de reposición", "en ordeñe"});
            if (chance(70)) n += QStringLiteral(" lote");
            if (chance(60)) n += QLatin1Char(' ') + QString::number(std::uniform_int_distribution<int>(1, 140)(rng));
            n += QLatin1Char(' ') + pick({"de terminación", "del bajo", "del sector", "de engorde", "de la loma"});
            if (chance(70)) n += QLatin1Char(' ') + pick({"norte", "sur", "este", "oeste"});
            break;
        case 1:
            n = QStringLiteral("Dieta de ") + pick({"recría", "terminación", "engorde", "preparto"}) +
                QStringLiteral(" con ") + pick({"silaje de maíz", "silaje de sorgo", "grano húmedo", "maíz y expeller"});
            if (chance(40)) n += QLatin1Char(' ') + QString::number(std::uniform_int_distribution<int>(1, 12)(rng));
            break;
        case 2:
            n = QStringLiteral("Corral ") + QString::number(std::uniform_int_distribution<int>(1, 150)(rng)) +
                QLatin1Char(' ') + pick({"norte", "sur", "del bajo", "de la loma"});
            break;
        default:
            n = QStringLiteral("Escenario de ") + pick({"Primavera", "Verano", "Otoño", "Invierno"}) +
                QStringLiteral(" con ") + pick({"pasto", "silaje", "silaje y grano", "pasto y rollo"});
            break;
        }
        if (!set.names.contains(n)) set.names << n;
    }
    return set;
}

const NameSet kFixed[] = {
    {"recetas",
     {QStringLiteral("Dieta de recría con silaje de maíz"), QStringLiteral("Dieta de recría con silaje de sorgo"),
      QStringLiteral("Dieta de recría con silaje de maíz y expeller"),
      QStringLiteral("Dieta de terminación con grano húmedo")}},
    {"escenarios",
     {QStringLiteral("Escenario de Primavera con pasto"), QStringLiteral("Escenario de Verano con pasto"),
      QStringLiteral("Escenario de Verano con silaje"), QStringLiteral("Escenario de Verano con silaje y grano")}},
    {"corrales",
     {QStringLiteral("Corral 12 norte"), QStringLiteral("Corral 14 norte"), QStringLiteral("Corral 12 sur"),
      QStringLiteral("Corral 112 norte"), QStringLiteral("Corral 12")}},
    {"categorías",
     {QStringLiteral("Novillos de terminación pesados lote A"), QStringLiteral("Novillos de terminación pesados lote B")}},
};

// How a cut reads: its pieces in order, "…" standing for at least a letter
// ("" before a leading "…" and after a trailing one).
struct Reading {
    QStringList pieces;
    explicit Reading(const QString& cut) : pieces(cut.split(kEllipsis)) {}
    // Whether the name could be shown so.
    bool of(const QString& name) const {
        if (pieces.size() == 1) return pieces.front() == name;
        const QString& head = pieces.front();
        const QString& tail = pieces.back();
        if (!name.startsWith(head) || !name.endsWith(tail)) return false;
        qsizetype at = head.size();
        for (qsizetype p = 1; p + 1 < pieces.size(); ++p) {
            const qsizetype found = name.indexOf(pieces[p], at + 1);
            if (found < 0) return false;
            at = found + pieces[p].size();
        }
        return name.size() - tail.size() >= at + 1;
    }
};

// The narrowest room that holds a part of each name telling it apart: a
// beginning no other name begins with, an ending no other name ends with, or
// a run of letters no other name holds, each with its "…".
std::vector<int> tellingRooms(const QFontMetrics& metrics, const QStringList& names) {
    // What a view needs to show a text uncut: its width to the fraction of
    // a pixel, rounded up.
    const QFontMetricsF exact(metrics);
    struct Rounded {
        const QFontMetricsF& f;
        int horizontalAdvance(const QString& t) const { return int(std::ceil(f.horizontalAdvance(t))); }
    } fm{exact};
    const int n = int(names.size());
    struct Suffix {
        int k, i;
    };
    std::vector<Suffix> all;
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < names[k].size(); ++i) all.push_back({k, i});
    const auto view = [&](const Suffix& s) { return QStringView(names[s.k]).mid(s.i); };
    std::sort(all.begin(), all.end(), [&](const Suffix& a, const Suffix& b) { return view(a) < view(b); });
    const auto common = [](QStringView a, QStringView b) {
        qsizetype i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
        return int(i);
    };
    std::vector<std::vector<int>> shortest(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) shortest[size_t(k)].assign(size_t(names[k].size()), -1);
    for (size_t x = 0; x < all.size(); ++x) {
        int held = 0;  // most letters from here another name holds
        for (size_t y = x; y-- > 0;)
            if (all[y].k != all[x].k) {
                held = std::max(held, common(view(all[x]), view(all[y])));
                break;
            }
        for (size_t y = x + 1; y < all.size(); ++y)
            if (all[y].k != all[x].k) {
                held = std::max(held, common(view(all[x]), view(all[y])));
                break;
            }
        if (held < view(all[x]).size()) shortest[size_t(all[x].k)][size_t(all[x].i)] = held + 1;
    }
    std::vector<int> rooms(static_cast<size_t>(n), 0);
    for (int k = 0; k < n; ++k) {
        const QString& a = names[k];
        int lp = 0, ls = 0;
        for (int o = 0; o < n; ++o) {
            if (o == k) continue;
            lp = std::max(lp, common(a, names[o]));
            int s = 0;
            while (s < a.size() && s < names[o].size() && a[a.size() - 1 - s] == names[o][names[o].size() - 1 - s]) ++s;
            ls = std::max(ls, s);
        }
        int room = fm.horizontalAdvance(a);
        if (lp + 1 < a.size()) room = std::min(room, fm.horizontalAdvance(a.left(lp + 1) + kEllipsis));
        if (ls + 1 < a.size()) room = std::min(room, fm.horizontalAdvance(kEllipsis + a.right(ls + 1)));
        for (int i = 1; i < a.size(); ++i) {
            const int r = shortest[size_t(k)][size_t(i)];
            if (r > 0 && i + r < a.size())
                room = std::min(room, fm.horizontalAdvance(kEllipsis + a.mid(i, r) + kEllipsis));
        }
        rooms[size_t(k)] = room;
    }
    return rooms;
}

std::vector<NameSet> allSets() {
    std::vector<NameSet> sets(std::begin(kFixed), std::end(kFixed));
    sets.push_back(herds(15));
    sets.push_back(herds(300));
    for (unsigned seed = 1; seed <= 8; ++seed) sets.push_back(farmLike(seed));
    return sets;
}

}  // namespace

// At every width, for every set: each cut fits its room and shows pieces of
// its own name in order, a name that fits is whole, the same name is cut the
// same way; and once the room holds a part that tells a name apart, no other
// name of the set reads as its cut (so no two names read alike).
TEST(NameCut, EveryNameIsToldApartOnceItsRoomHoldsAPartThatTellsIt) {
    QFont font = QApplication::font();
    for (const int points : {9, 12}) {
        font.setPointSize(points);
        const QFontMetrics fm(font);
        for (const NameSet& set : allSets()) {
            SCOPED_TRACE(set.what + " " + std::to_string(points) + " pt");
            QStringList names = set.names;
            const std::vector<int> rooms = tellingRooms(fm, names);
            names << names.front();  // the first again, as in another row
            // Widths to the fraction of a pixel: a view cuts a text again that
            // is wider than its room by any fraction.
            const QFontMetricsF exact(fm);
            std::vector<qreal> whole;
            for (const QString& n : names) whole.push_back(exact.horizontalAdvance(n));
            const int widest = int(std::ceil(*std::max_element(whole.begin(), whole.end())));
            QHash<QString, qreal> measured;  // cut texts come back at many widths
            const auto advance = [&](const QString& t) {
                auto it = measured.constFind(t);
                if (it == measured.constEnd()) it = measured.insert(t, exact.horizontalAdvance(t));
                return *it;
            };
            const NameCutter cutter(names);
            for (const Qt::TextElideMode mode : {Qt::ElideMiddle, Qt::ElideRight}) {
                // Every width; for the large set, every third (each width
                // costs a measure of each of its 300 cuts).
                for (int width = 1; width <= widest + 2; width += names.size() > 100 ? 3 : 1) {
                    const QHash<QString, QString> cuts = cutter.cut(fm, width, mode);
                    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
                        const QString& name = names[i];
                        const QString cut = cuts.value(name, name);
                        if (whole[size_t(i)] <= width) {
                            ASSERT_EQ(cut, name) << width;
                            continue;
                        }
                        ASSERT_LE(advance(cut), width) << width << " \"" << cut.toStdString() << "\"";
                        if (cut.isEmpty()) continue;
                        const Reading reading(cut);
                        ASSERT_TRUE(reading.of(name)) << width << " \"" << cut.toStdString() << "\" for " << name.toStdString();
                        if (width < rooms[size_t(i)]) continue;
                        for (qsizetype j = 0; j + 1 < names.size(); ++j)
                            ASSERT_TRUE(j == i || !reading.of(names[j]))
                                << width << " px: \"" << cut.toStdString() << "\" for " << name.toStdString()
                                << " reads as " << names[j].toStdString();
                    }
                }
            }
        }
    }
}

namespace {

// A cut of a name by its letters: a window [s, e) and, after it, a tail
// [t, n) (t == n: none); "…" before a window that does not begin the name,
// and after one that does not end it.
struct Pieces {
    int s, e, t;
};

QString textOf(const QString& name, const Pieces& p) {
    const int n = int(name.size());
    QString out = p.s > 0 ? QString(kEllipsis) : QString();
    out += name.mid(p.s, p.e - p.s);
    if (p.e < n) out += kEllipsis + (p.t < n ? name.mid(p.t) : QString());
    return out;
}

// Every cut of a name's letters that shows at least one letter and fits
// width pixels, measured to the fraction of a pixel.
QStringList everyCut(const QFontMetricsF& fm, const QString& name, int width) {
    QStringList out;
    const int n = int(name.size());
    for (int s = 0; s < n; ++s)
        for (int e = s + 1; e <= n; ++e) {
            if (s == 0 && e == n) continue;
            const QString window = textOf(name, {s, e, n});
            if (fm.horizontalAdvance(window) > width) break;
            out << window;
            for (int t = n - 1; e < n && t > e; --t) {
                const QString cut = textOf(name, {s, e, t});
                if (fm.horizontalAdvance(cut) > width) break;
                out << cut;
            }
        }
    return out;
}

// The narrowest cut of each name that no other name of the set could be
// shown as: from each letter, with each tail, the shortest window that
// tells (a longer one tells whatever a shorter one tells).
std::vector<qreal> narrowestTellingCuts(const QFontMetricsF& fm, const QStringList& names) {
    std::vector<qreal> rooms;
    for (int k = 0; k < names.size(); ++k) {
        const QString& a = names[k];
        const int n = int(a.size());
        qreal best = fm.horizontalAdvance(a);
        const auto tells = [&](const Pieces& p) {
            const Reading reading(textOf(a, p));
            for (int o = 0; o < names.size(); ++o)
                if (o != k && reading.of(names[o])) return false;
            return true;
        };
        for (int s = 0; s < n; ++s)
            for (int t = n; t == n || t > s + 1; --t) {
                const int most = t < n ? t - 1 : n;
                const int least = s + 1;
                if (s == 0 && most == n && least == n) continue;
                // The narrowest this window start and tail can be.
                if (fm.horizontalAdvance(textOf(a, {s, least, t})) >= best) continue;
                if (!tells({s, s == 0 && most == n ? n - 1 : most, t})) continue;
                int lo = least, hi = s == 0 && most == n ? n - 1 : most;  // tells at hi
                while (lo < hi) {
                    const int mid = (lo + hi) / 2;
                    if (tells({s, mid, t})) hi = mid;
                    else lo = mid + 1;
                }
                best = std::min(best, fm.horizontalAdvance(textOf(a, {s, hi, t})));
            }
        rooms.push_back(best);
    }
    return rooms;
}

}  // namespace

// In rooms too narrow for what tells a name apart (README: two different
// names may then read alike), and in every other: a name's cut reads as
// another name only where the room holds no cut of its letters that no
// other name could be shown as; and two names show the same text only where
// the room leaves one of them no cut of its letters that no other name
// shows. The farm's first four herds, fifteen herds, the fixed sets and a few
// random ones, at every width.
TEST(NameCut, NamesReadAlikeOnlyWhereTheRoomHoldsNothingThatTellsThemApart) {
    std::vector<NameSet> sets{herds(4), herds(15)};
    sets.insert(sets.end(), std::begin(kFixed), std::end(kFixed));
    for (const unsigned seed : {5u, 7u}) sets.push_back(farmLike(seed));
    QFont font = QApplication::font();
    for (const int points : {9, 12}) {
        font.setPointSize(points);
        const QFontMetrics fm(font);
        const QFontMetricsF exact(font);
        for (const NameSet& set : sets) {
            SCOPED_TRACE(set.what + " " + std::to_string(points) + " pt");
            const QStringList& names = set.names;
            const std::vector<qreal> rooms = narrowestTellingCuts(exact, names);
            qreal widest = 0;
            for (const QString& n : names) widest = std::max(widest, exact.horizontalAdvance(n));
            const NameCutter cutter(names);
            int alike = 0;
            for (int width = 1; width <= widest; ++width) {
                const QHash<QString, QString> cuts = cutter.cut(fm, width);
                QStringList shown;
                for (const QString& n : names) shown << cuts.value(n, n);
                for (int a = 0; a < names.size(); ++a) {
                    if (shown[a].isEmpty()) continue;
                    const Reading reading(shown[a]);
                    for (int b = 0; b < names.size(); ++b)
                        ASSERT_TRUE(b == a || width < rooms[size_t(a)] || !reading.of(names[b]))
                            << width << " px: \"" << shown[a].toStdString() << "\" for " << names[a].toStdString()
                            << " reads as " << names[b].toStdString();
                }
                // A name none of whose cuts in this room is left to it.
                const auto leftNothing = [&](int a) {
                    QSet<QString> others;
                    for (int o = 0; o < names.size(); ++o)
                        if (o != a) others.insert(shown[o]);
                    const QStringList cutsOfA = everyCut(exact, names[a], width);
                    return std::all_of(cutsOfA.begin(), cutsOfA.end(), [&](const QString& c) { return others.contains(c); });
                };
                for (int a = 0; a < names.size(); ++a)
                    for (int b = 0; b < a; ++b) {
                        if (shown[a] != shown[b]) continue;
                        ++alike;
                        ASSERT_TRUE(leftNothing(a) || leftNothing(b))
                            << width << " px: \"" << shown[a].toStdString() << "\" for " << names[a].toStdString()
                            << " and " << names[b].toStdString();
                    }
            }
            // The narrowest rooms leave names alike.
            EXPECT_GT(alike, 0);
        }
    }
}

// A set whose cutting reaches the bound on its checks (23,360 unloads by
// herd and trip, in rooms that hold little more than a herd's number and its
// trip): each cutting stops there, counted by the names it checked (a
// look-up of a text among the names reads at most two names for each
// halving of them, 64 for any set a grid holds), and past it every name
// that does not fit still gets a text of its own letters within the room.
TEST(NameCut, ACuttingStopsAtItsBoundOnChecksAndStillCutsEveryName) {
    QStringList names;
    for (int i = 0; i < 23360; ++i) names << test::farmHerdTrip(i);
    QFont font = QApplication::font();
    font.setPointSize(9);
    const QFontMetrics fm(font);
    const QFontMetricsF exact(font);
    const NameCutter cutter(names);
    qint64 most = 0;
    for (int width = 60; width <= 160; width += 20) {
        SCOPED_TRACE(width);
        const quint64 before = nameChecksDone();
        const QHash<QString, QString> cuts = cutter.cut(fm, width);
        const qint64 checks = qint64(nameChecksDone() - before);
        EXPECT_LE(checks, kMostNameChecks + 64);
        most = std::max(most, checks);
        for (const QString& name : names) {
            if (exact.horizontalAdvance(name) <= width) continue;
            const auto it = cuts.constFind(name);
            ASSERT_NE(it, cuts.constEnd()) << name.toStdString();
            ASSERT_FALSE(it->isEmpty()) << name.toStdString();
            ASSERT_LE(exact.horizontalAdvance(*it), width) << it->toStdString();
            ASSERT_TRUE(Reading(*it).of(name)) << it->toStdString() << " for " << name.toStdString();
        }
    }
    // The set reaches the bound in at least one of these rooms.
    EXPECT_GE(most, kMostNameChecks);
}

// The names a room cannot tell apart from the whole set are cut again among
// themselves, and then shown by the words where they part from one another,
// not by their plain cut: among the farm's first fifteen herds, the two
// herds of the south without a lot number ("Novillos livianos lote de
// terminación sur", "Novillos pesados lote de terminación sur") are each, in
// some narrow room, shown by their last word alone ("…sur"), where a plain
// cut would show a letter of the beginning all fifteen share ("N…r").
TEST(NameCut, NamesLeftAlikeAreCutAgainAtTheWordsWhereTheyPart) {
    const QStringList names = test::farmHerds(15);
    for (const int points : {9, 10, 12}) {
        SCOPED_TRACE(std::to_string(points) + " pt");
        QFont font = QApplication::font();
        font.setPointSize(points);
        const QFontMetrics fm(font);
        const int widest = int(std::ceil(QFontMetricsF(font).horizontalAdvance(names.front())));
        const NameCutter cutter(names);
        for (const int k : {1, 3}) {
            const QString& name = names[k];
            ASSERT_TRUE(name.endsWith(QStringLiteral(" sur")));
            QStringList shown;
            for (int width = 1; width <= widest; ++width) shown << cutter.cut(fm, width).value(name, name);
            EXPECT_TRUE(shown.contains(QString(kEllipsis) + QStringLiteral("sur")) ||
                        shown.contains(QString(kEllipsis) + QStringLiteral(" sur")))
                << name.toStdString() << ": " << shown.join(QStringLiteral(" | ")).toStdString();
        }
    }
}

namespace {

// The letters a cut shows of a word its "…" splits, beside each "…" ("este"
// of "…este viaje 1" cut from "oeste"); none where a "…" stands at a word's
// edge.
QStringList splitWords(const QString& cut, const QString& name) {
    const QStringList pieces = cut.split(kEllipsis);
    const int n = int(name.size());
    const auto blank = [&](int i) { return name[i].isSpace(); };
    const auto inside = [&](int i) { return i > 0 && i < n && !blank(i - 1) && !blank(i); };
    // Where each piece stands in the name, as Reading finds it.
    std::vector<std::pair<int, int>> at;
    int from = 0;
    for (qsizetype p = 0; p < pieces.size(); ++p) {
        int s;
        if (p == 0) s = 0;
        else if (p + 1 == pieces.size()) s = n - int(pieces[p].size());
        else {
            // The first place it stands at whole words, else the first.
            s = int(name.indexOf(pieces[p], from + 1));
            for (int x = s; x >= 0; x = int(name.indexOf(pieces[p], x + 1)))
                if (!inside(x) && !inside(x + int(pieces[p].size()))) {
                    s = x;
                    break;
                }
        }
        at.push_back({s, s + int(pieces[p].size())});
        from = at.back().second;
    }
    QStringList out;
    for (size_t p = 0; p + 1 < at.size(); ++p) {
        const auto [ls, le] = at[p];
        if (le > ls && inside(le)) {
            int w = le;
            while (w > ls && !blank(w - 1)) --w;
            out << name.mid(w, le - w);
        }
        const auto [rs, re] = at[p + 1];
        if (re > rs && inside(rs)) {
            int w = rs;
            while (w < re && !blank(w)) ++w;
            out << name.mid(rs, w - rs);
        }
    }
    return out;
}

// The words of a set that hold a letter (pieces of a number are told
// apart by the figures around them instead).
QSet<QString> wordsOf(const QStringList& names) {
    QSet<QString> out;
    for (const QString& n : names)
        for (const QString& w : n.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (std::any_of(w.begin(), w.end(), [](QChar c) { return c.isLetter(); })) out.insert(w.toCaseFolded());
    return out;
}

}  // namespace

// Words that hold other words ("oeste" and "este", "sudoeste" and "oeste",
// "sureste" and "este"): at every width, in both modes, neither a name's cut
// apart from the set nor its plain cut (what a column shows while its width
// changes) leaves beside a "…" letters of a split word that read as another
// word of the set ("…este viaje 1" of "oeste", "Corral 12 sur…" of "sureste");
// the end of a plain cut starts at its word where the beginning can give up
// the room ("…oeste viaje 1").
TEST(NameCut, ACutLeavesNoPieceOfAWordThatReadsAsAnotherWord) {
    QStringList trips;
    for (int i = 0; i < 240; ++i) trips << test::farmCompassHerdTrip(i);
    const std::vector<NameSet> sets{
        {"corrales", {QStringLiteral("Corral 12 oeste"), QStringLiteral("Corral 12 este"),
                      QStringLiteral("Corral 12 sudoeste"), QStringLiteral("Corral 12 sureste"),
                      QStringLiteral("Corral 12 sur"), QStringLiteral("Corral 12 noroeste")}},
        {"rodeos por viaje", trips},
        {"rodeos largos", test::farmLongHerds()},
    };
    for (const int points : {9, 12}) {
        QFont font = QApplication::font();
        font.setPointSize(points);
        const QFontMetrics fm(font);
        const QFontMetricsF exact(font);
        for (const NameSet& set : sets) {
            SCOPED_TRACE(set.what + " " + std::to_string(points) + " pt");
            const QSet<QString> words = wordsOf(set.names);
            qreal widest = 0;
            for (const QString& n : set.names) widest = std::max(widest, exact.horizontalAdvance(n));
            const NameCutter cutter(set.names);
            for (const Qt::TextElideMode mode : {Qt::ElideMiddle, Qt::ElideRight, Qt::ElideLeft}) {
                for (int width = 1; width <= widest; width += set.names.size() > 100 ? 3 : 1) {
                    const QHash<QString, QString> cuts = cutter.cut(fm, width, mode);
                    for (const QString& name : set.names) {
                        const QString plain = cutter.cutAlone(fm, name, width, mode);
                        if (mode == Qt::ElideMiddle && plain != name && plain.count(kEllipsis) == 1 &&
                            !plain.endsWith(kEllipsis)) {
                            // Its end from the start of its word, unless
                            // even the whole beginning given up leaves no room.
                            const QString end = plain.section(kEllipsis, 1);
                            const qsizetype at = name.size() - end.size();
                            qsizetype word = at;
                            while (word > 0 && !name[word].isSpace() && !name[word - 1].isSpace()) --word;
                            EXPECT_TRUE(word == at || exact.horizontalAdvance(kEllipsis + name.mid(word)) >= width)
                                << width << " px: \"" << plain.toStdString() << "\" for " << name.toStdString();
                        }
                        for (const QString& cut : {cuts.value(name, name), plain}) {
                            if (cut == name || cut.isEmpty()) continue;
                            ASSERT_TRUE(Reading(cut).of(name)) << cut.toStdString();
                            for (const QString& piece : splitWords(cut, name))
                                ASSERT_FALSE(words.contains(piece.toCaseFolded()))
                                    << width << " px: \"" << cut.toStdString() << "\" for " << name.toStdString()
                                    << " shows \"" << piece.toStdString() << "\"";
                        }
                    }
                }
            }
        }
    }
    // The issue's own: narrowed in the middle, the west herd of the first
    // trip reads by the start of its pen's word, never as the east one.
    QFont font = QApplication::font();
    font.setPointSize(9);
    const QFontMetrics fm(font);
    const QString west = QStringLiteral("Terneros destetados lote 11 corral 12 oeste viaje 1");
    ASSERT_TRUE(trips.contains(west));
    const NameCutter cutter(trips);
    cutter.cut(fm, 400);  // the column's type measured, as a grid has it before a drag
    bool wordStart = false;
    for (int width = 40; width < QFontMetricsF(font).horizontalAdvance(west); ++width) {
        const QString plain = cutter.cutAlone(fm, west, width);
        EXPECT_FALSE(plain.contains(QString(kEllipsis) + QStringLiteral("este"))) << plain.toStdString();
        wordStart = wordStart || plain.endsWith(QString(kEllipsis) + QStringLiteral("oeste viaje 1"));
    }
    EXPECT_TRUE(wordStart);
}

// Where the room leaves a name alike with others and a plain cut in its
// middle happens to tell it apart from them, the words where they part are
// shown all the same: the fifteen herds at 10 points in 42 pixels and at 12
// points in 51 show "… sur" (the word where "…livianos … sur" parts from
// "… norte"), never "…sur", and "…orte", never "N…e".
TEST(NameCut, NamesLeftAlikeShowTheWordsWhereTheyPartBeforeAPlainCut) {
    const QStringList names = test::farmHerds(15);
    for (const auto& [points, width] : {std::pair{10, 42}, std::pair{12, 51}}) {
        SCOPED_TRACE(std::to_string(points) + " pt");
        QFont font = QApplication::font();
        font.setPointSize(points);
        const QHash<QString, QString> cuts = NameCutter(names).cut(QFontMetrics(font), width);
        EXPECT_EQ(cuts.value(names[1]), QString(kEllipsis) + QStringLiteral(" sur"));
        EXPECT_EQ(cuts.value(names[2]), QString(kEllipsis) + QStringLiteral("orte"));
    }
}
