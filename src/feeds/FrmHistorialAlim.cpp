#include "feeds/FrmHistorialAlim.h"

#include <QtCore/QEvent>
#include <QtPrintSupport/QPrintDialog>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/FormHelpers.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/controls/ComboPrompt.h"
#include "core/ui/controls/DatePicker.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "feeds/RecipeCalc.h"
#include "printing/PrintListView.h"
#include "printing/PrintSurface.h"
#include "core/ui/EventWaits.h"

namespace pellavo::feeds {

namespace {

const QString kScreenFrmHistorialAlim = QStringLiteral("FrmHistorialAlim");
const QString kPrecio = QStringLiteral("##,###,##0.000");
const QString kVigente = QStringLiteral("Vigente Actualmente");
constexpr int kTwipsFrmHistorialAlim = 15;

// A list row that sorts its date and price columns by value.
class PriceItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override {
        const int col = treeWidget() ? treeWidget()->sortColumn() : 0;
        const QVariant a = data(col, Qt::UserRole), b = other.data(col, Qt::UserRole);
        if (a.isValid() && b.isValid()) {
            if (a.typeId() == QMetaType::QDate) return a.toDate() < b.toDate();
            return a.toDouble() < b.toDouble();
        }
        return text(col) < other.text(col);
    }
};

// A date as stored: the day alone when it has no time of day.
QVariant valorFecha(const QDateTime& fecha) {
    if (fecha.time() == QTime(0, 0)) return fecha.date();
    return fecha;
}

QDate comoDia(const QVariant& v) {
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

QString espacios() { return QString(16, QLatin1Char(' ')); }

}  // namespace

FrmHistorialAlim::FrmHistorialAlim(QWidget* parent) : QDialog(parent), m_printer(std::make_unique<printing::PrintListView>()) {
    setObjectName(kScreenFrmHistorialAlim);
    setWindowTitle(QStringLiteral("Historial de Precios X Alimentos"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    auto* root = new QVBoxLayout(this);

    auto* sel = new QGroupBox(QStringLiteral("Parametros de Seleccion"), this);
    auto* selGrid = new QGridLayout(sel);
    CmbAlim = new QComboBox(sel);
    named(CmbAlim, "CmbAlim");
    CmbAlim->setEditable(true);
    CmbAlim->setInsertPolicy(QComboBox::NoInsert);
    selGrid->addWidget(new QLabel(QStringLiteral("Seleccione el Alimento:"), sel), 0, 0);
    selGrid->addWidget(CmbAlim, 0, 1, 1, 3);
    ChFec = new QCheckBox(QStringLiteral("Por Fechas"), sel);
    named(ChFec, "ChFec");
    DtDesde = new ui::DatePicker(sel);
    named(DtDesde, "DtDesde");
    DtHasta = new ui::DatePicker(sel);
    named(DtHasta, "DtHasta");
    DtDesde->setEnabled(false);
    DtHasta->setEnabled(false);
    selGrid->addWidget(ChFec, 1, 0);
    selGrid->addWidget(new QLabel(QStringLiteral("Fecha desde:"), sel), 2, 0);
    selGrid->addWidget(DtDesde, 2, 1);
    selGrid->addWidget(new QLabel(QStringLiteral("Fecha hasta:"), sel), 2, 2);
    selGrid->addWidget(DtHasta, 2, 3);
    CmdCancelar = new QPushButton(QStringLiteral("Cancelar"), sel);
    named(CmdCancelar, "CmdCancelar");
    cmdlistar = new QPushButton(QStringLiteral("Consultar"), sel);
    named(cmdlistar, "cmdlistar");
    selGrid->addWidget(CmdCancelar, 3, 2);
    selGrid->addWidget(cmdlistar, 3, 3);
    root->addWidget(sel);

    auto* hist = new QGroupBox(QStringLiteral("Historial del Alimento Seleccionado"), this);
    auto* histLay = new QVBoxLayout(hist);
    ListPre = new QTreeWidget(hist);
    named(ListPre, "ListPre");
    ListPre->setRootIsDecorated(false);
    ListPre->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListPre->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListPre->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListPre->setAllColumnsShowFocus(true);
    ListPre->setHeaderLabels({QStringLiteral("id"), QStringLiteral("Fecha"), QStringLiteral("Medida"),
                              QStringLiteral("Precio"), QStringLiteral("Vigente")});
    ListPre->setColumnWidth(ColId, 0);
    ListPre->setColumnHidden(ColId, true);
    ListPre->setColumnWidth(ColFecha, 1200 / kTwipsFrmHistorialAlim);
    ListPre->setColumnWidth(ColMedida, 1540 / kTwipsFrmHistorialAlim);
    ListPre->setColumnWidth(ColPrecio, 1540 / kTwipsFrmHistorialAlim);
    ListPre->setColumnWidth(ColVigente, 1681 / kTwipsFrmHistorialAlim);
    ListPre->headerItem()->setTextAlignment(ColPrecio, Qt::AlignRight | Qt::AlignVCenter);
    ListPre->header()->setSectionsClickable(true);
    ListPre->setMinimumSize(6375 / kTwipsFrmHistorialAlim, 3345 / kTwipsFrmHistorialAlim);
    histLay->addWidget(ListPre);
    auto* cmds = new QHBoxLayout;
    cmdeliminar = new QPushButton(QStringLiteral("Eliminar"), hist);
    named(cmdeliminar, "cmdeliminar");
    CmdVigente = new QPushButton(QStringLiteral("Vigente"), hist);
    named(CmdVigente, "CmdVigente");
    cmdmodificar = new QPushButton(QStringLiteral("Modificar"), hist);
    named(cmdmodificar, "cmdmodificar");
    CmdImprimir = new QPushButton(QStringLiteral("Imprimir"), hist);
    named(CmdImprimir, "CmdImprimir");
    for (QPushButton* b : {cmdeliminar, CmdVigente, cmdmodificar, CmdImprimir}) cmds->addWidget(b);
    histLay->addLayout(cmds);
    // The correction panel opens beside the list: the window grows sideways
    // and the list keeps its height.
    auto* middle = new QHBoxLayout;
    middle->addWidget(hist, 1);
    root->addLayout(middle);

    FRMod = new QGroupBox(QStringLiteral("Modificar Precio de Historial"), this);
    named(FRMod, "FRMod");
    auto* modGrid = new QGridLayout(FRMod);
    TxtFec = new QLineEdit(FRMod);
    named(TxtFec, "TxtFec");
    TxtFec->setAlignment(Qt::AlignRight);
    TxtPre = new QLineEdit(FRMod);
    named(TxtPre, "TxtPre");
    TxtPre->setAlignment(Qt::AlignRight);
    ChMod = new QCheckBox(QStringLiteral("Modificar en Planillas"), FRMod);
    named(ChMod, "ChMod");
    DtD = new ui::DatePicker(FRMod);
    named(DtD, "DtD");
    DtH = new ui::DatePicker(FRMod);
    named(DtH, "DtH");
    DtD->setEnabled(false);
    DtH->setEnabled(false);
    cmdGrabar = new QPushButton(QStringLiteral("Grabar"), FRMod);
    named(cmdGrabar, "cmdGrabar");
    CmdCerr = new QPushButton(QStringLiteral("X"), FRMod);
    named(CmdCerr, "CmdCerr");
    auto* nota = new QLabel(QStringLiteral("Nota: este proceso no modifica los precios de concentrados que contengan "
                                           "este alimento en las planillas generadas"),
                            FRMod);
    nota->setWordWrap(true);
    nota->setStyleSheet(QStringLiteral("color: red"));
    modGrid->addWidget(CmdCerr, 0, 3, Qt::AlignRight);
    modGrid->addWidget(new QLabel(QStringLiteral("Fecha:"), FRMod), 1, 0);
    modGrid->addWidget(TxtFec, 1, 1);
    modGrid->addWidget(new QLabel(QStringLiteral("Precio:"), FRMod), 1, 2);
    modGrid->addWidget(TxtPre, 1, 3);
    modGrid->addWidget(ChMod, 2, 0, 1, 4);
    modGrid->addWidget(new QLabel(QStringLiteral("Fecha desde:"), FRMod), 3, 0);
    modGrid->addWidget(DtD, 3, 1);
    modGrid->addWidget(new QLabel(QStringLiteral("Fecha hasta:"), FRMod), 3, 2);
    modGrid->addWidget(DtH, 3, 3);
    modGrid->addWidget(nota, 4, 0, 1, 4);
    modGrid->addWidget(cmdGrabar, 5, 3);
    FRMod->hide();
    middle->addWidget(FRMod);
    root->setSizeConstraint(QLayout::SetFixedSize);

    cmdsalir = new QPushButton(QStringLiteral("Salir"), this);
    named(cmdsalir, "cmdsalir");
    root->addWidget(cmdsalir, 0, Qt::AlignRight);

    FrEspere = new ui::WaitFrame(this);
    FrEspere->hide();

    connect(CmbAlim, qOverload<int>(&QComboBox::activated), this, [this] { CmbAlim_Click(); });
    CmbAlim->lineEdit()->installEventFilter(this);
    connect(ChFec, &QCheckBox::clicked, this, [this](bool on) {
        DtDesde->setEnabled(on);
        DtHasta->setEnabled(on);
    });
    connect(ChMod, &QCheckBox::clicked, this, [this](bool on) {
        DtD->setEnabled(on);
        DtH->setEnabled(on);
    });
    connect(CmdCancelar, &QPushButton::clicked, this, &FrmHistorialAlim::CmdCancelar_Click);
    connect(cmdlistar, &QPushButton::clicked, this, &FrmHistorialAlim::CmdListar_Click);
    connect(ListPre->header(), &QHeaderView::sectionClicked, this, &FrmHistorialAlim::ListPre_ColumnClick);
    connect(cmdeliminar, &QPushButton::clicked, this, &FrmHistorialAlim::CmdEliminar_Click);
    connect(CmdVigente, &QPushButton::clicked, this, &FrmHistorialAlim::CmdVigente_Click);
    connect(cmdmodificar, &QPushButton::clicked, this, &FrmHistorialAlim::CmdModificar_Click);
    connect(CmdImprimir, &QPushButton::clicked, this, &FrmHistorialAlim::CmdImprimir_Click);
    connect(cmdsalir, &QPushButton::clicked, this, &QDialog::close);
    connect(cmdGrabar, &QPushButton::clicked, this, &FrmHistorialAlim::CmdGrabar_Click);
    connect(CmdCerr, &QPushButton::clicked, FRMod, &QWidget::hide);

    ui::onKeyPress(TxtPre, [](int k) {
        k = ui::Solo_Numeros(k);
        return k ? decimalKey(k) : 0;
    });
    TxtPre->installEventFilter(this);

    elegirImpresora = [](QWidget* owner) {
        QPrintDialog dlg(&printing::systemPrinter(), owner);
        return ui::execDialog(dlg) == QDialog::Accepted;
    };
}

FrmHistorialAlim::~FrmHistorialAlim() = default;

void FrmHistorialAlim::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_loaded) Form_Load();
}

bool FrmHistorialAlim::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TxtPre) {
        if (event->type() == QEvent::FocusIn) TxtPre->selectAll();
        if (event->type() == QEvent::FocusOut) txtPreLostFocus();
    } else if (watched == CmbAlim->lineEdit() && event->type() == QEvent::KeyPress) {
        CmbAlim_Click();
    }
    return QDialog::eventFilter(watched, event);
}

void FrmHistorialAlim::Form_Load() {
    m_loaded = true;
    Cargar_Ali();
    const QDate hoy = QDate::currentDate();
    DtDesde->setValue(hoy.addMonths(-1));
    DtHasta->setValue(hoy);
    const qint64 id = G().Id_Alimento_Historial;
    if (id == 0) return;
    QVariant desc;
    try {
        desc = conexionPrincipal().scalar(QStringLiteral("select descripcion from alimentos where id = ?"), {id});
    } catch (const VbError& e) {
        ui::showError(errorPantalla(e, QStringLiteral("Form_Resize"), kScreenFrmHistorialAlim), this);
        return;
    }
    if (!desc.isValid()) return;
    const int index = CmbAlim->findData(id);
    if (index >= 0) CmbAlim->setCurrentIndex(index);
    CmbAlim->setEditText(desc.toString());
    Id_Alimento_Seleccionado = id;
    CmdListar_Click();
}

void FrmHistorialAlim::Cargar_Ali() {
    try {
        auto rs = conexionPrincipal().open(QStringLiteral("select id, descripcion from alimentos order by descripcion"),
                                           {}, db::LockType::ReadOnly);
        CmbAlim->clear();
        if (rs->eof()) {
            CmbAlim->addItem(QStringLiteral("No Existen Alimentos"));
            CmbAlim->setEditText(QStringLiteral("No Existen Alimentos"));
            return;
        }
        for (; !rs->eof(); rs->moveNext()) CmbAlim->addItem(rs->value(1).toString(), rs->value(0).toLongLong());
        ui::showPrompt(CmbAlim, QStringLiteral("Seleccione..."));
    } catch (const VbError& e) {
        ui::showError(errorPantalla(e, QStringLiteral("Cargar_Ali"), kScreenFrmHistorialAlim), this);
    }
}

void FrmHistorialAlim::CmbAlim_Click() {
    const int index = CmbAlim->findText(CmbAlim->currentText(), Qt::MatchFixedString);
    const QVariant id = index >= 0 ? CmbAlim->itemData(index) : QVariant();
    if (!id.isValid()) {
        Id_Alimento_Seleccionado = 0;
        return;
    }
    Id_Alimento_Seleccionado = id.toLongLong();
    CmdListar_Click();
}

void FrmHistorialAlim::CmdListar_Click() {
    try {
        QString sql = QStringLiteral(
            "select p.id_pre, p.fecha, p.id_med, p.precio, p.vigente, m.id, m.descripcion "
            "from precio_x_alimento p left join medidas m on m.id = p.id_med where p.id_ali = ?");
        db::Params params{Id_Alimento_Seleccionado};
        if (ChFec->isChecked()) {
            // Both ends included, whatever the time of day of the price.
            sql += QStringLiteral(" and p.fecha >= ? and p.fecha < ?");
            params << DtDesde->value() << DtHasta->value().addDays(1);
        }
        auto rs = conexionPrincipal().open(sql, params, db::LockType::ReadOnly);
        ListPre->clear();
        FrEspere->setCaption(QStringLiteral("Consultando Datos... Espere"));
        FrEspere->setValue(0);
        FrEspere->showInFront();
        const qint64 n = rs->recordCount();
        if (n > 0) FrEspere->setMaximum(int(n));
        ui::letScreensBreathe();
        const QColor rojo(255, 0, 0);
        for (; !rs->eof(); rs->moveNext()) {
            auto* item = new PriceItem(ListPre);
            item->setText(ColId, rs->value(0).toString());
            const QDate dia = comoDia(rs->value(1));
            item->setText(ColFecha, dia.toString(QStringLiteral("dd/MM/yyyy")));
            item->setData(ColFecha, Qt::UserRole, dia);
            if (!rs->value(5).isValid())
                item->setText(ColMedida, QStringLiteral("No Definido"));
            else
                item->setText(ColMedida, rs->value(6).toString());
            item->setText(ColPrecio, Format(rs->value(3), kPrecio));
            item->setData(ColPrecio, Qt::UserRole, rs->value(3).toDouble());
            item->setTextAlignment(ColPrecio, Qt::AlignRight | Qt::AlignVCenter);
            if (rs->value(4).toInt() != 0) {
                item->setText(ColVigente, kVigente);
                for (int c = ColFecha; c <= ColVigente; ++c) item->setForeground(c, rojo);
            } else {
                item->setText(ColVigente, QStringLiteral("No"));
            }
            FrEspere->setValue(FrEspere->value() + 1);
        }
        FrEspere->hide();
        ordenarPorFecha();
    } catch (const VbError& e) {
        FrEspere->hide();
        ui::showError(errorPantalla(e, QStringLiteral("CmdListar_Click"), kScreenFrmHistorialAlim), this);
    }
}

void FrmHistorialAlim::ordenarPorFecha() {
    m_order = Qt::AscendingOrder;
    ListPre->sortItems(ColFecha, m_order);
}

void FrmHistorialAlim::ListPre_ColumnClick(int column) {
    m_order = m_order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    ListPre->sortItems(column, m_order);
}

QTreeWidgetItem* FrmHistorialAlim::selectedRow() const {
    QTreeWidgetItem* cur = ListPre->currentItem();
    if (cur && cur->isSelected()) return cur;
    const auto sel = ListPre->selectedItems();
    return sel.isEmpty() ? cur : sel.first();
}

void FrmHistorialAlim::CmdModificar_Click() {
    if (ListPre->topLevelItemCount() == 0) return;
    QTreeWidgetItem* row = selectedRow();
    if (!row) return;
    const QDate hoy = QDate::currentDate();
    DtD->setValue(hoy.addMonths(-1));
    DtH->setValue(hoy);
    FRMod->show();
    TxtFec->setText(row->text(ColFecha));
    TxtPre->setText(row->text(ColPrecio));
    TxtPre->setFocus();
}

void FrmHistorialAlim::txtPreLostFocus() {
    if (const std::optional<double> v = readTypedNumber(TxtPre->text()))
        TxtPre->setText(Format(*v, QStringLiteral("0.000")));
}

void FrmHistorialAlim::CmdGrabar_Click() {
    if (ui::MsgBox(QStringLiteral("Desea modificar el registro actual"), ui::Buttons::YesNo, ui::Icon::Question,
                   QStringLiteral("Modificar"), this) != ui::Answer::Yes)
        return;
    QTreeWidgetItem* row = selectedRow();
    const QString fechaTxt = TxtFec->text().trimmed();
    const QString precioTxt = TxtPre->text().trimmed();
    if (!IsDate(fechaTxt)) {
        ui::MsgBox(QStringLiteral("La fecha ingresada no es válida: ") + fechaTxt, ui::Buttons::Ok,
                   ui::Icon::Exclamation, QStringLiteral("Modificar"), this);
        return;
    }
    const std::optional<double> leido = readTypedNumber(precioTxt);
    if (!leido || *leido < 0) {
        ui::MsgBox(QStringLiteral("El precio ingresado no es válido: ") + precioTxt, ui::Buttons::Ok,
                   ui::Icon::Exclamation, QStringLiteral("Modificar"), this);
        return;
    }
    const QDateTime fecha = CDate(fechaTxt);
    const double precio = *leido;
    QVariant idAli;
    try {
        db::Connection& conn = conexionPrincipal();
        // Another desk's lock runs the change again whole.
        db::runTransaction(conn, [&] {
            idAli = QVariant();
            if (row)
                idAli = conn.scalar(QStringLiteral("select id_ali from precio_x_alimento where id_pre = ?"),
                                    {row->text(ColId).toLongLong()});
            if (!idAli.isValid()) return;  // gone: nothing written
            conn.execute(QStringLiteral("update precio_x_alimento set fecha = ?, precio = ? where id_pre = ?"),
                         {valorFecha(fecha), precio, row->text(ColId).toLongLong()});
            if (ChMod->isChecked())
                conn.execute(QStringLiteral("update detalle_planilla set precio = ? where id_alim = ? and id_planilla "
                                            "in (select id_planilla from planilla_Mixer where fecha >= ? and fecha < ?)"),
                             {precio, idAli.toLongLong(), DtD->value(), DtH->value().addDays(1)});
        });
    } catch (const VbError& e) {
        ui::showError(errorInProcedure(e, QStringLiteral("CmdGrabar_Click"), kScreenFrmHistorialAlim, InProcedureTitle::Error,
                                       MsgIcon::Critical),
                      this);
        return;
    }
    // Said once the transaction has ended.
    if (!idAli.isValid()) {
        ui::MsgBox(QStringLiteral("Error no se ha encontrado el precio a modificar"), ui::Buttons::Ok,
                   ui::Icon::Critical, QStringLiteral("Error en Grabar"), this);
        return;
    }
    row->setText(ColFecha, fecha.date().toString(QStringLiteral("dd/MM/yyyy")));
    row->setData(ColFecha, Qt::UserRole, fecha.date());
    row->setText(ColPrecio, Format(precio, kPrecio));
    row->setData(ColPrecio, Qt::UserRole, precio);
    ui::MsgBox(QStringLiteral("El precio se modifico Correctamente"), ui::Buttons::Ok, ui::Icon::Information,
               kProgramTitle, this);
    FRMod->hide();
}

void FrmHistorialAlim::CmdVigente_Click() {
    if (ui::MsgBox(QStringLiteral("Desea establecer este Precio como el vigente "), ui::Buttons::YesNo,
                   ui::Icon::Question, QStringLiteral("Precio Vigente"), this) != ui::Answer::Yes)
        return;
    FrEspere->showInFront();
    ui::letScreensBreathe();
    bool existe = false;
    try {
        db::Connection& conn = conexionPrincipal();
        QTreeWidgetItem* row = selectedRow();
        const qint64 idPre = row ? row->text(ColId).toLongLong() : 0;
        // Another desk's lock runs the change again whole. The chosen price
        // first: when it is gone nothing is written and the previous
        // current price stays.
        db::runTransaction(conn, [&] {
            existe = row && conn.execute(QStringLiteral("update precio_x_alimento set vigente = -1 where id_pre = ?"),
                                         {idPre}) != 0;
            if (!existe) return;
            conn.execute(QStringLiteral("update precio_x_alimento set vigente = 0 where id_ali = ? and vigente <> 0 "
                                        "and id_pre <> ?"),
                         {Id_Alimento_Seleccionado, idPre});
        });
    } catch (const VbError& e) {
        FrEspere->hide();
        ui::showError(errorPantalla(e, QStringLiteral("CmdVigente_Click"), kScreenFrmHistorialAlim), this);
        return;
    }
    if (!existe) {
        FrEspere->hide();
        ui::MsgBox(QStringLiteral("No Existe el Precio Seleccionado"), ui::Buttons::Ok, ui::Icon::Critical,
                   QStringLiteral("No Se Pudo Completar la Operacion"), this);
        return;
    }
    if (G().Mensajes_Exito == QLatin1String("Si"))
        ui::MsgBox(QStringLiteral("Se ha modificado con exito el Precio Vigente "), ui::Buttons::Ok,
                   ui::Icon::Information, QStringLiteral("Transaccion Completada Correctamente"), this);
    CmdListar_Click();
}

void FrmHistorialAlim::CmdEliminar_Click() {
    if (ui::MsgBox(QStringLiteral("Desea eliminar los registros Seleccionados "), ui::Buttons::YesNo,
                   ui::Icon::Question, QStringLiteral("Eliminar"), this) != ui::Answer::Yes)
        return;
    QList<qint64> ids;
    bool vigente = false;
    for (int i = 0; i < ListPre->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = ListPre->topLevelItem(i);
        if (!it->isSelected()) continue;
        ids << it->text(ColId).toLongLong();
        vigente = vigente || it->text(ColVigente) == kVigente;
    }
    if (vigente &&
        ui::MsgBox(QStringLiteral("Entre los registros seleccionados está el precio vigente: el alimento quedará "
                                  "sin precio vigente. ¿Desea eliminarlo igualmente?"),
                   ui::Buttons::YesNo, ui::Icon::Exclamation, QStringLiteral("Eliminar"), this) != ui::Answer::Yes)
        return;
    try {
        db::Connection& conn = conexionPrincipal();
        db::runTransaction(conn, [&] {
            for (qint64 id : ids) conn.execute(QStringLiteral("delete from precio_x_alimento where id_pre = ?"), {id});
        });
    } catch (const VbError& e) {
        ui::showError(errorPantalla(e, QStringLiteral("CmdEliminar_Click"), kScreenFrmHistorialAlim), this);
        return;
    }
    CmdListar_Click();
}

void FrmHistorialAlim::CmdImprimir_Click() {
    try {
        if (!elegirImpresora || !elegirImpresora(this)) pellavo::raise(err::DialogCancelled);
        m_printer->setTextEncabezado1(espacios() + QStringLiteral("Historial de Precios del Alimento: ") +
                                      CmbAlim->currentText());
        if (ChFec->isChecked())
            m_printer->setTextEncabezado2(espacios() + QStringLiteral("Entre las Fechas: ") +
                                          DtDesde->value().toString(QStringLiteral("dd/MM/yyyy")) +
                                          QStringLiteral(" y ") +
                                          DtHasta->value().toString(QStringLiteral("dd/MM/yyyy")));
        else
            m_printer->setTextEncabezado2(QString());
        m_printer->setTextPiePagina(espacios() + printing::textoImpresoPor(QDate::currentDate()));
        m_printer->setAjustarColumnas(false);
        m_printer->setPrinterIconos(true);
        m_printer->ImprimirListView(*ListPre, QString(), QString());
    } catch (const VbError& e) {
        ui::showError(errorPantalla(e, QStringLiteral("CmdImprimir_Click"), kScreenFrmHistorialAlim), this);
    }
}

void FrmHistorialAlim::CmdCancelar_Click() {
    ui::Limpiar_Controles(this);
    ListPre->clear();
}

}  // namespace pellavo::feeds
