#include "core/db/SqliteErrors.h"

#include <sqlite3.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "core/db/Journals.h"
#include "core/settings/SystemErrors.h"
#include "core/settings/SystemPaths.h"

namespace pellavo::db {

namespace {

// What one failure of the file or the machine is called inside another
// message, and the sentence that says it alone.
struct FileFailure {
    QString words;
    QString text;
};

// The same, for the failures that are said always alike.
struct Fixed {
    const char* words;
    const char* text;
};
FileFailure said(const Fixed& f) { return {QString::fromUtf8(f.words), QString::fromUtf8(f.text)}; }

// The folder on the way to path that does not let this user in, when a
// look at the path is refused: followed one name at a time as the system
// does, through every link, so that the folder named is the one really
// refused (a link's target may lie anywhere), not the last one reached by
// the path as written.
QString deepestFolderInReach(const QString& path) {
    // Absolute but not cleaned: a ".." after a link leads above the link's
    // target, which only the walk below knows.
    const QString whole = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    QStringList names = whole.split(u'/', Qt::SkipEmptyParts);
    QString current = QStringLiteral("/");
    auto inside = [](const QString& folder, const QString& name) {
        return folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name);
    };
    for (int links = 0; !names.isEmpty();) {
        const QString name = names.takeFirst();
        if (name == QLatin1String(".")) continue;
        if (name == QLatin1String("..")) {
            current = QFileInfo(current).absolutePath();
            continue;
        }
        const QString next = inside(current, name);
        const QByteArray encoded = QFile::encodeName(next);
        struct stat st;
        if (::lstat(encoded.constData(), &st) != 0) {
            if (errno == EACCES) return current;
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(encoded.constData(), target, sizeof target - 1);
            if (n <= 0 || ++links > 40) break;  // as the system gives up on a loop
            const QString to = QFile::decodeName(QByteArray(target, n));
            names = to.split(u'/', Qt::SkipEmptyParts) + names;
            if (to.startsWith(u'/')) current = QStringLiteral("/");
            continue;
        }
        current = next;
    }
    // Nothing refused on the way as followed now: the deepest folder of the
    // path as the system follows it that can be looked at.
    QString folder = systemFolder(path);
    for (struct stat st;;) {
        if (::stat(QFile::encodeName(folder).constData(), &st) == 0) break;
        const QString up = QFileInfo(folder).absolutePath();
        if (up == folder) break;
        folder = up;
    }
    return folder;
}

// SQLite refuses to write a file that is no longer the one at its path (a
// look at the path that fails counts): what that is, by a look of our own.
// A file at the path is another file, put there by another desk; no file at
// all, the file was deleted or moved away; a folder that does not let this
// user in, or that cannot be reached at all, is no replacement.
std::optional<FileFailure> notAtItsPath(sqlite3* db) {
    static const char kGone[] =
        "El archivo de la empresa fue borrado o movido fuera de su carpeta mientras este puesto lo tenía abierto, y "
        "no se puede grabar en él. Lo que este puesto todavía muestra se lee del archivo que tenía abierto y se "
        "pierde al cerrar el programa: antes de cerrarlo, copie lo que necesite, o restaure una copia de "
        "seguridad.";
    const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
    const QString path = name ? QFile::decodeName(name) : QString();
    struct stat st;
    const int looked = path.isEmpty() || ::stat(name, &st) == 0 ? 0 : errno;
    if (looked == 0)
        return FileFailure{QStringLiteral("el archivo fue reemplazado en otro puesto"),
                           QStringLiteral("El archivo de la empresa fue reemplazado en otro puesto (compactado o "
                                          "recuperado); cierre y vuelva a abrir el programa.")};
    if (looked == ENOENT || looked == ENOTDIR)
        return FileFailure{QStringLiteral("el archivo fue borrado o movido fuera de su carpeta"),
                           QString::fromUtf8(kGone)};
    if (looked == EACCES) {
        const QString folder = deepestFolderInReach(path);
        return FileFailure{QStringLiteral("no hay permiso para entrar en la carpeta ") + folder,
                           QStringLiteral("No se puede grabar en el archivo de la base de datos %1: no hay permiso "
                                          "para entrar en la carpeta %2. Pida permiso sobre la carpeta y vuelva a "
                                          "intentarlo.")
                               .arg(path, folder)};
    }
    const QString folder = QFileInfo(path).absolutePath();
    return FileFailure{QStringLiteral("no se puede llegar a la carpeta ") + folder,
                       QStringLiteral("No se puede grabar en el archivo de la base de datos %1: no se puede llegar a "
                                      "su carpeta %2. Revise la carpeta (o la red, si es una carpeta compartida) y "
                                      "vuelva a intentarlo.")
                           .arg(path, folder)};
}

std::optional<FileFailure> fileFailure(sqlite3* db, int code) {
    static const Fixed kReadOnly{
        "el archivo o su carpeta son de sólo lectura en este puesto",
        "No se puede grabar en la base de datos: el archivo o su carpeta son de sólo lectura en este puesto. Pida "
        "permiso de escritura sobre los dos y vuelva a abrir el programa."};
    static const Fixed kFull{
        "el disco está lleno o el archivo llegó a su tamaño máximo",
        "No hay lugar para grabar: el disco está lleno o el archivo de la base de datos llegó a su tamaño máximo. "
        "Libere espacio en el disco y vuelva a intentarlo."};
    static const Fixed kIo{
        "falló la lectura o la escritura del disco",
        "Falló la lectura o la escritura del archivo de la base de datos en el disco (o en la red, si está en una "
        "carpeta compartida). Revise el disco o la conexión y vuelva a intentarlo."};
    static const Fixed kCantOpen{
        "no se pudo abrir el archivo",
        "No se pudo abrir el archivo de la base de datos, o uno que necesita para grabar junto a él: la carpeta no "
        "está disponible o no hay permiso sobre ella. Revise la carpeta y vuelva a intentarlo."};
    static const Fixed kDamaged{
        "el archivo está dañado o no es una base de datos",
        "El archivo de la base de datos está dañado o no es una base de datos. Restaure la última copia de "
        "seguridad o pida ayuda al soporte técnico."};
    static const Fixed kNoMemory{
        "no hay memoria suficiente",
        "No hay memoria suficiente para completar la operación. Cierre otras ventanas o programas y vuelva a "
        "intentarlo."};
    if (code == SQLITE_READONLY_DBMOVED) return notAtItsPath(db);
    // A journal beside the file that this user may not read (another system
    // user's desk cut off mid-save) stops the engine before the file.
    if ((code & 0xff) == SQLITE_CANTOPEN && db) {
        const char* name = sqlite3_db_filename(db, "main");
        const QString path = name ? QFile::decodeName(name) : QString();
        if (const QString text = path.isEmpty() ? QString() : unreadableJournalText(path); !text.isEmpty()) {
            const QString journal = path + QStringLiteral("-journal");
            return FileFailure{QStringLiteral("no se puede leer el diario %1, del usuario %2")
                                   .arg(QDir::toNativeSeparators(journal), fileOwnerName(journal)),
                               text};
        }
    }
    if (code == SQLITE_IOERR_NOMEM) return said(kNoMemory);
    switch (code & 0xff) {
    case SQLITE_READONLY: return said(kReadOnly);
    case SQLITE_FULL: return said(kFull);
    case SQLITE_IOERR: return said(kIo);
    case SQLITE_CANTOPEN: return said(kCantOpen);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return said(kDamaged);
    case SQLITE_NOMEM: return said(kNoMemory);
    default: return std::nullopt;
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
    const std::optional<FileFailure> f = fileFailure(db, code);
    if (!f) return QString::fromUtf8(message);
    return f->text + QStringLiteral(" (") + engineWords(code, message) + u')';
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

QString folderRefusedText(const QString& path, const QString& what) {
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) == 0 || errno != EACCES) return {};
    const QString folder = deepestFolderInReach(path);
    return QStringLiteral("No se pudo abrir %1 %2: no hay permiso para entrar en la carpeta %3. Pida permiso sobre "
                          "la carpeta y vuelva a intentarlo.")
        .arg(what.isEmpty() ? QStringLiteral("el archivo de la base de datos") : what, path, folder);
}

QString folderRefusingEntry(const QString& path) {
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) == 0 || errno != EACCES) return {};
    return deepestFolderInReach(path);
}

QString sqliteErrorWords(sqlite3* db) {
    if (!db) return fileFailure(nullptr, SQLITE_NOMEM)->words;
    const int code = sqlite3_extended_errcode(db);
    if ((code & 0xff) == SQLITE_BUSY) return QStringLiteral("otro puesto está usando la base de datos");
    const std::optional<FileFailure> f = fileFailure(db, code);
    if (!f) return QString::fromUtf8(sqlite3_errmsg(db));
    return f->words + QStringLiteral("; ") + engineWords(code, sqlite3_errmsg(db));
}

}  // namespace pellavo::db
