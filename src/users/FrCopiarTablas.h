// The "Copiar Tablas" frame of the company chooser: the ticked tables of an
// origin database replace those of a destination company.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtWidgets/QGroupBox>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace pellavo::users {

// One company of the catalogue, as the chooser gives it to the frame.
struct CopyCompany {
    qint64 id = 0;
    QString empresa;
    QDate fecha;
    // The company's database file ("" when the catalogue row names none:
    // listed, never used).
    QString rutaBase;
};

class FrCopiarTablas : public QGroupBox {
public:
    explicit FrCopiarTablas(QWidget* parent = nullptr);

    // The chooser's company list load: CMBEmp ("Otra Base" first, then one
    // item per company) and ListD. The chosen origin and its table list stay.
    void setCompanies(const QList<CopyCompany>& companies);

    // The origin path chosen (by CMBEmp or "Otra Base"); "" until a choice.
    QString originPath() const { return m_origin; }

    // Choose the origin: CMBEmp's item at index (0 = "Otra Base", which asks
    // for a file), then its tables are listed.
    void chooseOrigin(int index);
    // Lists the tables of path into ListO and the count into label; on a
    // file that is no database, a message and an empty list. False then.
    bool Cargar_Tablas(const QString& path, QLabel* label);
    // "Transferir Datos".
    void transfer();

    QComboBox* CMBEmp() const { return m_cmbEmp; }
    QListWidget* ListO() const { return m_listO; }
    QLabel* Lbl() const { return m_lbl; }
    QTreeWidget* ListD() const { return m_listD; }
    QPushButton* CmdTransferir() const { return m_transfer; }
    QPushButton* PushButton2() const { return m_close; }

private:
    QList<CopyCompany> m_companies;
    QString m_origin;
    int m_originIndex = -1;  // CMBEmp's item of the origin
    QComboBox* m_cmbEmp = nullptr;
    QListWidget* m_listO = nullptr;
    QLabel* m_lbl = nullptr;
    QTreeWidget* m_listD = nullptr;
    QPushButton* m_transfer = nullptr;
    QPushButton* m_close = nullptr;
};

}  // namespace pellavo::users
