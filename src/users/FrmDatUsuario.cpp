#include "users/FrmDatUsuario.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/FormHelpers.h"
#include "core/ui/Messages.h"
#include "core/ui/WindowPlacement.h"
#include "core/ui/controls/MaskedEdit.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/VbError.h"
#include "users/OwnRecord.h"

namespace pellavo::users {

using ui::Answer;
using ui::Buttons;
using ui::Icon;

FrmDatUsuario::FrmDatUsuario(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmDatUsuario"));
    setWindowTitle(QStringLiteral("Datos de Usuario Logueado"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* root = new QVBoxLayout(this);
    auto* panel = new QWidget(this);
    root->addWidget(panel);
    auto* g = new QGridLayout(panel);
    TxtDni = new QLineEdit(panel);
    TxtDni->setMaxLength(8);
    txtApellido = new QLineEdit(panel);
    txtNombre = new QLineEdit(panel);
    txtCalle = new QLineEdit(panel);
    Tel = new ui::MaskedEdit(QStringLiteral("(#####) - ########"), panel);
    TxtNick = new QLineEdit(panel);
    TxtNick->setMaxLength(30);
    TxtNick->setReadOnly(true);
    Image1 = new QLabel(panel);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(32, 32));
    const struct {
        const char* label;
        QWidget* box;
    } filas[] = {{"* DNI Nº", TxtDni},     {"*  Nombre ", txtApellido}, {"* Apellido ", txtNombre},
                 {"* Dirección", txtCalle}, {"Telefono", Tel},          {"Nick", TxtNick}};
    int fila = 0;
    for (const auto& f : filas) {
        g->addWidget(new QLabel(QString::fromUtf8(f.label), panel), fila, 0);
        g->addWidget(f.box, fila, 1);
        ++fila;
    }
    g->addWidget(Image1, 0, 2, 2, 1, Qt::AlignTop | Qt::AlignRight);
    g->setColumnMinimumWidth(1, 260);
    TxtDni->setMaximumWidth(110);

    for (QWidget* w : {static_cast<QWidget*>(txtApellido), static_cast<QWidget*>(txtNombre),
                       static_cast<QWidget*>(txtCalle), static_cast<QWidget*>(Tel), static_cast<QWidget*>(TxtNick)})
        ui::onKeyPress(w, [this](int k) {
            Modificado = 1;
            return k;
        });
    ui::onKeyPress(TxtDni, [this](int k) {
        Modificado = 1;
        Cambio_Dni = 1;
        return k;
    });
    setFixedSize(sizeHint());
    Form_Load();
}

void FrmDatUsuario::Form_Load() {
    // At the bottom left of the main window: 90 twips in from its left edge,
    // its top 5730 twips above the main window's bottom; kept whole on the
    // desktop however large the type or wherever the main window stands.
    if (const QWidget* owner = parentWidget()) {
        const QRect main = owner->window()->frameGeometry();
        ui::placeWithinDesktop(this, QPoint(main.left() + 6, main.top() + std::max(0, main.height() - 382)));
    }
    Modificado = 0;
    Cambio_Dni = 0;
    const qint64 dni = qint64(G().Dni_Usuario);
    TxtDni->setText(QString::number(dni));
    try {
        const std::optional<RegistroPropio> r = leerRegistroPropio(*G().Conexion_Principal, dni);
        if (!r) {
            ui::MsgBox(QStringLiteral("El Usuario no existe"), Buttons::Ok, Icon::Information,
                       QStringLiteral("Buscar Usuario"), this);
            return;
        }
        m_id = r->id;
        txtApellido->setText(r->nombre);
        txtNombre->setText(r->apellido);
        TxtDni->setText(QString::number(r->dni));
        txtCalle->setText(r->direccion);
        Tel->setValue(r->telefono);
        TxtNick->setText(r->nick);
    } catch (const VbError& e) {
        ui::showError(errorNumeroDescripcion(e, windowTitle()), this);
    }
}

void FrmDatUsuario::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (m_mostrada) return;
    m_mostrada = true;
    Aplicar_Esquema();
}

void FrmDatUsuario::Aplicar_Esquema() {
    try {
        if (!coloresAlternativos()) return;
        // The file chooses the alternative colours for this screen.
        const int antes = G().Esquema_Colores;
        G().Esquema_Colores = 2;
        ui::Aplicar_Colores(this);
        G().Esquema_Colores = antes;
        m_colores = true;
    } catch (const VbError& e) {
        ui::MsgBox(QStringLiteral("Numero: ") + QString::number(e.number()) + QStringLiteral(", Descripción: ") +
                       e.description(),
                   Buttons::Ok, Icon::Critical, QStringLiteral(" error  "), this);
    }
}

bool FrmDatUsuario::Form_QueryUnload() {
    if (Modificado != 1) return true;
    if (ui::MsgBox(QStringLiteral("Desea Modificar el Usuario"), Buttons::YesNo, Icon::Information,
                   QStringLiteral("Modificar Usuario"), this) != Answer::Yes)
        return true;
    const std::optional<qint64> dni = dniDeTexto(TxtDni->text());
    if (!dni) {
        ui::MsgBox(QStringLiteral("Solo Puede Ingresar Numeros"), Buttons::Ok, Icon::Information,
                   QStringLiteral("IMPORTANTE"), this);
        TxtDni->setFocus();
        return false;
    }
    try {
        db::Connection& conn = *G().Conexion_Principal;
        if (!m_id) {
            ui::MsgBox(QStringLiteral("El Usuario no existe"), Buttons::Ok, Icon::Information,
                       QStringLiteral("Buscar Usuario"), this);
            return true;
        }
        // His own row does not count: keeping his DNI is no conflict.
        if (Cambio_Dni == 1 && dniDeOtroUsuario(conn, *dni, *m_id)) {
            ui::MsgBox(QStringLiteral("Ya existe un Usuario con ese DNI, por favor escriba un DNI distinto"),
                       Buttons::Ok, Icon::Exclamation, QStringLiteral("DNI Existente"), this);
            TxtDni->setFocus();
            return false;
        }
        const std::optional<QString> clave = claveGuardada(conn, *m_id);
        if (!clave) {
            ui::MsgBox(QStringLiteral("El Usuario no existe"), Buttons::Ok, Icon::Information,
                       QStringLiteral("Buscar Usuario"), this);
            return true;
        }
        const QString respuesta = ui::InputBox(QStringLiteral("Ingrese su password de acceso"),
                                               QStringLiteral("Control de Password"), QString(), this);
        const auto& verificar = verificadorClave();
        if (!verificar || !verificar(respuesta, *clave)) {
            ui::MsgBox(QStringLiteral("El password ingresado no es correcto, la operacion se cancelara "),
                       Buttons::Ok, Icon::Critical, QStringLiteral("Password Incorrecto"), this);
            return true;
        }
        RegistroPropio r;
        r.id = *m_id;
        r.nombre = txtApellido->text();
        r.apellido = txtNombre->text();
        r.dni = *dni;
        r.direccion = txtCalle->text();
        r.telefono = Tel->clipText().isEmpty() ? QString() : Tel->value();
        if (!guardarRegistroPropio(conn, r)) {
            ui::MsgBox(QStringLiteral("El Usuario no existe"), Buttons::Ok, Icon::Information,
                       QStringLiteral("Buscar Usuario"), this);
            return true;
        }
        G().Dni_Usuario = double(*dni);
        G().Nombre_Usuario = txtApellido->text() + QStringLiteral(", ") + txtNombre->text();
    } catch (const VbError& e) {
        ui::showError(errorNumeroDescripcion(e, windowTitle()), this);
    }
    return true;
}

void FrmDatUsuario::reject() {
    if (!Form_QueryUnload()) return;
    Modificado = 0;  // answered: closing again asks nothing
    QDialog::reject();
}

}  // namespace pellavo::users
