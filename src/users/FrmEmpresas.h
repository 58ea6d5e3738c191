// The company chooser of multi-company mode, shown at start-up in place of
// the login window: lists the catalogue's companies with whether each one's
// database is in use, opens one through the login window, locates the
// catalogue, and (behind the password guard) adds, deletes and copies.
#pragma once
#include <QtWidgets/QDialog>
#include <functional>

#include "users/CompanyCatalogue.h"

class QGroupBox;
class QPushButton;
class QTableWidget;

namespace pellavo::users {
class FrCopiarTablas;
}

namespace pellavo::users {

// What the chooser asks of the screens it cannot reach itself, filled in
// by the shell.
struct ChooserHooks {
    // Shows the login window modeless on the database of conexion.txt, its
    // LblEmpresa set to the caption. False when its load asked the program
    // to end.
    std::function<bool(const QString& caption)> showLogin;
    // Ends the program (no company opened, or a refused lock file).
    std::function<void()> endProgram;
    // Unloads the main window when it is loaded (Cambiando_Empresa set).
    std::function<void()> unloadMainWindow;
};
ChooserHooks& chooserHooks();

class FrmEmpresas : public QDialog {
    Q_OBJECT
public:
    explicit FrmEmpresas(QWidget* parent = nullptr);
    ~FrmEmpresas() override;

    // Public properties: the confirmed catalogue user (Pass holds a marker),
    // and the catalogue folder.
    QString Usuario;
    QString Pass;
    QString dire;

    bool Empresa_Elegida = false;
    QString Ruta_Empresa_Elegida;
    QString Descripcion_Empresa_Elegida;

    // The load: connects and lists.
    void load();
    // 0 when the catalogue connection is open, 1 when it failed (reported).
    int Conectar();
    void Cargar_Empresas();
    // The guard: true when a catalogue user is confirmed (asks once).
    bool pasarGuardia();

    void CmdAceptar_Click();
    void CmdConectar_Click();
    void cmdEliminar_Click();
    void cmdsalir_Click();
    void CmdNueva_Click();
    void CmdCopy_Click();

    // The rows listed, in catalogue order.
    const QList<CompanyEntry>& companies() const { return m_companies; }
    // Selects the rows of these catalogue ids (tests and the list).
    void selectIds(const QList<qint64>& ids);

    QTableWidget* Report() const { return m_report; }
    QGroupBox* FrameXp1() const { return m_frame; }
    FrCopiarTablas* FR() const { return m_copyFrame; }
    QPushButton* CmdConectar() const { return m_conectar; }
    QPushButton* CmdAceptar() const { return m_aceptar; }
    QPushButton* cmdsalir() const { return m_salir; }
    QPushButton* CmdNueva() const { return m_nueva; }
    QPushButton* CmdCopy() const { return m_copy; }
    QPushButton* cmdEliminar() const { return m_eliminar; }

signals:
    // The chooser is done (a company opened, or the program ends).
    void unloaded();

public slots:
    // Escape closes the chooser as its close box does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QList<CompanyEntry> selectedCompanies() const;
    void unload();

    bool m_unloaded = false;
    QList<CompanyEntry> m_companies;

    QGroupBox* m_frame = nullptr;
    QTableWidget* m_report = nullptr;
    FrCopiarTablas* m_copyFrame = nullptr;
    QPushButton* m_conectar = nullptr;
    QPushButton* m_aceptar = nullptr;
    QPushButton* m_salir = nullptr;
    QPushButton* m_nueva = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_eliminar = nullptr;
};

}  // namespace pellavo::users
