// "Prescripcion del Viaje Seleccionado": the prescription of one recorded
// trip, as the tree of the sent-prescriptions window (every unload line,
// no heads). The user may type another prescription id; confirmed when the
// viewer closes, it goes back to the caller, which re-links the trips.
// The viewer writes nothing.
#pragma once
#include <QtWidgets/QDialog>
#include <functional>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace pellavo::ui {
class ReportGrid;
class WaitFrame;
}  // namespace pellavo::ui

namespace pellavo::prescriptions {

class FrmVerPres : public QDialog {
    Q_OBJECT
public:
    explicit FrmVerPres(QWidget* parent = nullptr);

    // The one viewer the program shows.
    static FrmVerPres* instancia(QWidget* owner);

    // The contract with the caller: set before showing, read after closing.
    qint32 ID_Viaje = 0;
    qint32 Id_Prescripcion = 0;
    // 1 when the user typed an id naming an existing prescription and
    // confirmed it at closing (Id_Prescripcion then holds it), else 0.
    qint16 Modificar = 0;

    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* TxtPres = nullptr;
    ui::ReportGrid* Report = nullptr;
    ui::WaitFrame* FrEspere = nullptr;
    QPushButton* PushButton3 = nullptr;
    QPushButton* cmdsalir = nullptr;

    void Form_Load();
    void Cargar();
    // What closing does, however the viewer is closed; runs once per showing.
    void Form_Unload();

    // The texts of the viewer's messages.
    static QString textoNoEncontrada();
    static QString textoPregunta();
    static QString textoNoEsNumero(const QString& typed);
    static QString textoNoExiste(qint64 id);

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    qint32 m_idInicial = 0;
    bool m_cargando = false;
    bool m_descargado = true;
};

}  // namespace pellavo::prescriptions
