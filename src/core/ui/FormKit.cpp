/*
 * Builds the controls that screens share and keeps rules about size and place in force while a
 * screen lives. The builders create widgets as children of the given parent and return plain
 * pointers that the caller does not own. The lasting rules are objects (EnBorde, Medida,
 * FilasVisibles) parented to the widget they serve, so they end with it. Each applies its rule
 * when built and again when a watched event or model signal may have made the result stale. They
 * set a minimum or fixed size just when it differs, which keeps them from setting off their own
 * events for ever.
 */
#include "core/ui/FormKit.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QStyleOptionGroupBox>
#include <QtWidgets/QTreeView>
#include <algorithm>

#include "core/ui/Icons.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"

namespace pellavo::ui {

QIcon iconoTema(const char* nombre) {
    // The theme must be current before the lookup, or the name would be searched in whatever theme
    // the desktop has set. A name found nowhere gives a null icon.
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
    // The widest text is chosen by its pixels, not its number of letters: in a proportional font
    // "mmm" can be wider than "iiiii".
    for (const QString& t : textos) texto = std::max(texto, combo->fontMetrics().horizontalAdvance(t));
    // The style draws the text in the edit field, a pixel in from each of
    // its sides; the frame and the arrow take the rest of the box, whatever
    // its width.
    constexpr int kSonda = 1000;
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    // initFrom() copies just the general widget state, so these two are set by hand; the style may
    // place the edit field differently for them.
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    opt.rect = QRect(0, 0, kSonda, combo->sizeHint().height());
    const int campo = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo).width();
    // With a widest text of 120 pixels and a field of 970 in the 1000 wide probe, frame and arrow
    // take 30, so the minimum is 120 + 2 + 30 = 152. A larger minimum already set is kept, so
    // repeated calls can widen the combo but not narrow it.
    combo->setMinimumWidth(std::max(combo->minimumWidth(), texto + 2 + kSonda - campo));
}

RangoFechas rangoFechas(QWidget* padre, QGridLayout* grid, Qt::Orientation orientacion, int fila) {
    RangoFechas r;
    r.etiquetaDesde = new QLabel(QStringLiteral("Desde:"), padre);
    r.etiquetaHasta = new QLabel(QStringLiteral("Hasta:"), padre);
    r.desde = nombrado(new DatePicker(padre), "DTdesde");
    r.hasta = nombrado(new DatePicker(padre), "DThasta");
    // With fila 2, the vertical form fills rows 2 and 3 in columns 0 and 1; the horizontal one
    // fills row 2 in columns 0 to 3. The caller must keep those cells free.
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
    // The stretch takes the spare width between the first button and the other two, which is what
    // holds them at opposite ends.
    fila->addStretch(1);
    fila->addWidget(b.imprimir);
    fila->addWidget(b.salir);
    return b;
}

void reservarLugar(QWidget* w) {
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    // sizePolicy() returns a copy, so the flag has no effect until the policy is set back.
    w->setSizePolicy(p);
}

namespace {

// Keeps a rule about a widget's place or size: runs it again on every event
// of the watched widgets that may change where they go or how much room
// they take (never from inside itself: what it sets raises such events).
class Vigia : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::LayoutRequest:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
            correr();
            break;
        default:
            break;
        }
        // The filter just observes: the event goes on to the widget in every case.
        return false;
    }

protected:
    void vigilar(QWidget* w) { w->installEventFilter(this); }
    // Derived constructors call this as their last step, once their members are set. The base
    // constructor could not do it for them, since a virtual call made there does not reach the
    // derived aplicar().
    void correr() {
        if (m_corriendo) return;
        m_corriendo = true;
        aplicar();
        m_corriendo = false;
    }
    virtual void aplicar() = 0;

private:
    bool m_corriendo = false;
};

// Places a widget by hand over a group box, outside its layout, and then makes the layout and the
// minimum width leave room for it. The frame becomes the widget's parent and owns this object.
class EnBorde : public Vigia {
public:
    EnBorde(QGroupBox* marco, QWidget* w) : Vigia(marco), m_marco(marco), m_w(w) {
        w->setParent(marco);
        vigilar(marco);
        vigilar(w);
        correr();
    }

private:
    void aplicar() override {
        // The widget may be deleted while the frame lives on; its QPointer is then null and the
        // rule rests.
        if (!m_marco || !m_w) return;
        const QSize s = m_w->sizeHint();
        QStyleOptionGroupBox opt;
        opt.initFrom(m_marco);
        opt.text = m_marco->title();
        opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect titulo = m_marco->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, m_marco);
        QLayout* l = m_marco->layout();
        // The layout's own margins, as the style gives them, the first time.
        if (l && !m_medido) {
            // Read once because the top margin is changed below: a second reading would take the
            // raised margin for the style's own.
            m_margenes = l->contentsMargins();
            m_medido = true;
        }
        const int derecha = l ? m_margenes.right() : 0;
        // A style may answer -1 here when it has no single spacing, hence the floor of 6 pixels
        // where the value is used.
        const int separacion = m_marco->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, m_marco);
        // With the title ending at pixel 99, a gap of 6, a widget 80 wide and a right margin of 9,
        // a frame of 300 puts the widget at max(106, 211) = 211. A frame of 150 gives max(106, 61)
        // = 106, just after the title instead of over it.
        m_w->setGeometry(std::max(titulo.right() + 1 + std::max(separacion, 6), m_marco->width() - s.width() - derecha),
                         0, s.width(), s.height());
        m_w->raise();
        if (l) {
            // The content starts below the widget.
            QMargins m = l->contentsMargins();
            // The margin counts from the contents rectangle, which already lies below the title.
            // With a widget 28 high, contents starting at 20 and an own margin of 9, it is max(9,
            // 10) = 10, so the content starts at 30, two pixels under the widget.
            const int arriba = std::max(m_margenes.top(), s.height() + 2 - m_marco->contentsRect().top());
            // Setting margins makes the layout ask for a new pass, which runs this rule again; the
            // comparison ends that cycle.
            if (m.top() != arriba) {
                m.setTop(arriba);
                l->setContentsMargins(m);
            }
        }
        // Never narrower than the title and the widget side by side.
        const int ancho = std::max(m_marco->minimumSizeHint().width(),
                                   titulo.right() + 1 + std::max(separacion, 6) + s.width() + derecha);
        if (m_marco->minimumWidth() != ancho) m_marco->setMinimumWidth(ancho);
    }

    QPointer<QGroupBox> m_marco;
    QPointer<QWidget> m_w;
    QMargins m_margenes;
    bool m_medido = false;
};

class Medida : public Vigia {
public:
    Medida(QWidget* w, Qt::Orientation o, int diseno) : Vigia(w), m_w(w), m_o(o), m_diseno(diseno) {
        vigilar(w);
        correr();
    }

private:
    void aplicar() override {
        // The hint does not include the size fixed below, so the widget can shrink again. With a
        // design width of 120, a need of 140 gives 140, and a later need of 95 gives 120.
        const QSize least = m_w->minimumSizeHint();
        if (m_o == Qt::Horizontal) {
            const int ancho = std::max(m_diseno, least.width());
            if (m_w->minimumWidth() != ancho || m_w->maximumWidth() != ancho) m_w->setFixedWidth(ancho);
        } else {
            const int alto = std::max(m_diseno, least.height());
            if (m_w->minimumHeight() != alto || m_w->maximumHeight() != alto) m_w->setFixedHeight(alto);
        }
    }

    QWidget* m_w;
    Qt::Orientation m_o;
    int m_diseno;
};

// Works from a shorter list of events than Vigia and adds the model's signals, since the height of
// a row can change when rows arrive.
class FilasVisibles : public QObject {
public:
    FilasVisibles(ReportGrid* grilla, int filas) : QObject(grilla), m_grilla(grilla), m_filas(filas) {
        QTreeView* v = grilla->view();
        v->installEventFilter(this);
        // A heading that takes a second line makes the header taller.
        v->header()->installEventFilter(this);
        // Just the model the view holds at this moment is connected, so the grid needs its model
        // before this object is built.
        if (QAbstractItemModel* m = v->model()) {
            connect(m, &QAbstractItemModel::modelReset, this, &FilasVisibles::medir);
            connect(m, &QAbstractItemModel::rowsInserted, this, &FilasVisibles::medir);
            connect(m, &QAbstractItemModel::layoutChanged, this, &FilasVisibles::medir);
        }
        medir();
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange || e->type() == QEvent::Polish)
            medir();
        else if (e->type() == QEvent::Resize && o == m_grilla->view()->header())
            medir();
        return false;
    }

private:
    void medir() {
        QTreeView* v = m_grilla->view();
        // The rows' own height once there are rows (a row with buttons or a
        // check box is taller than its text); before, the type's line with
        // the room the cells keep around it.
        int fila = v->model() && v->model()->rowCount() > 0 ? v->sizeHintForRow(0) : -1;
        if (fila <= 0) fila = v->fontMetrics().height() + 8;
        // isHidden() is true just for a header hidden on purpose. isVisible() would also be false
        // before the screen opens, and the heading would be left out of the sum.
        const int cabecera = v->header()->isHidden() ? 0 : v->header()->sizeHint().height();
        // The bar counts whenever the policy allows one, even while it is not showing, so that its
        // appearance does not cover a row.
        const int barra = v->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                              ? 0
                              : v->horizontalScrollBar()->sizeHint().height();
        // With a heading of 26, five rows of 25, a bar of 14 and a frame of 1 the minimum is 26 +
        // 125 + 14 + 2 = 167.
        const int alto = cabecera + m_filas * fila + barra + 2 * v->frameWidth();
        if (v->minimumHeight() != alto) v->setMinimumHeight(alto);
    }

    ReportGrid* m_grilla;
    int m_filas;
};

}  // namespace

void enBordeSuperior(QGroupBox* marco, QWidget* w) { new EnBorde(marco, w); }

void nombresEnSuLugar(ReportGrid* grilla) {
    grilla->setFitColumnsToWidth(true);
    // Its least width is the room the layout gives it, whatever its columns ask.
    grilla->setMinimumWidth(1);
    grilla->setTextElideMode(Qt::ElideMiddle);
    grilla->setWrapHeadings(true);
}

void filasVisibles(ReportGrid* grilla, int filas) { new FilasVisibles(grilla, filas); }

// Meant for one call per widget and direction: a second call adds a second rule and does not
// replace the first.
void fijarMedida(QWidget* w, Qt::Orientation o, int diseno) { new Medida(w, o, diseno); }

}  // namespace pellavo::ui
