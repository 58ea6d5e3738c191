// "Reporte Dinamico": the result of the one SQL text another screen left in
// SQL_Reporte (the unloads of a day, from the missing-trips analysis), in a
// grid with one column per result column and the "TOTAL GENERAL" footer of
// the columns whose names carry the sum mark "'" or the average mark "^"
// (the marks stay in the captions). Grouping the grid by a column adds a
// "TOTAL GRUPAL" row to every group one timer tick later. It prints the grid.
//
// The program shows one instance, modally; closing it unloads it, and the
// next opening runs SQL_Reporte again. The statement runs read-only.
#pragma once
#include <QtWidgets/QDialog>
#include <memory>

class QPushButton;
class QTimer;

namespace pellavo::ui {
class ReportGrid;
class WaitFrame;
}  // namespace pellavo::ui

namespace pellavo::printing {
class AnalysisOutput;
}

namespace pellavo::reports {

class FrmReportD : public QDialog {
    Q_OBJECT
public:
    explicit FrmReportD(QWidget* parent = nullptr);
    ~FrmReportD() override;

    ui::ReportGrid* Report = nullptr;
    QPushButton* CmdImprimir = nullptr;
    QPushButton* cmdsalir = nullptr;
    QTimer* T1 = nullptr;
    ui::WaitFrame* FrEspere = nullptr;

    // Item index of the column the grid was last grouped by.
    int Columna_Grupo = 0;

    // The load: runs SQL_Reporte, once per instance. The openers load the
    // window before showing it; a window shown unloaded loads right after.
    void Form_Load();
    // Fills the grid from the statement; reports its own errors.
    void ConsumoxRodeo(const QString& sql);
    // The grid's notifications: a column joining the grouping (4098) drops
    // the old total rows and arms T1 for the group-total pass.
    void Report_Notificacion(int column, int code);
    // The group-total pass; reports its own errors.
    void T1_Timer();
    // The grid's print preview under the window's caption.
    void CmdImprimir_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<printing::AnalysisOutput> m_salida;
    bool m_cargado = false;
};

}  // namespace pellavo::reports
