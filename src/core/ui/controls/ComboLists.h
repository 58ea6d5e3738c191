// What every combo box of the program shows of its names. Farms name their
// categories, activities, pens and recipes at length, and many names begin
// alike or end alike:
// - an open drop-down list is as wide as its longest entry, within the free
//   area of the screen the box is on (left to itself, the style may leave a
//   list as narrow as the box, cutting each name in the middle, or let a
//   wide one run past the screen's edge);
// - an editable box shows the beginning of a text put in it by the program
//   or by an entry chosen from its list, not its end; what the user types
//   keeps the cursor where the typing left it; closed (without the focus),
//   a text too long for it shows cut apart from its entries as below, and
//   whole again as soon as it takes the focus: the cut is only drawn, the
//   box's text (its value) stays whole;
// - a box that is not editable shows a name too long for it cut, never
//   alike another entry of its list cut (NameCut.h), and whole as its
//   tooltip; it keeps its entries' cuts from paint to paint, and cuts them
//   again only when its entries, its room or its type change;
// - a text box (QLineEdit) the user leaves shows its text's beginning
//   again, however far the typing scrolled it.
#pragma once
#include <QtCore/QStringList>

class QComboBox;
class QEvent;
class QObject;

namespace pellavo::ui {

// Widens the box's list, while it is open, to its longest entry within the
// desktop, moving it left as far as it must to stay on the screen.
void widenOpenList(QComboBox* box);

// The text a box shows closed with each of its entries chosen, in the
// order of its entries: the name, or the name cut apart from the other
// entries where it does not fit the box as it stands.
QStringList closedTexts(QComboBox* box);

// The text the box shows now: its text, or its text cut where the box is
// closed and the text does not fit (an editable box with the focus shows
// it whole).
QString shownText(QComboBox* box);

// What every combo box and text box of the application gets, whoever made
// it: the screens' watch (ScreenWatch.h) hands this every event of the
// application. True when it took the event (it painted the box itself or
// showed its tooltip).
bool comboBoxEvent(QObject* watched, QEvent* event);

}  // namespace pellavo::ui
