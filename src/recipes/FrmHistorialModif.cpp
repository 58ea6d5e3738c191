/*
 * Shows the logged changes of one record in a read-only grid and prints them. The caller fills
 * Tabla and Id after construction, so reading waits for the first showEvent, where Form_Load
 * copies both, centres the window on its owner, has Cargar_Historial fill the grid and then fits
 * the widths to the texts. That order matters: the fitting measures rows, which exist only once
 * the grid is populated. A VbError while loading or printing ends in a message and leaves the
 * window open.
 */
#include "recipes/FrmHistorialModif.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QScreen>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include "core/ui/Icons.h"
#include "core/ui/Messages.h"
#include "core/ui/grid/CompanyPrint.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/VbError.h"
#include "feeds/RecipeCalc.h"
#include "recipes/HistorialModif.h"
#include "core/ui/FormKit.h"

namespace pellavo::recipes {

namespace {
const QString kScreenFrmHistorialModif = QStringLiteral("FrmHistorialModif");
const QString kTitulo = QStringLiteral("Historial de Modificaciones");

// A button's icon from the program's icon theme.
}  // namespace

FrmHistorialModif::FrmHistorialModif(QWidget* parent) : QDialog(parent) {
    setObjectName(kScreenFrmHistorialModif);
    setWindowTitle(kTitulo);
    // Resizable, no minimise button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    resize(720, 330);

    auto* root = new QVBoxLayout(this);
    Report = new ui::ReportGrid(this);
    Report->setObjectName(QStringLiteral("Report"));
    Report->setAllowEdit(false);
    Report->setAllowUserGrouping(false);
    // An entry's position is both column index and item index, so the order must match the Col
    // enum and the values Cargar_Historial hands to addRecord. The widths are weights, 220 in all,
    // until anchoParaContenido turns them into pixels.
    const struct {
        const char* caption;
        int width;
        bool derecha;
    } cols[] = {{"Fecha / Hora", 40, false},
                {"Usuario", 40, false},
                {"Descripcion", 60, false},
                {"Valor Anterior", 40, true},
                {"Valor Insertado", 40, true}};
    for (int i = 0; i < 5; ++i) {
        ui::ReportColumn* c = Report->addColumn(i, QString::fromUtf8(cols[i].caption), cols[i].width, true);
        c->setEditable(false);
        c->setAlignment((cols[i].derecha ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    root->addWidget(Report, 1);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    CmdImprimir = new QPushButton(ui::iconoTema("document-print"), QStringLiteral("Imprimir"), this);
    CmdImprimir->setObjectName(QStringLiteral("CmdImprimir"));
    cmdsalir = new QPushButton(ui::iconoTema("application-exit"), QStringLiteral("Salir"), this);
    cmdsalir->setObjectName(QStringLiteral("cmdsalir"));
    for (QPushButton* b : {CmdImprimir, cmdsalir}) {
        b->setMinimumWidth(1365 / 15);
        botones->addWidget(b);
    }
    root->addLayout(botones);

    connect(CmdImprimir, &QPushButton::clicked, this, &FrmHistorialModif::CmdImprimir_Click);
    connect(cmdsalir, &QPushButton::clicked, this, &QWidget::close);
    vistaPrevia = [this](ui::ReportGrid& grid) { grid.printPreview(this); };
}

// Qt sends a show event each time the window is shown again; m_loaded lets only the first one
// load.
void FrmHistorialModif::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_loaded) Form_Load();
}

void FrmHistorialModif::Form_Load() {
    m_loaded = true;
    m_tabla = Tabla;
    m_id = Id;
    if (QWidget* owner = parentWidget()) {
        QRect r = frameGeometry();
        r.moveCenter(owner->window()->frameGeometry().center());
        move(r.topLeft());
    }
    // The caller only waits for the screen to close: a failing load is
    // reported here, with the columns in place and no rows.
    try {
        Cargar_Historial();
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Cargar_Historial"), kScreenFrmHistorialModif, this);
    }
    // Runs after a failed load too: with no rows, the captions alone set the least widths.
    anchoParaContenido();
}

// Columns share the grid by their widths, none below its widest text; the
// window grows for them as far as the screen allows.
void FrmHistorialModif::anchoParaContenido() {
    const QFontMetrics fm = Report->fontMetrics();
    const int disponible = Report->view()->viewport()->width();
    int pesos = 0;
    for (int i = 0; i < Report->columnCount(); ++i) pesos += Report->column(i)->width();
    if (pesos <= 0 || disponible <= 0) return;
    // With 660 pixels and weights of 220 a unit is 3 pixels, so a column of 40 gets 120. Worked
    // out before any setWidth, which would change the weights.
    const double porUnidad = double(disponible) / pesos;
    int total = 0;
    for (int i = 0; i < Report->columnCount(); ++i) {
        ui::ReportColumn* c = Report->column(i);
        int necesario = fm.horizontalAdvance(c->caption());
        for (int r = 0; r < Report->rowCount(); ++r)
            necesario = qMax(necesario, fm.horizontalAdvance(Report->row(r).text(c->itemIndex())));
        // A text of 150 pixels needs 166 with its margin and so beats a share of 120.
        const int ancho = qMax(int(c->width() * porUnidad), necesario + 16);
        c->setWidth(ancho);
        total += ancho;
    }
    // Adds what the columns lack: a window of 720 with 660 for the grid and columns totalling 706
    // grows to 766.
    int ancho = width() + total - disponible;
    if (const QScreen* pantalla = screen()) ancho = qMin(ancho, pantalla->availableGeometry().width());
    // The window only grows; resize keeps the top left corner, so the centre is noted first and
    // restored after.
    if (ancho <= width()) return;
    const QPoint centro = frameGeometry().center();
    resize(ancho, height());
    QRect r = frameGeometry();
    r.moveCenter(centro);
    move(r.topLeft());
}

void FrmHistorialModif::Cargar_Historial() {
    Report->clearRecords();
    // The guard populates on every way out, so a failed read shows an empty grid and not the old
    // rows.
    auto poblar = qScopeGuard([this] { Report->populate(); });
    for (const Modificacion& m : Leer_Historial(feeds::conexionPrincipal(), m_tabla, m_id))
        Report->addRecord({m.fechaHora(), m.usuario, m.descripcion, m.valAnt, m.valAct});
}

void FrmHistorialModif::CmdImprimir_Click() {
    try {
        // The company line of every printout; on the left, today and the
        // program's title.
        ui::prepararImpresion(*Report, kTitulo);
        // Comes after prepararImpresion because setPrintFooter takes both halves: the right one is
        // read back and passed on as it was.
        Report->setPrintFooter(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" - ") +
                                   kProgramTitle,
                               Report->printFooterRight());
        if (vistaPrevia) vistaPrevia(*Report);
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("CmdImprimir_Click"), kScreenFrmHistorialModif, this);
    }
}

}  // namespace pellavo::recipes
