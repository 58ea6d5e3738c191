// The maintenance screen "Mantenimiento": a backup of every database of the
// company's folder into one cabinet (tab 0), the restore of files from a
// cabinet (tab 1), and the mail of the cabinet just written.
#pragma once
#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace pellavo::settings {

class FrmMantenimiento : public QDialog {
    Q_OBJECT
public:
    explicit FrmMantenimiento(QWidget* parent = nullptr);
    ~FrmMantenimiento() override;

    // 0 = "Back Up BD", 1 = "Recuperar Back Up BD"; set before Form_Load
    // (the dispatch's "Accion" property is read when it is not set).
    int Accion = -1;
    // Opened from the login ("Recuperar BKP"): no database may be open.
    bool Desde_Login = false;
    // Whether a restore put a file of the cabinet in place of the company
    // the program has open since this was last asked: what the program
    // loaded from it is to be loaded again.
    static bool takeOpenCompanyReplaced();
    QString Estado_Conexion;
    QString Carpeta_Base;

    QTabWidget* stbMantenimineto = nullptr;
    QListWidget* fleBackUpBD = nullptr;
    QLineEdit* txtRutaBackUp = nullptr;
    QCheckBox* chkRutaDefecto = nullptr;
    QPushButton* cmdExaminarBackUp = nullptr;
    QPushButton* cmdBackUpBD = nullptr;
    QLabel* lblTotalACompactar = nullptr;
    QLabel* lblTotalCompactado = nullptr;
    QLineEdit* txtRutaRecuperar = nullptr;
    QPushButton* cmdExaminarRecuperar = nullptr;
    QListWidget* lstArchivosCab = nullptr;
    QLineEdit* txtRutaExtraerRecuperar = nullptr;
    QCheckBox* chkRecuperar = nullptr;
    QPushButton* cmdRutaExtraerRecuperar = nullptr;
    QPushButton* cmdRecupear = nullptr;
    QProgressBar* prgBackUp = nullptr;
    QLabel* lblPorcentaje = nullptr;
    QPushButton* CmdEnvio = nullptr;
    QPushButton* CmdSp = nullptr;

    void Form_Load();
    void Form_Unload();
    void chkRutaDefecto_Click();
    void cmdExaminarBackUp_Click();
    void cmdBackUpBD_Click();
    void Enviar();
    void cmdExaminarRecuperar_Click();
    bool RecuperarCAB();
    void chkRecuperar_Click();
    void cmdRutaExtraerRecuperar_Click();
    void cmdRecupear_Click();
    void Progreso(int percent);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void buildUi();
    void Setear_Controles();
    void Abrir_Seteos();
    void Guardar_Seteos();
    // Closes Conexion_Principal for work on the files; reopens it after.
    void closeMain();
    void reopenMain();
    bool refusedOnServer();
    QString freshCabinetPath(const QString& folder) const;
    // Keeps the file name at the end of the box's path whole in sight.
    void showWholeFileName(QLineEdit* box);

    bool m_loaded = false;
    bool m_unloaded = false;
};

}  // namespace pellavo::settings
