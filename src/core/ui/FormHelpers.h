// Form routines shared by the screens: key filters, clearing and colouring.
#pragma once
#include <functional>

class QKeyEvent;
class QObject;
class QWidget;

namespace pellavo::ui {

// Key filter of number boxes: the key code unchanged for "0123456789-/,.",
// Enter (13) and Backspace (8); any other key shows "Solo Puede Ingresar
// Numeros" and gives 0 (the key is dropped). Callers assign the result back.
int Solo_Numeros(int keyAscii);
// Letters (ñ and Ñ included), ",", blank, Enter and Backspace pass; any other
// key, accented vowels included, gives 0 silently.
int Solo_Letras(int keyAscii);

// The character code a key press types, as a KeyPress handler gets it:
// 13 for Enter, 8 for Backspace, 0 for keys that type no character
// (arrows, Home, Tab, Delete, Escape) and for shortcuts (Ctrl+A, Ctrl+C,
// Ctrl+V, Ctrl+X, Ctrl+Z, Alt mnemonics), which no filter may swallow.
int typedKeyAscii(const QKeyEvent* event);

// A KeyPress handler: takes the typed character code and returns it, another
// code to type instead, or 0 to drop the key.
using KeyPressHandler = std::function<int(int keyAscii)>;
// Runs the handler on every character typed into the widget. Keys that type
// no character (arrows, Home, End, Tab, Delete, Escape) and shortcuts
// (Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Z, Alt mnemonics) are not passed and
// do their usual work. In a line edit, text pasted (Ctrl+V, Shift+Insert, the
// context menu, the middle button) or dropped goes through the handler
// character by character as typed text does; a refusal repeated for several
// characters is shown once. Returns the filter object, owned by the widget.
QObject* onKeyPress(QWidget* widget, KeyPressHandler handler);

// Empties every plain text box (line edits, multi-line text boxes) and the
// text of every AutoCombo on the screen. Plain combo boxes, masked edits,
// check boxes, date pickers and grids keep their contents.
void Limpiar_Controles(QWidget* screen);
// Empties the plain text boxes only.
void Limpiar_Textos(QWidget* screen);

// Recolours labels, frames, option buttons and check boxes (text and
// background) and picture boxes (background) by G().Esquema_Colores: 2 gives
// the alternative colours, anything else black text on the button face.
void Aplicar_Colores(QWidget* screen);

}  // namespace pellavo::ui
