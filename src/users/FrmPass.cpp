#include "users/FrmPass.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include "core/db/Connection.h"
#include "core/ui/Messages.h"
#include "core/ui/Modal.h"
#include "core/ui/controls/AutoCombo.h"
#include "core/vb/VbError.h"
#include "users/CompanyCatalogue.h"

namespace pellavo::users {

namespace {
const QString kNickPrompt = QStringLiteral("Seleccione...");
const QString kAccessTitle = QStringLiteral("Contraseña de Acceso");
const QString kFirstUserTitle = QStringLiteral("Primer Usuario");

qint64 steadyMs() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}
}  // namespace

FrmPass::FrmPass(db::Connection* conn, QString& usuario, QString& pass, QWidget* parent)
    : QDialog(parent), m_conn(conn), m_usuario(usuario), m_passProperty(pass), m_clock(&steadyMs) {
    setObjectName(QStringLiteral("FrmPass"));
    // A prompt: Escape is its Cancelar.
    ui::letEscapeCancel(this);
    setWindowTitle(QStringLiteral("Ingrese su contraseña de acceso"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    m_pages = new QStackedWidget(this);

    auto* login = new QWidget;
    auto* form = new QFormLayout;
    m_nick = new ui::AutoCombo;
    m_nick->setObjectName(QStringLiteral("CmbNick"));
    m_nick->setMinimumWidth(200);
    m_pass = new QLineEdit;
    m_pass->setObjectName(QStringLiteral("txtPassword"));
    m_pass->setEchoMode(QLineEdit::Password);
    m_pass->setToolTip(QStringLiteral("Password de Usuario"));
    form->addRow(QStringLiteral("Usuario (Nick):"), m_nick);
    form->addRow(QStringLiteral("Password:"), m_pass);
    m_accept = new QPushButton(QStringLiteral("Aceptar"));
    m_accept->setObjectName(QStringLiteral("CmdAceptar"));
    m_accept->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"));
    m_cancel->setObjectName(QStringLiteral("cmdcancelar"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_accept);
    buttons->addWidget(m_cancel);
    auto* loginLayout = new QVBoxLayout(login);
    loginLayout->addLayout(form);
    loginLayout->addLayout(buttons);
    m_pages->addWidget(login);

    auto* first = new QWidget;
    auto* firstForm = new QFormLayout;
    auto* note = new QLabel(
        QStringLiteral("El catálogo de empresas no tiene usuarios.\nCree el primer usuario que administrará las empresas."));
    note->setWordWrap(true);
    m_newNick = new QLineEdit;
    m_newNick->setObjectName(QStringLiteral("TxtNuevoNick"));
    m_newPass = new QLineEdit;
    m_newPass->setObjectName(QStringLiteral("TxtNuevaClave"));
    m_newPass->setEchoMode(QLineEdit::Password);
    m_newPass2 = new QLineEdit;
    m_newPass2->setObjectName(QStringLiteral("TxtNuevaClave2"));
    m_newPass2->setEchoMode(QLineEdit::Password);
    firstForm->addRow(QStringLiteral("Usuario (Nick):"), m_newNick);
    firstForm->addRow(QStringLiteral("Password:"), m_newPass);
    firstForm->addRow(QStringLiteral("Repita el password:"), m_newPass2);
    m_create = new QPushButton(QStringLiteral("Crear Usuario"));
    m_create->setObjectName(QStringLiteral("CmdCrearUsuario"));
    auto* firstCancel = new QPushButton(QStringLiteral("Cancelar"));
    auto* firstButtons = new QHBoxLayout;
    firstButtons->addStretch();
    firstButtons->addWidget(m_create);
    firstButtons->addWidget(firstCancel);
    auto* firstLayout = new QVBoxLayout(first);
    firstLayout->addWidget(note);
    firstLayout->addLayout(firstForm);
    firstLayout->addLayout(firstButtons);
    m_pages->addWidget(first);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_accept, &QPushButton::clicked, this, &FrmPass::CmdAceptar_Click);
    connect(m_cancel, &QPushButton::clicked, this, &FrmPass::cmdcancelar_Click);
    connect(firstCancel, &QPushButton::clicked, this, &FrmPass::cmdcancelar_Click);
    connect(m_create, &QPushButton::clicked, this, &FrmPass::CmdCrearUsuario_Click);

    Cargar_Nicks();
}

bool FrmPass::firstUserPage() const { return m_pages->currentIndex() == 1; }

void FrmPass::Cargar_Nicks() {
    bool empty = false;
    try {
        empty = m_conn && m_conn->isOpen() && catalogueUserCount(*m_conn) == 0;
    } catch (const VbError&) {
    }
    // Only the page shown counts for the dialog's size.
    const int shown = empty ? 1 : 0;
    for (int i = 0; i < m_pages->count(); ++i)
        m_pages->widget(i)->setSizePolicy(i == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                          i == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    m_pages->setCurrentIndex(shown);
    adjustSize();
    if (empty) {
        m_newNick->setFocus();
        return;
    }
    m_nick->fill(m_conn, QStringLiteral("usuario"), QStringLiteral("nick"));
    m_nick->setText(kNickPrompt);
}

void FrmPass::confirm(const QString& nick) {
    m_usuario = nick;
    m_passProperty = kPassConfirmed;
    accept();
}

void FrmPass::CmdAceptar_Click() {
    if (const qint64 wait = m_allowedAt - m_clock(); wait > 0) {
        ui::MsgBox(QStringLiteral("Demasiados intentos fallidos. Espere ") + QString::number((wait + 999) / 1000) +
                       QStringLiteral(" segundos e intente nuevamente."),
                   ui::Buttons::Ok, ui::Icon::Exclamation, kAccessTitle, this);
        return;
    }
    const QString nick = m_nick->text();
    bool ok = false;
    try {
        ok = m_conn && checkCatalogueUser(*m_conn, nick, m_pass->text());
    } catch (const VbError& e) {
        ui::MsgBox(QStringLiteral("Error ") + QString::number(e.number()) + QStringLiteral(" (") + e.description() +
                       QStringLiteral(") in procedure CmdAceptar_Click of Formulario FrmPass"),
                   ui::Buttons::Ok, ui::Icon::None, ui::kDefaultTitle, this);
        return;
    }
    if (!ok) {
        ++m_failures;
        const auto& delay = credentialRules().delayAfter;
        m_allowedAt = m_clock() + (delay ? delay(m_failures) : 0);
        ui::MsgBox(QStringLiteral("Nick o Password Incorrecto"), ui::Buttons::Ok, ui::Icon::Question, kAccessTitle,
                   this);
        m_nick->setText(kNickPrompt);
        m_pass->clear();
        m_nick->setFocus();
        return;
    }
    m_failures = 0;
    m_allowedAt = 0;
    confirm(nick);
}

void FrmPass::cmdcancelar_Click() {
    m_usuario.clear();
    m_passProperty.clear();
    reject();
}

void FrmPass::CmdCrearUsuario_Click() {
    const QString nick = m_newNick->text().trimmed();
    if (nick.isEmpty()) {
        ui::MsgBox(QStringLiteral("Ingrese el nick del usuario."), ui::Buttons::Ok, ui::Icon::Exclamation,
                   kFirstUserTitle, this);
        return;
    }
    if (m_newPass->text().isEmpty()) {
        ui::MsgBox(QStringLiteral("Ingrese el password del usuario."), ui::Buttons::Ok, ui::Icon::Exclamation,
                   kFirstUserTitle, this);
        return;
    }
    if (m_newPass->text() != m_newPass2->text()) {
        ui::MsgBox(QStringLiteral("Los passwords ingresados no coinciden."), ui::Buttons::Ok, ui::Icon::Exclamation,
                   kFirstUserTitle, this);
        return;
    }
    try {
        // Someone else may have made the first user meanwhile.
        if (!m_conn || catalogueUserCount(*m_conn) != 0) {
            Cargar_Nicks();
            return;
        }
        createCatalogueUser(*m_conn, nick, m_newPass->text());
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("CmdCrearUsuario_Click"), QStringLiteral("FrmPass"), this);
        return;
    }
    m_newPass->clear();
    m_newPass2->clear();
    confirm(nick);
}

}  // namespace pellavo::users
