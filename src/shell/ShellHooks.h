// Procedures of later subsystems that the main window calls from its timers,
// its commands and its shut-down. Each is a no-op until its owner fills it.
#pragma once
#include <QtCore/QString>
#include <functional>

class QWidget;

namespace pellavo::shell {

struct ShellHooks {
    // Panels and charts.
    std::function<void()> Buscar_Puntaje_OP;        // operator scores into ReportOP
    std::function<void()> Grafico_Comparativo;      // daily comparison chart
    std::function<void()> Grafico_Prescripto_Real;  // prescribed against real chart
    std::function<void(QWidget* pic)> Pintar_Fondo;
    std::function<void()> Crear_Menu_Contextual;    // context menu of pic (errors ignored)
    // Chart point double click with the point's x label (the day).
    std::function<void(const QString& xLabel)> Chart_DblClickHotSpot;

    // Stock alarm pass: FrmProyStk shown modeless in its alarm mode, owner
    // the main window (Proyeccion_En_Pantalla is already False). May raise 401.
    std::function<void(QWidget* owner)> Pasada_Alarma_Stock;

    // Start-up timer jobs.
    std::function<bool()> Sitio_Disponible;  // the maker's site answers
    std::function<void(bool quiet)> Sincronizar_Produccion;
    std::function<void()> dar_viajes_automaticos;
    std::function<void()> Buscar_Actualizaciones;
    std::function<void(const QString& message)> Mostrar_Popup_Backup;

    // Backups. Comprimir_Backup and Realizar_Backup leave "ok" in
    // Resultado_Backup when they succeed; Compactar stores Mensaje_Backup.
    // Until the backups are built they are unset: the backup commands say
    // the screen is not available and the shut-down makes no backup.
    std::function<void()> Realizar_Backup;
    std::function<void(const QString& folder)> Comprimir_Backup;
    std::function<void(const QString& folder)> Compactar;

    // Change of user ("cu"): the login window in its change-of-user mode,
    // modal over the owner; true when a user was accepted.
    std::function<bool(QWidget* owner)> Cambiar_Usuario;

    // End of the program (every screen unloaded). Default: close every
    // top-level window and leave the event loop.
    std::function<void()> Terminar;
};

ShellHooks& shellHooks();

namespace hooks {
void Buscar_Puntaje_OP();
void Grafico_Comparativo();
void Grafico_Prescripto_Real();
void Pintar_Fondo(QWidget* pic);
void Crear_Menu_Contextual();
void Pasada_Alarma_Stock(QWidget* owner);
bool Sitio_Disponible();
void Sincronizar_Produccion(bool quiet);
void dar_viajes_automaticos();
void Buscar_Actualizaciones();
void Mostrar_Popup_Backup(const QString& message);
// False, doing nothing, while unset.
bool Realizar_Backup();
void Comprimir_Backup(const QString& folder);
void Compactar(const QString& folder);
bool Cambiar_Usuario(QWidget* owner);
void Terminar();
}  // namespace hooks

}  // namespace pellavo::shell
