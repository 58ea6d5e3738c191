// One option tab of the report designer ("Opcion 1" to "Opcion 3"): the
// option's name, its main and drill-down SQL (edited in the SQL tester),
// the filter grid with its replacement-text picker, the grouping grid, the
// totals and chart grid and the chart's X column and type.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <optional>

#include "reports/designer/ReportDefinition.h"
#include "reports/designer/SqlEdit.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace pellavo::ui {
class ReportGrid;
class DraggableFrame;
}  // namespace pellavo::ui

namespace pellavo::reports {

using ui::ReportGrid;

// The type a filter gets from the text picked as its replacement: "Fecha"
// when it holds the date delimiter of the database in use, else "Texto"
// when it holds a quote, else "Numerico".
QString tipoDeReemplazo(const QString& texto, const QString& delimitadorFecha);

class OptionTab : public QWidget {
    Q_OBJECT
public:
    // Columns of the filter grid, by item index.
    enum ColumnaFiltro { ColCod = 0, ColNombre, ColTipo, ColReemplazo, ColSqlCarga, ColElim, ColOrden };

    OptionTab(int indice, QWidget* parent = nullptr);  // indice 0..2
    ~OptionTab() override;

    int indice() const { return m_indice; }

    // "Nuevo": the name, the option's SQL texts, the X column and its list,
    // the chart type, the grouping box and grid and the totals grid emptied,
    // the filter grid rebuilt with ten empty rows.
    void limpiar();
    // Shows a loaded option: name, SQL texts, filters (a fresh ten-row grid
    // with the option's filters on its first rows), grids and combos.
    void mostrar(const Opcion& op);
    // What the save writes for this tab: the filters in the order shown.
    Opcion opcion() const;

    // The working copies of the option's main and drill-down SQL.
    QString sql() const { return m_sql; }
    void setSql(const QString& sql) { m_sql = sql; }
    QString subSql() const { return m_subSql; }
    void setSubSql(const QString& sql) { m_subSql = sql; }

    // Controls, for the screen and tests.
    QLineEdit* txtNomOp() const { return m_txtNomOp; }
    QPushButton* cmdProbar1() const { return m_cmdProbar1; }
    QPushButton* cmdProbar2() const { return m_cmdProbar2; }
    ReportGrid* reportF1() const { return m_reportF1; }
    ReportGrid* reportA() const { return m_reportA; }
    ReportGrid* reportY() const { return m_reportY; }
    QComboBox* cmbOrd() const { return m_cmbOrd; }
    QComboBox* cmbTipo() const { return m_cmbTipo; }
    QCheckBox* chAgru() const { return m_chAgru; }
    QPushButton* cmdUp() const { return m_cmdUp; }
    QPushButton* cmdDown() const { return m_cmdDown; }
    // The replacement-text picker.
    QGroupBox* frReemp() const;
    QPlainTextEdit* txtSql() const { return m_txtSql; }
    QPushButton* cmdSel() const { return m_cmdSel; }
    QPushButton* pushButton2() const { return m_pushButton2; }
    // Display position of the filter row the picker writes into; -1 none.
    int rowSel() const { return m_rowSel; }

    // Handlers.
    void CmdUp_Click();
    void CmdDown_Click();
    // In-cell buttons of the filter grid: "Elim", "Texto de Reemplazo",
    // "SQL de Carga" (row: display position; column: item index).
    void ReportF1_ItemButtonClick(int row, int column);
    void CmdSel_Click();
    void PushButton2_Click();
    // Edits the main SQL in the tester, lists its columns again and puts
    // back every choice whose column is still there, matched by name.
    void CmdProbar1_Click();
    // Edits the drill-down SQL in the tester; nothing else changes.
    void CmdProbar2_Click();

    // A fresh filter grid of `rows` rows, numbered 1 to rows in "orden".
    void Armar_Grilla_Filtros(int rows = kFiltros);
    // Rebuilds the grouping grid from the result columns of sql (from
    // preparing it: nothing runs), every box unticked and every operation
    // empty. Reports its own failures; false when it failed.
    bool Listar_Columnas(const QString& sql);
    // Sorts a grid's rows by one column (item index), ascending; the
    // selected records stay selected.
    static void Arrange(int column, ReportGrid* grid);

private:
    void buildLayout();
    void armarTotales();
    void armarAgrupa(const QStringList& columnas);
    void llenarColumnas(const QStringList& columnas);
    void mostrarColumnas(const Opcion& op);
    void moverFiltro(bool abajo);
    void abrirSelector(int row);
    void mostrarSelector();
    void setCmbOrd(const QString& text);
    void setCmbTipo(const QString& text);

    int m_indice;
    QString m_sql;
    QString m_subSql;
    // The choices copied before an edit of the main SQL, put back after.
    std::optional<Opcion> m_retenido;
    int m_rowSel = -1;

    QLineEdit* m_txtNomOp = nullptr;
    QPushButton* m_cmdProbar1 = nullptr;
    QPushButton* m_cmdProbar2 = nullptr;
    ReportGrid* m_reportF1 = nullptr;
    ReportGrid* m_reportA = nullptr;
    ReportGrid* m_reportY = nullptr;
    QComboBox* m_cmbOrd = nullptr;
    QComboBox* m_cmbTipo = nullptr;
    QCheckBox* m_chAgru = nullptr;
    QPushButton* m_cmdUp = nullptr;
    QPushButton* m_cmdDown = nullptr;
    ui::DraggableFrame* m_frReemp = nullptr;
    SqlEdit* m_txtSql = nullptr;
    QPushButton* m_cmdSel = nullptr;
    QPushButton* m_pushButton2 = nullptr;
};

}  // namespace pellavo::reports
