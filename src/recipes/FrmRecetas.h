// Recipes: the list of recipes with their lines, concentrate components and
// price per kilogram as fed; the editor of one recipe with its ingredient
// grid; save, delete, print, and the history panel of replaced versions.
#pragma once
#include <QtCore/QDate>
#include <QtWidgets/QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace pellavo::ui {
class DatePicker;
class ReportGrid;
class ReportRecord;
class WaitFrame;
struct ReportValueChange;
}  // namespace pellavo::ui

namespace pellavo::recipes {

struct FilaAlimento;
struct GrillaReceta;
struct RecetaEditada;

class FrmRecetas : public QDialog {
    Q_OBJECT
public:
    explicit FrmRecetas(QWidget* parent = nullptr);
    ~FrmRecetas() override;

    // Recipe list and history columns (item indexes).
    enum Col { ColId = 0, ColNombre = 1, ColFecha = 2, ColCalcula = 3, ColNominal = 4, ColPrecio = 5, ColBorrar = 6,
               ColEditar = 7 };

    // The list.
    QGroupBox* FrDiet = nullptr;
    ui::ReportGrid* Report = nullptr;
    QPushButton* CmdVer = nullptr;
    QPushButton* cmdagregar = nullptr;
    QPushButton* cmdborrar = nullptr;
    QPushButton* CmdModificar = nullptr;
    QPushButton* CmdHistorial = nullptr;
    QPushButton* CmdImprimir = nullptr;
    QPushButton* cmdsalir = nullptr;
    QPushButton* CmdMigrar = nullptr;
    ui::WaitFrame* FrEspere = nullptr;
    // The editor.
    QGroupBox* FrReceta = nullptr;
    ui::DatePicker* DT = nullptr;
    QLineEdit* TxtDes = nullptr;
    QCheckBox* ChMs = nullptr;
    QCheckBox* ChDelpro = nullptr;
    QLineEdit* TxtMsA = nullptr;
    QLineEdit* TxtMs = nullptr;
    ui::ReportGrid* ReportA = nullptr;
    QPushButton* PushButton1 = nullptr;  // line up
    QPushButton* PushButton2 = nullptr;  // line down
    QPushButton* cmdgrabar = nullptr;
    QPushButton* cmdcancelar = nullptr;
    QPushButton* CmdAdd = nullptr;
    // The history panel, made by Crear_Historial the first time it is needed.
    QGroupBox* FrHistorial = nullptr;
    ui::ReportGrid* ReportH = nullptr;
    QLineEdit* TxtRec = nullptr;
    ui::DatePicker* DTdesde = nullptr;
    ui::DatePicker* DThasta = nullptr;
    QPushButton* CmdCargar_Hist = nullptr;
    QCheckBox* ChExp = nullptr;
    QPushButton* CmdExportar = nullptr;
    QPushButton* PushButton3 = nullptr;  // closes the panel
    QPushButton* PushButton4 = nullptr;  // prints it

    // Screen state.
    qint64 Id_Dieta_Actual = 0;
    QString Modo_Edicion;    // "agregar", "modificar" or empty
    QString Tipo_Seleccion;  // "dieta" when a recipe row is selected
    double Total_Kg_MS = 0;

    // The print preview; tests replace it.
    std::function<void(ui::ReportGrid&)> vistaPrevia;

    void Form_Load();
    void Cargar_Recetas();
    void Setear_Reports();
    void Mostrar_Receta();
    void Buscar_Det(qint64 idDieta);
    void Arrange();

    void cmdagregar_Click();
    void cmdborrar_Click();
    void CmdModificar_Click();
    void cmdcancelar_Click();
    void ChMs_Click();
    void Report_ItemButtonClick(int row, int column);
    // A recipe of the list is expanded: its lines are put under it.
    void Report_RowExpanded(int row);
    void CmdAdd_Click();
    void PushButton1_Click();
    void PushButton2_Click();
    void ReportA_ValueChanging(ui::ReportValueChange& change);
    void ReportA_ItemButtonClick(int row, int column);
    void TxtDes_KeyDown(int key);
    void TxtMs_Confirmar();
    void CmdGrabar_Click();
    void CmdMigrar_Click();

    void Crear_Historial();
    void CmdHistorial_Click();
    void Cargar_H_Recetas();
    // An entry of the history is expanded: its lines are put under it.
    void ReportH_RowExpanded(int row);
    void ChExp_Click();
    void PushButton3_Click();
    void CmdExportar_Click();
    void PushButton4_Click();
    void CmdImprimir_Click();

    // The editor's grid and boxes as the calculation and the save read them.
    GrillaReceta grilla() const;
    RecetaEditada recetaEditada() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void volcar(const GrillaReceta& grilla);
    void agregarLinea(int index, const QVariantList& values, bool fijo);
    void agregarFila(ui::ReportRecord* padre, const FilaAlimento& fila);
    void renumerar();
    void mover(bool arriba);
    void mostrarCabecera(qint64 idDieta);
    void seleccionarReceta(qint64 idDieta);
    void eliminar(qint64 idDieta, const QString& procedimiento);
    void ubicarMigrar();
    ui::ReportRecord* lineaDeFila(int row) const;
    void abrirReceta(ui::ReportRecord* receta);
    void abrirEntrada(ui::ReportRecord* entrada);
    void repoblar(ui::ReportGrid* grilla);

    // The recipes and the history entries listed, whose lines are put under
    // them when first expanded.
    struct Lista;
    struct Historial;
    std::unique_ptr<Lista> m_lista;
    std::unique_ptr<Historial> m_historial;

    QDate m_desde, m_hasta;  // the history range until the panel is made
    bool m_loaded = false;
    bool m_historialUbicado = false;
    QString m_exportPath;
};

}  // namespace pellavo::recipes
