#include "users/FrCopiarTablas.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include "core/settings/ProgramDir.h"
#include "core/ui/Messages.h"
#include "core/vb/VbError.h"
#include "users/TableCopy.h"

namespace pellavo::users {

namespace {
const QString kOtherBase = QStringLiteral("Otra Base");
}

FrCopiarTablas::FrCopiarTablas(QWidget* parent) : QGroupBox(QStringLiteral("Copiar Tablas"), parent) {
    setObjectName(QStringLiteral("FR"));
    m_cmbEmp = new QComboBox(this);
    m_cmbEmp->setObjectName(QStringLiteral("CMBEmp"));
    m_cmbEmp->setPlaceholderText(QStringLiteral("seleccione una empresa"));
    m_listO = new QListWidget(this);
    m_listO->setObjectName(QStringLiteral("ListO"));
    m_lbl = new QLabel(this);
    m_lbl->setObjectName(QStringLiteral("Lbl"));
    m_listD = new QTreeWidget(this);
    m_listD->setObjectName(QStringLiteral("ListD"));
    m_listD->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Descripcion"), QStringLiteral("Fecha de Ingreso"),
                              QStringLiteral("Ruta Base")});
    m_listD->setRootIsDecorated(false);
    m_listD->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listD->setAllColumnsShowFocus(true);
    m_transfer = new QPushButton(QStringLiteral("Transferir Datos"), this);
    m_transfer->setObjectName(QStringLiteral("CmdTransferir"));
    m_close = new QPushButton(QStringLiteral("Cerrar"), this);
    m_close->setObjectName(QStringLiteral("PushButton2"));

    auto* origin = new QVBoxLayout;
    origin->addWidget(new QLabel(QStringLiteral("Empresa Origen:"), this));
    origin->addWidget(m_cmbEmp);
    origin->addWidget(m_listO, 1);
    origin->addWidget(m_lbl);
    auto* destination = new QVBoxLayout;
    destination->addWidget(new QLabel(QStringLiteral("Empresa Destino:"), this));
    destination->addWidget(m_listD, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_transfer);
    buttons->addWidget(m_close);
    destination->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(origin, 2);
    layout->addLayout(destination, 5);

    connect(m_cmbEmp, &QComboBox::activated, this, [this](int index) { chooseOrigin(index); });
    connect(m_transfer, &QPushButton::clicked, this, [this] { transfer(); });
    connect(m_close, &QPushButton::clicked, this, [this] { hide(); });
}

void FrCopiarTablas::setCompanies(const QList<CopyCompany>& companies) {
    m_companies = companies;
    const QSignalBlocker block(m_cmbEmp);
    m_cmbEmp->clear();
    m_cmbEmp->addItem(kOtherBase);
    for (const CopyCompany& c : companies) m_cmbEmp->addItem(c.empresa);
    // The origin keeps its item when the company is still listed.
    m_originIndex = -1;
    for (qsizetype i = 0; i < companies.size(); ++i)
        if (!m_origin.isEmpty() && companies[i].rutaBase == m_origin) m_originIndex = int(i) + 1;
    m_cmbEmp->setCurrentIndex(m_originIndex);
    m_listD->clear();
    for (const CopyCompany& c : companies) {
        auto* item = new QTreeWidgetItem(m_listD, {QString::number(c.id), c.empresa,
                                                   c.fecha.isValid() ? c.fecha.toString(QStringLiteral("dd/MM/yyyy"))
                                                                     : QString(),
                                                   c.rutaBase});
        item->setData(0, Qt::UserRole, c.id);
    }
    for (int k = 0; k < m_listD->columnCount(); ++k) m_listD->resizeColumnToContents(k);
}

void FrCopiarTablas::chooseOrigin(int index) {
    if (index < 0 || index > m_companies.size()) return;
    // The combo shows the origin in use: a cancelled or refused choice puts
    // the earlier one back.
    const QSignalBlocker block(m_cmbEmp);
    m_cmbEmp->setCurrentIndex(m_originIndex);
    QString path;
    if (index == 0) {
        path = ui::messages().openFile(QStringLiteral("Seleccione el archivo de base de datos"), programDir(),
                                       QStringLiteral("Archivos MDB (*.mdb *.MDB)"), this);
        if (path.isEmpty()) return;  // cancelled: the earlier origin stays
    } else {
        const CopyCompany& c = m_companies[index - 1];
        if (c.rutaBase.isEmpty()) {
            ui::MsgBox(QStringLiteral("La empresa ") + c.empresa + QStringLiteral(" no tiene base de datos."),
                       ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle, this);
            return;
        }
        path = c.rutaBase;
    }
    m_origin = path;
    m_originIndex = index;
    m_cmbEmp->setCurrentIndex(index);
    Cargar_Tablas(m_origin, m_lbl);
}

bool FrCopiarTablas::Cargar_Tablas(const QString& path, QLabel* label) {
    m_listO->clear();
    QStringList tables;
    bool ok = true;
    try {
        tables = copyableTables(path);
    } catch (const VbError& e) {
        ok = false;
        ui::MsgBox(e.description(), ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle, this);
    }
    for (const QString& t : tables) {
        auto* item = new QListWidgetItem(t, m_listO);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    if (label) label->setText(QString::number(tables.size()) + QStringLiteral(" Tablas"));
    return ok;
}

void FrCopiarTablas::transfer() {
    const QTreeWidgetItem* current = m_listD->currentItem();
    if (!current) {
        ui::MsgBox(QStringLiteral("Seleccione la empresa DESTINO"), ui::Buttons::Ok, ui::Icon::Exclamation,
                   ui::kDefaultTitle, this);
        return;
    }
    const QString destination = current->text(3);
    if (m_origin.isEmpty()) {
        ui::MsgBox(QStringLiteral("Seleccione la empresa ORIGEN"), ui::Buttons::Ok, ui::Icon::Exclamation,
                   ui::kDefaultTitle, this);
        return;
    }
    if (destination.isEmpty()) {
        ui::MsgBox(QStringLiteral("La empresa ") + current->text(1) + QStringLiteral(" no tiene base de datos."),
                   ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle, this);
        return;
    }
    if (destination == m_origin || sameDatabaseFile(destination, m_origin)) {
        ui::MsgBox(QStringLiteral("La empresa DESTINO debe ser diferente a la empresa ORIGEN"), ui::Buttons::Ok,
                   ui::Icon::Exclamation, ui::kDefaultTitle, this);
        return;
    }
    if (ui::MsgBox(QStringLiteral("ATENCION: Se van a reemplazar los datos de las tablas desino por las de la tabla "
                                  "origen, ¿Esta Seguro?"),
                   ui::Buttons::YesNo, ui::Icon::Question, QStringLiteral("Importante"), this) != ui::Answer::Yes)
        return;
    QStringList tables;
    for (int i = 0; i < m_listO->count(); ++i)
        if (m_listO->item(i)->checkState() == Qt::Checked) tables << m_listO->item(i)->text();
    const TableCopyResult r = copyTables(m_origin, destination, tables);
    const ui::Icon icon = r.ok() && r.rows > 0 && r.compaction.message.isEmpty() ? ui::Icon::Information
                                                                                   : ui::Icon::Exclamation;
    ui::MsgBox(r.message, ui::Buttons::Ok, icon, ui::kDefaultTitle, this);
}

}  // namespace pellavo::users
