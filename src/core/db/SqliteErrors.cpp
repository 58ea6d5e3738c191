#include "core/db/SqliteErrors.h"

#include <sqlite3.h>

namespace pellavo::db {

QString sqliteBusyText() {
    return QStringLiteral("La base de datos está ocupada: otro puesto está grabando en ella o leyéndola (un reporte "
                          "largo, por ejemplo). Espere unos segundos y vuelva a intentarlo.");
}

QString sqliteReplacedFileText() {
    return QStringLiteral("El archivo de la empresa fue reemplazado en otro puesto (compactado o recuperado); cierre y "
                          "vuelva a abrir el programa.");
}

QString sqliteErrorWords(sqlite3* db) {
    if (!db) return QStringLiteral("sin memoria");
    if ((sqlite3_errcode(db) & 0xff) == SQLITE_BUSY) return QStringLiteral("otro puesto está usando la base de datos");
    return QString::fromUtf8(sqlite3_errmsg(db));
}

}  // namespace pellavo::db
