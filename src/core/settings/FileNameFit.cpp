#include "core/settings/FileNameFit.h"

#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QTextBoundaryFinder>

namespace pellavo {

qsizetype encodedSize(const QString& name) { return QFile::encodeName(name).size(); }

QString fitName(const QString& head, const QString& part, const QString& tail, qsizetype most) {
    const QString whole = head + part + tail;
    if (encodedSize(whole) <= most) return whole;
    // Where part may be cut: after each of its characters, the last one
    // excepted (the whole did not fit).
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < part.size(); at = finder.toNextBoundary()) ends << at;
    auto fits = [&](qsizetype end) { return encodedSize(head + part.left(end) + tail) <= most; };
    // The longer the start, the more bytes: the last end that fits.
    qsizetype low = 0, high = ends.size();
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        if (fits(ends[mid]))
            low = mid + 1;
        else
            high = mid;
    }
    return low == 0 ? QString() : head + part.left(ends[low - 1]) + tail;
}

}  // namespace pellavo
