#include "core/ui/FormKit.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionComboBox>
#include <algorithm>

#include "core/ui/Icons.h"
#include "core/ui/controls/DatePicker.h"

namespace pellavo::ui {

QIcon iconoTema(const char* nombre) {
    useIconTheme();
    return QIcon::fromTheme(QLatin1String(nombre));
}

QPushButton* boton(QWidget* padre, QAnyStringView nombre, const QString& texto, const QIcon& icono) {
    auto* b = new QPushButton(icono, texto, padre);
    if (!nombre.isNull()) b->setObjectName(nombre);
    b->setAutoDefault(false);
    return b;
}

void anchoParaTextos(QComboBox* combo, const QStringList& textos) {
    int texto = 0;
    for (const QString& t : textos) texto = std::max(texto, combo->fontMetrics().horizontalAdvance(t));
    // The style draws the text in the edit field, a pixel in from each of
    // its sides; the frame and the arrow take the rest of the box, whatever
    // its width.
    constexpr int kSonda = 1000;
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    opt.rect = QRect(0, 0, kSonda, combo->sizeHint().height());
    const int campo = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo).width();
    combo->setMinimumWidth(std::max(combo->minimumWidth(), texto + 2 + kSonda - campo));
}

RangoFechas rangoFechas(QWidget* padre, QGridLayout* grid, Qt::Orientation orientacion, int fila) {
    RangoFechas r;
    r.etiquetaDesde = new QLabel(QStringLiteral("Desde:"), padre);
    r.etiquetaHasta = new QLabel(QStringLiteral("Hasta:"), padre);
    r.desde = nombrado(new DatePicker(padre), "DTdesde");
    r.hasta = nombrado(new DatePicker(padre), "DThasta");
    if (orientacion == Qt::Vertical) {
        grid->addWidget(r.etiquetaDesde, fila, 0);
        grid->addWidget(r.desde, fila, 1);
        grid->addWidget(r.etiquetaHasta, fila + 1, 0);
        grid->addWidget(r.hasta, fila + 1, 1);
    } else {
        grid->addWidget(r.etiquetaDesde, fila, 0);
        grid->addWidget(r.desde, fila, 1);
        grid->addWidget(r.etiquetaHasta, fila, 2);
        grid->addWidget(r.hasta, fila, 3);
    }
    return r;
}

BotonesPie botonesPie(QWidget* padre, QBoxLayout* fila) {
    BotonesPie b;
    b.exportar = nombrado(new QPushButton(QStringLiteral("EXPORTAR"), padre), "CmdExportar");
    b.imprimir = nombrado(new QPushButton(QStringLiteral("Imprimir"), padre), "CmdImprimir");
    b.salir = nombrado(new QPushButton(QStringLiteral("Salir"), padre), "cmdsalir");
    fila->addWidget(b.exportar);
    fila->addStretch(1);
    fila->addWidget(b.imprimir);
    fila->addWidget(b.salir);
    return b;
}

void reservarLugar(QWidget* w) {
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
}

}  // namespace pellavo::ui
