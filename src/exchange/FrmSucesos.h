// "Sucesos": the download screen. Its menu "Descargar" brings the trips the
// mixer tablets recorded, from the cloud ("Nube") or straight from a tablet
// ("Conexion Directa"), into the grid; "Grabar" stores them as trip
// readings; "Imprimir" prints the list; a map button on each unload opens
// its recorded position in the web map.
//
// Only one download, reception or store runs at a time: while one runs
// (it lets pending events run so the wait frame moves), the others are
// refused, and so is closing the window. A download that did not end well
// keeps its rows on view, but "Grabar" refuses them until a complete
// download. A reception from a tablet can be cancelled from the wait
// frame; the grid then stays as it was.
#pragma once
#include <QtCore/QTime>
#include <QtWidgets/QDialog>
#include <functional>

#include "exchange/TabletLink.h"

class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QAction;

namespace pellavo::ui {
class DatePicker;
class ReportGrid;
class WaitFrame;
}  // namespace pellavo::ui

namespace pellavo::exchange {

class FrmSucesos : public QDialog {
    Q_OBJECT
public:
    explicit FrmSucesos(QWidget* parent = nullptr);

    QMenuBar* menuBar = nullptr;
    QMenu* mnu = nullptr;
    QAction* nube = nullptr;
    QAction* dire = nullptr;
    QGroupBox* FrSum = nullptr;
    QTabWidget* Tabb = nullptr;
    QLabel* Label2 = nullptr;
    ui::DatePicker* DTdesde = nullptr;
    ui::DatePicker* DThasta = nullptr;
    QPushButton* CmdDescargar = nullptr;
    ui::ReportGrid* Report = nullptr;
    QPushButton* cmdgrabar = nullptr;
    QLabel* LblEstado = nullptr;
    QPushButton* CmdImprimir = nullptr;
    QPushButton* cmdsalir = nullptr;
    ui::WaitFrame* FrEspere = nullptr;
    QFrame* FrMuestra = nullptr;
    QPlainTextEdit* TxtRec = nullptr;
    QPushButton* PushButton2 = nullptr;

    // "ODBC", "Nube" or "WIFI"; empty when the screen opens.
    QString Modo_Descarga;
    QTime Hora_Inicio_Descarga;
    QTime Hora_Fin_Descarga;
    QString IP_Dispositivo;

    // The print preview and the opening of a web address; tests replace them.
    std::function<void(ui::ReportGrid&)> vistaPrevia;
    std::function<void(const QString& url)> abrirDireccion;

    void Form_Load();
    void CmdDescargar_Click();
    void nube_Click();
    void dire_Click();
    void Descargar();
    void Report_ItemButtonClick(int row, int column);
    void CmdImprimir_Click();
    void cmdgrabar_Click();
    void CmdDescargar_KeyDown(int key);

    // Whether the grid holds a complete download ("Grabar" accepts it).
    bool descargaCompleta() const { return m_completa; }
    bool ocupada() const { return m_ocupada; }
    // The tablet's lists of the last reception.
    const TabletLists& listasTablet() const { return m_listas; }

    inline static const QString kOcupada =
        QStringLiteral("Hay una descarga o una grabación en curso: espere a que termine");
    inline static const QString kDescargaIncompleta =
        QStringLiteral("La última descarga no terminó correctamente: descargue los viajes de nuevo antes de grabar");

public slots:
    // Escape and the other ways a dialog is rejected close it too: refused,
    // as closing is, while a download, a reception or a store runs.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void descargarInterno();
    void finDescarga(bool ocultarMuestra);
    void SincroCab();
    bool rechazarSiOcupada();
    void redibujar(bool forzar);
    void ubicarMuestra();

    TabletLists m_listas;
    bool m_loaded = false;
    bool m_ocupada = false;
    bool m_completa = true;  // nothing downloaded yet: an empty grid
    qint64 m_ultimoDibujo = 0;
};

}  // namespace pellavo::exchange
