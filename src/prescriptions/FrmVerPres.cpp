/*
 * Shows the tree of one prescription and lets the user type another id for the caller to use. The
 * caller sets Id_Prescripcion and shows the dialog; showEvent then runs Form_Load, which remembers
 * the starting id, fills the text field and loads the tree. Closing passes through done(), where
 * Form_Unload validates the typed id, asks for confirmation and leaves the outcome in
 * Id_Prescripcion and Modificar. Because the dialog object is shared and reused, those two fields
 * and the private flags are reset on each load.
 */
#include "prescriptions/FrmVerPres.h"

#include <QtCore/QPointer>
#include <limits>
#include <QtGui/QShowEvent>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "core/Globals.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/VbError.h"
#include "core/ui/Modal.h"
#include "prescriptions/FrmPrescripciones.h"
#include "prescriptions/PrescriptionTree.h"
#include "users/Access.h"

namespace pellavo::prescriptions {

namespace {
// Its load reports errors in the words of the sent-prescriptions window.
const QString kScreenErrores = QStringLiteral("FrmPrescripciones");
const QString kTituloModificar = QStringLiteral("Modificar Prescripcion");
constexpr int kTwipsFrmVerPres = 15;
}  // namespace

QString FrmVerPres::textoNoEncontrada() {
    return QStringLiteral("No se encontro la prescripcion del viaje seleccionado, puede cambiar el id por uno "
                          "existente, para saber las prescripciones existente presione el boton PRESCRIPCIONES");
}
QString FrmVerPres::textoPregunta() {
    return QStringLiteral("Desea modificar realmente la prescripcion del viaje seleccionado?");
}
QString FrmVerPres::textoNoEsNumero(const QString& typed) {
    return QStringLiteral("El id de prescripcion \"") + typed +
           QStringLiteral("\" no es un numero entero valido. La prescripcion del viaje no se modifica.");
}
QString FrmVerPres::textoNoExiste(qint64 id) {
    return QStringLiteral("No existe la prescripcion ") + QString::number(id) +
           QStringLiteral(". La prescripcion del viaje no se modifica.");
}

FrmVerPres::FrmVerPres(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmVerPres"));
    setWindowTitle(QStringLiteral("Prescripcion del Viaje Seleccionado"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // 9060 by 7755 twips at 15 per pixel give a fixed 604 by 517 pixels.
    setFixedSize(9060 / kTwipsFrmVerPres, 7755 / kTwipsFrmVerPres);

    auto* root = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(QStringLiteral("Prescripcion del Viaje Seleccionado"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* gl = new QHBoxLayout(GroupBox1);
    TxtPres = new QLineEdit(GroupBox1);
    TxtPres->setObjectName(QStringLiteral("TxtPres"));
    TxtPres->setAlignment(Qt::AlignRight);
    TxtPres->setMaximumWidth(120);
    auto* label1 = new QLabel(QStringLiteral("PUEDE MODIFICAR EL ID DE PRESCRIPCION EDITANDO ESTE CAMPO"), GroupBox1);
    label1->setObjectName(QStringLiteral("Label1"));
    gl->addWidget(TxtPres);
    gl->addWidget(label1, 1);
    root->addWidget(GroupBox1);

    Report = new ui::ReportGrid(this);
    Report->setObjectName(QStringLiteral("Report"));
    root->addWidget(Report, 1);

    auto* botones = new QHBoxLayout;
    PushButton3 = new QPushButton(QStringLiteral("Prescripciones"), this);
    PushButton3->setObjectName(QStringLiteral("PushButton3"));
    cmdsalir = new QPushButton(QStringLiteral("Salir"), this);
    cmdsalir->setObjectName(QStringLiteral("cmdsalir"));
    botones->addWidget(PushButton3);
    botones->addStretch(1);
    botones->addWidget(cmdsalir);
    root->addLayout(botones);

    FrEspere = new ui::WaitFrame(this);
    FrEspere->setObjectName(QStringLiteral("FrEspere"));
    FrEspere->hide();

    // Any change of the text, even back to the id it opened with.
    connect(TxtPres, &QLineEdit::textChanged, this, [this] {
        // The setText() in Form_Load emits textChanged too; the flag keeps that from counting as
        // an edit.
        if (!m_cargando) Modificar = 1;
    });
    connect(PushButton3, &QPushButton::clicked, this, [this] {
        // The ids there are read and typed into TxtPres by the user. The
        // window is a ribbon entry of its own, refused to a profile without it.
        if (!users::verificarAcceso(QStringLiteral("prescripciones"), 0, this)) return;
        try {
            // The list is the program's shared window: instancia(this) puts it under this viewer
            // if it is hidden at the time, so it opens in front of it.
            ui::showModal(FrmPrescripciones::instancia(this));
        } catch (const VbError& e) {
            ui::showError(e, QStringLiteral("PushButton3_Click"), objectName(), this);
        }
    });
    connect(cmdsalir, &QPushButton::clicked, this, &QDialog::reject);
}

// The object survives between showings, so values left by one caller are still there for the next.
// Id_Prescripcion therefore has to be set before each show.
FrmVerPres* FrmVerPres::instancia(QWidget* owner) {
    static QPointer<FrmVerPres> unica;
    if (!unica) unica = new FrmVerPres(owner);
    else if (unica->parentWidget() != owner && !unica->isVisible()) unica->setParent(owner, unica->windowFlags());
    return unica;
}

// A show caused by the window system must not reach Form_Load, which would replace the id being
// typed.
void FrmVerPres::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) Form_Load();
}

void FrmVerPres::Form_Load() {
    // Arms Form_Unload for this showing. The flag starts as true, so a done() before the first
    // load changes nothing.
    m_descargado = false;
    // Kept apart because it is the value Form_Unload restores when the user makes no confirmed
    // change.
    m_idInicial = Id_Prescripcion;
    m_cargando = true;
    TxtPres->setText(QString::number(Id_Prescripcion));
    m_cargando = false;
    Cargar();
    // From here until closing, 1 means that the text was edited; Form_Unload then gives the field
    // its final meaning for the caller.
    Modificar = 0;
    if (Report->recordCount() == 0)
        ui::MsgBox(textoNoEncontrada(), ui::Buttons::Ok, ui::Icon::Exclamation, QStringLiteral("Prescripcion no Encontrada"),
                   this);
}

void FrmVerPres::Cargar() {
    try {
        columnasArbol(*Report);
        Report->populate();
        Consulta q;
        q.filtro = QStringLiteral("p.id = ?");
        // Uses the id the caller set, not the text field, so typing another id does not change the
        // tree on screen.
        q.params = {Id_Prescripcion};
        q.conCabezas = false;
        agregarPrescripciones(*Report, *G().Conexion_Principal, q, FrEspere);
        Report->populate();
        Report->expandAll();
        FrEspere->hide();
    } catch (const VbError& e) {
        FrEspere->hide();
        ui::showError(e, QStringLiteral("Cargar"), kScreenErrores, this);
    }
}

// Leaves one of two results: the confirmed new id with Modificar at 1, or the starting id with
// Modificar at 0. For example, opened with 120 and edited to 135, which exists, a Yes returns 135
// and 1, while a No returns 120 and 0. An emptied field counts as no change and gives no message.
void FrmVerPres::Form_Unload() {
    if (m_descargado) return;
    m_descargado = true;
    const QString typed = TxtPres->text().trimmed();
    if (Modificar == 1 && !typed.isEmpty()) {
        // Only a whole number in range that names a stored prescription.
        bool ok = false;
        // Parsed as 64 bits so that the range test sees the real number: 3000000000 parses but
        // exceeds 2147483647, and "12a" does not parse, so both get the not-a-number message.
        const qint64 id = typed.toLongLong(&ok);
        const bool entero = ok && id >= std::numeric_limits<qint32>::min() && id <= std::numeric_limits<qint32>::max();
        QString problema;
        if (!entero) {
            problema = textoNoEsNumero(typed);
        } else {
            try {
                // The narrowing to qint32 loses nothing, because the range was checked above.
                if (G().Conexion_Principal->scalar(QStringLiteral("select count(*) from prescripcion where id = ?"),
                                                   {qint32(id)})
                        .toLongLong() == 0)
                    problema = textoNoExiste(id);
            } catch (const VbError& e) {
                ui::showError(e, QStringLiteral("Form_Unload"), objectName(), this);
                // A marker that the error was already shown: it blocks the question without
                // bringing up a second message.
                problema = QStringLiteral("-");
            }
        }
        if (problema.isEmpty()) {
            if (ui::MsgBox(textoPregunta(), ui::Buttons::YesNo, ui::Icon::Question, kTituloModificar, this) ==
                ui::Answer::Yes) {
                Id_Prescripcion = qint32(id);
                Modificar = 1;
                // Returning here skips the restore at the end, which would undo the confirmed id.
                return;
            }
        } else if (problema != QLatin1String("-")) {
            ui::MsgBox(problema, ui::Buttons::Ok, ui::Icon::Exclamation, kTituloModificar, this);
        }
    }
    // Reached by an untouched or empty field, a rejected id, a failed query and a No.
    Modificar = 0;
    Id_Prescripcion = m_idInicial;
}

// The Salir button and the window's close box both arrive here through reject(), so this is the
// one place that needs to settle the result. It runs before the base call so that the fields are
// final when the dialog finishes.
void FrmVerPres::done(int result) {
    Form_Unload();
    QDialog::done(result);
}

}  // namespace pellavo::prescriptions
