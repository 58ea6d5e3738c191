// The herds list's own writes: a herd's head count and its unload priority
// typed in the list, and the head counts taken from the latest milking.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

namespace pellavo::db {
class Connection;
}

namespace pellavo::herds {

// A typed head count: a whole number from 0 up (32 bits); otherwise the
// refusal to show.
struct Entrada {
    qint32 valor = 0;
    QString rechazo;  // empty when accepted
};
Entrada leerCabezas(const QString& texto);
// A typed priority: the nearest whole number, halves to the even one
// (2,5 gives 2, 3,5 gives 4), negative ones too, within 32 bits.
Entrada leerPrioridad(const QString& texto);

// Writes the herd's head count.
void grabarCabezas(db::Connection& conn, const QString& idRodeo, qint32 cabezas);
// Writes the herd's priority and gives every planned unload of the herd that
// order (Reordena_Rodeos), in one transaction.
void grabarPrioridad(db::Connection& conn, const QString& idRodeo, qint32 prioridad);

// What the head-count sync did.
struct Sincronizacion {
    bool hayDatos = false;  // some milking has lines
    QString fecha;          // the latest such milking's date, as shown
    QStringList rodeos;     // "name: N Cabezas" of each herd updated, in herd order
    bool ocupada = false;   // another sync was running: nothing done
};
// What a screen shows of the sync while it runs (each part optional). The
// calls come inside the sync's transaction: a screen that lets itself
// repaint there must not let the user's input in.
struct AvanceCabezas {
    // The herds to go through, once, before the first (not called when no
    // milking has lines).
    std::function<void(int rodeos)> inicio;
    // Each herd in turn, before its count is written; cambia when it takes
    // one from the milking.
    std::function<void(const QString& descripcion, bool cambia)> rodeo;
};
// Every herd takes the heads of its line in the latest milking that has
// lines (the herd id and the line's herd read as numbers); herds without a
// line keep theirs. The lines are read in one query; the reads and the
// herds' writes run in one transaction (a savepoint in the caller's). One
// runs at a time: a call while another runs (from an event its screen let
// through) does nothing and says so in ocupada.
Sincronizacion sincronizarCabezas(db::Connection& conn, const AvanceCabezas& avance = {});

}  // namespace pellavo::herds
