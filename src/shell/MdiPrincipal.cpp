/*
 * Runs the main window: it builds the ribbon from the menu tables, lays panels over the background
 * picture, carries out commands and does the work of closing. showMdiPrincipal runs Form_Load
 * before the first show, which then queues Form_Activate. Commands arrive at Execute, which checks
 * rights, handles fixed ids and otherwise finds the key in kKeyRows and the screen registry; the
 * row names the refreshes that follow. State is shared through G(), above all the main connection.
 * Methods that let events run hold a QPointer to the window and stop when it is gone.
 */
#include "shell/MdiPrincipal.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <limits>
#include <optional>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/login/Credentials.h"
#include "core/login/Login.h"
#include "core/schema/CompanyDatabase.h"
#include "core/settings/LockOwner.h"
#include "core/settings/ProgramDir.h"
#include "core/settings/SettingsFiles.h"
#include "core/settings/TextFile.h"
#include "core/ui/controls/CutCaption.h"
#include "core/ui/Messages.h"
#include "core/ui/Modal.h"
#include "core/ui/WindowPlacement.h"
#include "core/ui/WaitWindow.h"
#include "core/ui/charts/Chart.h"
#include "core/ui/controls/PopupNotice.h"
#include "core/services/Procesos.h"
#include "shell/UpdateCheck.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "settings/Backup.h"
#include "settings/CompanySettings.h"
#include "settings/FrmMantenimiento.h"
#include "shell/ImageLists.h"
#include "shell/Panels.h"
#include "shell/Ribbon.h"
#include "shell/ShellHooks.h"
#include "users/Access.h"
#include "core/ui/EventWaits.h"

namespace pellavo::shell {

namespace {

const QString kForm = QStringLiteral("MdiPrincipal");
const QString kReportsTab = QStringLiteral("C&onsultas y Listados");
const QString kReportsGroup = QStringLiteral("Reportes Creados");
const QString kLogoFile = QStringLiteral("logo.bmp");
// A report with children beyond this many drop-downs gets no button; reports without children are
// not counted.
constexpr int kMaxReportDropDowns = 100;
// The panels are laid out in twips and divided by this: 7200 twips make 480 pixels.
constexpr int kTwipsPerPixel = 15;

MdiPrincipal* s_instance = nullptr;

// What the dispatch does around a screen after it closed, in this order.
enum After : unsigned {
    // The values are bits, so a row can ask for several: "suce" carries 1 + 2 + 4 + 8 = 15, and
    // Execute tests each bit on its own.
    kNone = 0,
    kAlarmPass = 1,    // Proyeccion_En_Pantalla off, stock projection in alarm mode
    kStatusBar = 2,    // Cargar_Barra_Estado
    kChartPanel = 4,   // the events chart, when Mostrar_Grafico
    kMessageBar = 8,   // rebuild the message bar
    kScorePanel = 16,  // Buscar_Puntaje_OP, when Mostrar_Puntaje_Operarios
    kStartT2 = 32,     // T2 on again
    kRestored = 64,    // Despues_Recuperacion, when a restore replaced the open company
};

// The keyed rows of the dispatch.
struct KeyRow {
    const char* key;
    // This wins over the registration's own how, which Execute uses only for keys without a row.
    ShowMode how;
    int icon;                // picture of Iconos_Principal for the screen, 0 = none
    unsigned after;
    const char* catalogo;    // Tabla_Catalogo set first; null = untouched
    int accion;              // property Accion of the screen; -1 = none
    const char* opcion;      // property Opcion of the screen (stock-in kind); null = none
    bool proyeccion;         // Proyeccion_En_Pantalla on first
};

// A row does not make a screen available: its key must also be registered, or the user gets the
// not-available message. An empty catalogue name, as in "sobrantes", clears Tabla_Catalogo, while
// a null one leaves it as it was.
const KeyRow kKeyRows[] = {
    {"carali", ShowMode::Modal, 0, kScorePanel, nullptr, -1, nullptr, false},
    {"caralicon", ShowMode::Modal, 0, kNone, nullptr, -1, nullptr, false},
    {"prelec", ShowMode::ToolWindow, 0, kNone, nullptr, -1, nullptr, false},
    {"diet", ShowMode::Modal, 0, kNone, nullptr, -1, nullptr, false},
    {"hispre", ShowMode::Modal, 0, kNone, nullptr, -1, nullptr, false},
    {"hac", ShowMode::Modal, 0, kNone, nullptr, -1, nullptr, false},
    {"mixers", ShowMode::Modal, 0, kNone, nullptr, -1, nullptr, false},
    {"categorias", ShowMode::Modal, 0, kMessageBar, "categorias_Hacienda", -1, nullptr, false},
    {"turnos", ShowMode::Modal, 0, kMessageBar, "turnos", -1, nullptr, false},
    {"escenarios", ShowMode::Modal, 0, kMessageBar, "escenarios", -1, nullptr, false},
    {"actividades", ShowMode::Modal, 0, kMessageBar, "actividad", -1, nullptr, false},
    {"corrales", ShowMode::Modal, 0, kNone, "Corral", -1, nullptr, false},
    {"sobrantes", ShowMode::Modal, 0, kMessageBar, "", -1, nullptr, false},
    {"lec", ShowMode::Modal, 0, kNone, nullptr, -1, nullptr, false},
    {"pres", ShowMode::Modal, 0, kNone, nullptr, -1, nullptr, false},
    {"suce", ShowMode::Modal, 0, kAlarmPass | kStatusBar | kChartPanel | kMessageBar, nullptr, -1, nullptr, false},
    {"consprop", ShowMode::Modal, 0, kAlarmPass | kStatusBar | kChartPanel, nullptr, -1, nullptr, false},
    {"bonop", ShowMode::Modal, 0, kNone, nullptr, -1, nullptr, false},
    {"comppres", ShowMode::Modal, 0, kNone, nullptr, -1, nullptr, false},
    {"vifal", ShowMode::Modal, 22, kNone, nullptr, -1, nullptr, false},
    {"grafhor", ShowMode::Modal, 51, kNone, nullptr, -1, nullptr, false},
    {"prescripciones", ShowMode::Modal, 0, kNone, nullptr, -1, nullptr, false},
    {"compra", ShowMode::Modal, 49, kAlarmPass, nullptr, -1, "Compra", false},
    {"recuento", ShowMode::Modal, 48, kAlarmPass, nullptr, -1, "Recuento", false},
    {"produccion", ShowMode::Modal, 47, kAlarmPass, nullptr, -1, "Produccion", false},
    {"merma", ShowMode::ModalNoOwner, 48, kAlarmPass, nullptr, -1, nullptr, false},
    {"consmov", ShowMode::Modal, 50, kAlarmPass, nullptr, -1, nullptr, false},
    {"proy", ShowMode::ModalNoOwner, 0, kNone, nullptr, -1, nullptr, true},
    {"egxali", ShowMode::Modal, 0, kStatusBar | kStartT2, nullptr, -1, nullptr, false},
    {"coxcor", ShowMode::Modal, 52, kNone, nullptr, -1, nullptr, false},
    {"cabprod", ShowMode::Modal, 34, kNone, nullptr, -1, nullptr, false},
    {"creus", ShowMode::Modal, 0, kNone, nullptr, -1, nullptr, false},
    {"creper", ShowMode::Modal, 0, kNone, nullptr, -1, nullptr, false},
    {"creback", ShowMode::Modal, 0, kNone, nullptr, 0, nullptr, false},
    {"recback", ShowMode::Modal, 0, kRestored, nullptr, 1, nullptr, false},
    {"reportd", ShowMode::Modal, 35, kNone, nullptr, -1, nullptr, false},
    {"reportes", ShowMode::Modeless, 0, kNone, nullptr, -1, nullptr, false},
};

// The comparison is exact and the table is in lower case, so the key must be lowered before the
// call. An empty or unlisted key gives nullptr.
const KeyRow* findRow(const QString& key) {
    for (const KeyRow& r : kKeyRows)
        if (key == QLatin1String(r.key)) return &r;
    return nullptr;
}

// Screens reached by control id.
const int kScreenIds[] = {5, 508, 509, 510};

// Gives the open main connection or raises, ObjectNotSet when there is none and ObjectClosed when
// it is there but shut, so callers need no test of their own. The reference must not be kept past
// a closing or a change of company.
db::Connection& mainConnection() {
    const auto& conn = G().Conexion_Principal;
    if (!conn) pellavo::raise(err::ObjectNotSet);
    if (!conn->isOpen()) pellavo::raise(err::ObjectClosed);
    return *conn;
}

// A date read from the database: a date value, ISO text, or "dd/mm/yyyy".
QDate readDate(const QVariant& v) {
    // Typed values are taken as they are and text is tried as ISO first. Only its first 10
    // characters count there, so a time after the date does no harm; day-first text then goes
    // through the two slash patterns. Null or unreadable input gives an invalid date, which
    // callers test with isValid.
    if (v.isNull() || !v.isValid()) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    const QString s = v.toString().trimmed();
    QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    if (!d.isValid()) d = QDate::fromString(s, QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid()) d = QDate::fromString(s, QStringLiteral("d/M/yyyy"));
    return d;
}

QString longDate(const QDate& d) {
    // The locale is fixed, so the day and month names are Spanish on any system. The quoted 'de'
    // is literal; a bare d would be read as the day.
    return QLocale(QLocale::Spanish, QLocale::Argentina).toString(d, QStringLiteral("dddd, d 'de' MMMM 'de' yyyy"));
}

// Runs one statement of a procedure that passes over error 380.
template <class F>
void passing380(F&& f) {
    // Error 380 ends only the statement wrapped here and the caller goes on to its next one. Other
    // errors pass through to the caller's handler.
    try {
        f();
    } catch (const VbError& e) {
        if (e.number() != err::InvalidPropertyValue) throw;
    }
}

// Runs one step of the shut-down, passing over its error.
template <class F>
void passing(F&& f) {
    // Swallows every kind of exception, so a step that fails cannot keep the later ones from
    // running. What the step assigned before it threw stays assigned, so the variables it fills
    // must start with a value that is usable on failure.
    try {
        f();
    } catch (...) {
    }
}

// The status bar's panels side by side in the room the bar leaves them,
// shared by what each text needs: while the room allows, every panel shows
// its text whole; where it does not, the panels that need less than an even
// share keep their texts whole and the others share the rest, cut alike (a
// short date is never cut beside a panel with room to spare). Room past
// every need goes to the last panel. Each stands in the bar's item frame.
class PanelRow : public QWidget {
public:
    // The labels become children of this row, which places them itself without a layout.
    PanelRow(const QList<QLabel*>& panels, QWidget* parent) : QWidget(parent), m_panels(panels) {
        for (QLabel* p : m_panels) p->setParent(this);
    }

    QSize sizeHint() const override { return size(false); }
    QSize minimumSizeHint() const override { return size(true); }

    // Widths by what each needs, for room pixels (gaps left out).
    static std::vector<int> share(const std::vector<int>& needs, int room) {
        // Serves the smallest need first, giving it the lesser of its need and an even part of the
        // room left. Needs of 100, 300 and 50 in 300 pixels: 50 is met (even part 100), 100 is met
        // (even part 125), and 300 gets the remaining 150. The result is in the panels' own order:
        // 100, 150, 50.
        std::vector<int> out(needs.size(), 0);
        std::vector<size_t> order(needs.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return needs[a] < needs[b]; });
        // With many gaps in a narrow bar the room can come in below zero; it then counts as none
        // and the widths are 0.
        int left = std::max(0, room);
        for (size_t k = 0; k < order.size(); ++k) {
            // Divides by the panels still to be served, which is at least 1 inside the loop.
            const int even = left / int(order.size() - k);
            const int w = std::min(needs[order[k]], even);
            out[order[k]] = w;
            left -= w;
        }
        // Something is left only when all needs were met: needs of 50 and 100 in 200 pixels leave
        // 50, and the last panel becomes 150 wide.
        if (!out.empty()) out.back() += left;
        return out;
    }

protected:
    bool event(QEvent* e) override {
        // A panel's new text asks for room: the bar asks this row again.
        if (e->type() == QEvent::LayoutRequest) {
            placePanels();
            updateGeometry();
        }
        return QWidget::event(e);
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        placePanels();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (const QLabel* panel : m_panels) {
            QStyleOption opt;
            opt.initFrom(this);
            // One pixel larger than the label on each side, so the frame runs around the text's
            // box, inside the gap between neighbours.
            opt.rect = panel->geometry().adjusted(-1, -1, 1, 1);
            style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &opt, &p, panel);
        }
    }

private:
    static constexpr int kGap = 6;

    // Widths add up with a gap between neighbours, so three panels count two gaps, 12 pixels; the
    // height is that of the tallest. The max keeps an empty row from getting a negative width.
    QSize size(bool least) const {
        int w = kGap * std::max(0, int(m_panels.size()) - 1), h = 0;
        for (const QLabel* p : m_panels) {
            const QSize s = least ? p->minimumSizeHint() : p->sizeHint();
            w += s.width();
            h = std::max(h, s.height());
        }
        return {w, h};
    }

    void placePanels() {
        std::vector<int> needs;
        // Needs come from the size hints and not from the present widths, so a panel that was cut
        // earlier gets its room back when the bar grows.
        for (const QLabel* p : m_panels) needs.push_back(p->sizeHint().width());
        const std::vector<int> widths = share(needs, width() - kGap * std::max(0, int(m_panels.size()) - 1));
        int x = 0;
        for (size_t i = 0; i < widths.size(); ++i) {
            m_panels[int(i)]->setGeometry(x, 0, widths[i], height());
            x += widths[i] + kGap;
        }
        // The frames are painted by the row and not by the labels, so moving the labels calls for
        // a repaint here.
        update();
    }

    QList<QLabel*> m_panels;
};

// Colour of the ribbon by theme.
QColor themeColor(int theme) {
    switch (theme) {
    case 1: return QColor(0xdb, 0xe6, 0xf4);
    case 2: return QColor(0x3b, 0x3b, 0x3b);
    case 3: return QColor(0xd4, 0xee, 0xf0);
    case 4: return QColor(0xf0, 0xf0, 0xf0);
    // Theme 0 and any number not listed above end here, so every stored value gives a colour.
    default: return QColor(0xe6, 0xe9, 0xed);
    }
}

}  // namespace

struct MdiPrincipal::Impl {
    // Reads null by itself once the screen has been deleted, as a modal one is after closing
    // unless it is shared.
    QPointer<QWidget> lastScreen;
    QMenu* contextMenu = nullptr;
    // Kept so that a change of theme can write it back to the settings unchanged.
    QString style;  // "Tipo:" of Seteos.ini
    // Set at the end of Form_Load. Until then show and resize events do no work on the panels, the
    // chart or the background.
    bool loaded = false;
    // Lets only the first show after loading queue Form_Activate.
    bool activated = false;
    bool areaSized = false;  // the area has had a size of its own
    // Makes a second Form_Unload return at once, as when the company chooser unloads the window
    // before it is closed.
    bool unloaded = false;
};

MdiPrincipal::MdiPrincipal(QWidget* parent) : QMainWindow(parent), d(std::make_unique<Impl>()) {
    // A window built later takes over as the instance, which is why the destructor clears the
    // pointer only when it still names its own window.
    s_instance = this;
    setObjectName(kForm);
    setWindowTitle(kMainCaption);
    resize(1024, 720);

    auto* top = new QWidget(this);
    auto* topBox = new QVBoxLayout(top);
    topBox->setContentsMargins(0, 0, 0, 0);
    topBox->setSpacing(0);
    CommandBars = new Ribbon(top);
    topBox->addWidget(CommandBars);

    MessageBar = new QWidget(top);
    MessageBar->setObjectName(QStringLiteral("MessageBar"));
    MessageBar->setAutoFillBackground(true);
    {
        QPalette p = MessageBar->palette();
        p.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xC2));
        MessageBar->setPalette(p);
        auto* row = new QHBoxLayout(MessageBar);
        row->setContentsMargins(8, 2, 8, 2);
        LblMensaje = new QLabel(MessageBar);
        row->addWidget(LblMensaje, 1);
        CmdSalirBackup = new QToolButton(MessageBar);
        CmdSalirBackup->setText(QStringLiteral("Salir del Backup"));
        CmdSalirBackup->setToolTip(QStringLiteral("Vuelve a la base de datos convencional"));
        row->addWidget(CmdSalirBackup);
        // The button goes through Execute as command 2, so it meets the same rights check and ends
        // in the same signal as a ribbon button.
        connect(CmdSalirBackup, &QToolButton::clicked, this, [this] {
            Command c;
            c.id = 2;
            c.caption = CmdSalirBackup->text();
            Execute(c);
        });
    }
    MessageBar->hide();
    topBox->addWidget(MessageBar);

    mdi = new QMdiArea(top);
    mdi->setObjectName(QStringLiteral("mdi"));
    topBox->addWidget(mdi, 1);
    setCentralWidget(top);

    // The background is a plain child of the viewport and not a subwindow: the event filter keeps
    // it at the viewport's size and below the subwindows. The panels, the progress bar and the
    // update list are its children in turn.
    pic = new Picture(mdi->viewport());
    pic->lower();
    mdi->viewport()->installEventFilter(this);
    connect(pic, &Picture::rightButtonReleased, this, [this](const QPoint& at) {
        raise();
        activateWindow();
        // The menu is created further down in this constructor; the lambda reads the pointer only
        // when a click comes.
        d->contextMenu->popup(at);
    });

    Bar = new QProgressBar(pic);
    Bar->setObjectName(QStringLiteral("Bar"));
    Bar->setGeometry(10, 10, 300, 18);
    Bar->hide();

    // Panels.
    FrAlaPunt = new PanelFrame(QStringLiteral("Promedio de puntaje de operarios de los últimos 30 dias"), pic);
    FrAlaPunt->setObjectName(QStringLiteral("FrAlaPunt"));
    ReportOP = new ui::ReportGrid;
    ReportOP->setObjectName(QStringLiteral("ReportOP"));
    FrAlaPunt->setContent(ReportOP);
    // Closing a panel by hand clears its global flag, and the refreshes elsewhere test that flag
    // before they do the panel's work.
    connect(FrAlaPunt, &PanelFrame::closed, this, [] { G().Mostrar_Puntaje_Operarios = false; });

    FrAlaStock = new PanelFrame(QStringLiteral("Alarma de Stock"), pic);
    FrAlaStock->setObjectName(QStringLiteral("FrAlaStock"));
    Report = new ui::ReportGrid;
    Report->setObjectName(QStringLiteral("Report"));
    FrAlaStock->setContent(Report);
    // Another name for the frame's own close button, not a second button.
    CmdSalAla = FrAlaStock->closeButton();
    CmdSalAla->setObjectName(QStringLiteral("CmdSalAla"));
    connect(FrAlaStock, &PanelFrame::closed, this, [] { G().Mostrar_Alarma_Stock = false; });

    FrAlaGra = new PanelFrame(QStringLiteral("Sucesos"), pic);
    FrAlaGra->setObjectName(QStringLiteral("FrAlaGra"));
    Chart = new ui::Chart;
    Chart->setObjectName(QStringLiteral("Chart"));
    FrAlaGra->setContent(Chart);
    connect(FrAlaGra, &PanelFrame::closed, this, [] { G().Mostrar_Grafico = false; });
    connect(Chart, &ui::Chart::pointDoubleClicked, this, [this](const QString& xLabel) {
        try {
            // The hook may be unset, and a double click on the chart then does nothing.
            if (shellHooks().Chart_DblClickHotSpot) shellHooks().Chart_DblClickHotSpot(xLabel);
        } catch (const VbError& e) {
            if (e.number() == err::FormAlreadyDisplayed)
                ui::MsgBox(QStringLiteral("La Pantalla ya esta abierto"), ui::Buttons::Ok, ui::Icon::Exclamation,
                           ui::kDefaultTitle, this);
            else
                ui::showError(e, QStringLiteral("Chart_DblClickHotSpot"), kForm, this);
        }
    });
    FrAlaPunt->hide();
    FrAlaStock->hide();
    FrAlaGra->hide();

    // Popups and the hidden update-check list.
    Popup = new ui::PopupNotice(this);
    Popup1 = new ui::PopupNotice(this);
    Popup2 = new ui::PopupNotice(this);
    for (ui::PopupNotice* p : {Popup, Popup1, Popup2}) {
        p->setIconSource([](int id) { return Im().icon(id); });
        p->hide();
    }
    FrActualizacion = new QGroupBox(pic);
    FrActualizacion->setObjectName(QStringLiteral("FrActualizacion"));
    auto* fr = new QVBoxLayout(FrActualizacion);
    ListView1 = new QTreeWidget(FrActualizacion);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHeaderLabels({QStringLiteral("Archivos"), QStringLiteral("Tamaño"), QStringLiteral("Modificado")});
    ListView1->setRootIsDecorated(false);
    fr->addWidget(ListView1);
    FrActualizacion->hide();

    // Status bar: a panel too narrow for its text cuts it with "…", whole in its tooltip.
    PanelUsuario = new ui::CutLabel(this);
    PanelFecha = new ui::CutLabel(this);
    PanelDatos = new ui::CutLabel(this);
    PanelContacto = new ui::CutLabel(QStringLiteral("Velnor - Soporte técnico"), this);
    statusBar()->addWidget(new PanelRow({PanelUsuario, PanelFecha, PanelDatos}, this), 1);
    statusBar()->addPermanentWidget(PanelContacto);

    // Context menu of the background.
    d->contextMenu = new QMenu(QStringLiteral("Context Menu"), this);
    for (const auto& [id, caption] : {std::pair{58, QStringLiteral("Cambiar Fondo")},
                                      std::pair{506, QStringLiteral("Fondo Original")}}) {
        // The id serves twice, as the picture number here and as the command Execute receives.
        QAction* a = d->contextMenu->addAction(Iconos_Principal().icon(id), caption);
        // The key stays empty on purpose of the dispatch: Execute takes 58 and 506 as background
        // commands only without a key, and with one it looks for a screen instead.
        Command c;
        c.id = id;
        c.caption = caption;
        connect(a, &QAction::triggered, this, [this, c] { Execute(c); });
    }

    // Timers.
    T2 = new QTimer(this);
    T2->setObjectName(QStringLiteral("T2"));
    // Fires once per start. Form_Load, screen 508 and the rows carrying kStartT2 start it again.
    T2->setSingleShot(true);
    T2->setInterval(1000);
    connect(T2, &QTimer::timeout, this, &MdiPrincipal::T2_Timer);
    TimeDesc = new QTimer(this);
    TimeDesc->setObjectName(QStringLiteral("TimeDesc"));
    // One tick a minute. TimeDesc_Timer counts its ticks as minutes, so another interval would
    // change what Minutos_Descarga means.
    TimeDesc->setInterval(60000);
    connect(TimeDesc, &QTimer::timeout, this, &MdiPrincipal::TimeDesc_Timer);
    t1 = new QTimer(this);
    t1->setObjectName(QStringLiteral("t1"));
    t1->setInterval(200);
    connect(t1, &QTimer::timeout, this, &MdiPrincipal::t1_Timer);

    connect(CommandBars, &Ribbon::executed, this, &MdiPrincipal::Execute);

    // Clicks on the update and backup notices.
    connect(Popup, &ui::PopupNotice::itemClick, this, [this](const ui::PopupItem& i) { Popup_ItemClick(*this, i); });
    connect(Popup2, &ui::PopupNotice::itemClick, this, [this](const ui::PopupItem& i) { Popup_ItemClick(*this, i); });
    connect(Popup1, &ui::PopupNotice::itemClick, this, [this](const ui::PopupItem& i) { Popup1_ItemClick(*this, i); });
}

MdiPrincipal::~MdiPrincipal() {
    // The menu rights were fixed when this window's ribbon was built, so they are dropped with it,
    // but not when a newer window has taken its place.
    if (s_instance == this) {
        s_instance = nullptr;
        users::olvidarDerechosDelMenu();
    }
}

MdiPrincipal* mdiPrincipal() { return s_instance; }

MdiPrincipal* showMdiPrincipal() {
    // A window that already exists is only brought to the front; it is not loaded a second time.
    MdiPrincipal* w = mdiPrincipal();
    if (!w) {
        w = new MdiPrincipal;
        w->setAttribute(Qt::WA_DeleteOnClose);
        // Must come before the first show: showEvent queues Form_Activate only on a loaded window.
        w->Form_Load();
    }
    w->showMaximized();
    w->raise();
    w->activateWindow();
    return w;
}

QWidget* MdiPrincipal::lastScreen() const { return d->lastScreen; }

// ---------------------------------------------------------------------------
// Load, activation, resize

void MdiPrincipal::Form_Load() {
    // The steps build on one another: the connection, then the tables and settings read through
    // it, then the ribbon, the theme and the timers. A connection that cannot be opened is
    // reported and the loading goes on, each later part reporting its own errors.
    try {
        if (!G().Conexion_Principal || !G().Conexion_Principal->isOpen()) login::AbrirConexionPrincipal();
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Form_Load"), kForm, this);
    }
    Inicializar_Usuarios();
    Seteos_Menu();

    // Skin: the theme of Seteos.ini.
    const ThemeSettings theme = readThemeSettings();
    // A setting missing from the file leaves the value already held.
    if (theme.theme) G().Colores_Tema = *theme.theme;
    if (theme.style) d->style = *theme.style;
    CommandBars->setBackground(themeColor(G().Colores_Tema));

    if (G().Mostrar_Puntaje_Operarios) hooks::Buscar_Puntaje_OP();
    // The panels are placed once the window has the size it is shown at
    // (the resize of its area), not at this size before it is maximised.

    if (QScreen* screen = QGuiApplication::primaryScreen())
        G().Altura_Popup = static_cast<qint16>(screen->geometry().height() - 40);

    TimeDesc->setInterval(60000);
    if (G().Descarga_Automatica) {
        // Counting from zero puts the first timed pass a full Minutos_Descarga minutes away.
        G().Minutos_Alarma = 0;
        TimeDesc->start();
    } else {
        TimeDesc->stop();
        G().Minutos_Descarga = 0;
    }
    // The outcome of the backup made at this company's last close (here or
    // on another desk of the PC), and no other company's: after a change of
    // company the outcome of the one left is kept for its own next start.
    G().Mensaje_Backup = settings::takeShutdownMessage(G().Ruta_Base);
    // The work that may wait for the network or show boxes is left to T2_Timer, one second later
    // and from the event loop.
    T2->setInterval(1000);
    T2->start();
    d->loaded = true;
}

void MdiPrincipal::Inicializar_Usuarios() {
    // Checks the company's tables, loads its settings and sets the panels from the flags in G().
    // The wait window appears only if the check reports something: the first report opens it and
    // the later ones change its text.
    try {
        db::Connection& conn = mainConnection();
        passing380([&] {
            bool shown = false;
            schema::Comprobar_Tablas(false, [&](int, int, const QString& text) {
                if (!shown) ui::showFrmBack(text);
                else ui::frmBack().LBL->setText(text);
                shown = true;
            });
            if (shown) ui::unloadFrmBack();
        });
        // Wrapped apart from the step before it, so an error 380 in the table check does not keep
        // the settings from loading.
        passing380([&] { settings::loadCompanySettings(conn); });
        FrAlaPunt->setVisible(G().Mostrar_Puntaje_Operarios);
        FrAlaStock->setVisible(G().Mostrar_Alarma_Stock);
        FrAlaGra->setVisible(G().Mostrar_Grafico);
        passing380([&] { settings::loadSuccessMessages(conn); });
    } catch (const VbError& e) {
        // The error may have come while the wait window was up, so that goes before the message is
        // shown.
        ui::unloadFrmBack();
        ui::showError(errorEnFormulario(e, QStringLiteral("Inicializar_Usuarios"), kForm), this);
    }
}

void MdiPrincipal::Seteos_Menu() {
    // Rebuilds the ribbon, the background and both bars. It runs at load, after a change of user
    // and after screen 509, so nothing here may count on a first call.
    try {
        CreateRibbonBar();
        try {
            // An error of any kind in this hook is dropped, so the background and the bars below
            // are still set up.
            hooks::Crear_Menu_Contextual();
        } catch (...) {
        }
        // 0 stands for no picture file in use, 1 for the one loaded from logo.bmp and 2 for a
        // return to the built-in picture by command. Form_Activate treats all but 1 as built-in.
        G().Estado_Fondo = 0;
        const QString logo = programFile(kLogoFile);
        if (QFileInfo::exists(logo)) {
            QImageReader reader(logo);
            // The file is called logo.bmp whatever it holds: Copiar_Logo may have put a jpg or a
            // gif there, so its content decides the format.
            reader.setDecideFormatFromContent(true);
            pic->setPicture(QPixmap::fromImage(reader.read()));
            G().Estado_Fondo = 1;
        }
        Cargar_Barra_Mensajes();
        Cargar_Barra_Estado();
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Seteos_Menu"), kForm, this);
    }
}

// Reads the menu tables whole into lists, then builds the ribbon from memory. An entry with
// submenu rows becomes a drop-down, one without becomes a button, and one captioned "-" starts a
// new group titled with its tip. The user's reports come last, each a button or a drop-down of its
// children.
void MdiPrincipal::CreateRibbonBar() {
    db::Connection& conn = mainConnection();
    CommandBars->clearRibbon();
    // The cleared ribbon's rights go with it; those of the new one are fixed below, once the menu
    // tables have been read.
    users::olvidarDerechosDelMenu();

    struct Entry {
        qint64 clave;
        QString caption, tip, key;
        int icon;
    };
    struct Sub {
        qint64 id;
        QString caption, tip, key;
        int icon;
    };
    struct Tab {
        qint64 id;
        QString caption;
    };

    // The three menu tables and the profile's restrictions, each read once.
    QList<Tab> tabs;
    {
        auto rs = conn.open(QStringLiteral("Select * from menue order by id_menu"), {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) tabs.append({rs->value(0).toLongLong(), rs->value(1).toString()});
    }
    QHash<qint64, QList<Entry>> entries;
    {
        auto rs = conn.open(QStringLiteral("Select * from detalle_menue order by menue, clave"), {},
                            db::LockType::ReadOnly);
        // Columns are read by position, so their order in the table matters: 0 the tab, 1 the
        // entry's clave, 2 caption, 3 tip, 4 icon and 6 key.
        for (; !rs->eof(); rs->moveNext())
            entries[rs->value(0).toLongLong()].append({rs->value(1).toLongLong(), rs->value(2).toString(),
                                                       rs->value(3).toString(), rs->value(6).toString(),
                                                       rs->value(4).toInt()});
    }
    QHash<QPair<qint64, qint64>, QList<Sub>> subs;
    {
        auto rs = conn.open(QStringLiteral("Select * from submenu order by menue, clave, id_submenu"), {},
                            db::LockType::ReadOnly);
        // Laid out like the entries' table up to the icon; 5 is the row's own id and 6 the key.
        // The pair of tab and clave is what ties a row to its entry below.
        for (; !rs->eof(); rs->moveNext())
            subs[{rs->value(0).toLongLong(), rs->value(1).toLongLong()}].append(
                {rs->value(5).toLongLong(), rs->value(2).toString(), rs->value(3).toString(),
                 rs->value(6).toString(), rs->value(4).toInt()});
    }
    // What the ribbon greys, every screen refuses until it is built again.
    const users::Acceso acceso = users::Acceso::leer(conn, G().Perfil_Usuario);
    users::fijarDerechosDelMenu(G().Perfil_Usuario, acceso);

    for (const Tab& tab : std::as_const(tabs)) {
        const int index = CommandBars->addRibbonTab(tab.caption);
        RibbonGroup* group = nullptr;
        for (const Entry& e : entries.value(tab.id)) {
            if (e.caption == QLatin1String("-")) {
                group = CommandBars->addGroup(index, e.tip);
                continue;
            }
            // Entries ahead of the first "-" row go into a group without a title, made only when
            // there is such an entry.
            if (!group) group = CommandBars->addGroup(index, QString());
            const QList<Sub> held = subs.value({tab.id, e.clave});
            if (held.isEmpty()) {
                Command c;
                // The picture number doubles as the command id: an entry with icon 57 gets id 58,
                // which Execute tells from "Cambiar Fondo" only by its key.
                c.id = e.icon + 1;
                c.key = e.key;
                c.caption = e.caption;
                QAction* a = CommandBars->addButton(group, c, Iconos_Principal().icon(e.icon + 1),
                                                    acceso.permite(c.key, c.id));
                a->setToolTip(e.tip);
            } else {
                QMenu* popup = CommandBars->addPopup(group, e.caption, Iconos_Principal().icon(e.icon + 1));
                for (const Sub& s : held) {
                    Command c;
                    c.id = s.icon + 1;
                    c.key = s.key;
                    c.caption = s.caption;
                    QAction* a = CommandBars->addPopupItem(popup, c, Iconos_Principal().icon(s.icon + 1),
                                                           acceso.permite(c.key, c.id));
                    a->setToolTip(s.tip);
                }
            }
        }
    }

    // User reports, under the queries tab; none while the table is missing.
    const int reportsTab = CommandBars->tabIndex(kReportsTab);
    if (reportsTab < 0 || !conn.tableExists(QStringLiteral("reportes"))) return;
    try {
        struct Report {
            qint64 id;
            QString name;
            int icon;
        };
        QList<Report> top;
        QHash<qint64, QList<Report>> children;
        // hijo holds the id of the parent report, so a null one marks a top-level report. Parents
        // come in order of id, children by name.
        auto rs = conn.open(QStringLiteral("Select * from reportes where hijo is null order by id"), {},
                            db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            top.append({rs->value(QStringLiteral("Id")).toLongLong(), rs->value(QStringLiteral("Nombre")).toString(),
                        rs->value(QStringLiteral("Icono")).toInt()});
        rs = conn.open(QStringLiteral("select * from reportes where hijo is not null order by Nombre"), {},
                       db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            children[rs->value(QStringLiteral("Hijo")).toLongLong()].append(
                {rs->value(QStringLiteral("Id")).toLongLong(), rs->value(QStringLiteral("Nombre")).toString(),
                 rs->value(QStringLiteral("Icono")).toInt()});
        rs->close();

        // Added only after both queries have been read, so one that fails leaves no empty group on
        // the ribbon.
        RibbonGroup* group = CommandBars->addGroup(reportsTab, kReportsGroup);
        auto command = [](const Report& r) {
            Command c;
            // The id is just the report's picture and may equal any command's, so Execute has to
            // look at the parameter before the id.
            c.id = r.icon;
            c.parameter = QStringLiteral("reportes");
            c.caption = r.name;
            return c;
        };
        int dropDowns = 0;
        for (const Report& r : std::as_const(top)) {
            const QList<Report> kids = children.value(r.id);
            if (kids.isEmpty()) {
                // No right is passed for report buttons here; Execute checks the key "reportes"
                // when one is clicked.
                CommandBars->addButton(group, command(r), Iconos_Principal().icon(r.icon));
            } else if (dropDowns < kMaxReportDropDowns) {
                ++dropDowns;
                QMenu* popup = CommandBars->addPopup(group, r.name, Iconos_Principal().icon(r.icon), true);
                for (const Report& k : kids) CommandBars->addPopupItem(popup, command(k), Iconos_Principal().icon(k.icon));
            }
        }
    } catch (const VbError&) {
        // An older reports table without its later columns: no reports group.
    }
}

// Besides writing the three panels it sets Fecha_Datos_Reales, to the day after the newest reading
// or to today when there is none, so it must run again whenever readings may have changed.
void MdiPrincipal::Cargar_Barra_Estado() {
    const QDate today = QDate::currentDate();
    PanelUsuario->setText(QStringLiteral("Usuario: ") + G().Nombre_Usuario);
    PanelFecha->setText(longDate(today));
    QDate newest;
    db::Connection& conn = mainConnection();
    // The maximum of an empty table is null, which readDate turns into an invalid date, so an
    // empty table and a missing one end in the same text.
    if (conn.tableExists(QStringLiteral("lectura_viajes")))
        newest = readDate(conn.scalar(QStringLiteral("select max(Fecha) from lectura_viajes")));
    if (newest.isValid()) {
        PanelDatos->setText(QStringLiteral("Datos reales actualizados al ") + Format(newest, QStringLiteral("dd/MM/yyyy")));
        G().Fecha_Datos_Reales = newest.addDays(1);
    } else {
        PanelDatos->setText(QStringLiteral("No existen registros de datos reales"));
        G().Fecha_Datos_Reales = today;
    }
}

void MdiPrincipal::Cargar_Barra_Mensajes() {
    // The path is filled while a backup copy is open in place of the company's own file, and the
    // bar is there to say so and offer the way back.
    if (G().Ruta_Base_Temporal.isEmpty()) {
        MessageBar->hide();
        return;
    }
    LblMensaje->setText(QStringLiteral("Base de Datos: ") + G().Ruta_Base_Temporal);
    MessageBar->show();
}

void MdiPrincipal::Form_Activate() {
    if (G().Estado_Fondo != 1) pic->setPicture(Image1().picture(1));
    // Painted after the picture is set, because the hook draws from the box's picture.
    hooks::Pintar_Fondo(pic);
    Bar->setMaximum(100);
    t1->start(100);
    t1->stop();
    Bar->hide();
    // What waits may close every window (a logout, an end signal): gone
    // when it returns, the window's part stops.
    const QPointer<MdiPrincipal> self(this);
    ui::letEventsThrough();
    if (!self) return;
    try {
        // Skipped while the projection is on screen, since the pass would turn its flag off.
        if (!G().Proyeccion_En_Pantalla) Pasada_Alarma();
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("MDIForm_Activate"), kForm, this);
    }
}

void MdiPrincipal::Form_Resize() {
    // The early resizes are only counted and the repaint here begins at a count of 4. Until then
    // the event filter looks after a background already painted at another size.
    ++m_resizeCount;
    if (m_resizeCount >= 4 && G().Estado_Fondo == 1) hooks::Pintar_Fondo(pic);
    if (G().Mostrar_Grafico) Grafico_Panel();
}

// Works in twips from the window's height: 720 pixels make h 10800, so the score panel is 2700
// twips or 180 pixels high and the stock panel below it 360. It can be called at any resize, as
// panels the user moved are left where they are.
void MdiPrincipal::Ubicar_Paneles() {
    const int h = height() * kTwipsPerPixel;  // twips
    auto px = [](int twips) { return twips / kTwipsPerPixel; };
    // A panel the user moved keeps its place; the others follow the window.
    auto place = [](PanelFrame* panel, const QRect& r) {
        if (!panel->movedByUser()) panel->setGeometry(r);
    };
    const int width = px(7200);
    place(FrAlaPunt, QRect(px(200), px(100), width, px(h / 4)));
    // isHidden asks about the panel's own state; isVisible would also be false while the main
    // window is not shown yet. Without the score panel the stock panel takes its place and nearly
    // the full height, at least 100 pixels.
    if (!FrAlaPunt->isHidden())
        place(FrAlaStock, QRect(px(200), FrAlaPunt->height() + px(200), width, px(h / 2)));
    else
        place(FrAlaStock, QRect(px(200), px(100), width, std::max(px(1500), px(h - 2000))));
    const int chartWidth = px(7500);
    // Set 13 pixels in from the right edge, but never further left than 13: in an area 800 wide
    // the 500-pixel chart starts at 287.
    place(FrAlaGra, QRect(std::max(px(200), pic->width() - chartWidth - px(200)), px(100), chartWidth, px(h / 2)));
    // Whatever no longer fits the window comes back inside it (once the
    // window has a size to fit).
    if (d->areaSized)
        for (PanelFrame* panel : {FrAlaPunt, FrAlaStock, FrAlaGra}) panel->keepInside();
}

void MdiPrincipal::Pasada_Alarma() {
    // The flag may still be on from the "proy" screen, so it goes off before the stock projection
    // is asked for in its alarm form.
    G().Proyeccion_En_Pantalla = false;
    hooks::Pasada_Alarma_Stock(this);
}

void MdiPrincipal::Grafico_Panel() {
    const QString& kind = G().Grafico_Sucesos;
    // An empty kind counts as "PCD" and draws the comparative chart; every other value draws the
    // prescribed against the real.
    if (kind != QLatin1String("PCD") && !kind.isEmpty())
        hooks::Grafico_Prescripto_Real();
    else
        hooks::Grafico_Comparativo();
}

// ---------------------------------------------------------------------------
// Background

void MdiPrincipal::Cambiar_Fondo() {
    const QPointer<MdiPrincipal> self(this);
    try {
        const QString chosen = ui::messages().openFile(
            QString(), QDir::homePath(),
            ui::qtFileFilter(QStringLiteral("Archivos de Imágenes (*.bmp;*.Jpg;*.gif)|*.bmp;*.jpg;*.gif")), this);
        if (!self) return;
        // A cancelled dialog leaves through the catch below, which drops DialogCancelled without a
        // message.
        const QString path = ui::cancelIsError(chosen);
        if (!QFileInfo::exists(path)) pellavo::raise(err::FileNotFound);
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        const QImage image = reader.read();
        // The picture is decoded before logo.bmp is touched, so a file that is not an image does
        // not cost the user the present one.
        if (image.isNull()) pellavo::raise(err::InvalidPropertyValue);
        pic->setPicture(QPixmap::fromImage(image));
        Copiar_Logo(path);
        // Read back from the copy, so what is shown is what the next start will load.
        QImageReader logo(programFile(kLogoFile));
        logo.setDecideFormatFromContent(true);
        pic->setPicture(QPixmap::fromImage(logo.read()));
        G().Estado_Fondo = 1;
    } catch (const VbError& e) {
        G().Estado_Fondo = 0;
        if (e.number() == err::DialogCancelled || e.number() == err::FileNotFound) return;
        ui::showError(errorConTitulo(QStringLiteral("Error Numero ") + QString::number(e.number()) + QStringLiteral(": ") +
                                         e.description() + QStringLiteral(" "),
                                     QStringLiteral(" error ") + windowTitle() + QStringLiteral(" ")),
                      this);
    }
}

void MdiPrincipal::Copiar_Logo(const QString& path) {
    const QString target = programFile(kLogoFile);
    if (!QFileInfo::exists(path)) pellavo::raise(err::FileNotFound);
    // Needed when the user picks logo.bmp itself: the next step would delete the target, and with
    // it the source.
    if (QFileInfo(path) == QFileInfo(target)) return;
    // QFile::copy does not overwrite, so the old file has to go first.
    if (QFileInfo::exists(target) && !QFile::remove(target)) pellavo::raise(err::PermissionDenied);
    if (!QFile::copy(path, target)) pellavo::raise(err::PathFileAccess);
}

void MdiPrincipal::Fondo_Original() {
    try {
        const QString logo = programFile(kLogoFile);
        // Removing the file is what makes the change last, because Seteos_Menu loads logo.bmp
        // whenever it exists. If it cannot be removed, the picture on screen stays too.
        if (QFileInfo::exists(logo) && !QFile::remove(logo)) pellavo::raise(err::PermissionDenied);
        pic->setPicture(Image1().picture(1));
        hooks::Pintar_Fondo(pic);
        G().Estado_Fondo = 2;
    } catch (const VbError& e) {
        ui::showError(errorConTitulo(QStringLiteral("Numero: ") + QString::number(e.number()) + QStringLiteral(" ") +
                                         e.description(),
                                     QStringLiteral(" error ") + windowTitle() + QStringLiteral(" ")),
                      this);
    }
}

// ---------------------------------------------------------------------------
// Dispatch

namespace {

// Shows a registered screen as the dispatch says; true when it was shown.
// Modal screens are closed (and, unless shared, gone) when it returns.
bool showScreen(MdiPrincipal& main, const ScreenRegistration& reg, ShowMode how, const KeyRow* row,
                const Command& command, QPointer<QWidget>& last) {
    // The other two modes get a null owner, so their screens do not belong to the main window.
    const bool owned = how == ShowMode::Modal || how == ShowMode::Modeless;
    QWidget* made = reg.factory(owned ? &main : nullptr);
    // The factory made nothing, as when the profile is refused. False tells the caller to skip the
    // refreshes that follow a screen.
    if (!made) return false;
    QPointer<QWidget> screen(made);
    last = screen;
    if (row && row->icon > 0) screen->setWindowIcon(Iconos_Principal().icon(row->icon));
    // Set between the making and the before action: that action can read the properties, but the
    // screen's constructor cannot.
    if (row && row->accion >= 0) screen->setProperty("Accion", row->accion);
    if (row && row->opcion) screen->setProperty("Opcion", QString::fromLatin1(row->opcion));
    if (command.parameter.compare(QLatin1String("reportes"), Qt::CaseInsensitive) == 0) {
        screen->setWindowTitle(command.caption);
        screen->setWindowIcon(Iconos_Principal().icon(command.id));
    }
    if (reg.before) reg.before(screen);
    // The before action destroyed the screen. It still counts as shown, so the caller's refreshes
    // run.
    if (!screen) return true;

    switch (how) {
    case ShowMode::Modal:
    case ShowMode::ModalNoOwner:
        ui::showModal(screen);
        // A screen deleted while it was up, or by its after action, reads null, and neither this
        // line nor the next touches it.
        if (reg.after && screen) reg.after(screen);
        if (!reg.shared && screen) delete screen.data();
        break;
    case ShowMode::Modeless: {
        // Qt would leave a modeless window blocked behind the modal one, so this is raised as an
        // error, which Execute shows.
        if (ui::isModalUp()) pellavo::raise(err::CantShowNonModal);
        if (!qobject_cast<QMdiSubWindow*>(screen->parentWidget()) && !reg.shared)
            screen->setAttribute(Qt::WA_DeleteOnClose);
        // At its design size, centred in the area, never smaller than its content.
        ui::showInArea(main.mdi, screen);
        break;
    }
    case ShowMode::ToolWindow: {
        // Changing the window flags hides a widget in Qt, so this comes before the placing and the
        // showing.
        screen->setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint);
        if (!reg.shared) screen->setAttribute(Qt::WA_DeleteOnClose);
        screen->adjustSize();
        if (QScreen* desk = QGuiApplication::primaryScreen()) {
            // Centres the frame, title bar included, and within the desktop's available part,
            // which leaves out the task bar.
            QRect r = screen->frameGeometry();
            r.moveCenter(desk->availableGeometry().center());
            screen->move(r.topLeft());
        }
        ui::showModeless(screen);
        break;
    }
    }
    return true;
}

void notAvailable(QWidget* parent) {
    ui::MsgBox(kNotAvailableText, ui::Buttons::Ok, ui::Icon::Information, kProgramTitle, parent);
}

}  // namespace

// Takes a command in a fixed order: rights, report buttons, fixed ids, then the key. Cases that
// hold only without a key clear handled when there is one, because a menu entry's id is its
// picture number and may equal theirs. commandExecuted also follows a refusal or a VbError, as
// long as the window still exists.
void MdiPrincipal::Execute(const Command& command) {
    // Deleted on close: closed (with every other window, at the end of a
    // session) while a box or a modal screen of a command is up, it is gone
    // when that returns, and the command stops there.
    const QPointer<MdiPrincipal> self(this);
    try {
        const QString key = command.key.toLower();
        const bool report = command.parameter.compare(QLatin1String("reportes"), Qt::CaseInsensitive) == 0;

        // The profile's rights first, as the ribbon was built with them, for
        // every key and id (a report button's id is its picture number, not
        // a command).
        if (!users::verificarAcceso(report ? QStringLiteral("reportes") : key, report ? 0 : command.id, this)) {
            if (self) emit commandExecuted(command);
            return;
        }

        // Report buttons first: their id is their picture number.
        if (report) {
            const ScreenRegistration* reg = registeredScreen(QStringLiteral("reportes"));
            if (!reg) notAvailable(this);
            else showScreen(*this, *reg, ShowMode::Modeless, findRow(QStringLiteral("reportes")), command, d->lastScreen);
            if (self) emit commandExecuted(command);
            return;
        }

        // Screens reached by id are modal and have no row in the table, so no icon, property or
        // catalogue is set for them. False means the screen is missing or was refused.
        auto byId = [&](int id) {
            const ScreenRegistration* reg = registeredScreen(id);
            if (!reg) {
                notAvailable(this);
                return false;
            }
            return showScreen(*this, *reg, ShowMode::Modal, nullptr, command, d->lastScreen);
        };

        bool handled = true;
        switch (command.id) {
        case 2: {  // "Salir del Backup"
            // The backup copy has to be closed before it is deleted below, as Windows keeps an
            // open file from being removed.
            login::CerrarConexionPrincipal();
            G().Conexion_Principal.reset();
            login::reopenMainConnection();
            ui::MsgBox(QStringLiteral("Ahora esta conectado a: \r\n") + G().Ruta_Base, ui::Buttons::Ok,
                       ui::Icon::Information, kProgramTitle, this);
            QFile::remove(G().Ruta_Base_Temporal);
            // Must be empty before Cargar_Barra_Mensajes runs, which hides the bar only then.
            G().Ruta_Base_Temporal.clear();
            // The message box let events run, so the window may be gone. The globals above outlive
            // it and are put right in either case.
            if (!self) return;
            Cargar_Barra_Mensajes();
            Pasada_Alarma();
            hooks::Grafico_Comparativo();
            if (G().Mostrar_Puntaje_Operarios) hooks::Buscar_Puntaje_OP();
            break;
        }
        case 3:  // "Realizar Backup"
            if (!hooks::Realizar_Backup()) notAvailable(this);
            break;
        case 5:
            if (key.isEmpty()) byId(5);
            else handled = false;
            break;
        case 58:
            if (key.isEmpty()) {
                Cambiar_Fondo();
                if (self) hooks::Pintar_Fondo(pic);
            } else {
                handled = false;
            }
            break;
        case 506:
            if (key.isEmpty()) Fondo_Original();
            else handled = false;
            break;
        case 500: case 501: case 502: case 503: case 504: case 505: {
            // Indexed by the id less 500: 500 gives theme 1, 501 gives 0, and both 504 and 505
            // give 4.
            static const int themes[] = {1, 0, 2, 3, 4, 4};
            G().Colores_Tema = themes[command.id - 500];
            Guardar_Seteos(G().Colores_Tema, d->style);
            CommandBars->setBackground(themeColor(G().Colores_Tema));
            break;
        }
        case 508:
            if (byId(508) && self) {
                // The screen may have changed the automatic download, so the minute timer is set
                // up again just as Form_Load does it.
                if (G().Descarga_Automatica) {
                    G().Minutos_Alarma = 0;
                    TimeDesc->setInterval(60000);
                    TimeDesc->start();
                } else {
                    G().Minutos_Descarga = 0;
                    TimeDesc->stop();
                }
                Pasada_Alarma();
                if (G().Mostrar_Puntaje_Operarios) hooks::Buscar_Puntaje_OP();
                T2->start();
            }
            break;
        case 509:
            // Screen 509 is followed by a whole rebuild of the ribbon, the background and the
            // bars.
            if (byId(509) && self) Seteos_Menu();
            break;
        case 510:
            byId(510);
            break;
        default:
            handled = false;
        }

        if (!handled) {
            // A change of user opens no registered screen, so "cu" has no row in the table and is
            // handled here; dispatchKeys adds it by hand for the same reason.
            if (key == QLatin1String("cu")) {
                hooks::Cambiar_Usuario(this);
                if (self) Despues_Cambio_Usuario();
            } else if (const KeyRow* row = findRow(key)) {
                const ScreenRegistration* reg = registeredScreen(key);
                if (!reg) {
                    notAvailable(this);
                } else {
                    // Both globals are set before the screen is made, so it can read them from its
                    // constructor on.
                    if (row->catalogo) G().Tabla_Catalogo = QString::fromLatin1(row->catalogo);
                    if (row->proyeccion) G().Proyeccion_En_Pantalla = true;
                    // Who is logged in, as the company holds them before a restore.
                    QStringList usuario;
                    // Taken before the screen opens, because after a restore the connection leads
                    // to the replaced database. If the reading fails the list stays empty, and
                    // that is what gets compared.
                    if (row->after & kRestored) passing([&] { usuario = login::loggedUserRecord(mainConnection()); });
                    const bool shown = showScreen(*this, *reg, row->how, row, command, d->lastScreen);
                    if (self && (row->after & kRestored) && settings::FrmMantenimiento::takeOpenCompanyReplaced())
                        Despues_Recuperacion(usuario);
                    // The window is tested again because Despues_Recuperacion can close it.
                    if (shown && self) {
                        if (row->after & kAlarmPass) Pasada_Alarma();
                        if (row->after & kStatusBar) Cargar_Barra_Estado();
                        if ((row->after & kChartPanel) && G().Mostrar_Grafico) Grafico_Panel();
                        if (row->after & kMessageBar) Cargar_Barra_Mensajes();
                        if ((row->after & kScorePanel) && G().Mostrar_Puntaje_Operarios) hooks::Buscar_Puntaje_OP();
                        if (row->after & kStartT2) T2->start();
                    }
                }
            } else if (const ScreenRegistration* reg = key.isEmpty() ? nullptr : registeredScreen(key)) {
                // A key outside the table is shown the way its registration says, and nothing is
                // refreshed afterwards.
                showScreen(*this, *reg, reg->how, nullptr, command, d->lastScreen);
            } else {
                notAvailable(this);
            }
        }
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("CommandBars_Execute"), kForm, this);
    }
    if (self) emit commandExecuted(command);
}

// Brings the window into line with the database just restored. The user's record from before is
// compared with the restored one; if they differ a new login is asked for, and a login that is not
// completed closes the window. Otherwise the settings, the menu and the panels are loaded again.
void MdiPrincipal::Despues_Recuperacion(const QStringList& usuarioAntes) {
    const QPointer<MdiPrincipal> self(this);
    // The windows open on the company replaced go with it.
    mdi->closeAllSubWindows();
    // The user as the restored company holds them: missing there, or with
    // another password or profile, logs in again (or the program ends).
    QStringList usuario;
    passing([&] { usuario = login::loggedUserRecord(mainConnection()); });
    if (usuario != usuarioAntes) {
        ui::MsgBox(QStringLiteral("La empresa recuperada no tiene al usuario con el que ingresó, o lo tiene con otra "
                                  "clave u otro perfil: ingrese nuevamente."),
                   ui::Buttons::Ok, ui::Icon::Information, kProgramTitle, this);
        if (!self) return;
        if (!hooks::Cambiar_Usuario(this)) {
            // Goes through closeEvent, so the ordinary shut-down work is done.
            if (self) close();
            return;
        }
        if (!self) return;
    }
    // Everything the login loaded, from the restored company.
    Despues_Cambio_Usuario();
    if (!self) return;
    // The alarm and both bars were refreshed by the call above; the scores and the chart are not
    // part of it.
    if (G().Mostrar_Puntaje_Operarios) hooks::Buscar_Puntaje_OP();
    if (G().Mostrar_Grafico) Grafico_Panel();
}

// The settings come first and the ribbon after them, built for the profile now in G(). Both can
// show boxes, so the window is tested after each before its members are used again.
void MdiPrincipal::Despues_Cambio_Usuario() {
    const QPointer<MdiPrincipal> self(this);
    Inicializar_Usuarios();
    if (!self) return;
    Seteos_Menu();
    if (!self) return;
    try {
        Pasada_Alarma();
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("CommandBars_Execute"), kForm, this);
    }
}

QStringList dispatchKeys() {
    QStringList keys;
    for (const KeyRow& r : kKeyRows) keys << QString::fromLatin1(r.key);
    keys << QStringLiteral("cu");
    return keys;
}

QList<int> dispatchIds() {
    // These are the ids the switch in Execute handles without a registered screen. A case added
    // there must be added here too, or menus and tests will not know of it.
    QList<int> ids{2, 3, 58, 506, 500, 501, 502, 503, 504, 505};
    for (int id : kScreenIds) ids << id;
    std::sort(ids.begin(), ids.end());
    return ids;
}

QList<int> dispatchScreenIds() { return {std::begin(kScreenIds), std::end(kScreenIds)}; }

// ---------------------------------------------------------------------------
// Timers

void MdiPrincipal::T2_Timer() {
    // Does the work put off until the window stands: the production exchange, the automatic trips,
    // the status bar, the chart, the update check and the backup notice. Any exception ends the
    // run without a message and skips what was left, after the wait window is taken down.
    T2->stop();
    // Its jobs may show boxes: gone when one returns, the window's part stops.
    const QPointer<MdiPrincipal> self(this);
    try {
        const bool reachable = hooks::Sitio_Disponible();
        if (G().Sinc_Produccion_Auto && reachable) {
            ui::showFrmBack(QStringLiteral("Sincronizando Produccion... Por Favor Espere"));
            hooks::Sincronizar_Produccion(true);
            // Taken down before the later jobs, so that none of their boxes appears with the wait
            // text still up.
            ui::unloadFrmBack();
        }
        Cerrar_Proceso(QStringLiteral("vbalCmdBar"));
        hooks::dar_viajes_automaticos();
        ui::letEventsThrough();
        if (!self) return;
        Cargar_Barra_Estado();
        if (G().Mostrar_Grafico) Grafico_Panel();
        if (readUpdateCheck()) hooks::Buscar_Actualizaciones();
        // Form_Load took this text from the message kept at the company's last close; empty means
        // there is nothing to tell.
        if (!G().Mensaje_Backup.isEmpty()) hooks::Mostrar_Popup_Backup(G().Mensaje_Backup);
    } catch (...) {
        ui::unloadFrmBack();
    }
}

void MdiPrincipal::TimeDesc_Timer() {
    try {
        // Counts the minutes and acts once they reach Minutos_Descarga: with 10, nine ticks return
        // at the next line and the tenth goes on. The ceiling keeps the counter from overflowing
        // in a program left open.
        if (G().Minutos_Alarma < std::numeric_limits<int>::max()) ++G().Minutos_Alarma;
        if (G().Minutos_Alarma < G().Minutos_Descarga) return;
        // Without an open connection the tick ends quietly and the next one tries again.
        if (!G().Conexion_Principal || !G().Conexion_Principal->isOpen()) return;
        const QPointer<MdiPrincipal> self(this);
        Pasada_Alarma();
        if (self) Cargar_Barra_Estado();
    } catch (const VbError& e) {
        // A modal screen is up and the pass wanted a modeless window. The error is dropped, since
        // a later tick can try again.
        if (e.number() == err::CantShowNonModal) return;
        ui::showError(errorEnFormulario(e, QStringLiteral("TimeDesc_Timer"), kForm), this);
    }
}

void MdiPrincipal::t1_Timer() {
    // Runs through 0 to 99 and starts over: after 99 the next value would be 100, which is set to
    // 0, so the bar does not stand at its maximum.
    const int next = Bar->value() + 1;
    Bar->setValue(next == 100 ? 0 : next);
}

// ---------------------------------------------------------------------------
// Shut-down

bool MdiPrincipal::Form_Unload() {
    // Does the closing work once. A backup copy is closed and deleted; otherwise a due automatic
    // backup is made first, then the connection is closed and the program ended. It returns false
    // only during a change of company, with the connection left alone. Nearly every step runs
    // through passing, so a failure does not stop the next.
    if (d->unloaded) return true;
    // Set before the work and not after it: the boxes and waits below can deliver a second close.
    d->unloaded = true;
    // The boxes below let events run, and a timer firing then would use a connection that is being
    // closed.
    T2->stop();
    TimeDesc->stop();
    t1->stop();
    Globals& g = G();

    if (!g.Ruta_Base_Temporal.isEmpty()) {
        // The copy is closed first so that the file can be deleted. The automatic backup is passed
        // over, as this is not the company's own file.
        passing([] { login::CerrarConexionPrincipal(); });
        passing([&] { QFile::remove(g.Ruta_Base_Temporal); });
        passing([] { hooks::Terminar(); });
        return true;
    }

    if (g.Tipo_Conexion == QLatin1String("Acces") && g.Backup_Automatico) {
        // Due unless the table names a later day: a missing table, no row or an unreadable date
        // all leave this true, and so does the date itself being today.
        bool due = true;
        // Declared outside the step that opens it, because the folder is read from the same row
        // afterwards.
        std::unique_ptr<db::Recordset> rs;
        passing([&] {
            rs = mainConnection().open(QStringLiteral("select * from proximo_bk"));
            const QDate next = readDate(rs->value(0));
            if (!next.isValid()) return;
            due = QDate::currentDate() >= next;
        });
        QString folder;
        // Empty when it is null or cannot be read (no connection, no row).
        passing([&] {
            if (!due || !rs) return;
            const QVariant v = rs->value(1);
            folder = v.isNull() ? QString() : v.toString();
        });
        // The open file may be the very copy this close's compaction writes
        // (opened by hand from the backup folder): it is not backed up over
        // itself, stays due, and the next start says why.
        QString ownCopy;
        if (due) passing([&] { ownCopy = settings::closingBackupRefusal(g.Ruta_Base, folder); });
        if (!ownCopy.isEmpty()) passing([&] { settings::keepShutdownMessage(g.Ruta_Base, ownCopy); });
        // No backup is made, claimed or dated while there is none to make.
        if (due && ownCopy.isEmpty() && shellHooks().Comprimir_Backup) {
            // One work on the company's lock file from the closing to the
            // reopening: this desk's line stays, and no desk opens the
            // company between the cabinet and the compaction.
            std::optional<LockFileWork> work = companyFileWork(g.Ruta_Base);
            // A work from its first step: what the hide lets the window
            // system deliver waits for its end.
            ui::beginWork();
            passing([&] { hide(); });
            passing([&] {
                if (rs) rs->close();
            });
            rs.reset();
            passing([] { mainConnection().execute(QStringLiteral("delete from imprimir")); });
            // The last step that needed the connection is done, and the file is packed closed.
            passing([] { login::CerrarConexionPrincipal(); });
            passing([] { ui::showFrmBack(QStringLiteral("Realizando Backup... Por Favor Espere")); });
            // Cleared so that an "ok" left by an earlier backup cannot be taken for this one's
            // result.
            g.Resultado_Backup.clear();
            passing([&] { hooks::Comprimir_Backup(folder); });
            // Said once the company is back in place: a box that waits for
            // a person keeps no desk out.
            QString failed;
            // With No_Reparar on there is no compaction and the outcome is worded here: a failure
            // is put aside in failed for the box at the end, a success goes to Mensaje_Backup for
            // the next start.
            if (g.No_Reparar) {
                passing([&] {
                    if (g.Resultado_Backup != QLatin1String("ok"))
                        failed = settings::withHoldBack(
                            QStringLiteral("Fallo el archivo de BackUp \r\nde la Base de Datos"));
                    else
                        g.Mensaje_Backup = QStringLiteral(
                            "El archivo de BackUp de la Base \r\nde Datos se ha realizado \r\ncorrectamente.");
                });
            } else {
                passing([] { ui::showFrmBack(QStringLiteral("Compactando Base de Datos... Por Favor Espere")); });
                passing([&] { hooks::Compactar(folder); });
            }
            passing([] { ui::unloadFrmBack(); });
            // Kept for the next start, whose popup shows it.
            if (!g.No_Reparar || g.Resultado_Backup == QLatin1String("ok"))
                passing([&] { settings::keepShutdownMessage(g.Ruta_Base, g.Mensaje_Backup); });
            // The next backup's date is stored in the company's database, so the connection must
            // be open again before the steps below.
            passing([] { login::reopenMainConnection(); });
            // Only a backup that succeeded moves the date. After a failure the old row stays, and
            // the backup is due again at the next close.
            if (g.Resultado_Backup == QLatin1String("ok")) {
                passing([] { mainConnection().execute(QStringLiteral("delete from proximo_bk")); });
                passing([&] {
                    auto table = mainConnection().open(QStringLiteral("proximo_bk"));
                    table->addNew();
                    // Counted from today and not from the day it was due, so a backup made late
                    // shifts the ones after it.
                    table->setValue(0, Format(QDate::currentDate().addDays(g.Dias_Backup), QStringLiteral("dd/mm/yyyy")));
                    // An empty folder is stored as the program's own, so the next close reads a
                    // definite path.
                    table->setValue(1, folder.isEmpty() ? programDir() : folder);
                    table->update();
                    table->close();
                });
            }
            work.reset();
            if (!failed.isEmpty())
                passing([&] {
                    ui::MsgBox(failed, ui::Buttons::Ok, ui::Icon::Exclamation, QStringLiteral("BackUp No finalizado"),
                               this);
                });
        }
        // Still open here only when no backup was made, since the block above closes and resets
        // it.
        passing([&] {
            if (rs) rs->close();
        });
    }

    // A change of company returns before the connection is closed and before Terminar, so the
    // program goes on with the next company.
    if (g.Cambiando_Empresa) return false;
    passing([] { login::CerrarConexionPrincipal(); });
    passing([] { hooks::Terminar(); });
    return true;
}

// ---------------------------------------------------------------------------
// Events

void MdiPrincipal::closeEvent(QCloseEvent* event) {
    // The result is not used: the window closes whatever Form_Unload answers, and does so at once
    // if the work was done earlier.
    Form_Unload();
    event->accept();
}

void MdiPrincipal::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!d->activated && d->loaded) {
        d->activated = true;
        // Queued so that it runs after the show has been dealt with; Qt discards the call if the
        // window is deleted before then.
        QMetaObject::invokeMethod(this, &MdiPrincipal::Form_Activate, Qt::QueuedConnection);
    }
}

void MdiPrincipal::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Before Form_Load has finished the settings that decide on the chart and the background may
    // not be there yet.
    if (d->loaded) Form_Resize();
}

bool MdiPrincipal::eventFilter(QObject* watched, QEvent* event) {
    // Watches the viewport and not the window, because the message bar can change the area's
    // height while the window keeps its size. The background stands in no layout, so its geometry
    // is set by hand.
    if (watched == mdi->viewport() && event->type() == QEvent::Resize) {
        pic->setGeometry(mdi->viewport()->rect());
        pic->lower();
        // Set ahead of Ubicar_Paneles, which pulls panels back inside only once this is true.
        d->areaSized = true;
        if (d->loaded) Ubicar_Paneles();
        // The background covers the whole box at every size, whichever
        // picture it shows.
        if (d->loaded && !pic->painted().isNull() && pic->painted().deviceIndependentSize().toSize() != pic->size())
            hooks::Pintar_Fondo(pic);
    }
    // The event is only observed: the base class decides on it, so the viewport still handles its
    // own resize.
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace pellavo::shell
