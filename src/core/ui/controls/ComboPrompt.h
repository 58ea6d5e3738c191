// The prompt of an editable combo box: a text the program shows in the box
// that is none of the list's values ("Seleccione..."). It is no value: it
// shows selected when the box takes the focus, and the first key typed (a
// character, Backspace, Delete or a paste) replaces it whole, however the
// focus came (a click, Tab, the program), so typed text never lands beside
// it. Every editable combo box that shows a prompt shows it through
// showPrompt, which makes the box behave so.
#pragma once
#include <QtCore/QString>

class QComboBox;

namespace pellavo::ui {

// Shows prompt in the box with no entry chosen. An empty prompt leaves the
// box's text empty and no prompt kept.
void showPrompt(QComboBox* box, const QString& prompt);
// Whether the box shows the prompt it was last given, untouched by the user.
bool showsPrompt(const QComboBox* box);
// The text the box shows from now on is a value, even when it equals the
// prompt it was given.
void forgetPrompt(QComboBox* box);

}  // namespace pellavo::ui
