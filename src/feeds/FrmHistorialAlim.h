// Dated prices of one row of alimentos: list, correct (optionally re-pricing
// the mixer sheets of a date range), make current, delete, print.
#pragma once
#include <QtWidgets/QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pellavo::printing {
class PrintListView;
}
namespace pellavo::ui {
class DatePicker;
class WaitFrame;
}  // namespace pellavo::ui

namespace pellavo::feeds {

class FrmHistorialAlim : public QDialog {
    Q_OBJECT
public:
    explicit FrmHistorialAlim(QWidget* parent = nullptr);
    ~FrmHistorialAlim() override;

    // Columns of ListPre.
    enum Col { ColId, ColFecha, ColMedida, ColPrecio, ColVigente };

    QComboBox* CmbAlim = nullptr;
    QCheckBox* ChFec = nullptr;
    ui::DatePicker* DtDesde = nullptr;
    ui::DatePicker* DtHasta = nullptr;
    QPushButton* CmdCancelar = nullptr;
    QPushButton* cmdlistar = nullptr;
    QTreeWidget* ListPre = nullptr;
    QPushButton* cmdeliminar = nullptr;
    QPushButton* CmdVigente = nullptr;
    QPushButton* cmdmodificar = nullptr;
    QPushButton* CmdImprimir = nullptr;
    QPushButton* cmdsalir = nullptr;
    QGroupBox* FRMod = nullptr;
    QLineEdit* TxtFec = nullptr;
    QLineEdit* TxtPre = nullptr;
    QCheckBox* ChMod = nullptr;
    ui::DatePicker* DtD = nullptr;
    ui::DatePicker* DtH = nullptr;
    QPushButton* cmdGrabar = nullptr;
    QPushButton* CmdCerr = nullptr;
    ui::WaitFrame* FrEspere = nullptr;

    qint64 Id_Alimento_Seleccionado = 0;

    // The printer dialog; false when cancelled. Tests replace it.
    std::function<bool(QWidget*)> elegirImpresora;

    // Fills the combo, sets the ranges and lists the preselected item.
    void Form_Load();
    void Cargar_Ali();
    void CmbAlim_Click();
    void CmdListar_Click();
    // Sorts by a column, flipping the order.
    void ListPre_ColumnClick(int column);
    void CmdModificar_Click();
    void CmdGrabar_Click();
    void CmdVigente_Click();
    void CmdEliminar_Click();
    void CmdImprimir_Click();
    void CmdCancelar_Click();

    // The printer of the screen (headers as last printed).
    printing::PrintListView& listPrinter() { return *m_printer; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidgetItem* selectedRow() const;
    void ordenarPorFecha();
    void txtPreLostFocus();

    std::unique_ptr<printing::PrintListView> m_printer;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    bool m_loaded = false;
};

}  // namespace pellavo::feeds
