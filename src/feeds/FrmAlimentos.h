// Feed catalogue: every plain feed with its price, stock, dry matter,
// nutrients, consumption code and strictness, edited in place; purchase
// batches under each feed; filters, visible columns, export, print and the
// price and dry-matter history panel.
#pragma once
#include <QtCore/QDate>
#include <QtWidgets/QDialog>
#include <functional>
#include <unordered_map>
#include <vector>

class QCheckBox;
class QIODevice;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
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

// The hidden columns kept in Seteos_Alimentos.ini: one caption a line (the
// local 8-bit text, line ends cut), read up to the first line that names
// none of the given captions. Returns the captions read, in file order.
QStringList columnasOcultas(QIODevice& archivo, const QStringList& titulos);
// The captions the file may name: the grid's columns from the price to the
// one before the last.
QStringList columnasOcultables();

class FeedHistoryPanel;

// Stock of the feeds as the catalogue shows it; filled by whoever owns the
// stock balance (none: every stock reads 0 with no batches).
struct LoteVista {
    QDate fecha;
    double comprado = 0;
    double restante = 0;
    double precio = 0;
};
struct StockVista {
    double saldo = 0;
    std::vector<LoteVista> lotes;
};
using StockCatalogo = std::function<std::unordered_map<qint64, StockVista>(db::Connection&)>;
void setStockCatalogo(StockCatalogo provider);

class FrmAlimentos : public QDialog {
    Q_OBJECT
public:
    explicit FrmAlimentos(QWidget* parent = nullptr);
    ~FrmAlimentos() override;

    // Grid columns (item indexes).
    enum Col {
        ColId = 0, ColDescripcion = 1, ColPrecio = 2, ColStock = 3, ColMs = 4, ColPb = 5, ColMg = 18,
        ColCodMixer = 19, ColConsumo = 20, ColGraba = 21, ColFecha = 22, ColRigurosidad = 23, kColumnas = 24
    };
    static constexpr qint64 kColorReceta = 0xFFFFC0;
    static constexpr qint64 kColorConcentrado = 0xC0FFFF;

    ui::ReportGrid* Report = nullptr;
    QPushButton* cmdagregar = nullptr;
    QPushButton* cmdborrar = nullptr;
    QPushButton* cmdgrabar = nullptr;
    QPushButton* cmdcancelar = nullptr;
    QPushButton* cmdsalir = nullptr;
    QPushButton* CmdHistorial = nullptr;
    QPushButton* CmdColumn = nullptr;
    QPushButton* CmdImprimir = nullptr;
    QPushButton* CmdExportar = nullptr;
    QCheckBox* ChMez = nullptr;
    QCheckBox* ChDiet = nullptr;
    ui::WaitFrame* FrEspere = nullptr;
    FeedHistoryPanel* FRMatSec = nullptr;
    QGroupBox* FrColum = nullptr;
    QListWidget* List = nullptr;
    QPushButton* CmdCerrar = nullptr;
    QPushButton* CmdMigrar = nullptr;

    int Cargando_Columnas = 0;

    // The print preview and the price calendar; tests replace them.
    // The calendar returns 1 with a date chosen (in fecha), 0 without, -1
    // when it cannot be shown.
    std::function<void(ui::ReportGrid&)> vistaPrevia;
    std::function<int(QDate& fecha)> Mostrar_Calendario;

    void Form_Load();
    void Cargar_Alimentos();
    void CmdAgregar_Click();
    void cmdBorrar_Click();
    void CmdCancelar_Click();
    void CmdGrabar_Click();
    void Report_ValueChanging(ui::ReportValueChange& change);
    void Filtrar_Alimentos();
    void List_ItemCheck();
    void Guardar_Seteos();
    void Abrir_Seteos();
    void CmdExportar_Click();
    void CmdImprimir_Click();
    void CmdColumn_Click();
    void CmdHistorial_Click();
    // In-place button of a cell: the price date of the row.
    void Report_ItemButtonClick(int row, int column);
    void CmdMigrar_Click();

    bool saving() const { return m_saving; }
    // The question of its unload with changes unsaved ("Grabar" enabled),
    // asked without closing: true when it may close. Nothing to ask while
    // its save runs.
    bool mayLeave();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void estadoNavegacion();
    void ubicarMigrar();
    void marcarFila(ui::ReportRecord* record);
    void setComandos(bool on);
    ui::ReportRecord* primerSeleccionado() const;

    bool m_loaded = false;
    bool m_saving = false;
    QString m_exportPath;
};

}  // namespace pellavo::feeds
