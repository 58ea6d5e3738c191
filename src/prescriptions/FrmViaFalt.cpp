/*
 * Lists, day by day, the trips returned by leerViajesFaltantes for the chosen dates, scenario,
 * shift and recipe, with prescribed, loaded and unloaded kilos, and charts the daily totals. A
 * filter change or the "Cargar" button leads to Cargar, which builds day records with trips as
 * children; Totalizar_Grilla then hides repeated trips and sums the rest, and Graficar_Comparativo
 * reads those sums, so that order matters. Cargar lets events run while it works, so m_cargando
 * blocks a second load and Cancelar_Carga carries the cancel request. Double clicks on a trip add
 * its prescribed detail, and on a chart point open a report for that day.
 */
#include "prescriptions/FrmViaFalt.h"

#include <QtCore/QHash>
#include <algorithm>
#include <climits>
#include <memory>

#include <QtCore/QElapsedTimer>
#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/charts/Chart.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "prescriptions/MissingTrips.h"
#include "printing/AnalysisOutput.h"
#include "core/ui/EventWaits.h"

namespace pellavo::prescriptions {

namespace {

const QString kScreenFrmViaFalt = QStringLiteral("FrmViaFalt");
constexpr int kTwipsFrmViaFalt = 15;
const QString kKilos = QStringLiteral("#,##0");

// Positions of the items in a record. The column table in columnas() and the addItem() calls in
// Cargar must keep this order. CFecha holds a date in a day row but the prescription id in a trip
// row.
enum Col { CFecha, CViaje, CReceta, CTurno, CEscenario, CPres, CCarga, CDescarga, CIdEscenario };

// Also makes the chart labels, which Chart_DblClickHotSpot parses back with the same pattern, so
// the two formats must stay equal.
QString fechaCorta(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// Keeps the unrounded number as the value, which the totals add up, and the rounded text as the
// caption.
void kilos(ui::ReportItem* item, double value) {
    item->setValue(value);
    item->setCaption(Format(value, kKilos));
}

// A block of the prescribed detail of a trip.
struct Bloque {
    // The table and order column are pasted into the SQL text, since identifiers cannot be bound
    // as parameters; both must stay fixed literals.
    const char* tabla;
    const char* orden;
    QStringList encabezado;
    QColor fondo;
    // Format of columns 2.. of each row ("" as stored).
    QStringList formatos;
};

}  // namespace

FrmViaFalt::FrmViaFalt(QWidget* parent)
    : AnalysisFrame(kScreenFrmViaFalt, QStringLiteral("Viajes Faltantes"), 15420, 10425, parent) {
    const char* rotulos[3] = {"Escenario:", "Turno:", "Receta:"};
    // Pointers to the member pointers, so the loop can create the three boxes and store each one
    // in its own field.
    QComboBox** cajas[3] = {&CmbEscenario, &CmbTurno, &CmbDieta};
    const char* nombres[3] = {"CmbEscenario", "CmbTurno", "CmbDieta"};
    for (int i = 0; i < 3; ++i) {
        *cajas[i] = new QComboBox(FrFiltro);
        (*cajas[i])->setObjectName(QString::fromUtf8(nombres[i]));
        (*cajas[i])->setEditable(i > 0);
        (*cajas[i])->setInsertPolicy(QComboBox::NoInsert);
        LblFiltro[i] = addFilter(QString::fromUtf8(rotulos[i]), *cajas[i], QStringLiteral("LblFiltro_%1").arg(i));
    }
    ChExp = new QCheckBox(QStringLiteral("Expandir Resultados"), FrFiltro);
    ChExp->setObjectName(QStringLiteral("ChExp"));
    filterLayout()->addWidget(ChExp);

    // The button that slides the filter panel shut, beside its top right
    // corner, so that it stays on screen with the panel shut.
    cmdcer = new QPushButton(this);
    cmdcer->setObjectName(QStringLiteral("cmdcer"));
    cmdcer->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    cmdcer->setFixedSize(20, 22);
    if (auto* top = qobject_cast<QBoxLayout*>(layout()->itemAt(0)->layout()))
        top->insertWidget(top->indexOf(FrFiltro) + 1, cmdcer, 0, Qt::AlignTop);

    cmdcan = new QPushButton(QStringLiteral("Cancelar"), this);
    cmdcan->setObjectName(QStringLiteral("cmdcan"));
    cmdcan->hide();
    buttonLayout()->addWidget(cmdcan);
    buttonLayout()->addStretch(1);

    Report->setAllowEdit(false);
    columnas();

    // Export of the grid and printout of the grid or, with "Grafico" in
    // front, of the chart.
    printing::OutputSettings salida;
    salida.exportScreen = QStringLiteral("FrmAuditoria");
    salida.printScreen = QStringLiteral("FrmRecetas");
    salida.printErrorStyle = printing::PrintErrorStyle::InProcedure;
    // Both callbacks hold this pointer, so the output object lives until the last of them is gone.
    auto out = std::make_shared<printing::AnalysisOutput>(this, salida);
    exportar = [out](AnalysisFrame& w) { out->exportar(*w.Report); };
    imprimir = [out](AnalysisFrame& w) {
        out->imprimir(*w.Report, QStringLiteral("Prescripciones"), w.Tabb->currentIndex() == kTabDatos ? nullptr : w.Chart);
    };

    connect(CmdVer, &QPushButton::clicked, this, &FrmViaFalt::CmdVer_Click);
    connect(cmdcan, &QPushButton::clicked, this, &FrmViaFalt::cmdcan_Click);
    connect(cmdcer, &QPushButton::clicked, this, &FrmViaFalt::cmdcer_Click);
    connect(ChExp, &QCheckBox::clicked, this, &FrmViaFalt::ChExp_Click);
    // The activated signal comes from a user's choice and not from code, so filling the boxes in
    // Form_Load starts no load.
    connect(CmbEscenario, &QComboBox::activated, this, &FrmViaFalt::CmbEscenario_Click);
    for (QComboBox* c : {CmbTurno, CmbDieta}) {
        connect(c, &QComboBox::activated, this, &FrmViaFalt::Cargar);
        // lineEdit() exists because these two boxes were made editable above. textEdited fires for
        // typing but not for setEditText(), so clearing the box from code does not load either.
        connect(c->lineEdit(), &QLineEdit::textEdited, this, &FrmViaFalt::Cargar);
    }
    connect(Report, &ui::ReportGrid::rowDoubleClick, this, [this](int row, int) { Report_RowDblClick(row); });
    connect(Chart, &ui::Chart::pointDoubleClicked, this,
            [this](const QString& label) { Chart_DblClickHotSpot(label); });
}

// Form_Load runs on the first show only, so hiding and showing the frame again keeps the filters
// and the results.
void FrmViaFalt::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous() && !m_cargado) {
        m_cargado = true;
        Form_Load();
    }
}

// Sets the filters without calling Cargar. The range ends on the date of the real data, or today
// if that is not valid: with 15 March it starts on 8 March.
void FrmViaFalt::Form_Load() {
    QDate hasta = G().Fecha_Datos_Reales;
    if (!hasta.isValid()) hasta = QDate::currentDate();
    DTdesde->setValue(hasta.addDays(-7));
    DThasta->setValue(hasta);
    Id_Escenario_Filtro = 0;
    Cargar_Escenarios();
    Cargar_Turnos();
    Cargar_ReceFil();
}

void FrmViaFalt::Cargar_Escenarios() {
    try {
        auto rs = G().Conexion_Principal->open(QStringLiteral("select * from escenarios order by descripcion"), {},
                                               db::LockType::ReadOnly);
        CmbEscenario->clear();
        if (rs->eof()) {
            // Added without item data, which is how CmbEscenario_Click tells this notice from a
            // real choice.
            CmbEscenario->addItem(QStringLiteral("No Existen Escenarios"));
            CmbEscenario->setCurrentIndex(0);
            return;
        }
        // The id 0 stands for no scenario filter, the same value Id_Escenario_Filtro starts with.
        CmbEscenario->addItem(QStringLiteral("Todos"), qint64(0));
        // Reads by position: column 0 of the table is the id and column 1 the text shown.
        for (; !rs->eof(); rs->moveNext()) CmbEscenario->addItem(rs->value(1).toString(), rs->value(0).toLongLong());
        CmbEscenario->setCurrentIndex(0);
        Id_Escenario_Filtro = 0;
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Cargar_Escenarios"), QStringLiteral("FrmViajes"), this);
    }
}

void FrmViaFalt::Cargar_Turnos() {
    try {
        CmbTurno->clear();
        auto rs = G().Conexion_Principal->open(QStringLiteral("select * from turnos"), {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) CmbTurno->addItem(rs->value(1).toString(), rs->value(0));
        // Adding the first item to an empty box selects it, so the selection and the text are
        // cleared to start with no shift filter.
        CmbTurno->setCurrentIndex(-1);
        CmbTurno->setEditText(QString());
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Cargar_Turnos"), QStringLiteral("Frmviajes"), this);
    }
}

void FrmViaFalt::Cargar_ReceFil() {
    try {
        auto rs = G().Conexion_Principal->open(QStringLiteral("select distinct descripcion from viajes order by descripcion"),
                                               {}, db::LockType::ReadOnly);
        CmbDieta->clear();
        // The blank first entry is the choice for no recipe.
        CmbDieta->addItem(QString());
        for (; !rs->eof(); rs->moveNext()) CmbDieta->addItem(rs->value(0).toString());
        CmbDieta->setCurrentIndex(0);
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Cargar_ReceFil"), QStringLiteral("FrmViajes"), this);
    }
}

void FrmViaFalt::CmbEscenario_Click() {
    const QVariant id = CmbEscenario->currentData();
    if (CmbEscenario->currentIndex() < 0 || !id.isValid()) {
        Id_Escenario_Filtro = 0;
        return;
    }
    Id_Escenario_Filtro = id.toLongLong();
    Cargar();
}

void FrmViaFalt::CmdVer_Click() {
    Cancelar_Carga = false;
    Cargar();
}

// Runs at construction and again at each load. The column at index i must match value i of Col,
// because items are read and written by that number.
void FrmViaFalt::columnas() {
    ui::ReportGrid::UpdateScope scope(*Report);
    Report->clearColumns();
    struct C {
        const char* caption;
        int width;
        Qt::Alignment align;
    };
    const C cols[] = {{"Fecha / Prescripcion", 50, Qt::AlignLeft}, {"Viaje", 50, Qt::AlignLeft},
                      {"Receta", 100, Qt::AlignLeft},               {"Turno", 50, Qt::AlignRight},
                      {"Escenario", 50, Qt::AlignRight},            {"Kg Prescriptos", 100, Qt::AlignRight},
                      {"Kg Reales (Carga)", 100, Qt::AlignRight},   {"Kg Reales (Descarga)", 100, Qt::AlignRight},
                      {"id escenario", 10, Qt::AlignRight}};
    for (int i = 0; i < 9; ++i) {
        ui::ReportColumn* c = Report->addColumn(i, QString::fromUtf8(cols[i].caption), cols[i].width, i != 8);
        c->setAlignment(cols[i].align | Qt::AlignVCenter);
        c->setEditable(false);
    }
    Report->column(0)->setTreeColumn(true);
    Report->setShowFooter(true);
}

// The cancel button is left out on purpose of its role: it has to answer while these are off.
void FrmViaFalt::habilitarFiltros(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{CmdVer, CmbEscenario, CmbTurno, CmbDieta, DTdesde, DThasta})
        w->setEnabled(on);
}

void FrmViaFalt::Cargar() {
    // One load at a time: the filters and "Cargar" are off while it runs.
    if (m_cargando) return;
    // Set before any events are let through; otherwise a click handled in the middle of the load
    // could start another one on the same grid.
    m_cargando = true;
    Cancelar_Carga = false;
    habilitarFiltros(false);
    // Each way out after this point has to call it, or the filters stay disabled and m_cargando
    // refuses later loads.
    auto terminar = [this] {
        FrEspere->hide();
        cmdcan->hide();
        habilitarFiltros(true);
        m_cargando = false;
    };
    try {
        columnas();
        Report->clearRecords();
        Report->populate();

        FiltroFaltantes f;
        f.desde = DTdesde->value();
        f.hasta = DThasta->value();
        f.idEscenario = Id_Escenario_Filtro;
        f.turno = CmbTurno->currentText();
        f.receta = CmbDieta->currentText();
        const qint64 n = f.desde.daysTo(f.hasta);
        // A reversed range gives a negative count, for example -7 from 15 back to 8 March, which
        // becomes 0; the upper limit keeps the cast to int from overflowing.
        FrEspere->setMaximum(int(std::clamp<qint64>(n, 0, INT_MAX)));
        FrEspere->setValue(0);
        FrEspere->showInFront();
        cmdcan->show();
        cmdcan->raise();
        // Gives the wait frame and the cancel button a chance to be drawn before the query below
        // holds the thread.
        ui::letEventsThrough();

        const std::vector<DiaFaltantes> dias = leerViajesFaltantes(*G().Conexion_Principal, f);
        const QColor gris(224, 224, 224);
        QElapsedTimer pausa;
        pausa.start();
        for (size_t i = 0; i < dias.size(); ++i) {
            const DiaFaltantes& d = dias[i];
            FrEspere->setValue(int(i) + 1);
            ui::ReportRecord* dia = Report->addRecord();
            // The value stays a QDate because Graficar_Comparativo checks that type to recognize a
            // day row; the caption is for display.
            ui::ReportItem* fecha = dia->addItem(d.dia);
            fecha->setCaption(fechaCorta(d.dia));
            // With the date these make eight items, 0 to 7: four blanks up to CEscenario, then
            // three zeros that Totalizar_Grilla overwrites. Day rows have no CIdEscenario item, so
            // that index may be read on trips only.
            for (int c = 0; c < 4; ++c) dia->addItem(QString());
            for (int c = 0; c < 3; ++c) kilos(dia->addItem(), 0);
            for (int c = 0; c < 8; ++c) {
                dia->item(c)->setBold(true);
                dia->item(c)->setBackColor(gris);
            }
            for (const ViajePrescripto& v : d.viajes) {
                ui::ReportRecord* r = dia->addChild();
                r->addItem(v.prescripcion);
                r->addItem(v.viaje);
                r->addItem(v.receta.toString());
                r->addItem(v.turno.toString());
                r->addItem(v.escenario.toString());
                kilos(r->addItem(), v.kilos);
                // Without a recorded load the item keeps its empty text. Totalizar_Grilla relies
                // on this to tell a missing load from a load of 0 kilos.
                ui::ReportItem* carga = r->addItem(QString());
                if (v.carga) kilos(carga, *v.carga);
                ui::ReportItem* descarga = r->addItem(QString());
                if (v.descarga) kilos(descarga, *v.descarga);
                r->addItem(v.idEscenario);
            }
            if (despuesDeDia) despuesDeDia(int(i));
            // "Cancelar" answers between days.
            if (i == 0 || pausa.elapsed() >= 40) {
                ui::letEventsThrough();
                pausa.restart();
            }
            if (Cancelar_Carga) {
                // A cancelled load leaves an empty grid instead of a partial list, and returns
                // before the totals and the chart are touched.
                Report->clearRecords();
                Report->populate();
                terminar();
                return;
            }
        }
        // The chart takes its points from the day sums, so the totals have to be written first.
        Totalizar_Grilla();
        Graficar_Comparativo();
        terminar();
        // The records are new and do not carry over the expansion of the previous ones, so a
        // checked box is applied again.
        if (ChExp->isChecked()) ChExp_Click();
    } catch (const VbError& e) {
        Report->clearRecords();
        Report->populate();
        terminar();
        ui::showError(e, QStringLiteral("Cargar"), QStringLiteral("FrmPrescripciones"), this);
    }
}

// Works in two passes per day: the first hides repeated listings of a trip, the second sums the
// rows still visible into the day row and the footer. Days without trips keep their zeros.
void FrmViaFalt::Totalizar_Grilla() {
    double g5 = 0, g6 = 0, g7 = 0;
    for (int i = 0; i < Report->recordCount(); ++i) {
        ui::ReportRecord* dia = Report->record(i);
        if (dia->childCount() == 0) continue;
        // The first listing of each trip of the day: its load text and position.
        QHash<QString, std::pair<QString, int>> vistos;
        for (int j = 0; j < dia->childCount(); ++j) {
            ui::ReportRecord* v = dia->child(j);
            const QString id = v->text(CViaje);
            const auto it = vistos.constFind(id);
            if (it == vistos.constEnd()) {
                // Of the listings of one trip, those with a load all stay; if none has one, just
                // the first stays. With loads (none, 5000, none) the second listing hides the
                // first, and the third is hidden for its own missing load, so 5000 is counted
                // once.
                vistos.insert(id, {v->text(CCarga), j});
            } else if (v->text(CCarga).isEmpty()) {
                v->setVisible(false);
            } else if (it->first.isEmpty()) {
                dia->child(it->second)->setVisible(false);
            }
        }
        double s5 = 0, s6 = 0, s7 = 0;
        for (int j = 0; j < dia->childCount(); ++j) {
            const ui::ReportRecord* v = dia->child(j);
            if (!v->visible()) continue;
            // Prescribed kilos are added from rows with scenario id 1, while loads and unloads
            // count whatever the scenario. Prescribed 5000 under id 1 and 4000 under id 2, with
            // loads of 4900 and 4100, give 5000 and 9000.
            if (v->item(CIdEscenario)->value().toLongLong() == 1) s5 += v->item(CPres)->value().toDouble();
            if (!v->text(CCarga).isEmpty()) s6 += v->item(CCarga)->value().toDouble();
            if (!v->text(CDescarga).isEmpty()) s7 += v->item(CDescarga)->value().toDouble();
        }
        kilos(dia->item(CPres), s5);
        kilos(dia->item(CCarga), s6);
        kilos(dia->item(CDescarga), s7);
        g5 += s5;
        g6 += s6;
        g7 += s7;
    }
    const double g[3] = {g5, g6, g7};
    for (int c = 0; c < 3; ++c) {
        ui::ReportColumn* col = Report->column(CPres + c);
        col->setFooterText(Format(g[c], kKilos));
        col->setFooterAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    Report->populate();
}

// Builds three series with one value per calendar day, taken from the day rows, with zeros for
// days that have no row. The range is read from the date filters at the time of the call, which
// may differ from the range last loaded; a row outside it ends the method.
void FrmViaFalt::Graficar_Comparativo() {
    const QDate desde = DTdesde->value(), hasta = DThasta->value();
    // Counts both ends: 8 to 15 March gives 8 points. A reversed range gives less than 1 and
    // leaves the chart alone.
    const qint64 n = desde.daysTo(hasta) + 1;
    if (n < 1) return;
    QStringList etiquetas;
    etiquetas.reserve(n);
    for (QDate d = desde; d <= hasta; d = d.addDays(1)) etiquetas << fechaCorta(d);
    QList<double> valores[3];
    for (auto& v : valores) v.reserve(n);
    QDate cursor = desde;
    for (int r = 0; r < Report->rowCount(); ++r) {
        const ui::ReportRow row = Report->row(r);
        if (row.depth() > 0) continue;
        const ui::ReportRecord* rec = row.record();
        // Rows that are not days in ascending order: the chart stays as it was.
        if (!rec || rec->item(CFecha)->value().typeId() != QMetaType::QDate) return;
        const QDate dia = rec->item(CFecha)->value().toDate();
        if (dia < cursor || dia > hasta) return;
        // Fills the gap before this row. For days 1 to 5 with rows of 100 on day 2 and 300 on day
        // 4, the series becomes 0, 100, 0, 300, 0, the last zero coming from the loop after the
        // rows. This keeps values and labels equal in number.
        for (; cursor < dia; cursor = cursor.addDays(1))
            for (auto& v : valores) v << 0;
        for (int c = 0; c < 3; ++c) valores[c] << rec->item(CPres + c)->value().toDouble();
        cursor = cursor.addDays(1);
    }
    for (; cursor <= hasta; cursor = cursor.addDays(1))
        for (auto& v : valores) v << 0;

    // Cleared once all values are collected, so the early returns above leave the previous chart
    // whole.
    Chart->clear();
    Chart->setTitle(QStringLiteral("Comparativo por: ") + CmbEscenario->currentText());
    Chart->setYTitle(QStringLiteral("Comparativo según lo seleccionado"));
    Chart->setXTitle(Report->sortColumnCount() > 0 ? Report->sortColumn(Report->sortColumnCount() - 1)->caption()
                                                   : QString());
    Chart->setXLabels(etiquetas);
    const quint32 colores[3] = {0x0000FF, 0xFF0000, 0x00FF00};
    for (int c = 0; c < 3; ++c)
        Chart->addSeries(Report->column(CPres + c)->caption(), valores[c], colores[c], ui::ChartKind::Line);
    Chart->render();
    FrEspere->hide();
}

// Refused during a load, when the day rows still hold zeros and some days may not be there yet.
void FrmViaFalt::graficar() {
    if (!m_cargando && Report && Report->recordCount() > 0) Graficar_Comparativo();
}

// Applies the box to day rows and also to trips that received detail rows from a double click.
void FrmViaFalt::ChExp_Click() {
    const bool on = ChExp->isChecked();
    for (int i = 0; i < Report->recordCount(); ++i) {
        ui::ReportRecord* dia = Report->record(i);
        if (dia->childCount() > 0) dia->setExpanded(on);
        for (int j = 0; j < dia->childCount(); ++j)
            if (dia->child(j)->childCount() > 0) dia->child(j)->setExpanded(on);
    }
}

void FrmViaFalt::cmdcer_Click() {
    // The panel slides shut to the left edge, or opens again to its width.
    const bool abierto = FrFiltro->isVisible();
    FrFiltro->setVisible(!abierto);
    cmdcer->setIcon(style()->standardIcon(abierto ? QStyle::SP_ArrowRight : QStyle::SP_ArrowLeft));
}

// Attaches the prescribed detail to a trip: a colored heading row for each of the four blocks,
// followed by its stored rows. Prescription 120 and trip 45, read from the first two columns,
// become the two bound values of all four queries.
void FrmViaFalt::Report_RowDblClick(int row) {
    try {
        const ui::ReportRow fila = Report->row(row);
        ui::ReportRecord* viaje = fila.record();
        if (!viaje) pellavo::raise(err::InvalidProcedureCall);
        // Stops for day rows with trips and for trips whose detail is already attached, so a
        // second double click does not add it twice.
        if (viaje->childCount() > 0) return;
        const qint64 p = qint64(CDbl(viaje->text(CFecha)));
        const qint64 v = qint64(CDbl(viaje->text(CViaje)));
        const QString k2 = QStringLiteral("#,##0.00");
        const Bloque bloques[] = {
            {"prescripcion_detalle_alimentos", "id_alimento",
             {QStringLiteral("Id_Alimento"), QStringLiteral("Alimentos"), QStringLiteral("Porcentaje"),
              QStringLiteral("Kilos")},
             QColor(255, 192, 192), {QString(), QString(), k2, kKilos}},
            {"prescripcion_sobrantes", "id_sobrante",
             {QStringLiteral("id_sobrante"), QStringLiteral("Sobrante"), QStringLiteral("Porcentaje")},
             QColor(192, 192, 255), {QString(), QString(), QString()}},
            {"prescripcion_descarga", "id_corral",
             {QStringLiteral("Id_Corral"), QStringLiteral("Corral"), QStringLiteral("Porcentaje"),
              QStringLiteral("Kilos")},
             QColor(255, 255, 192), {QString(), QString(), k2, kKilos}},
            {"prescripcion_operarios", "id_ope", {QStringLiteral("Id_op"), QStringLiteral("Operarios")},
             QColor(192, 255, 192), {QString(), QString()}},
        };
        for (const Bloque& b : bloques) {
            auto rs = G().Conexion_Principal->open(
                QStringLiteral("select * from %1 where id_prescripcion = ? and id_viaje = ? order by %2")
                    .arg(QLatin1String(b.tabla), QLatin1String(b.orden)),
                {p, v}, db::LockType::ReadOnly);
            ui::ReportRecord* cab = viaje->addChild();
            for (const QString& t : b.encabezado) {
                ui::ReportItem* it = cab->addItem(t);
                it->setBold(true);
                it->setBackColor(b.fondo);
            }
            for (; !rs->eof(); rs->moveNext()) {
                ui::ReportRecord* r = viaje->addChild();
                for (int c = 0; c < b.formatos.size(); ++c) {
                    // The first two columns of the table are skipped, so c = 0 reads column 2 and
                    // c = 3 reads column 5. As the query selects everything, this depends on the
                    // column order of the tables, and the formats must line up with the headings.
                    const QVariant x = rs->value(c + 2);
                    if (b.formatos[c].isEmpty()) {
                        r->addItem(x);
                    } else {
                        ui::ReportItem* it = r->addItem(x);
                        it->setCaption(Format(x, b.formatos[c]));
                    }
                }
            }
        }
        viaje->setExpanded(true);
        // Needed to show the added rows; the error path repeats it so that blocks attached before
        // a failure appear too.
        Report->populate();
    } catch (const VbError& e) {
        Report->populate();
        ui::showError(e, QStringLiteral("Report_RowDblClick"), kScreenFrmViaFalt, this);
    }
}

void FrmViaFalt::Chart_DblClickHotSpot(const QString& xLabel) {
    const QDate dia = QDate::fromString(xLabel, QStringLiteral("dd/MM/yyyy"));
    // A label that is not a date in this pattern is ignored.
    if (!dia.isValid()) return;
    // The query is put in the shared global before the report window is opened, using the scenario
    // filter in force now.
    G().SQL_Reporte = sqlDescargaRealVsSugerida(dia, Id_Escenario_Filtro);
    abrirReporteDinamico(xLabel + QStringLiteral(": Descarga Real Vs Descarga Sugerida"), this);
}

}  // namespace pellavo::prescriptions
