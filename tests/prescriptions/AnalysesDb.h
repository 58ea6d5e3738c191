// Inserts of the analysis windows' fixtures: prescriptions with their trips
// and feeds, and trip readings with their loads and unloads on given days.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QTime>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

#include "PrescriptionsDb.h"

namespace pellavo::test {

// Types the text into the widget key by key, as the user does.
inline void typeKeys(QWidget* w, const QString& text) {
    // sendEvent() delivers at once, so the handlers for one character have finished before the
    // next is sent. The key code is 0 and only the text is set, so a handler that tests for a
    // particular key won't react.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Each helper makes one insert and checks no links: the ids given to presFeed() must repeat those
// of presTrip(), and readLoad() and readUnload() must repeat the id of read(). Totals in the
// header rows are not updated by the detail helpers.
class AnalysesDbTest : public PrescriptionsDbTest {
protected:
    // hora keeps a time of day as a full date-time on 30 December 1899, day zero of OLE dates;
    // here it is 08:00.
    void pres(int id, const QDate& day) {
        conn().execute(QStringLiteral("insert into prescripcion (id, fecha, hora, precio_leche) values (?, ?, ?, 0)"),
                       {id, QDateTime(day, QTime(0, 0)), QDateTime(QDate(1899, 12, 30), QTime(8, 0))});
    }
    // The trip's date is fixed at 1 May 2024, whatever day pres() was given. Scenario 2 is stored
    // as id 2 and name "Escenario 2".
    void presTrip(int pres, int trip, const QString& recipe, int scenario) {
        conn().execute(QStringLiteral("insert into prescripcion_viajes (id_prescripcion, id_viaje, descripcion, fecha, "
                                      "turno, receta, escenario, id_escenario, kilos, ms_receta) "
                                      "values (?, ?, ?, ?, 'Mañana', '1', ?, ?, 0, 100)"),
                       {pres, trip, recipe, QDateTime(QDate(2024, 5, 1), QTime(0, 0)),
                        QString(QStringLiteral("Escenario ") + QString::number(scenario)), scenario});
    }
    // Every feed gets id_alimento 1, so only the name tells feeds apart.
    void presFeed(int pres, int trip, const QString& feed, double kilos) {
        conn().execute(QStringLiteral("insert into prescripcion_detalle_alimentos (id_prescripcion, id_viaje, "
                                      "id_alimento, Alimento, porcentaje, kilos) values (?, ?, 1, ?, 0, ?)"),
                       {pres, trip, feed, kilos});
    }
    // With pres left at 0 the reading points to no prescription made by pres().
    void read(int id, const QDate& day, const QString& recipe, int pres = 0) {
        conn().execute(QStringLiteral("insert into lectura_viajes (id, turno, id_receta, des_receta, fecha, cab_tot, "
                                      "kg_tot_sug, kg_tot_real, id_prg, id_pres, Kg_Tot_Pres) "
                                      "values (?, 1, 1, ?, ?, 0, 0, 0, 1, ?, 0)"),
                       {id, recipe, QDateTime(day, QTime(0, 0)), pres});
    }
    // Only Kg_Real carries the amount; the suggested and prescribed kilos stay 0.
    void readLoad(int reading, const QString& feed, double kg) {
        conn().execute(QStringLiteral("insert into lectura_carga (id_viaje, id_alim, Descripcion, Porcentaje, Kg_Sug, "
                                      "Kg_Real, Operario, Kg_Prescriptos) values (?, 1, ?, 0, 0, ?, 0, 0)"),
                       {reading, feed, kg});
    }
    // Herd and time are QVariants so that a test can store nulls and provoke a load error.
    void readUnload(int reading, const QVariant& herd, const QVariant& time) {
        conn().execute(QStringLiteral("insert into lectura_descarga (id_viaje, id_rodeo, Descripcion, Cabezas, Kg_Sug, "
                                      "Kg_Real, Hora, Operario, Kg_Prescriptos) values (?, 1, ?, 1, 0, 0, ?, 0, 0)"),
                       {reading, herd, time});
    }
};

}  // namespace pellavo::test
