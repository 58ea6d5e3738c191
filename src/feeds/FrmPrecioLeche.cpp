#include "feeds/FrmPrecioLeche.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/FormHelpers.h"
#include "core/ui/Messages.h"
#include "core/ui/controls/DatePicker.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "feeds/Prices.h"
#include "feeds/RecipeCalc.h"

namespace pellavo::feeds {

namespace {
const QString kScreenFrmPrecioLeche = QStringLiteral("FrmPrecioLeche");
const QString kTitle = QStringLiteral("Precio Leche");
const QString kPattern = QStringLiteral("###,###,##0.000");
}  // namespace

FrmPrecioLeche::FrmPrecioLeche(QWidget* parent) : QDialog(parent) {
    setObjectName(kScreenFrmPrecioLeche);
    setWindowTitle(kTitle);
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    DT = new ui::DatePicker(this);
    DT->setObjectName(QStringLiteral("DT"));
    txtpre = new QComboBox(this);
    txtpre->setObjectName(QStringLiteral("txtpre"));
    txtpre->setEditable(true);
    txtpre->setInsertPolicy(QComboBox::NoInsert);
    txtpre->setMinimumWidth(180);
    CmdGrabar = new QPushButton(QStringLiteral("Grabar"), this);
    CmdGrabar->setObjectName(QStringLiteral("CmdGrabar"));
    CmdCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    CmdCancelar->setObjectName(QStringLiteral("CmdCancelar"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Dia:"), this), 0, 0);
    grid->addWidget(DT, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Precio:"), this), 1, 0);
    grid->addWidget(txtpre, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdGrabar);
    buttons->addWidget(CmdCancelar);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    ui::onKeyPress(txtpre->lineEdit(), [this](int k) { return txtpre_KeyPress(k); });
    txtpre->lineEdit()->installEventFilter(this);
    connect(txtpre, qOverload<int>(&QComboBox::activated), this, &FrmPrecioLeche::txtpre_Click);
    connect(CmdGrabar, &QPushButton::clicked, this, &FrmPrecioLeche::CmdGrabar_Click);
    connect(CmdCancelar, &QPushButton::clicked, this, &FrmPrecioLeche::CmdCancelar_Click);
}

void FrmPrecioLeche::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_loaded) {
        m_loaded = true;
        Form_Load();
    }
}

bool FrmPrecioLeche::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtpre->lineEdit() && event->type() == QEvent::FocusOut) {
        // Deleted on close: gone when its box returns if closed meanwhile.
        const QPointer<FrmPrecioLeche> self(this);
        txtpre_LostFocus();
        if (!self) return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FrmPrecioLeche::Form_Load() {
    m_loaded = true;
    const QPointer<FrmPrecioLeche> self(this);
    Precio_Leche();
    if (!self) return;
    DT->setValue(QDate::currentDate());
}

void FrmPrecioLeche::Precio_Leche() {
    try {
        txtpre->clear();
        db::Connection& conn = conexionPrincipal();
        auto rs = conn.open(QStringLiteral("SELECT fecha, precio FROM Precio_Leche order by fecha desc"), {},
                            db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            txtpre->addItem(CStr(rs->value(0).typeId() == QMetaType::QDateTime ? QVariant(rs->value(0).toDate())
                                                                                : rs->value(0)) +
                            QStringLiteral(" | $ ") + CStr(rs->value(1)));
        rs.reset();
        txtpre->setCurrentIndex(-1);
        txtpre->setEditText(QString());
        if (const auto ultimo = precioLecheVigente(conn)) {
            Precio_Actual = ultimo->precio;
            txtpre->setEditText(CStr(QVariant(ultimo->precio)));
        }
    } catch (const VbError& e) {
        ui::showError(errorPantalla(e, QStringLiteral("Precio_Leche"), kScreenFrmPrecioLeche), this);
    }
}

void FrmPrecioLeche::txtpre_Click(int index) {
    if (index < 0) return;
    const QString entry = txtpre->itemText(index);
    const qsizetype dollar = entry.indexOf(QLatin1Char('$'));
    txtpre->setEditText(dollar < 0 ? entry : entry.mid(dollar + 1));
}

int FrmPrecioLeche::txtpre_KeyPress(int keyAscii) {
    if (keyAscii == '.' || keyAscii == ',')
        return G().Separador_Decimal == QLatin1String(",") ? ',' : keyAscii;
    if ((keyAscii >= '0' && keyAscii <= '9') || keyAscii == ' ' || keyAscii == 8 || keyAscii == 13) return keyAscii;
    return 0;
}

bool FrmPrecioLeche::txtpre_LostFocus() {
    const QString text = txtpre->currentText().trimmed();
    double precio = 0;
    if (!text.isEmpty()) {
        const std::optional<double> leido = readTypedNumber(text);
        if (!leido || (precio = *leido) < 0) {
            ui::MsgBox(QStringLiteral("El precio ingresado no es un número válido: ") + text, ui::Buttons::Ok,
                       ui::Icon::Exclamation, kTitle, this);
            return false;
        }
    }
    Precio_Actual = precio;
    txtpre->setEditText(Format(Precio_Actual, kPattern));
    return true;
}

void FrmPrecioLeche::CmdGrabar_Click() {
    // Deleted on close: closed while one of its boxes is up, it is gone
    // when the box returns.
    const QPointer<FrmPrecioLeche> self(this);
    // The price box may still hold a text that was never read.
    if (!txtpre_LostFocus()) return;
    try {
        Grabar_Precio_Leche(conexionPrincipal(), Precio_Actual, DT->value());
    } catch (const VbError& e) {
        ui::showError(errorPantalla(e, QStringLiteral("CmdGrabar_Click"), kScreenFrmPrecioLeche), this);
        return;
    }
    ui::MsgBox(QStringLiteral("El Precio se Modificó Correctamente"), ui::Buttons::Ok, ui::Icon::Information, kTitle,
               this);
    if (self) close();
}

void FrmPrecioLeche::CmdCancelar_Click() { close(); }

}  // namespace pellavo::feeds
