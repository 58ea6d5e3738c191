// "Creador de Consultas SQL": edits one SQL text of a report and tries it
// out on the company database (read-only), with the totals of the columns
// marked "'" in the footer. The font size and colours of the SQL box are
// kept in SETEOS_SQL.ini.
#pragma once
#include <QtCore/QString>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <memory>
#include <optional>

#include "core/db/ReadOnly.h"
#include "reports/designer/SqlEdit.h"

class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace pellavo::db {
class Connection;
}
namespace pellavo::ui {
class ReportGrid;
class WaitFrame;
}  // namespace pellavo::ui

namespace pellavo::reports {

class ReadOnlySql;

// A colour picker: a list of colours with swatches; the value is a colour
// number with red in the low byte (BGR). A value not in the list is added.
class ColourCombo : public QComboBox {
    Q_OBJECT
public:
    explicit ColourCombo(QWidget* parent = nullptr);
    qint32 colorValue() const;
    void setColorValue(qint32 bgr);
signals:
    void colorChosen(qint32 bgr);
};

// The shadowed heading: the text in yellow, and again in black one step up
// and to the left.
class ShadowTitle : public QWidget {
public:
    ShadowTitle(const QString& text, QWidget* parent);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

class FrmSQL : public QDialog {
    Q_OBJECT
public:
    // `inUse`: the database the text runs against (the main connection's
    // database when null); it runs on a read-only twin, never on `inUse`.
    explicit FrmSQL(const QString& sql, std::shared_ptr<db::Connection> inUse = {}, QWidget* parent = nullptr);
    ~FrmSQL() override;

    // Opens the tester modally on the text and gives back the text as it is
    // when the screen closes, whatever the outcome of any test.
    static QString editSql(const QString& sql, QWidget* parent = nullptr);

    // The text handed back at the close (the designer's SQL).
    QString SQL() const { return m_sqlOut; }
    QString Resultado_Prueba() const { return m_resultado; }
    // The bounds of the test runs from now on (the defaults until set).
    void setReadBounds(const db::ReadBounds& bounds);
    // The last test's result was cut at the row bound.
    bool Resultado_Cortado() const { return m_cortado; }
    int Grilla_Reducida() const { return m_reducida; }

    QPlainTextEdit* TxtSql() const { return m_txt; }
    QComboBox* CmbFont() const { return m_font; }
    ColourCombo* CmbCol() const { return m_col; }
    ColourCombo* CmbColF() const { return m_colF; }
    QPushButton* CmdProbar() const { return m_probar; }
    QToolButton* cmdcer() const { return m_cer; }
    QPushButton* CmdImprimir() const { return m_imprimir; }
    QPushButton* cmdsalir() const { return m_salir; }
    ui::ReportGrid* Report() const { return m_grid; }
    ui::WaitFrame* FrEspere() const { return m_wait; }
    QGroupBox* FrOp() const { return m_frOp; }

    // The test run on the text (the click of "Probar..." runs it on TxtSql).
    void Listar_Reporte(const QString& sql);
    void probar();
    void Abrir_Seteos();
    void Guardar_Seteos();
    // Collapses or restores the result grid (the click of cmdcer).
    void toggleGrid();

    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyFont();
    void layoutControls();
    void placeWait();
    ReadOnlySql& runner();

    std::shared_ptr<db::Connection> m_inUse;
    std::unique_ptr<ReadOnlySql> m_runner;
    db::ReadBounds m_bounds;
    QString m_sqlOut;
    QString m_resultado;
    bool m_cortado = false;
    qint64 m_filasCortado = 0;  // rows shown of a cut result
    int m_reducida = 0;
    bool m_closed = false;

    ShadowTitle* m_title = nullptr;
    SqlEdit* m_txt = nullptr;
    QGroupBox* m_frOp = nullptr;
    QComboBox* m_font = nullptr;
    ColourCombo* m_col = nullptr;
    ColourCombo* m_colF = nullptr;
    QToolButton* m_cer = nullptr;
    QPushButton* m_probar = nullptr;
    ui::ReportGrid* m_grid = nullptr;
    ui::WaitFrame* m_wait = nullptr;
    QPushButton* m_imprimir = nullptr;
    QPushButton* m_salir = nullptr;
};

// Name of the settings file in the program folder.
inline const QString kSeteosSql = QStringLiteral("SETEOS_SQL.ini");

// What the settings file's text holds: the font size (1 to 400 points), the
// text colour and the background colour (0 to FFFFFF), one a line, each
// unset when the file has fewer lines. A line there that is no size or no
// colour number makes the whole file garbled: the defaults apply.
struct SeteosSql {
    std::optional<int> tamano;
    std::optional<qint32> color;
    std::optional<qint32> fondo;
    bool ilegible = false;
};
SeteosSql leerSeteosSql(const QString& texto);

}  // namespace pellavo::reports
