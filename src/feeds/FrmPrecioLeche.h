// Milk price of a day: a date, a price offered from the stored prices, save.
#pragma once
#include <QtWidgets/QDialog>

class QComboBox;
class QPushButton;

namespace pellavo::ui {
class DatePicker;
}

namespace pellavo::feeds {

class FrmPrecioLeche : public QDialog {
    Q_OBJECT
public:
    explicit FrmPrecioLeche(QWidget* parent = nullptr);

    ui::DatePicker* DT = nullptr;
    QComboBox* txtpre = nullptr;
    QPushButton* CmdGrabar = nullptr;
    QPushButton* CmdCancelar = nullptr;

    double Precio_Actual = 0;

    void Form_Load();
    // Fills the list, newest day first, and takes the latest day's price.
    void Precio_Leche();
    // An entry chosen from the list: the text becomes the price after "$".
    void txtpre_Click(int index);
    int txtpre_KeyPress(int keyAscii);
    // Reads the price; false (with a message) when the text is not a price.
    bool txtpre_LostFocus();
    // Stores the price of the day and closes; a bad price or a database
    // error keeps the screen open.
    void CmdGrabar_Click();
    void CmdCancelar_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool m_loaded = false;
};

}  // namespace pellavo::feeds
