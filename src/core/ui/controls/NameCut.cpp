#include "core/ui/controls/NameCut.h"

#include <QtCore/QHash>
#include <QtGui/QFontMetrics>
#include <algorithm>
#include <vector>

namespace pellavo::ui {

namespace {

constexpr QChar kEllipsis(0x2026);

// How a name is cut beyond its plain cut: the characters it gives up at its
// start and at its end (each shown as "…"), or shown from its first
// different letter on.
struct Cut {
    qsizetype start = 0;
    qsizetype end = 0;
    bool fromDifference = false;
};

qsizetype commonPrefix(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a.at(i) == b.at(i)) ++i;
    return i;
}

qsizetype commonSuffix(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a.at(a.size() - 1 - i) == b.at(b.size() - 1 - i)) ++i;
    return i;
}

// For each name of a group (indexes into names), the longest start it
// shares with another name of the group: in the group's names in order, the
// name most like another stands next to it.
std::vector<qsizetype> likestStarts(const QStringList& names, const std::vector<int>& group) {
    std::vector<size_t> order(group.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return names.at(group[a]) < names.at(group[b]); });
    std::vector<qsizetype> likest(group.size(), 0);
    for (size_t k = 1; k < order.size(); ++k) {
        const qsizetype shared = commonPrefix(names.at(group[order[k - 1]]), names.at(group[order[k]]));
        likest[order[k - 1]] = std::max(likest[order[k - 1]], shared);
        likest[order[k]] = std::max(likest[order[k]], shared);
    }
    return likest;
}

// A character is never split.
qsizetype wholeCharacterAt(const QString& s, qsizetype i) {
    if (i > 0 && i < s.size() && s.at(i).isLowSurrogate()) --i;
    return i;
}

QString shown(const QFontMetrics& fm, const QString& name, const Cut& c, int width, Qt::TextElideMode mode) {
    if (c.start == 0 && c.end == 0 && !c.fromDifference) return cutName(fm, name, width, mode);
    const QString mark(kEllipsis);
    const int markWidth = fm.horizontalAdvance(mark);
    if (c.fromDifference) return mark + fm.elidedText(name.mid(c.start), Qt::ElideRight, qMax(0, width - markWidth));
    const QString core = name.mid(c.start, name.size() - c.start - c.end);
    const int room = width - (c.start > 0 ? markWidth : 0) - (c.end > 0 ? markWidth : 0);
    return (c.start > 0 ? mark : QString()) + fm.elidedText(core, Qt::ElideMiddle, qMax(0, room)) +
           (c.end > 0 ? mark : QString());
}

}  // namespace

QString cutName(const QFontMetrics& fm, const QString& name, int width, Qt::TextElideMode mode) {
    if (fm.horizontalAdvance(name) <= width) return name;
    return fm.elidedText(name, mode == Qt::ElideNone ? Qt::ElideRight : mode, qMax(0, width));
}

QStringList cutApart(const QFontMetrics& fm, const QStringList& names, int width, Qt::TextElideMode mode) {
    // Each different name once.
    QHash<QString, int> index;
    QStringList distinct;
    std::vector<int> of;
    of.reserve(size_t(names.size()));
    for (const QString& n : names) {
        auto it = index.constFind(n);
        if (it == index.constEnd()) {
            it = index.insert(n, int(distinct.size()));
            distinct << n;
        }
        of.push_back(*it);
    }
    QStringList out;
    out.reserve(distinct.size());
    for (const QString& n : distinct) out << cutName(fm, n, width, mode);
    std::vector<Cut> cuts(size_t(distinct.size()));

    // Each round takes the names that read alike a step further; a name
    // shown whole never changes, but the names cut like it do.
    for (int round = 0; round < 6; ++round) {
        QHash<QString, std::vector<int>> alike;
        for (int i = 0; i < distinct.size(); ++i) alike[out.at(i)].push_back(i);
        bool changed = false;
        for (const std::vector<int>& group : std::as_const(alike)) {
            if (group.size() < 2) continue;
            // The words all of them share at their start and at their end.
            const QString& first = distinct.at(group.front());
            qsizetype prefix = first.size(), suffix = first.size();
            for (int i : group) {
                prefix = std::min(prefix, commonPrefix(first, distinct.at(i)));
                suffix = std::min(suffix, commonSuffix(first, distinct.at(i)));
            }
            const qsizetype wordsStart = first.left(prefix).lastIndexOf(QLatin1Char(' ')) + 1;
            const QString tail = first.right(suffix);
            const qsizetype space = tail.indexOf(QLatin1Char(' '));
            const qsizetype wordsEnd = space < 0 ? 0 : tail.size() - space;
            std::vector<qsizetype> likest;  // worked out once a name of the group needs it
            for (size_t k = 0; k < group.size(); ++k) {
                const int i = group[k];
                const QString& name = distinct.at(i);
                if (out.at(i) == name) continue;  // shown whole
                Cut& c = cuts[size_t(i)];
                if (!c.fromDifference && wordsStart > c.start && wordsStart + c.end < name.size()) {
                    c.start = wordsStart;
                } else if (!c.fromDifference && wordsEnd > c.end && c.start + wordsEnd < name.size()) {
                    c.end = wordsEnd;
                } else if (!c.fromDifference) {
                    // From where it parts from the name most like it.
                    if (likest.empty()) likest = likestStarts(distinct, group);
                    const qsizetype from = likest[k];
                    c.fromDifference = true;
                    c.start = wholeCharacterAt(name, std::min(from, name.size() - 1));
                } else {
                    continue;
                }
                out[i] = shown(fm, name, c, width, mode);
                changed = true;
            }
        }
        if (!changed) break;
    }

    QStringList result;
    result.reserve(names.size());
    for (int i : of) result << out.at(i);
    return result;
}

}  // namespace pellavo::ui
