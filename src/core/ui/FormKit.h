// Builders of the controls the screens lay out again and again: named
// widgets, plain buttons, the "Desde:"/"Hasta:" date range and the
// "EXPORTAR" / "Imprimir" / "Salir" row under a result grid.
#pragma once
#include <QtCore/QAnyStringView>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QIcon>

class QBoxLayout;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace pellavo::ui {

class DatePicker;
class ReportGrid;

// The widget with its object name set, as the handlers and tests find it.
template <class W>
W* nombrado(W* w, QAnyStringView nombre) {
    w->setObjectName(nombre);
    return w;
}

// The icon theme's picture of that name (the program's theme made current).
QIcon iconoTema(const char* nombre);

// A push button that never becomes the dialog's default: Enter in a box
// does not press it. A null name leaves the object name empty.
QPushButton* boton(QWidget* padre, QAnyStringView nombre, const QString& texto, const QIcon& icono = {});

// Keeps the combo at least as wide as it needs to show each of these texts
// whole: the texts it may show besides its entries (such as the one it
// shows when it has none), which its contents cannot tell in advance.
void anchoParaTextos(QComboBox* combo, const QStringList& textos);

struct RangoFechas {
    DatePicker* desde = nullptr;  // "DTdesde"
    DatePicker* hasta = nullptr;  // "DThasta"
    QLabel* etiquetaDesde = nullptr;
    QLabel* etiquetaHasta = nullptr;
};

// Adds "Desde:" with DTdesde and "Hasta:" with DThasta to grid from row
// `fila`: one under the other (Qt::Vertical, labels in column 0) or side by
// side on that row (Qt::Horizontal).
RangoFechas rangoFechas(QWidget* padre, QGridLayout* grid, Qt::Orientation orientacion = Qt::Vertical,
                        int fila = 0);

struct BotonesPie {
    QPushButton* exportar = nullptr;  // "CmdExportar"
    QPushButton* imprimir = nullptr;  // "CmdImprimir"
    QPushButton* salir = nullptr;     // "cmdsalir"
};

// "EXPORTAR" at the left of fila, "Imprimir" and "Salir" at its right.
BotonesPie botonesPie(QWidget* padre, QBoxLayout* fila);

// Puts w on the frame's top edge, at its right end, level with the frame's
// title, and keeps it there whatever the frame's size, type or style: the
// frame's content starts below w, and the frame is never narrower than its
// title and w side by side. A frame's own buttons stand there without
// taking a row of their own from the content.
void enBordeSuperior(QGroupBox* marco, QWidget* w);

// Keeps the grid at least tall enough to show that many whole rows under
// its heading, with room for a horizontal scroll bar and its footer and
// total rows: a layout that shares a frame's height among grids gives each
// that much first. Measured again when the grid's rows, type or style change.
void filasVisibles(ReportGrid* grilla, int filas);

// A grid where a person picks a row by its name: its columns fit the room
// its layout gives it, with no sideways scroll (the columns its screen keeps
// at their width keep it, the others share the rest); names longer than
// their column are cut in their middle, apart from one another, and read
// whole in their tooltips; headings of two words take two lines.
void nombresEnSuLugar(ReportGrid* grilla);

// Keeps the widget's width (Qt::Horizontal) or height at its design size,
// or at the least its content needs when that is more; with a design size
// of 0, always at that least. Measured again when its content, type or
// style change.
void fijarMedida(QWidget* w, Qt::Orientation o, int diseno = 0);

// Hidden, the widget keeps its room in its layout: showing or hiding it
// moves nothing around it, so no button slides from under the pointer.
void reservarLugar(QWidget* w);

}  // namespace pellavo::ui
