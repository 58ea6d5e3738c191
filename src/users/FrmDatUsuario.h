// The logged-in user's own record: first name, surname, DNI, address and
// telephone, with the nick shown. Closing is the save: when a key was
// pressed it asks, checks the DNI (his own row left out) and his password,
// then writes the row by its id and updates the current-user globals.
#pragma once
#include <QtWidgets/QDialog>
#include <optional>

class QLabel;
class QLineEdit;

namespace pellavo::ui {
class MaskedEdit;
}

namespace pellavo::users {

class FrmDatUsuario : public QDialog {
    Q_OBJECT
public:
    explicit FrmDatUsuario(QWidget* parent = nullptr);

    QLineEdit* TxtDni = nullptr;
    QLineEdit* txtApellido = nullptr;  // the first name
    QLineEdit* txtNombre = nullptr;    // the surname
    QLineEdit* txtCalle = nullptr;
    ui::MaskedEdit* Tel = nullptr;
    QLineEdit* TxtNick = nullptr;
    QLabel* Image1 = nullptr;

    int Modificado = 0;
    int Cambio_Dni = 0;
    // The row shown, found by the DNI at load; nothing when there was none.
    std::optional<qint64> idUsuario() const { return m_id; }
    bool coloresAplicados() const { return m_colores; }

    void Form_Load();
    void Aplicar_Esquema();
    // The closing's save; false keeps the screen open.
    bool Form_QueryUnload();

protected:
    void showEvent(QShowEvent* e) override;

public:
    void reject() override;

private:
    std::optional<qint64> m_id;
    bool m_colores = false;
    bool m_mostrada = false;
};

}  // namespace pellavo::users
