// Floating panel with the prices and dry matter that one item had in the
// prescriptions sent over a date range, and the correction of both in every
// copy of that range. tipo is the kind of the copies ("Alimento", "Mezcla").
#pragma once
#include <QtWidgets/QGroupBox>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pellavo::ui {
class DatePicker;
class ReportGrid;
}  // namespace pellavo::ui

namespace pellavo::feeds {

class FeedHistoryPanel : public QGroupBox {
    Q_OBJECT
public:
    FeedHistoryPanel(const QString& tipo, const QString& screen, QWidget* parent = nullptr);

    QLabel* LblAlim = nullptr;
    ui::DatePicker* DtDesde = nullptr;
    ui::DatePicker* DtHasta = nullptr;
    QPushButton* CmdVer = nullptr;
    ui::ReportGrid* ReportH = nullptr;
    QLineEdit* txtPrecio = nullptr;
    QLineEdit* TxtMs = nullptr;
    QPushButton* cmdModif = nullptr;
    QPushButton* PushButton1 = nullptr;

    // Lists the copies of the item; an id of 0 keeps Id_Alimento_Historial.
    void CmdHisMS(qint64 idItem = 0);
    // Overwrites price and/or dry matter of the listed range; both in one
    // transaction, each number read with the locale and checked first.
    void cmdModif_Click();

signals:
    // Asked before each load: the id of the item selected on the screen, or 0.
    void needItem(qint64& id);

private:
    QString m_tipo;
    QString m_screen;
};

}  // namespace pellavo::feeds
