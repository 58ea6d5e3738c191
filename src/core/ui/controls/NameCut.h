// Names cut to the room they are shown in, so that two different names never
// read alike. Farms name their herds, recipes, scenarios and pens at length,
// and many names begin alike and end alike ("Novillos pesados lote de
// terminación norte", "Novillos livianos lote de terminación norte"): cut
// in the middle to a narrow room, both read "Novil…norte".
//
// A name is cut in its middle ("…" in place of what does not fit), or at its
// end when asked. Where two different names of one set (a grid column, a
// box's entries) come out alike, the words they share at their start give
// way to "…" and the rest is cut in the middle ("…pesad…norte",
// "…livian…norte"); if they still read alike, the words they share at their
// end go too ("…pesados…", "…livianos…"); if even so, what follows their
// first different letter is shown. Every text fits the room; a name that
// fits is shown whole.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/Qt>

class QFontMetrics;

namespace pellavo::ui {

// One name cut to width pixels.
QString cutName(const QFontMetrics& fm, const QString& name, int width, Qt::TextElideMode mode = Qt::ElideMiddle);

// The names of one set cut to width pixels, in their order, no two different
// names alike (within what the room can tell apart: a room narrower than a
// letter and "…" tells nothing).
QStringList cutApart(const QFontMetrics& fm, const QStringList& names, int width,
                     Qt::TextElideMode mode = Qt::ElideMiddle);

}  // namespace pellavo::ui
