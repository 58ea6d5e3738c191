/*
 * Builds a dialog that gathers filters (ticked herds, date range, operator, real or suggested
 * figures, two display options), runs a consumption query and shows the result as a tree of pens
 * with their lines. Construction fills the herd list and the operator box; after that Cargar does
 * the work, started by its button or by picking an operator. The query result is kept in informe,
 * which the grid is filled from and which CmdExportar_Click turns into a table for Excel. Export
 * therefore follows the last load, not filters changed since.
 */
#include "outflows/FrmConsxRod.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/excel/ExcelExport.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/Format.h"
#include "core/ui/FormKit.h"

namespace pellavo::outflows {

namespace {

// Serves both as the dialog's object name and as the screen name in the errors of the two list
// loaders.
const QString kPantalla = QStringLiteral("FrmConsxRod");

}  // namespace

// Widgets are created first, then signals are connected, then the dates and lists are filled,
// because the loaders write straight into the widgets. Child widgets belong to their Qt parent, so
// nothing is deleted by hand.
FrmConsxRod::FrmConsxRod(QWidget* parent) : QDialog(parent) {
    setObjectName(kPantalla);
    setWindowTitle(QStringLiteral("Consumo por Rodeo"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    resize(997, 652);

    auto* raiz = new QVBoxLayout(this);
    auto* arriba = new QHBoxLayout;
    GroupBox1 = new QGroupBox(QStringLiteral("Seleccione los rodeos a consultar"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* gl = new QVBoxLayout(GroupBox1);
    ListRodeos = new QListWidget(GroupBox1);
    ListRodeos->setObjectName(QStringLiteral("ListRodeos"));
    gl->addWidget(ListRodeos);
    arriba->addWidget(GroupBox1, 2);

    FrameXp1 = new QGroupBox(QStringLiteral("Filtros por Seleccion"), this);
    FrameXp1->setObjectName(QStringLiteral("FrameXp1"));
    auto* fl = new QGridLayout(FrameXp1);
    DtDesde = new ui::DatePicker(FrameXp1);
    DtDesde->setObjectName(QStringLiteral("DtDesde"));
    DtHasta = new ui::DatePicker(FrameXp1);
    DtHasta->setObjectName(QStringLiteral("DtHasta"));
    fl->addWidget(new QLabel(QStringLiteral("Fecha desde:"), FrameXp1), 0, 0);
    fl->addWidget(DtDesde, 0, 1);
    fl->addWidget(new QLabel(QStringLiteral("Fecha hasta:"), FrameXp1), 1, 0);
    fl->addWidget(DtHasta, 1, 1);
    OptRea = new QRadioButton(QStringLiteral("Real"), FrameXp1);
    OptRea->setObjectName(QStringLiteral("OptRea"));
    OptSug = new QRadioButton(QStringLiteral("Sugerido"), FrameXp1);
    OptSug->setObjectName(QStringLiteral("OptSug"));
    // Both radio buttons share FrameXp1 as parent, which makes them mutually exclusive; ticking
    // one here guarantees that a choice exists from the start.
    OptRea->setChecked(true);
    fl->addWidget(OptRea, 0, 2);
    fl->addWidget(OptSug, 1, 2);
    fl->addWidget(new QLabel(QStringLiteral("Operario:"), FrameXp1), 2, 0);
    CmbOperario = new QComboBox(FrameXp1);
    CmbOperario->setObjectName(QStringLiteral("CmbOperario"));
    fl->addWidget(CmbOperario, 2, 1, 1, 2);
    CmdVer = ui::boton(FrameXp1, "CmdVer", QStringLiteral("Cargar"));
    fl->addWidget(CmdVer, 3, 2);
    ChMAt = new QCheckBox(QStringLiteral("Ver en Materia Seca"), FrameXp1);
    ChMAt->setObjectName(QStringLiteral("ChMAt"));
    ChTot = new QCheckBox(QStringLiteral("Ver en Kg Totales"), FrameXp1);
    ChTot->setObjectName(QStringLiteral("ChTot"));
    fl->addWidget(ChMAt, 3, 0);
    fl->addWidget(ChTot, 3, 1);
    arriba->addWidget(FrameXp1, 3);
    raiz->addLayout(arriba, 2);

    FrConc = new QGroupBox(QStringLiteral("Detalles"), this);
    FrConc->setObjectName(QStringLiteral("FrConc"));
    auto* cl = new QVBoxLayout(FrConc);
    Report = new ui::ReportGrid(FrConc);
    Report->setObjectName(QStringLiteral("Report"));
    Report->setAllowUserGrouping(false);
    Report->setHeaderMenuEnabled(false);
    Report->setAllowEdit(false);
    cl->addWidget(Report);
    raiz->addWidget(FrConc, 5);

    auto* pie = new QHBoxLayout;
    CmdExportar = ui::boton(this, "CmdExportar", QStringLiteral("EXPORTAR"));
    pie->addWidget(CmdExportar);
    pie->addStretch();
    CmdImprimir = ui::boton(this, "CmdImprimir", QStringLiteral("Imprimir"));
    cmdsalir = ui::boton(this, "cmdsalir", QStringLiteral("Salir"));
    pie->addWidget(CmdImprimir);
    pie->addWidget(cmdsalir);
    raiz->addLayout(pie);

    // Created hidden and placed in no layout, so that it can appear over the dialog while Cargar
    // or CmdExportar_Click works.
    FrEspere = new ui::WaitFrame(this);
    FrEspere->hide();

    connect(CmdVer, &QPushButton::clicked, this, &FrmConsxRod::Cargar);
    connect(CmdExportar, &QPushButton::clicked, this, &FrmConsxRod::CmdExportar_Click);
    connect(cmdsalir, &QPushButton::clicked, this, &QDialog::accept);
    // The activated signal comes from a user's choice and not from index changes made in code, so
    // filling the box in Cargar_Operarios doesn't start a query.
    connect(CmbOperario, qOverload<int>(&QComboBox::activated), this, [this](int) { CmbOperario_Click(); });

    // The starting range runs from seven days ago to today; on the 15th it begins on the 8th.
    DtDesde->setValue(QDate::currentDate().addDays(-7));
    DtHasta->setValue(QDate::currentDate());
    Cargar_Rodeos();
    Cargar_Operarios();
}

// Reads the herds before clearing the list, so a failed read leaves the earlier entries in place
// and reports the error.
void FrmConsxRod::Cargar_Rodeos() {
    try {
        const QStringList rodeos = leerRodeosConsumo(conexionPrincipal());
        ListRodeos->clear();
        if (rodeos.isEmpty()) {
            // This entry gets no check state, so it shows no box and reads as unchecked; Cargar
            // therefore doesn't take the message for a herd name.
            ListRodeos->addItem(kSinDatosAlimentacion);
            return;
        }
        for (const QString& r : rodeos) {
            // Passing the list to the constructor both appends the item and hands over its
            // ownership. The box appears once a check state is set.
            auto* item = new QListWidgetItem(r, ListRodeos);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Cargar_Rodeos"), kPantalla, this);
    }
}

void FrmConsxRod::Cargar_Operarios() {
    try {
        const auto operarios = leerOperariosConsumo(conexionPrincipal());
        CmbOperario->clear();
        if (operarios.empty()) {
            // A message that isn't one of the entries can be displayed as edit text, which needs
            // an editable box. The index stays at -1, so no operator counts as chosen.
            CmbOperario->setEditable(true);
            CmbOperario->setEditText(kSinDatosAlimentacion);
            return;
        }
        for (const auto& [id, nombre] : operarios) CmbOperario->addItem(nombre, id);
        // Qt selects the first entry added to an empty box. Going back to -1 keeps the display in
        // step with Operario_Elegido, which is still 0.
        CmbOperario->setCurrentIndex(-1);
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Cargar_Operarios"), kPantalla, this);
    }
}

// Stores the id held as item data and reloads the report at once; 0 stands for no operator chosen.
void FrmConsxRod::CmbOperario_Click() {
    if (CmbOperario->currentIndex() < 0) {
        Operario_Elegido = 0;
        return;
    }
    Operario_Elegido = CmbOperario->currentData().toLongLong();
    Cargar();
}

void FrmConsxRod::Cargar() {
    Report->clearRecords();
    Report->clearColumns();
    // Emptied along with the grid and before the query, so that after a failure the export can't
    // deliver the previous result under new filters.
    informe = {};
    try {
        FiltroConsumo f;
        for (int i = 0; i < ListRodeos->count(); ++i)
            if (ListRodeos->item(i)->checkState() == Qt::Checked) f.rodeos << ListRodeos->item(i)->text();
        f.desde = DtDesde->value();
        f.hasta = DtHasta->value();
        f.real = !OptSug->isChecked();
        f.operario = Operario_Elegido;
        informe = consultarConsumo(conexionPrincipal(), f, ChMAt->checkState() != Qt::Unchecked, ChTot->isChecked());
        if (informe.vacio()) {
            // Without pens no columns are added and the wait frame is never shown; the grid is
            // just redrawn empty.
            Report->populate();
            return;
        }
        FrEspere->setMaximum(int(informe.corrales.size()));
        FrEspere->setValue(0);
        FrEspere->showInFront();
        const QStringList fijas = columnasFijasConsumo();
        // One width for each fixed column. The loop indexes this array by the size of fijas, so
        // the two must change together, as must the 8 that starts the feed columns.
        const int anchos[] = {60, 60, 50, 50, 50, 50, 50, 50};
        for (int c = 0; c < fijas.size(); ++c) {
            ui::ReportColumn* col = Report->addColumn(c, fijas[c], anchos[c]);
            if (c >= 2) col->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        Report->column(0)->setTreeColumn(true);
        // Feed columns follow the fixed ones: with two feeds, k = 0 and 1 give columns 8 and 9.
        for (int k = 0; k < informe.alimentos.size(); ++k)
            Report->addColumn(8 + k, informe.alimentos[k], 50)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const int n = int(informe.alimentos.size());
        int hecho = 0;
        for (const CorralConsumo& c : informe.corrales) {
            // A pen row has a single cell, its caption; the figures are in the child rows, one for
            // each line.
            QVariantList cab{c.texto};
            ui::ReportRecord* rec = Report->addRecord(cab);
            for (const LineaConsumo& l : c.lineas) {
                QVariantList vals;
                // The feed count goes to textosLinea because the cells are matched to columns by
                // position.
                for (const QString& t : textosLinea(l, n)) vals << t;
                rec->addChild(vals);
            }
            rec->setExpanded(true);
            FrEspere->setValue(++hecho);
        }
        Report->populate();
        Report->expandAll();
        FrEspere->hide();
    } catch (const VbError& e) {
        // The error may come while the wait frame is up, so it is hidden before the message is
        // shown.
        FrEspere->hide();
        ui::showError(errorInProcedure(e.number(), e.description(), QStringLiteral("Cargar"),
                                       QStringLiteral("FrmDesviacion"), InProcedureTitle::ErrorNumber,
                                       MsgIcon::Critical),
                      this);
    }
}

// Builds the table from informe rather than from the grid cells. The unique_ptr frees the
// recordset even if the Excel export throws.
void FrmConsxRod::CmdExportar_Click() {
    try {
        FrEspere->setMaximum(int(informe.corrales.size()));
        FrEspere->showInFront();
        std::unique_ptr<db::Recordset> tabla = tablaConsumo(informe);
        // Hidden as soon as the table is ready, so that it doesn't cover the dialog while the
        // export runs.
        FrEspere->hide();
        ui::Exportar_Excel(*tabla, QStringLiteral("Hoja1"), QStringLiteral("Consumo x Corral"), QString(), QString());
        tabla->close();
    } catch (const VbError& e) {
        FrEspere->hide();
        ui::showError(errorConTitulo(QStringLiteral("Error ") + e.description() +
                                         QStringLiteral(" en procedimiento CmdExportar_Click"),
                                     QStringLiteral(" Error ") + QString::number(e.number())),
                      this);
    }
}

}  // namespace pellavo::outflows
