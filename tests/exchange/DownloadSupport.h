// Shared data of the trip download and store tests: the cloud's trip
// feeds, the local users, and a hook fake recording the trip-planning
// services the store calls.
#pragma once
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include "core/db/Connection.h"
#include "core/schema/Upgrade.h"

namespace pellavo::test {

// The cloud's trips of client 17 (and one of client 18), in the feed tables
// of a cloud schema (web stand-in or the company's remote database):
//   501  05/03/2024 "Vacas"  loads Núcleo 06:10 (operario "") and Maíz 06:20
//        (7), written in reverse; unloads 07:00 herd "007" gps "-33.1,-60.2"
//        (operario 9) and 07:30 herd "8" gps "," (operario 99)
//   502  06/03/2024 no readings (dropped)
//   503  07/03/2024 one unload, gps "" (operario 7)
//   400  04/03/2024 one load (stored locally by the tests that mark it)
//   601  client 18: never asked for
inline void fillCloudTrips(db::Connection& cloud) {
    for (const char* t : {"lectura_viajes_feed", "lectura_carga_feed", "lectura_descarga_feed"})
        cloud.execute(QStringLiteral("delete from ") + QLatin1String(t));
    const QString viaje = QStringLiteral(
        "insert into lectura_viajes_feed (id_viaje, turno, id_receta, des_receta, fecha, cab_tot, kg_tot_sug, "
        "kg_tot_real, id_prg, id_pres, cliente) values (?, ?, 3, ?, ?, 120, 1500, 1480, 9, ?, ?)");
    cloud.execute(viaje, {501, 1, QStringLiteral("Vacas"), QDate(2024, 3, 5), QStringLiteral("44"), 17});
    cloud.execute(viaje, {502, 1, QStringLiteral("Vaquillonas"), QDate(2024, 3, 6), QStringLiteral("44"), 17});
    cloud.execute(viaje, {503, 2, QStringLiteral("Secas"), QDate(2024, 3, 7), QStringLiteral("44x"), 17});
    cloud.execute(viaje, {400, 1, QStringLiteral("Vacas"), QDate(2024, 3, 4), QStringLiteral("44"), 17});
    cloud.execute(viaje, {601, 1, QStringLiteral("Ajeno"), QDate(2024, 3, 5), QStringLiteral("1"), 18});
    const QString carga = QStringLiteral(
        "insert into lectura_carga_feed (id_alim, des_alim, id_viaje, kg_sug, kg_real, hora, operario, id_tablet, "
        "nom_tablet, suceso) values (?, ?, ?, ?, ?, ?, ?, 'T1', 'Tablet 1', ?)");
    cloud.execute(carga, {20, QStringLiteral("Maíz"), 501, 1000, 990.5, QTime(6, 20), QStringLiteral("7"),
                          QStringLiteral("M")});
    cloud.execute(carga, {1001, QStringLiteral("Núcleo"), 501, 1005, 999, QTime(6, 10), QString(),
                          QStringLiteral("S")});
    cloud.execute(carga, {20, QStringLiteral("Maíz"), 400, 100, 100, QTime(5, 0), QStringLiteral("7"),
                          QStringLiteral("M")});
    const QString descarga = QStringLiteral(
        "insert into lectura_descarga_feed (id_rodeo, nom_rodeo, cabezas, categoria, actividad, corral, id_viaje, "
        "kg_sug, kg_real, hora, operario, id_tablet, nom_tablet, gps, suceso) "
        "values (?, ?, ?, 1, 2, 3, ?, ?, ?, ?, ?, 'T1', 'Tablet 1', ?, ?)");
    cloud.execute(descarga, {QStringLiteral("8"), QStringLiteral("Rodeo 8"), 40, 501, 800, 790, QTime(7, 30),
                             QStringLiteral("99"), QStringLiteral(","), QStringLiteral("L")});
    cloud.execute(descarga, {QStringLiteral("007"), QStringLiteral("Rodeo 7"), 60, 501, 1200, 1199, QTime(7, 0),
                             QStringLiteral("9"), QStringLiteral("-33.1,-60.2"), QStringLiteral("M")});
    cloud.execute(descarga, {QStringLiteral("7"), QStringLiteral("Rodeo 7"), 61, 503, 500, 480, QTime(8, 0),
                             QStringLiteral("7"), QString(), QString()});
}

// Users 7 (Perez, Juan) and 9, the anonymous operator (Anonimo, -).
inline void addOperators(db::Connection& local) {
    local.execute(QStringLiteral("delete from usuario where id in (7, 9)"));
    const QString sql = QStringLiteral(
        "insert into usuario (id, Id_Tipo_Usuario, nombre, apellido, nick, operario) values (?, 1, ?, ?, ?, -1)");
    local.execute(sql, {7, QStringLiteral("Juan"), QStringLiteral("Perez"), QStringLiteral("jperez")});
    local.execute(sql, {9, QStringLiteral("-"), QStringLiteral("Anonimo"), QStringLiteral("anonimo")});
}

// Records the calls of the trip-planning services while it lives.
struct PlanningHookFake {
    QList<QList<qint32>> cargarDescarga;
    int completar = 0;
    schema::UpgradeHooks saved;
    PlanningHookFake() {
        saved = schema::upgradeHooks();
        schema::upgradeHooks().Cargar_Descarga_Viaje = [this](db::Connection&, qint32 id, qint32 prg, qint32 pres) {
            cargarDescarga.append({id, prg, pres});
        };
        schema::upgradeHooks().Completar_Kg_Prescriptos = [this](db::Connection&) { ++completar; };
    }
    ~PlanningHookFake() { schema::upgradeHooks() = saved; }
};

}  // namespace pellavo::test
