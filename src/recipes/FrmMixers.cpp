/*
 * Edits a list of mixers in a grid with two sources: the local register, loaded by Cargar_DATOS
 * with IDs and delete buttons, and the cloud, loaded by CmdDescargar_Click with ID 0 and no
 * buttons. Cell edits and deletions go to the register at once; a download reaches it through
 * CmdGua_Click, which replaces the whole register, while CmdCan_Click reloads it. CmdEnviar_Click
 * goes the other way and replaces the account's cloud rows with the grid's. Download, upload and
 * that replacement share m_ocupado, so none of them starts inside another.
 */
#include "recipes/FrmMixers.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "core/db/Connection.h"
#include "core/ui/FormHelpers.h"
#include "core/ui/Icons.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/grid/CompanyPrint.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "exchange/CloudChannel.h"
#include "exchange/CloudSql.h"
#include "feeds/RecipeCalc.h"
#include "recipes/Mixers.h"
#include "core/ui/FormKit.h"

namespace pellavo::recipes {

namespace {

const QString kScreenFrmMixers = QStringLiteral("FrmMixers");
const QString kPreguntaSubir = QStringLiteral(
    "va a proceder a reemplazar los mixer registrados en la nube de Quorbit por los que tiene registrados en la base "
    "de Velnor, ¿desea continuar?");
const QString kErrorSubir = QStringLiteral("ERROR en subir Mixers");
const QString kLecturaMixersCuenta = QStringLiteral("a la lectura de los mixers de la cuenta");
constexpr int kIconEliminar = ui::rowicon::Delete;

// A button's icon from the program's icon theme.
// A frame over the grid that the user can drag by any free spot.
class FrameMovible : public QGroupBox {
public:
    FrameMovible(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
        // The frame lies over the grid and needs a background of its own; without it the rows
        // would show through.
        setAutoFillBackground(true);
        setCursor(Qt::SizeAllCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) m_agarre = e->position().toPoint();
        QGroupBox::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if ((e->buttons() & Qt::LeftButton) && parentWidget()) {
            // The pointer's place in the parent less the grip gives the new corner. With the frame
            // at x 100, gripped at 10 and the pointer now at 30 inside it, that is 130 - 10 = 120,
            // and the grip is under the pointer again.
            QPoint p = mapToParent(e->position().toPoint()) - m_agarre;
            const QRect area = parentWidget()->rect();
            // The inner qMax keeps the upper limit from falling below 0 when the frame is larger
            // than its parent, as qBound needs its limits in order. Such a frame stays at 0.
            p.setX(qBound(0, p.x(), qMax(0, area.width() - width())));
            p.setY(qBound(0, p.y(), qMax(0, area.height() - height())));
            move(p);
        }
        QGroupBox::mouseMoveEvent(e);
    }

private:
    QPoint m_agarre;
};

// Spaces alone count as empty. Only the test trims; the field keeps its text as typed.
bool vacio(const QLineEdit* e) { return e->text().trimmed().isEmpty(); }

// A value of the cloud as the grid shows it: text as it comes, a number in
// the locale's own writing, nothing for null.
QString textoNube(const QVariant& v) {
    // Comes before the type test because a null can still carry a number type and would otherwise
    // reach CStr.
    if (!v.isValid() || v.isNull()) return {};
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return CStr(v);
    return v.toString();
}

// The order is a contract: CmdEnviar_Click builds its tuples by position in this order and
// overwrites entry 0 with the account, so cliente has to stay first.
const QStringList kColumnasNube{QStringLiteral("cliente"), QStringLiteral("dir_caja"), QStringLiteral("nombre"),
                                QStringLiteral("calibracion"), QStringLiteral("pesocon"), QStringLiteral("tara"),
                                QStringLiteral("defecto")};

// Refuses a handler while another of the cloud handlers runs (they let the
// event loop turn while they work).
class Ocupado {
public:
    // m_tomado remembers whether this object took the flag. One made while the flag is already set
    // gets false, and its handler must return at once.
    explicit Ocupado(bool& flag) : m_flag(flag), m_tomado(!flag) {
        if (m_tomado) m_flag = true;
    }
    // Runs on every return and exception of the handler. An object that was refused leaves the
    // flag alone, or it would free it under the handler still at work.
    ~Ocupado() {
        if (m_tomado) m_flag = false;
    }
    bool tomado() const { return m_tomado; }

private:
    bool& m_flag;
    bool m_tomado;
};

}  // namespace

// Builds and connects only; the register is read when the dialog is first shown. The two movable
// frames and the wait frame are direct children of the dialog, so that they can lie over the grid.
FrmMixers::FrmMixers(QWidget* parent) : QDialog(parent) {
    setObjectName(kScreenFrmMixers);
    setWindowTitle(QStringLiteral("Mixers Pertenecientes a su Empresa"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(780, 440);

    auto* root = new QVBoxLayout(this);
    Report = new ui::ReportGrid(this);
    Report->setObjectName(QStringLiteral("Report"));
    Report->setAllowUserGrouping(false);
    // Registers the picture under the number that Cargar_DATOS later gives to each row's button.
    Report->setIcon(kIconEliminar, ui::programIcon(ui::ImageSet::Row, kIconEliminar));
    // The window keeps its size: the cells typed in and the delete buttons
    // stay inside it, the longest texts cut, in their middle.
    Report->setFitColumnsToWidth(true);
    Report->setTextElideMode(Qt::ElideMiddle);
    root->addWidget(Report, 1);

    auto* abajo = new QHBoxLayout;
    FRb = new QGroupBox(this);
    FRb->setObjectName(QStringLiteral("FRb"));
    auto* frb = new QHBoxLayout(FRb);
    cmdagregar = new QPushButton(ui::iconoTema("list-add"), QStringLiteral("Agregar"), FRb);
    CmdDescargar = new QPushButton(ui::iconoTema("cloud-download"), QStringLiteral("Descargar"), FRb);
    CmdEnviar = new QPushButton(ui::iconoTema("cloud-upload"), QStringLiteral("Subir"), FRb);
    for (QPushButton* b : {cmdagregar, CmdDescargar, CmdEnviar}) frb->addWidget(b);
    abajo->addWidget(FRb);
    abajo->addStretch();
    CmdImprimir = new QPushButton(ui::iconoTema("document-print"), QStringLiteral("Imprimir"), this);
    cmdsalir = new QPushButton(ui::iconoTema("application-exit"), QStringLiteral("Salir"), this);
    abajo->addWidget(CmdImprimir, 0, Qt::AlignBottom);
    abajo->addWidget(cmdsalir, 0, Qt::AlignBottom);
    root->addLayout(abajo);
    cmdagregar->setObjectName(QStringLiteral("cmdagregar"));
    CmdDescargar->setObjectName(QStringLiteral("CmdDescargar"));
    CmdEnviar->setObjectName(QStringLiteral("CmdEnviar"));
    CmdImprimir->setObjectName(QStringLiteral("CmdImprimir"));
    cmdsalir->setObjectName(QStringLiteral("cmdsalir"));

    // "Nuevo Mixer", over the grid until saved or cancelled.
    FrAg = new FrameMovible(QStringLiteral("Nuevo Mixer"), this);
    // Kept out of the dialog's layout: a layout would set the frame's place itself and undo both
    // mostrarSobreGrilla and the user's dragging.
    FrAg->setObjectName(QStringLiteral("FrAg"));
    auto* ag = new QVBoxLayout(FrAg);
    auto* form = new QFormLayout;
    TxtNom = new QLineEdit(FrAg);
    txtdir = new QLineEdit(FrAg);
    txtcal = new QLineEdit(FrAg);
    txtpeso = new QLineEdit(FrAg);
    txttara = new QLineEdit(FrAg);
    TxtNom->setObjectName(QStringLiteral("TxtNom"));
    txtdir->setObjectName(QStringLiteral("txtdir"));
    txtcal->setObjectName(QStringLiteral("txtcal"));
    txtpeso->setObjectName(QStringLiteral("txtpeso"));
    txttara->setObjectName(QStringLiteral("txttara"));
    for (QLineEdit* e : {TxtNom, txtdir}) e->setMinimumWidth(220);
    for (QLineEdit* e : {txtcal, txtpeso, txttara}) e->setAlignment(Qt::AlignRight);
    form->addRow(QStringLiteral("Nombre del Mixer:"), TxtNom);
    form->addRow(QStringLiteral("Direccion Bluetooth:"), txtdir);
    form->addRow(QStringLiteral("Calibracion:"), txtcal);
    form->addRow(QStringLiteral("Peso Conocido:"), txtpeso);
    form->addRow(QStringLiteral("Tara:"), txttara);
    ag->addLayout(form);
    auto* agBotones = new QHBoxLayout;
    agBotones->addStretch();
    cmdgrabar = new QPushButton(ui::iconoTema("document-save"), QStringLiteral("Guardar"), FrAg);
    cmdcancelar = new QPushButton(ui::iconoTema("dialog-cancel"), QStringLiteral("Cancelar"), FrAg);
    cmdgrabar->setObjectName(QStringLiteral("cmdgrabar"));
    cmdcancelar->setObjectName(QStringLiteral("cmdcancelar"));
    agBotones->addWidget(cmdgrabar);
    agBotones->addWidget(cmdcancelar);
    ag->addLayout(agBotones);
    // An explicit hide is needed: a child that was never hidden appears together with its dialog.
    FrAg->hide();

    // "Descarga finalizada", up after a download from the cloud.
    FrDesFin = new FrameMovible(QStringLiteral("Descarga finalizada"), this);
    FrDesFin->setObjectName(QStringLiteral("FrDesFin"));
    auto* des = new QVBoxLayout(FrDesFin);
    Label6 = new QLabel(QStringLiteral("¿Desea guardar estos datos en su base de datos local?"), FrDesFin);
    Label6->setObjectName(QStringLiteral("Label6"));
    des->addWidget(Label6);
    auto* desBotones = new QHBoxLayout;
    desBotones->addStretch();
    CmdGua = new QPushButton(ui::iconoTema("document-save"), QStringLiteral("Guardar"), FrDesFin);
    CmdCan = new QPushButton(ui::iconoTema("dialog-cancel"), QStringLiteral("Cancelar"), FrDesFin);
    CmdGua->setObjectName(QStringLiteral("CmdGua"));
    CmdCan->setObjectName(QStringLiteral("CmdCan"));
    desBotones->addWidget(CmdGua);
    desBotones->addWidget(CmdCan);
    des->addLayout(desBotones);
    FrDesFin->hide();

    FrEspere = new ui::WaitFrame(this);
    FrEspere->setObjectName(QStringLiteral("FrEspere"));
    FrEspere->hide();

    ui::onKeyPress(txtcal, [this](int k) { return txtcal_KeyPress(k); });
    ui::onKeyPress(txtpeso, [this](int k) { return txtpeso_KeyPress(k); });
    ui::onKeyPress(txttara, [this](int k) { return txttara_KeyPress(k); });
    // A handler with the change passed by reference, since Report_ValueChanging has to rewrite the
    // new value or cancel it, not merely hear of it.
    Report->setValueChangingHandler([this](ui::ReportValueChange& c) { Report_ValueChanging(c); });
    connect(Report, &ui::ReportGrid::itemButtonClick, this,
            [this](int row, int column, int) { Report_ItemButtonClick(row, column); });
    connect(cmdagregar, &QPushButton::clicked, this, &FrmMixers::cmdagregar_Click);
    connect(cmdgrabar, &QPushButton::clicked, this, &FrmMixers::cmdgrabar_Click);
    connect(cmdcancelar, &QPushButton::clicked, this, &FrmMixers::cmdcancelar_Click);
    connect(CmdDescargar, &QPushButton::clicked, this, &FrmMixers::CmdDescargar_Click);
    connect(CmdEnviar, &QPushButton::clicked, this, &FrmMixers::CmdEnviar_Click);
    connect(CmdGua, &QPushButton::clicked, this, &FrmMixers::CmdGua_Click);
    connect(CmdCan, &QPushButton::clicked, this, &FrmMixers::CmdCan_Click);
    connect(CmdImprimir, &QPushButton::clicked, this, &FrmMixers::CmdImprimir_Click);
    connect(cmdsalir, &QPushButton::clicked, this, &QWidget::close);

    vistaPrevia = [this](ui::ReportGrid& grid) { grid.printPreview(this); };
}

void FrmMixers::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Loads once. A later show leaves the grid's rows as they are, including downloaded ones not
    // yet saved.
    if (!m_loaded) Form_Load();
}

void FrmMixers::Form_Load() {
    m_loaded = true;
    if (QScreen* pantalla = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(pantalla->availableGeometry().center());
        move(r.topLeft());
    }
    Cargar_DATOS();
}

void FrmMixers::Cargar_DATOS() {
    try {
        // The columns go as well as the rows: a download leaves six of them, and the register's
        // list needs seven.
        Report->clearColumns();
        Report->clearRecords();
        ponerColumnas(7);
        Report->column(ColEliminar)->setAutoSize(false);
        // Set up before the read, so that the grid is populated even when Leer_Mixers throws; the
        // user then sees no rows instead of old ones.
        auto poblar = qScopeGuard([this] { Report->populate(); });
        for (const Mixer& m : Leer_Mixers(feeds::conexionPrincipal())) {
            // The values follow the column order. The empty text at the end gives the record an
            // item at ColEliminar, which the delete button is then added to.
            ui::ReportRecord* rec =
                Report->addRecord({m.id, m.nombre, m.dirCaja, m.calibracion, m.pesoCon, m.tara, QString()});
            rec->item(ColEliminar)->addButton(kIconEliminar, 22);
        }
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Cargar_DATOS"), kScreenFrmMixers, this);
    }
}

// Takes the first cuantas entries of the table: 7 for the register, 6 for a download, which drops
// Eliminar since those rows have nothing in the register to delete. The array has 7 entries, so a
// larger count would read past its end.
void FrmMixers::ponerColumnas(int cuantas) {
    // Widths in the grid's units, in the register's proportions; the
    // button column keeps the width of its caption.
    const struct {
        const char* caption;
        int width;
        bool editable;
        bool derecha;
    } cols[] = {{"ID", 32, false, true},           {"Descripción", 180, true, false},
                {"Direccion Bluetooth", 180, true, false}, {"Calibracion", 90, true, true},
                {"Peso Conocido", 95, true, true}, {"Tara", 90, true, true},
                {"Eliminar", 60, false, false}};
    for (int i = 0; i < cuantas; ++i) {
        ui::ReportColumn* c = Report->addColumn(i, QString::fromUtf8(cols[i].caption), cols[i].width, true);
        c->setEditable(cols[i].editable);
        c->setAlignment((cols[i].derecha ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
}

// Copies the grid's records, so the caller's rows no longer depend on the grid. The id is set to 0
// because a downloaded row has none and the upload sends none. The order of the values is that of
// Mixer's fields, with the name before the address.
std::vector<Mixer> FrmMixers::filasDeLaGrilla() const {
    std::vector<Mixer> out;
    out.reserve(size_t(Report->recordCount()));
    for (int i = 0; i < Report->recordCount(); ++i) {
        const ui::ReportRecord* r = Report->record(i);
        out.push_back({0, r->item(ColNombre)->value().toString(), r->item(ColDir)->value().toString(),
                       r->item(ColCal)->value().toString(), r->item(ColPeso)->value().toString(),
                       r->item(ColTara)->value().toString()});
    }
    return out;
}

void FrmMixers::mostrarSobreGrilla(QWidget* frame) {
    // A frame that has not been shown yet may not have its final size, so it is sized before the
    // centring uses it. Grid and frame share the dialog's coordinates: over a grid 760 wide
    // starting at x 10, a frame 300 wide lands at x 240.
    frame->adjustSize();
    QRect r(QPoint(), frame->size());
    r.moveCenter(Report->geometry().center());
    frame->move(r.topLeft());
    frame->show();
    // Brings the frame above the grid and above any other frame the user has left open.
    frame->raise();
}

void FrmMixers::cmdagregar_Click() {
    mostrarSobreGrilla(FrAg);
    ui::Limpiar_Controles(this);
    // The starting values go in after the clearing, which would otherwise wipe them.
    txtcal->setText(QStringLiteral("1"));
    txtpeso->setText(QStringLiteral("1"));
    txttara->setText(QStringLiteral("8000"));
    TxtNom->setFocus();
}

void FrmMixers::cmdgrabar_Click() {
    // The first empty field stops the saving, before the question and before the database is
    // touched; the frame stays open with what was typed.
    for (const QLineEdit* e : {TxtNom, txtdir, txtcal, txtpeso, txttara}) {
        if (vacio(e)) {
            ui::MsgBox(QStringLiteral("Todos los campos son requeridos, completelos antes de Guardar"), ui::Buttons::Ok,
                       ui::Icon::Information, QStringLiteral("Guardar Mixer"), this);
            return;
        }
    }
    if (ui::MsgBox(QStringLiteral("Desea Agregar el Mixer actual"), ui::Buttons::YesNo, ui::Icon::Question,
                   QStringLiteral("Agregar"), this) != ui::Answer::Yes)
        return;
    try {
        Agregar_Mixer(feeds::conexionPrincipal(), {0, TxtNom->text(), txtdir->text(), txtcal->text(), txtpeso->text(),
                                                   txttara->text()});
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("cmdgrabar_Click"), kScreenFrmMixers, this);
        return;
    }
    // Reached only once the mixer is stored: the reload shows it with its ID. After a failure the
    // method has already returned, so the frame keeps the typed values for another try.
    Cargar_DATOS();
    FrAg->hide();
}

void FrmMixers::cmdcancelar_Click() { FrAg->hide(); }

int FrmMixers::txtcal_KeyPress(int keyAscii) {
    // The filter runs first and the comma is turned afterwards, so that 1,5 is entered as 1.5.
    keyAscii = ui::Solo_Numeros(keyAscii);
    return keyAscii == ',' ? '.' : keyAscii;
}

int FrmMixers::txtpeso_KeyPress(int keyAscii) {
    keyAscii = ui::Solo_Numeros(keyAscii);
    // The conditional binds looser than the ||, so either separator gives 0, meaning no key. The
    // weight is typed in whole numbers, and the tare follows the same rule.
    return keyAscii == ',' || keyAscii == '.' ? 0 : keyAscii;
}

int FrmMixers::txttara_KeyPress(int keyAscii) { return txtpeso_KeyPress(keyAscii); }

// Writes an edited cell to the register straight away, one field at a time, with the record's ID
// as key. Columns without a CampoMixer, such as the ID, leave through the default with the change
// untouched.
void FrmMixers::Report_ValueChanging(ui::ReportValueChange& change) {
    CampoMixer campo;
    switch (change.column) {
    case ColNombre: campo = CampoMixer::Nombre; break;
    case ColDir: campo = CampoMixer::DirCaja; break;
    case ColCal: campo = CampoMixer::Calibracion; break;
    case ColPeso: campo = CampoMixer::PesoCon; break;
    case ColTara: campo = CampoMixer::Tara; break;
    default: return;
    }
    QString texto = change.newValue.isNull() ? QString() : change.newValue.toString();
    // Numbers always take a decimal point, whatever the locale.
    if (change.column >= ColCal) texto = Numero_Con_Punto(texto);
    // The cell takes the very text that goes to the table, so a comma turned into a point shows in
    // the grid too. The test above relies on the three number columns having the highest indexes
    // of those the switch lets through.
    change.newValue = texto;
    try {
        Modificar_Mixer(feeds::conexionPrincipal(), change.record->item(ColId)->value().toLongLong(), campo, texto);
    } catch (const VbError& e) {
        // The table keeps its value: so does the cell.
        change.cancel = true;
        ui::showError(errorInProcedure(e, QStringLiteral("Report_ValueChanging"), kScreenFrmMixers, InProcedureTitle::Program),
                      this);
    }
}

void FrmMixers::Report_ItemButtonClick(int row, int column) {
    if (column != ColEliminar) return;
    try {
        // The click gives the index of a displayed row, which need not be that of the record, so
        // the record is reached through the row. A row without one is ignored.
        ui::ReportRecord* rec = Report->row(row).record();
        if (!rec) return;
        // The table comes first: if the deletion throws, the grid has not lost the row yet and
        // still matches the register.
        Eliminar_Mixer(feeds::conexionPrincipal(), rec->item(ColId)->value().toLongLong());
        Report->removeRecord(rec);
        Report->populate();
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Report_ItemButtonClick"), kScreenFrmMixers, this);
    }
}

void FrmMixers::CmdImprimir_Click() {
    try {
        ui::prepararImpresion(*Report, QStringLiteral("Mixers"));
        // An empty std::function would throw std::bad_function_call, which the handler below does
        // not catch.
        if (vistaPrevia) vistaPrevia(*Report);
    } catch (const VbError& e) {
        ui::showError(errorConTitulo(e.description() + QStringLiteral(" en procedimiento CmdImprimir_Click "),
                                     QStringLiteral("Error ") + QString::number(e.number())),
                      this);
    }
}

// The account's mixers from the cloud into the grid, in place of the
// register; "Guardar" is offered only once the download is complete.
void FrmMixers::CmdDescargar_Click() {
    // Declared before the other guard and so destroyed after it: the wait frame is gone by the
    // time another handler may start.
    const Ocupado ocupado(m_ocupado);
    if (!ocupado.tomado()) return;
    // A frame left from an earlier download would offer to save while the new rows are still
    // coming in.
    FrDesFin->hide();
    const auto ocultar = qScopeGuard([this] { FrEspere->hide(); });
    try {
        Report->clearColumns();
        Report->clearRecords();
        ponerColumnas(6);
        Report->populate();

        exchange::CloudChannel canal(exchange::variants::kMixerDownload);
        const exchange::ChannelStart inicio = canal.start();
        // A start that is not accepted leaves the grid empty with six columns; showChannelStop
        // tells the user why.
        if (inicio != exchange::ChannelStart::Accepted) {
            exchange::showChannelStop(inicio);
            return;
        }
        const QString sql =
            QStringLiteral("select * from mixers where cliente = ") + canal.clientIdSql() + QStringLiteral(" order by nombre");
        // Both routes add their rows through this lambda, so the argument order, name before
        // address, has to be kept by each.
        const auto agregar = [this](const QString& nombre, const QString& dir, const QString& cal, const QString& peso,
                                    const QString& tara) {
            Report->addRecord({0, nombre, dir, cal, peso, tara});
            FrEspere->setCaption(QStringLiteral("Descargando ") + nombre + QStringLiteral(" ... ESPERE"));
            // Lets the wait frame repaint between rows. Clicks can be handled here as well, which
            // is why the handler holds m_ocupado.
            ui::letScreensBreathe();
            Report->populate();
        };
        const auto empezar = [this](int maximo) {
            FrEspere->setCaption(QStringLiteral("Descargando datos... ESPERE"));
            FrEspere->setMaximum(maximo);
            FrEspere->setValue(0);
            FrEspere->showInFront();
            ui::letScreensBreathe();
        };
        if (canal.route() == exchange::CloudRoute::Web) {
            // A refusal of the service is no empty account: "No existen
            // datos" would invite a "Subir" that empties the cloud's register.
            const exchange::CloudReply respuesta = canal.read(sql, kLecturaMixersCuenta);
            if (!respuesta.hasRows()) {
                if (!respuesta.error.isEmpty()) pellavo::raise(err::InvalidProcedureCall, respuesta.error);
                ui::MsgBox(QStringLiteral("No existen datos a mostrar"), ui::Buttons::Ok, ui::Icon::Exclamation,
                           kProgramTitle, this);
                return;
            }
            empezar(100);
            for (const JsonValue& o : respuesta.records) {
                // The bar goes round instead of ending: after 100 it restarts at 1, so row 101
                // shows 1 and row 150 shows 50.
                FrEspere->setValue(FrEspere->value() == 100 ? 1 : FrEspere->value() + 1);
                // The web reply is read by field name, so the order of its fields does not matter
                // here.
                const auto v = [&](const char* clave) { return textoNube(o.item(QLatin1String(clave)).toVariant()); };
                agregar(v("nombre"), v("dir_caja"), v("calibracion"), v("pesocon"), v("tara"));
            }
            // A reply cut short is no complete download.
            if (!respuesta.error.isEmpty()) pellavo::raise(err::InvalidProcedureCall, respuesta.error);
        } else {
            auto rs = canal.remote().open(sql, {}, db::LockType::ReadOnly);
            if (rs->eof()) {
                ui::MsgBox(QStringLiteral("No hay registros a descargar"), ui::Buttons::Ok, ui::Icon::Exclamation,
                           kProgramTitle, this);
                return;
            }
            // On this route the row count is known, so the bar runs once from 0 to the end.
            empezar(int(rs->recordCount()));
            for (; !rs->eof(); rs->moveNext()) {
                FrEspere->setValue(FrEspere->value() + 1);
                // Fields are taken by position from a select *, so this depends on the order of
                // the table's columns: 1 is the address and 2 the name, swapped here to suit
                // agregar.
                agregar(textoNube(rs->value(2)), textoNube(rs->value(1)), textoNube(rs->value(3)),
                        textoNube(rs->value(4)), textoNube(rs->value(5)));
            }
        }
        FrEspere->hide();
        // Only a download that got through all its rows comes this far: the empty replies have
        // returned and the cut ones have thrown, so a partial list is not offered for saving.
        mostrarSobreGrilla(FrDesFin);
        FrDesFin->setFocus();
    } catch (const VbError& e) {
        // The guard outlives this block, so without this line the wait frame would stay up until
        // the user closed the error message.
        FrEspere->hide();
        ui::showError(errorEnFormulario(e, QStringLiteral("CmdDescargar_Click"), kScreenFrmMixers), this);
    }
}

// The account's mixers in the cloud replaced by the grid's rows. On the
// database route the delete and the insert are one remote transaction; on
// the web route the account's rows are read first, a refused delete stops
// before the insert, and a refused insert sends the rows read back.
void FrmMixers::CmdEnviar_Click() {
    const Ocupado ocupado(m_ocupado);
    if (!ocupado.tomado()) return;
    if (ui::MsgBox(kPreguntaSubir, ui::Buttons::YesNo, ui::Icon::Question, QStringLiteral("Agregar"), this) !=
        ui::Answer::Yes)
        return;
    // The rows are copied before the connection starts, so changes to the grid during the upload
    // do not alter what is sent.
    const std::vector<Mixer> filas = filasDeLaGrilla();
    FrEspere->setCaption(QStringLiteral("Iniciando conexion con el servidor"));
    FrEspere->setMaximum(int(filas.size()));
    FrEspere->setValue(0);
    FrEspere->showInFront();
    const auto ocultar = qScopeGuard([this] { FrEspere->hide(); });
    try {
        exchange::CloudChannel canal(exchange::variants::kMixerUpload);
        const exchange::ChannelStart inicio = canal.start();
        if (inicio != exchange::ChannelStart::Accepted) {
            FrEspere->hide();
            exchange::showChannelStop(inicio);
            return;
        }
        const QString cliente = canal.clientIdSql();
        const QString borrar = QStringLiteral("delete from mixers where cliente = ") + cliente;
        // The first record's tuple goes last.
        exchange::InsertBatch insert(QStringLiteral("mixers"), kColumnasNube);
        // Rows A, B, C become the tuples C, B, A. The seven values follow kColumnasNube, and
        // defecto goes up as 0 for each row.
        for (const Mixer& m : filas)
            insert.prepend({cliente, m.dirCaja, m.nombre, m.calibracion, m.pesoCon, m.tara, QStringLiteral("0")});

        if (canal.route() == exchange::CloudRoute::Database) {
            db::Connection& remota = canal.remote();
            // With an empty grid the delete runs alone and the account ends with no mixers in the
            // cloud. Otherwise an insert that throws also undoes the delete.
            db::runTransaction(remota, [&] {
                remota.execute(borrar);
                if (!insert.isEmpty()) remota.execute(insert.statement());
            });
        } else {
            // Without a whole copy of what is there, nothing is deleted.
            const exchange::CloudReply previos = canal.read(
                QStringLiteral("select * from mixers where cliente = ") + cliente, kLecturaMixersCuenta);
            // An error counts even if some rows came with it: a partial copy could not restore the
            // account.
            if (!previos.error.isEmpty()) pellavo::raise(err::InvalidProcedureCall, previos.error);
            exchange::InsertBatch restaurar(QStringLiteral("mixers"), kColumnasNube);
            for (const JsonValue& o : previos.records) {
                QVariantList fila;
                for (const QString& c : kColumnasNube) fila << exchange::sqlValueText(o.item(c).toVariant());
                // Entry 0 is cliente. It gets the same SQL text as the delete's condition, so
                // restored rows return to the account they were taken from.
                fila[0] = cliente;
                restaurar.append(fila);
            }
            const auto fallo = [this](const QString& detalle) {
                FrEspere->hide();
                ui::MsgBox(kErrorSubir + QStringLiteral("\n") + detalle, ui::Buttons::Ok, ui::Icon::Critical,
                           QStringLiteral("Error"), this);
            };
            // A refused delete leaves the account's rows there: an insert
            // after it would give the account its mixers twice.
            const exchange::CloudReply borrado = canal.query(borrar);
            if (exchange::isRefusedWrite(borrado)) {
                fallo(exchange::refusedReplyText(borrado, QStringLiteral("al borrado de los mixers de la cuenta")) +
                      QStringLiteral("\nNo se subió ningún mixer."));
                return;
            }
            // An empty grid skips the insert through the first test, and the delete alone then
            // counts as a successful upload.
            if (!insert.isEmpty() && !canal.write(insert.statement())) {
                // Only rows really read are sent back, and said to be back
                // only when the service took them.
                if (restaurar.isEmpty()) {
                    fallo(QStringLiteral("La cuenta no tenía mixers en la nube antes de subir."));
                    return;
                }
                // The web route has no transaction here, so the old rows are put back by an insert
                // of their own, which can be refused too. The message follows this reply, and the
                // upload counts as failed either way.
                const exchange::CloudReply repuesta = canal.query(restaurar.statement());
                fallo(exchange::isRefusedWrite(repuesta)
                          ? QStringLiteral("No se pudieron volver a cargar en la nube los mixers que tenía antes.")
                          : QStringLiteral("Se volvieron a cargar en la nube los mixers que tenía antes."));
                return;
            }
        }
        FrEspere->hide();
        ui::MsgBox(QStringLiteral("Los datos fueron enviados exitosamente"), ui::Buttons::Ok, ui::Icon::Information,
                   kProgramTitle, this);
    } catch (const VbError& e) {
        FrEspere->hide();
        ui::showError(errorEnFormulario(e, QStringLiteral("CmdEnviar_Click"), kScreenFrmMixers), this);
    }
}

// The register replaced by the grid's rows in one transaction; on a failure
// the register keeps its rows, the grid its rows and the panel stays up.
void FrmMixers::CmdGua_Click() {
    // Refuses to save while a download or an upload is running; in mid-download the grid would
    // hold only part of the list, and that part would replace the whole register.
    const Ocupado ocupado(m_ocupado);
    if (!ocupado.tomado()) return;
    try {
        Reemplazar_Mixers(feeds::conexionPrincipal(), filasDeLaGrilla());
    } catch (const VbError& e) {
        ui::showError(errorEnFormulario(e, QStringLiteral("CmdGua_Click"), kScreenFrmMixers), this);
        return;
    }
    // Goes back to the register's view, with stored IDs and delete buttons. Cargar_DATOS reports
    // its own VbError, so the panel is hidden even if the reload fails.
    Cargar_DATOS();
    FrDesFin->hide();
}

void FrmMixers::CmdCan_Click() {
    FrDesFin->hide();
    // The download itself wrote nothing to the register, so reading it again is enough to drop the
    // cloud's rows and bring back the seventh column.
    Cargar_DATOS();
}

}  // namespace pellavo::recipes
