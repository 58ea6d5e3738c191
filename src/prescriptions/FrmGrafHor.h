// "Grafico de Horarios": the times of day at which one herd was fed on each
// day of a range, from the recorded unloads: a hidden grid of the unloads
// (day, unload number within the day, time HHMM) and a scatter chart with
// one data set per unload number. Each opening is a new window.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <functional>
#include <vector>

#include "prescriptions/AnalysisFrame.h"

class QComboBox;

namespace pellavo::db {
class Connection;
}

namespace pellavo::prescriptions {

struct DescargaHorario {
    QDate dia;
    int viaje = 0;  // unload number of the herd within the day, from 1
    QString hora;   // HHMM
};

struct Horarios {
    std::vector<DescargaHorario> filas;  // by day and time
    int maximoViajes = 0;                // largest unload number of a day
};

// The unloads of the herd (its name compared exactly) between both days.
// An unload without time raises the null error.
Horarios cargarHorarios(db::Connection& conn, const QDate& desde, const QDate& hasta, const QString& rodeo);

class FrmGrafHor : public AnalysisFrame {
    Q_OBJECT
public:
    explicit FrmGrafHor(QWidget* parent = nullptr);
    ~FrmGrafHor() override;

    // Most data sets the chart draws; later unloads of a day stay in the grid.
    static constexpr int kMaxDataSets = 11;

    QLabel* LblFiltro = nullptr;
    QComboBox* CmbFiltro = nullptr;
    int Maximo_Viajes = 0;

    // Colour of each data set at each drawing, 0xRRGGBB; random unless a
    // test sets it.
    std::function<quint32()> colorAleatorio;

    void Form_Load();
    void Cargar_Rodeos();
    void Cargar();
    void Graficar();
    void graficar() override { Graficar(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace pellavo::prescriptions
