// What the stock-in and stock-out voucher screens share: the header group
// (description, date, number box), the line grid with its line arithmetic,
// totals and line buttons, loading a stored voucher for correction, the
// reset and the closing question. Each screen adds its own kinds and save.
#pragma once
#include <QtWidgets/QDialog>

#include "stock/vouchers/Comprobantes.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace pellavo::ui {
class DatePicker;
class MaskedEdit;
class ReportGrid;
class ReportRecord;
struct ReportValueChange;
}  // namespace pellavo::ui

namespace pellavo::stock::vouchers {

// Item indexes of the line grid.
enum Col { ColCantidad = 0, ColDescripcion = 1, ColPrecio = 2, ColTotal = 3, ColQuitar = 4, ColInsertar = 5, ColId = 6 };

class FrmComprobante : public QDialog {
    Q_OBJECT
public:
    // Members the callers set or read.
    qint64 IdMod = 0;   // stored voucher to open for correction; cleared on close
    QString VarAm;      // "modificar" while a stored voucher is corrected
    int Modifico = 0;   // 1 once the lines changed and were not saved

    QGroupBox* CmdCan = nullptr;
    QPlainTextEdit* TxtDesc = nullptr;
    QLabel* Label1 = nullptr;
    ui::DatePicker* DT = nullptr;
    QLabel* Label6 = nullptr;
    ui::MaskedEdit* TxtComp = nullptr;
    QGroupBox* FrDet = nullptr;
    ui::ReportGrid* Report = nullptr;
    QPushButton* cmdcancelar = nullptr;
    QPushButton* cmdgrabar = nullptr;
    QPushButton* cmdsalir = nullptr;
    QTimer* Timer1 = nullptr;

    // Loads the screen (once): today's date, the grid with one blank line
    // and, with IdMod set, the stored voucher.
    void Form_Load();
    void Setear_Report();
    void Modificar();
    void Totalizar();
    void Calcular_Linea(ui::ReportRecord* record);
    virtual void CmdGrabar_Click() = 0;
    // The question of its unload with lines changed and not saved, asked
    // without closing: true when it may close.
    bool mayLeave();
    virtual void CmdCancelar_Click() = 0;
    void Report_ValueChanging(ui::ReportValueChange& change);
    void Report_ValueChanged(int row, int column);
    void Report_ItemButtonClick(int row, int column);
    void TxtComp_LostFocus();
    void TxtComp_Enter();

    // The lines on the grid, as values.
    std::vector<Linea> lineas() const;
    // Adds a line of values with its two buttons (as loaded: quantities
    // shown in whole kilograms, prices and totals with two decimals).
    ui::ReportRecord* agregarLinea(const Linea& linea);
    // The voucher on the screen, lines and header, as the save takes it.
    Comprobante comprobante() const;

protected:
    FrmComprobante(const QString& caption, const QString& grupo, QWidget* parent);
    // The screen's name in its error messages.
    virtual QString nombrePantalla() const = 0;
    // Purchase numbers ("####-########") or plain 8-digit numbers.
    virtual bool numeroDeCompra() const = 0;
    // The kind the number box's duplicate check and the loaded voucher use.
    virtual void comprobarNumero(const QString& numero) = 0;
    virtual void mostrarCabecera(const Comprobante& c) = 0;
    // The checks of the save before anything is stored, in order; false
    // (with its message shown) ends the save.
    bool revisarAntesDeGrabar();
    void ponerNumero(const QString& texto);  // the box's mask cleared, plain text
    // The sequence's next number put in the box: a new voucher that keeps it
    // gets its number when it is stored (see Comprobante::numeroAutomatico).
    void proponerNumeroSiguiente(const QString& texto);
    // After a save: when the number stored is not the one shown (another desk
    // stored that one first), says so.
    void avisarNumeroGrabado(const QString& mostrado, const QString& grabado);
    // Work of the load before the grid is built (the stock-out screen's number).
    virtual void antesDeCargar() {}
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    bool m_loaded = false;
    QWidget* m_cabeceraDerecha = nullptr;  // where a screen puts its own header controls

private:
    QString m_numeroPropuesto;
    void ajustarCeldas(ui::ReportRecord* record, const Linea& l, bool cargada);
};

// Opens a stored voucher for correction in its screen (stock-out vouchers in
// FrmStockOut, the rest in FrmStockIn), modally over owner, and returns once
// it is closed; true when the voucher exists and its screen was shown. A
// profile without the ribbon entry of the voucher's kind is refused.
bool abrirComprobante(QWidget* owner, qint64 idMovimiento);

}  // namespace pellavo::stock::vouchers
