#include "core/db/SqliteErrors.h"

#include <sqlite3.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cerrno>
#include <sys/stat.h>

namespace pellavo::db {

namespace {

// What one failure of the file or the machine is called inside another
// message, and the sentence that says it alone.
struct FileFailure {
    const char* words;
    const char* text;
};

// Whether the file db has open is no longer at its path: deleted, or moved
// out of its folder (SQLite says the same of a file replaced there).
bool fileGoneFromItsPath(sqlite3* db) {
    const char* path = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (!path || !*path) return false;
    struct stat st;
    if (::stat(path, &st) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR;
}

const FileFailure* fileFailure(sqlite3* db, int code) {
    static const FileFailure kGone{
        "el archivo fue borrado o movido fuera de su carpeta",
        "El archivo de la empresa fue borrado o movido fuera de su carpeta mientras este puesto lo tenía abierto, y "
        "no se puede grabar en él. Lo que este puesto todavía muestra se lee del archivo que tenía abierto y se "
        "pierde al cerrar el programa: antes de cerrarlo, copie lo que necesite, o restaure una copia de "
        "seguridad."};
    static const FileFailure kMoved{
        "el archivo fue reemplazado en otro puesto",
        "El archivo de la empresa fue reemplazado en otro puesto (compactado o recuperado); cierre y vuelva a abrir "
        "el programa."};
    static const FileFailure kReadOnly{
        "el archivo o su carpeta son de sólo lectura en este puesto",
        "No se puede grabar en la base de datos: el archivo o su carpeta son de sólo lectura en este puesto. Pida "
        "permiso de escritura sobre los dos y vuelva a abrir el programa."};
    static const FileFailure kFull{
        "el disco está lleno o el archivo llegó a su tamaño máximo",
        "No hay lugar para grabar: el disco está lleno o el archivo de la base de datos llegó a su tamaño máximo. "
        "Libere espacio en el disco y vuelva a intentarlo."};
    static const FileFailure kIo{
        "falló la lectura o la escritura del disco",
        "Falló la lectura o la escritura del archivo de la base de datos en el disco (o en la red, si está en una "
        "carpeta compartida). Revise el disco o la conexión y vuelva a intentarlo."};
    static const FileFailure kCantOpen{
        "no se pudo abrir el archivo",
        "No se pudo abrir el archivo de la base de datos, o uno que necesita para grabar junto a él: la carpeta no "
        "está disponible o no hay permiso sobre ella. Revise la carpeta y vuelva a intentarlo."};
    static const FileFailure kDamaged{
        "el archivo está dañado o no es una base de datos",
        "El archivo de la base de datos está dañado o no es una base de datos. Restaure la última copia de "
        "seguridad o pida ayuda al soporte técnico."};
    static const FileFailure kNoMemory{
        "no hay memoria suficiente",
        "No hay memoria suficiente para completar la operación. Cierre otras ventanas o programas y vuelva a "
        "intentarlo."};
    if (code == SQLITE_READONLY_DBMOVED) return fileGoneFromItsPath(db) ? &kGone : &kMoved;
    if (code == SQLITE_IOERR_NOMEM) return &kNoMemory;
    switch (code & 0xff) {
    case SQLITE_READONLY: return &kReadOnly;
    case SQLITE_FULL: return &kFull;
    case SQLITE_IOERR: return &kIo;
    case SQLITE_CANTOPEN: return &kCantOpen;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return &kDamaged;
    case SQLITE_NOMEM: return &kNoMemory;
    default: return nullptr;
    }
}

// The engine's own account, marked as the server's is.
QString engineWords(int code, const char* message) {
    return QStringLiteral("[SQLite %1] %2").arg(code).arg(QString::fromUtf8(message));
}

}  // namespace

QString sqliteBusyText() {
    return QStringLiteral("La base de datos está ocupada: otro puesto está grabando en ella o leyéndola (un reporte "
                          "largo, por ejemplo). Espere unos segundos y vuelva a intentarlo.");
}


QString sqliteFailureText(sqlite3* db, int rc) {
    // The handle's extended code when it is this failure's (rc may be the
    // primary code only).
    const bool onHandle = db && (sqlite3_extended_errcode(db) & 0xff) == (rc & 0xff);
    const int code = onHandle ? sqlite3_extended_errcode(db) : rc;
    const char* message = onHandle ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    const FileFailure* f = fileFailure(db, code);
    if (!f) return QString::fromUtf8(message);
    return QString::fromUtf8(f->text) + QStringLiteral(" (") + engineWords(code, message) + u')';
}

bool sqliteTooComplex(sqlite3* db) {
    if (!db || (sqlite3_extended_errcode(db) & 0xff) != SQLITE_ERROR) return false;
    const QString words = QString::fromUtf8(sqlite3_errmsg(db));
    static const char* const kHeads[] = {
        "parser stack overflow",          "Expression tree is too large", "too many terms in compound SELECT",
        "too many arguments on function", "too many columns in result set", "too many columns on",
        "too many FROM clause terms",     "too many terms in ORDER BY clause", "too many terms in GROUP BY clause",
    };
    for (const char* head : kHeads)
        if (words.startsWith(QLatin1String(head))) return true;
    // "at most 64 tables in a join"
    return words.startsWith(QLatin1String("at most ")) && words.endsWith(QLatin1String(" tables in a join"));
}

QString sqliteEngineWords(sqlite3* db) {
    return db ? engineWords(sqlite3_extended_errcode(db), sqlite3_errmsg(db)) : QString();
}

QString folderRefusedText(const QString& path) {
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) == 0 || errno != EACCES) return {};
    // The deepest folder on the way that can be looked at is the one that
    // does not let this user in.
    QString folder = QFileInfo(path).absolutePath();
    for (;;) {
        if (::stat(QFile::encodeName(folder).constData(), &st) == 0) break;
        const QString up = QFileInfo(folder).absolutePath();
        if (up == folder) break;
        folder = up;
    }
    return QStringLiteral("No se pudo abrir el archivo de la base de datos %1: no hay permiso para entrar en la "
                          "carpeta %2. Pida permiso sobre la carpeta y vuelva a intentarlo.")
        .arg(path, folder);
}

QString sqliteErrorWords(sqlite3* db) {
    if (!db) return QString::fromUtf8(fileFailure(nullptr, SQLITE_NOMEM)->words);
    const int code = sqlite3_extended_errcode(db);
    if ((code & 0xff) == SQLITE_BUSY) return QStringLiteral("otro puesto está usando la base de datos");
    const FileFailure* f = fileFailure(db, code);
    if (!f) return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(f->words) + QStringLiteral("; ") + engineWords(code, sqlite3_errmsg(db));
}

}  // namespace pellavo::db
