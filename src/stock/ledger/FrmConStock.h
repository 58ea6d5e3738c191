// "Consulta de Stock": the stock ledger of a period, of every voucher (each
// with its lines under it) or of one feed (opening balance, voucher lines,
// mixes made with their loads, consumption by trip loads and a running
// balance). Rows can be deleted (vouchers with their purchase lots, lines
// with their own lot), opened in their voucher screen, exported and printed.
#pragma once
#include <QtCore/QDate>
#include <QtWidgets/QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;

namespace pellavo::ui {
class DatePicker;
class ReportGrid;
class WaitFrame;
}  // namespace pellavo::ui

namespace pellavo::stock::ledger {

// Kind texts of the ledger rows.
inline const QString kSaldoAnterior = QStringLiteral("Saldo anterior a las fechas");
inline const QString kConsumo = QStringLiteral("CONSUMO");
inline const QString kMezcla = QStringLiteral("MEZCLA");
inline const QString kComposicion = QStringLiteral("COMPOSICION");

class FrmConStock : public QDialog {
    Q_OBJECT
public:
    explicit FrmConStock(QWidget* parent = nullptr);
    ~FrmConStock() override;

    // Opens a voucher for correction modally over the owner: the stock-in
    // screen when ingreso, else the stock-out screen. The shell sets it to
    // the voucher screens; unset, a double click says the screen is not
    // available.
    using Abridor = std::function<void(QWidget* owner, bool ingreso, qint64 idComprobante)>;
    static Abridor& abrirComprobante();

    QGroupBox* FrFiltro = nullptr;
    ui::DatePicker* DTdesde = nullptr;
    ui::DatePicker* DThasta = nullptr;
    QCheckBox* ChAlim = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QComboBox* CmbAlimentos = nullptr;
    QCheckBox* ChConsu = nullptr;
    QCheckBox* ChExp = nullptr;
    QPushButton* CmdVer = nullptr;
    QPushButton* CmdEliminar = nullptr;
    ui::ReportGrid* Report = nullptr;
    ui::WaitFrame* FrEspere = nullptr;
    QPushButton* CmdExportar = nullptr;
    QPushButton* CmdImprimir = nullptr;
    QPushButton* cmdsalir = nullptr;

    // Kind of the feed of the per-feed ledger.
    bool Es_Alimento = false;
    bool Es_Concentrado = false;
    bool Es_Mezcla = false;

    // The print preview; tests replace it.
    std::function<void(ui::ReportGrid&)> vistaPrevia;

    void Form_Load();
    void Cargar_Alimentos();
    void Consultar_Alimento(qint64 id);
    void Cargar();
    void Arrange(int column);
    void ChAlim_Click();
    void ChExp_Click();
    void CmdEliminar_Click();
    void Report_RowDblClick(int row);
    void CmdExportar_Click();
    void CmdImprimir_Click();

    // The listing on display: true for the per-feed ledger.
    bool porAlimento() const { return m_porAlimento; }
    // Path of the last export.
    QString rutaExportada() const { return m_exportPath; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool unAlimento() const;
    void cargarTodos(const QDate& desde, const QDate& hasta);
    void cargarAlimento(const QDate& desde, const QDate& hasta, qint64 idAlim);

    QString m_exportPath;
    bool m_cargado = false;
    bool m_porAlimento = false;
};

}  // namespace pellavo::stock::ledger
