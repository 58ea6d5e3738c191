// "Bonificacion Operarios": the operators' bonus of a date range, one
// operator or all, with the six amounts paid per graded line kept in
// "Bonificacion Operarios.ini" in the program folder between openings.
#pragma once
#include <QtCore/QDate>
#include <QtWidgets/QDialog>
#include <array>
#include <functional>
#include <optional>

class QIODevice;

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace pellavo::ui {
class DatePicker;
class ReportGrid;
class WaitFrame;
}  // namespace pellavo::ui

namespace pellavo::audit {

// What the amounts file's first six lines hold (read as Latin-1, the line
// ends cut): for each label of FrmBonif::etiquetas() the text after it on
// the line that names it, unset when no line does; and the lines whose
// amount is no number ("3 (RegC:x)"), whose text is not taken.
struct ImportesLeidos {
    std::array<std::optional<QString>, 6> valores;
    QStringList malos;
};
ImportesLeidos leerImportes(QIODevice& archivo);

class FrmBonif : public QDialog {
    Q_OBJECT
public:
    explicit FrmBonif(QWidget* parent = nullptr);
    ~FrmBonif() override;

    // Opens the trip audit for a range over the owner (its drill-down entry);
    // the audit sets it. Unset, the double click says the screen is not
    // available. It may raise 400 when the audit is already shown.
    static std::function<void(QWidget* owner, const QDate& desde, const QDate& hasta)>& abrirAuditoria();

    // The amounts file and its six labels, in the order they are written.
    static QString archivoImportes();
    static const QStringList& etiquetas();

    QGroupBox* FrFiltro = nullptr;
    ui::DatePicker* DTdesde = nullptr;
    ui::DatePicker* DThasta = nullptr;
    QComboBox* CmbOperario = nullptr;
    QLineEdit* TxtBienC = nullptr;
    QLineEdit* TxtRegC = nullptr;
    QLineEdit* TxtMalC = nullptr;
    QLineEdit* TxtBienD = nullptr;
    QLineEdit* TxtRegD = nullptr;
    QLineEdit* TxtMalD = nullptr;
    QCheckBox* ChExp = nullptr;
    QPushButton* CmdVer = nullptr;
    QTabWidget* Tabb = nullptr;
    ui::ReportGrid* Report = nullptr;
    QPushButton* CmdExportar = nullptr;
    QPushButton* CmdImprimir = nullptr;
    QPushButton* cmdsalir = nullptr;
    ui::WaitFrame* FrEspere = nullptr;

    // Id of the operator last picked in CmbOperario; 0 for none.
    qint64 Id_Operario = 0;

    // The print preview; tests replace it.
    std::function<void(ui::ReportGrid&)> vistaPrevia;

    void Form_Load();
    void Cargar_Operarios();
    void CmbOperario_Click(int index);
    void Cargar();
    void ChExp_Click();
    void CmdExportar_Click();
    void CmdImprimir_Click();
    void Report_RowDblClick();
    void Abrir_Seteos();
    void Guardar_Seteos();

    // The six boxes in the order of the file's lines.
    QList<QLineEdit*> cajasEnOrden() const;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_exportPath;
    bool m_cargado = false;
};

}  // namespace pellavo::audit
