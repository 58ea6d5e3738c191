// The list printer: a list (a tree or table view in report form: columns,
// header captions, rows with an optional icon in the first column) printed
// through the table printer on the process-wide printer, under the report
// logo and one or two header lines, with a footer line under the table.
// Colours are VB colour numbers (red in the low byte); sizes are points,
// 0 meaning 8.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <functional>
#include <memory>

#include "printing/TablePrint.h"

class QAbstractItemView;

namespace pellavo::printing {

class PrintSurface;

// The report logo painted at the top of list printouts (picture 5 of the
// main window's image list). The shell installs it; none by default, and a
// missing logo leaves the rest of the printout as it is.
using LogoProvider = std::function<QImage()>;
void setReportLogoProvider(LogoProvider provider);
QImage reportLogo();

// The usual footer of a printed list: "Impreso el dia " + weekday + " " +
// day + " de " + month + " de " + year + " por el usuario: " + Nombre_Usuario,
// weekday and month written out in Spanish.
QString textoImpresoPor(const QDate& date);

// Fills a table printer from a list: one body row per top-level row, the
// columns in their display order with their screen widths (twips) scaled to
// fitWidth when it is above 0, and with the rows' icons when withIcons.
// Errors go to the caller.
void Importar_ListView(clsTablePrintL& table, const QAbstractItemView& list, double fitWidth, bool withIcons);

// Header and footer settings shared by the list printers.
class ListPrintSettings {
public:
    bool AjustarColumnas() const { return m_ajustarColumnas; }
    void setAjustarColumnas(bool vNewValue) { m_ajustarColumnas = vNewValue; }
    int Orientacion() const { return m_orientacion; }
    void setOrientacion(int vNewValue) { m_orientacion = vNewValue; }
    QString TextEncabezado1() const { return m_textEncabezado1; }
    void setTextEncabezado1(const QString& vNewValue) { m_textEncabezado1 = vNewValue; }
    QString TextEncabezado2() const { return m_textEncabezado2; }
    void setTextEncabezado2(const QString& vNewValue) { m_textEncabezado2 = vNewValue; }
    qint64 ColorEncabezado1() const { return m_colorEncabezado1; }
    void setColorEncabezado1(qint64 vNewValue) { m_colorEncabezado1 = vNewValue; }
    qint64 ColorEncabezado2() const { return m_colorEncabezado2; }
    void setColorEncabezado2(qint64 vNewValue) { m_colorEncabezado2 = vNewValue; }
    quint8 SizeEncabezado1() const { return m_sizeEncabezado1; }
    void setSizeEncabezado1(quint8 vNewValue) { m_sizeEncabezado1 = vNewValue; }
    quint8 SizeEncabezado2() const { return m_sizeEncabezado2; }
    void setSizeEncabezado2(quint8 vNewValue) { m_sizeEncabezado2 = vNewValue; }
    qint64 ColorPiePagina() const { return m_colorPiePagina; }
    void setColorPiePagina(qint64 vNewValue) { m_colorPiePagina = vNewValue; }
    QString TextPiePagina() const { return m_textPiePagina; }
    void setTextPiePagina(const QString& vNewValue) { m_textPiePagina = vNewValue; }
    quint8 SizePiePagina() const { return m_sizePiePagina; }
    void setSizePiePagina(quint8 vNewValue) { m_sizePiePagina = vNewValue; }

protected:
    bool m_ajustarColumnas = false;
    int m_orientacion = 0;
    QString m_textEncabezado1;
    QString m_textEncabezado2;
    qint64 m_colorEncabezado1 = 0;
    qint64 m_colorEncabezado2 = 0;
    quint8 m_sizeEncabezado1 = 0;
    quint8 m_sizeEncabezado2 = 0;
    qint64 m_colorPiePagina = 0;
    QString m_textPiePagina;
    quint8 m_sizePiePagina = 0;
};

class PrintListView : public ListPrintSettings {
public:
    PrintListView();
    ~PrintListView();

    // Prints the list on Printer(). An empty Cerrar ends the job; an Enc that
    // is not empty is printed as the only header line. Errors are shown in a
    // message box titled "Error".
    void ImprimirListView(const QAbstractItemView& ListView, const QString& Cerrar = {}, const QString& Enc = {});

    bool PrinterIconos() const { return m_printerIconos; }
    void setPrinterIconos(bool vNewValue) { m_printerIconos = vNewValue; }

    // The table printer of the open job, if any.
    const clsTablePrintL* tablePrinter() const { return CTPL.get(); }

private:
    void Imprimir_Encabezado(const QString& Enc);
    void CTPL_NewPage(PrintSurface& objOutput, bool& TopMarginAlreadySet, bool& bCancel, int lLastPrintedRow);

    std::unique_ptr<clsTablePrintL> CTPL;
    bool m_printerIconos = false;
};

// The same header and footer settings for a table printer the caller owns
// and draws: it starts a new printer page at each of its page breaks.
class PrinterFlex : public ListPrintSettings {
public:
    // The table printer whose page breaks this object handles.
    std::shared_ptr<clsTablePrint> cTP() const { return m_cTP; }
    void setcTP(std::shared_ptr<clsTablePrint> table);

    // Prints the header lines on Printer(): an empty line, then each header
    // text that is not empty, then 250 twips more when either was.
    void Imprimir_Encabezado();

private:
    std::shared_ptr<clsTablePrint> m_cTP;
};

}  // namespace pellavo::printing
