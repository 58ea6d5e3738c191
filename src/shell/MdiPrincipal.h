// MdiPrincipal: the main window "Sistema Pellavo". Ribbon built from the menu
// tables, status and message bars, the dashboard panels over the background
// picture, the timers, the command dispatch and the shut-down path.
#pragma once
#include <QtWidgets/QMainWindow>
#include <memory>

#include "shell/Dispatch.h"

class QLabel;
class QMdiArea;
class QProgressBar;
class QTimer;
class QToolButton;
class QTreeWidget;
class QGroupBox;

namespace pellavo::ui {
class Chart;
class PopupNotice;
class ReportGrid;
}  // namespace pellavo::ui

namespace pellavo::shell {

class Ribbon;
class PanelFrame;
class Picture;

inline const QString kMainCaption = QStringLiteral("Sistema Pellavo");

class MdiPrincipal : public QMainWindow {
    Q_OBJECT
public:
    // Not shown; Form_Load() runs from showMdiPrincipal() or by hand.
    explicit MdiPrincipal(QWidget* parent = nullptr);
    ~MdiPrincipal() override;

    // The load: reopens Conexion_Principal when it is closed,
    // Inicializar_Usuarios, Seteos_Menu, panels, Altura_Popup and timers.
    void Form_Load();
    // Background, progress bar, t1, and the first stock-alarm pass.
    void Form_Activate();
    void Form_Resize();
    // The shut-down path (runs once). Returns false when it returned
    // without ending the program (change of company).
    bool Form_Unload();

    // Schema upgrade, version, company settings, panel visibility,
    // configuraciones. Errors other than 380 are shown and end it.
    void Inicializar_Usuarios();
    // Ribbon, image lists, context menu, background picture, status bar.
    void Seteos_Menu();
    void CreateRibbonBar();
    void Cargar_Barra_Estado();
    // Message bar: shown in backup mode with "Salir del Backup".
    void Cargar_Barra_Mensajes();

    void Cambiar_Fondo();
    void Fondo_Original();
    // Copies the picture to logo.bmp in the program folder.
    void Copiar_Logo(const QString& path);

    // Proyeccion_En_Pantalla off, then the stock projection in its alarm
    // mode (raises 401 while a modal screen is up).
    void Pasada_Alarma();
    // The events chart chosen by Grafico_Sucesos.
    void Grafico_Panel();
    // Places the panels by the window's size: each one the user has not
    // moved at its place for that size, then any that does not fit back
    // inside the window. Runs at every resize of the window's area.
    void Ubicar_Paneles();

    // The command dispatch: report parameter first, then control id, then
    // the key in lower case.
    void Execute(const Command& command);
    // After a change of user: settings, ribbon (with the new profile's
    // restrictions) and the stock alarm.
    // After a restore that replaced the open company: what the login loaded
    // is loaded again from it; a user it does not hold as they logged in
    // logs in again.
    void Despues_Recuperacion(const QStringList& usuarioAntes);
    void Despues_Cambio_Usuario();

    // Timer ticks.
    void T2_Timer();
    void TimeDesc_Timer();
    void t1_Timer();

    // Controls.
    Ribbon* CommandBars = nullptr;
    QWidget* MessageBar = nullptr;
    QLabel* LblMensaje = nullptr;
    QToolButton* CmdSalirBackup = nullptr;
    QMdiArea* mdi = nullptr;
    Picture* pic = nullptr;
    QProgressBar* Bar = nullptr;
    PanelFrame* FrAlaPunt = nullptr;
    ui::ReportGrid* ReportOP = nullptr;
    PanelFrame* FrAlaStock = nullptr;
    ui::ReportGrid* Report = nullptr;
    QToolButton* CmdSalAla = nullptr;
    PanelFrame* FrAlaGra = nullptr;
    ui::Chart* Chart = nullptr;
    ui::PopupNotice* Popup = nullptr;
    ui::PopupNotice* Popup1 = nullptr;
    ui::PopupNotice* Popup2 = nullptr;
    QGroupBox* FrActualizacion = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QTimer* T2 = nullptr;
    QTimer* TimeDesc = nullptr;
    QTimer* t1 = nullptr;
    // Status bar panes: user, today, real data, contact.
    QLabel* PanelUsuario = nullptr;
    QLabel* PanelFecha = nullptr;
    QLabel* PanelDatos = nullptr;
    QLabel* PanelContacto = nullptr;

    int resizeCount() const { return m_resizeCount; }
    // The last screen the dispatch showed (nullptr once it is gone).
    QWidget* lastScreen() const;

signals:
    // Raised by the dispatch after a command ran (tests, status).
    void commandExecuted(const pellavo::shell::Command& command);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    int m_resizeCount = 0;
};

// The loaded main window, nullptr when none.
MdiPrincipal* mdiPrincipal();
// Loads the main window when it is not loaded (Form_Load), shows it
// maximised and returns it.
MdiPrincipal* showMdiPrincipal();

}  // namespace pellavo::shell
