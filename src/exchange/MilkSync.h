// Milk production kept in step with the cloud (cabezas_produccion and
// detalle_cabezas_produccion), in both directions.
//
// Sincronizar_Produccion(quiet): the account check, then the download of
// the cloud's new milkings (Sincronizar_nuevos), then the local queue of
// Produccion_Lactea (Actualizado false, Proceso "AGREGAR", "MODIFICAR" or
// "ELIMINAR") pushed inside one local transaction:
//   - pending new milkings (and changed ones that never got a cloud id) are
//     first looked for in the cloud: a cloud row of this client whose id_prg,
//     date, shift, heads and litres all agree with the local milking is that
//     milking (left there by a run that failed part-way) and is not inserted
//     again; the others go in one INSERT (rows in reverse read order) and are
//     looked for once more to learn their cloud ids;
//   - the cloud lines of every milking whose lines are sent are deleted in one
//     statement and the lines of all of them, read locally in one query, go
//     in one INSERT;
//   - changed milkings: one update each; deleted ones: two statements in all.
//     A deleted milking that never reached the cloud is only deleted here.
// Cloud writes are checked (web route: status 200), else "ERROR Carga
// receta", shown even when quiet, and the local transaction rolls back. Any
// other error rolls back too and, unless quiet, is reported (network class:
// "No se pudo conectar..."). The success message comes after the commit.
//
// Sincronizar_nuevos(): every cloud milking of the client above the highest
// local Id_Remoto, asked "order by id", with its lines from one more query;
// each milking stored with its lines in one local transaction, in cloud id
// order. A milking or line that these tables can never hold (a date that
// cannot be read, a number that is not whole or passes 32 bits, a text over
// 255 characters) is passed over and the others are stored. A failed
// request or a failed local write (locked, connection lost) ends the run
// with nothing of the milking at hand stored, so the next run asks for it
// again. A cloud row that is a pending local milking (same id_prg, date,
// shift, heads and litres) is skipped: the push learns its id. It reports
// nothing but a refused account.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QVariant>
#include <optional>

namespace pellavo::exchange {

inline const QString kMilkSyncOk = QStringLiteral("Datos Sincronizados correctamente con el servidor");
inline const QString kMilkSyncOkTitle = QStringLiteral("Informacion... Exitosa");
inline const QString kMilkWriteFailed = QStringLiteral("ERROR Carga receta");
inline const QString kMilkNoConnection =
    QStringLiteral("No se pudo conectar con el servidor, la sincronizacion se hará mas tarde automaticamente");
inline const QString kMilkNoConnectionTitle = QStringLiteral("Sin conexion con el servidor");

void Sincronizar_Produccion(bool quiet);
void Sincronizar_nuevos();

// True while Sincronizar_Produccion runs. A second start is refused quietly,
// and so is a start while the main connection holds a transaction open (an
// event let through by another job's wait frame).
bool milkSyncRunning();

// A cloud date: "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss" (also with "T"), or a
// date value; nothing for anything else.
std::optional<QDate> parseCloudDate(const QVariant& value);

}  // namespace pellavo::exchange
