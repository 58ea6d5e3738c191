// Concentrates: the list of concentrates with their stock, derived price,
// dry matter and components; the editor of one concentrate with its
// composition grid; print, export and the price and dry-matter history panel.
#pragma once
#include <QtWidgets/QDialog>
#include <functional>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace pellavo::db {
class Connection;
}
namespace pellavo::ui {
class ReportGrid;
class ReportRecord;
class WaitFrame;
struct ReportValueChange;
}  // namespace pellavo::ui

namespace pellavo::feeds {

class FeedHistoryPanel;

// Stock of a concentrate (mezcla: a mix, whose production counts); filled
// by whoever owns the stock balance (none: every stock reads 0).
using StockConcentrado = std::function<double(db::Connection&, qint64 id, bool mezcla)>;
void setStockConcentrado(StockConcentrado provider);

class FrmConcentrados : public QDialog {
    Q_OBJECT
public:
    explicit FrmConcentrados(QWidget* parent = nullptr);
    ~FrmConcentrados() override;

    // List columns (item indexes).
    enum Col { ColId = 0, ColDescripcion = 1, ColStock = 2, ColPrecio = 3, ColMs = 4, ColAdicionado = 5,
               ColFecMod = 6, ColConsumo = 7, ColObservacion = 8, ColEstado = 9 };
    // Composition grid columns (item indexes).
    enum ColA { AId = 0, AAlimento = 1, AProp = 2, AKgMs = 3, APrecio = 4, ACosto = 5, AMarca = 6, AMs = 7,
                AKgTc = 8, AOrden = 9 };
    static constexpr int kMaxFilas = 100;

    ui::ReportGrid* Report = nullptr;
    QPushButton* CmdVer = nullptr;
    ui::WaitFrame* FrEspere = nullptr;
    QGroupBox* FrConcentrado = nullptr;
    QLineEdit* TxtDes = nullptr;
    QLineEdit* TxtConsu = nullptr;
    QLineEdit* txtPre = nullptr;
    QLineEdit* TxtPor = nullptr;
    QPlainTextEdit* txtOb = nullptr;
    QCheckBox* ChMezcla = nullptr;
    QCheckBox* ChInactivo = nullptr;
    ui::ReportGrid* ReportA = nullptr;
    QLineEdit* TxTTot = nullptr;
    QPushButton* PushButton1 = nullptr;  // up
    QPushButton* PushButton2 = nullptr;  // down
    QPushButton* cmdagregar = nullptr;
    QPushButton* cmdborrar = nullptr;
    QPushButton* CmdModificar = nullptr;
    QPushButton* cmdgrabar = nullptr;
    QPushButton* cmdcancelar = nullptr;
    QPushButton* CmdImprimir = nullptr;
    QPushButton* CmdExportar = nullptr;
    QPushButton* cmdsalir = nullptr;
    QPushButton* CmdHistorial = nullptr;
    FeedHistoryPanel* FRMatSec = nullptr;

    // Screen state.
    qint64 Id_Concentrado = 0;
    QString Modo_Edicion;
    double Porcentaje_Adicionado = 0;
    double Total_TC = 0;
    double Total_MS = 0;
    double Total_Costo = 0;
    double Precio_Concentrado = 0;

    // The print preview; tests replace it.
    std::function<void(ui::ReportGrid&)> vistaPrevia;

    void Form_Load();
    void Cargar_Conc();
    void Mostrar_Detalles();
    void Setear_Reports();
    void Totalizar_Detalle();
    void Aplicar_Adicionado();
    void Calcular_Porcentajes();
    void ReportA_ValueChanging(ui::ReportValueChange& change);
    void ReportA_ItemButtonClick(int row, int column);
    void Mover(bool arriba);
    void TxtPor_LostFocus();
    void TxTTot_LostFocus();

    void cmdagregar_Click();
    void CmdModificar_Click();
    void cmdcancelar_Click();
    void CmdGrabar_Click();
    void cmdborrar_Click();
    void CmdImprimir_Click();
    void CmdExportar_Click();
    void CmdHistorial_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct FilaDetalle {
        qint64 idAli = 0;
        QString nombre;
        double prop = 0;
        double precio = 0;
        double costo = 0;
        double ms = 0;
        double propMs = 0;
    };
    void Buscar_Det(db::Connection& conn, qint64 id);
    void Sumar_Composicion();
    void Calcular_Precio_Concentrado();
    void prepararGrilla();
    void agregarLinea(int index, const QVariantList& values);
    void renumerar();
    void botonesLista();
    ui::ReportRecord* concentradoSeleccionado() const;
    void seleccionarId(qint64 id);

    std::vector<FilaDetalle> Filas_Detalle;
    bool m_loaded = false;
    QString m_exportPath;
};

}  // namespace pellavo::feeds
